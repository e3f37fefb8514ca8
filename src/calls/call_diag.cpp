#include "calls/call_diag.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>
#include <unistd.h>

namespace {

struct DiagState {
    bool tried = false;
    QString path;
    std::optional<QStringList> testCandidates;
};

DiagState& state() {
    static DiagState s;
    return s;
}

bool appendUtf8(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    return file.write(bytes) == bytes.size();
}

} // namespace

QStringList CallDiag::_candidates() {
    if (state().testCandidates) return *state().testCandidates;
    QStringList folders;
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty()) folders << exeDir;
    // The per-user application data folder stands in for the product folder under APPDATA.
    folders << QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folders;
}

void CallDiag::_open() {
    state().tried = true;
    for (const QString& folder : _candidates()) {
        if (folder.isEmpty() || !QDir().mkpath(folder)) continue;
        const QString file = QDir(folder).filePath(kFileName);
        const QFileInfo info(file);
        if (info.exists() && info.size() > kMaxKeptBytes && !QFile::remove(file)) continue;
        if (!appendUtf8(file, QByteArray("\n") + kHeader.toUtf8() + "\n")) continue;
        state().path = file;
        return;
    }
}

void CallDiag::log(const QString& text) {
    if (!state().tried) _open();
    if (state().path.isEmpty()) return;
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).left(23);
    appendUtf8(state().path, (stamp + QStringLiteral("  ") + text + QLatin1Char('\n')).toUtf8());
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
    return int(pages * pageSize / 1048576);
}

QString CallDiag::path() {
    return state().path;
}

void CallDiag::resetForTests(const QString& executableDir, const QString& fallbackDir) {
    state() = DiagState{};
    state().testCandidates = QStringList{executableDir, fallbackDir};
}
