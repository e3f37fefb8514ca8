// Turns a media address into a local file: downloaded once into the private temporary folder and
// reused afterwards, also by later runs. The folder is kept under a total size (1 GiB): after a
// download, the files used longest ago go first, on the thread pool.
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class MediaCache {
public:
    MediaCache() = delete;

    // The local file of a full http(s) address; nothing when it could not be obtained (also when it is
    // larger than 512 MiB). Callers asking for one address while it downloads share that download.
    // Never raises.
    static QCoro::Task<std::optional<QString>> file(QString url);

    // The file of an address already downloaded or found in this run and still on disk, without
    // waiting; lets a view draw a cached file in its first frame.
    static std::optional<QString> peek(const QString& url);

    // The file name an address is kept under: two hashes of the whole address and its extension.
    static QString fileName(const QString& url);

    // The cache folder, made owner-only when missing; raises FormatError when it cannot be made.
    static QString folder();

    // Forgets what this run knows (as after a restart) and restores the normal time limits.
    static void resetForTests();
    // Shorter limits for the response head and the whole body, so stalls can be tested quickly.
    static void setTimeoutsForTests(int headMs, int bodyMs);
    // A smaller cap than the 512 MiB past which a download is stopped and deleted.
    static void setSizeCapForTests(qint64 bytes);
    // A smaller total than the 1 GiB the folder is kept under.
    static void setTotalCapForTests(qint64 bytes);
};
