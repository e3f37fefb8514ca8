/*
 * Appends timestamped lines to a log file, keeping its state in one struct that the static methods
 * share. The first line logged picks the folder and writes a header; if that fails the path stays
 * empty and later lines are dropped until a reset. A write opens the file on demand, moves it
 * aside when it has grown too big, and closes it again unless a hold is active.
 */
#include "calls/call_diag.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A plain descriptor, not a QFile: the state outlives the application object.
struct DiagState {
    bool tried = false;
    QString path;
    int fd = -1;
    qint64 size = 0; // of the file, as written so far
    int holds = 0;
    // Unset means the data folder; set but empty means no file at all.
    std::optional<QString> testFolder;
};

DiagState& state() {
    static DiagState s;
    return s;
}

bool openFile() {
    DiagState& s = state();
    if (s.fd >= 0) return true;
    s.fd = ::open(QFile::encodeName(s.path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (s.fd < 0) return false;
    struct stat info = {};
    s.size = ::fstat(s.fd, &info) == 0 ? qint64(info.st_size) : 0;
    return true;
}

void closeFile() {
    DiagState& s = state();
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
}

} // namespace

void CallDiag::_start() {
    DiagState& s = state();
    // Set before anything can fail, so a failed start is not repeated for every line.
    s.tried = true;
    const QString folder =
        s.testFolder.value_or(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    s.path = QDir(folder).filePath(kFileName);
    if (!_write(QByteArray("\n") + kHeader.toUtf8() + "\n")) s.path.clear();
}

bool CallDiag::_write(const QByteArray& bytes) {
    DiagState& s = state();
    if (!openFile()) return false;
    // The cap is checked on every line: a file past it moves aside and a fresh one starts.
    if (s.size > kMaxKeptBytes) {
        // An open descriptor follows its file through a rename: without this close, openFile would
        // return early and new lines would land in the old file.
        closeFile();
        const QString old = QFileInfo(s.path).dir().filePath(kOldFileName);
        QFile::remove(old);
        if (!QFile::rename(s.path, old)) QFile::remove(s.path);
        if (!openFile()) return false;
    }
    const bool written = ::write(s.fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    s.size += bytes.size();
    if (s.holds == 0) closeFile();
    return written;
}

void CallDiag::log(const QString& text) {
    if (!state().tried) _start();
    if (state().path.isEmpty()) return;
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).left(23);
    _write((stamp + QStringLiteral("  ") + text + QLatin1Char('\n')).toUtf8());
}

void CallDiag::hold() {
    // Opens nothing itself: while the count is above 0, the next write leaves the descriptor open.
    ++state().holds;
}

void CallDiag::release() {
    DiagState& s = state();
    // Holds nest, and a release without a hold is ignored.
    if (s.holds > 0 && --s.holds == 0) closeFile();
}

int CallDiag::rssMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2) return -1;
    bool ok = false;
    const qint64 pages = fields.at(1).toLongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0) return -1;
    // With 4096-byte pages, 25600 pages are 104857600 bytes, which gives 100; a part of a MiB is
    // dropped.
    return int(pages * pageSize / 1048576);
}

QString CallDiag::path() {
    return state().path;
}

bool CallDiag::isOpen() {
    return state().fd >= 0;
}

void CallDiag::resetForTests(const QString& folder) {
    closeFile();
    DiagState& s = state();
    s.tried = false;
    s.path.clear();
    s.size = 0;
    s.testFolder = folder;
}

void CallDiag::resetToDataFolderForTests() {
    resetForTests({});
    state().testFolder.reset();
}
