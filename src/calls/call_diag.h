// The calls' diagnostics log: one text file of timestamped lines in the per-user application data folder.
// The file is kept open while a call holds it and otherwise opened for each line; once it has grown past
// the cap it is moved aside (one older file is kept) and a fresh one starts.
#pragma once

#include <QString>
#include <QStringList>

class CallDiag {
public:
    CallDiag() = delete;

    static constexpr qint64 kMaxKeptBytes = 4194304;
    static inline const QString kFileName = QStringLiteral("quorvane_call.log");
    static inline const QString kOldFileName = QStringLiteral("quorvane_call.log.1");
    static inline const QString kHeader = QStringLiteral("===== Quorvane запущен =====");

    // Appends one entry; the first call opens the file. Never fails.
    static void log(const QString& text);
    // Keeps the file open until the matching release (a running call logs every second).
    static void hold();
    static void release();
    // Resident memory of the process in whole MiB, or -1 when it cannot be read.
    static int rssMb();
    // The log file, or empty when none could be opened (or none was tried yet).
    static QString path();
    // Whether the file is open now.
    static bool isOpen();

    // ---- tests ----
    // Forgets the file and uses this folder instead of the data folder (an empty text: no file).
    static void resetForTests(const QString& folder);
    // Forgets the file and goes back to the data folder.
    static void resetToDataFolderForTests();

private:
    static void _start();
    static bool _write(const QByteArray& bytes);
};
