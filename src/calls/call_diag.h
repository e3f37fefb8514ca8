// The calls' diagnostics log: one text file of timestamped lines, next to the executable or, when that
// folder cannot be written, in the per-user application data folder.
#pragma once

#include <QString>
#include <QStringList>

class CallDiag {
public:
    CallDiag() = delete;

    static constexpr qint64 kMaxKeptBytes = 4194304;
    static inline const QString kFileName = QStringLiteral("quorvane_call.log");
    static inline const QString kHeader = QStringLiteral("===== Quorvane запущен =====");

    // Appends one entry; the first call opens the file. Never fails.
    static void log(const QString& text);
    // Resident memory of the process in whole MiB, or -1 when it cannot be read.
    static int rssMb();
    // The open log file, or empty when none could be opened (or none was tried yet).
    static QString path();

    // ---- tests ----
    // Forgets the open file and uses these folders instead of the executable's and the fallback
    // (an empty text skips that candidate).
    static void resetForTests(const QString& executableDir, const QString& fallbackDir);

private:
    static void _open();
    static QStringList _candidates();
};
