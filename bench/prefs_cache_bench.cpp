// What a settings toggle and a chat's cache save cost on disk, with a realistic cache behind them:
// 100 chats with 100 cached messages each. Runs in a folder of its own; prints its figures.
#include "core/cache.h"
#include "core/io/cache_store.h"
#include "core/io/prefs_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kChats = 100;
constexpr int kMessagesPerChat = 100;
constexpr int kToggles = 50;
constexpr qint64 kToggleBytesLimit = 10 * 1024;
constexpr double kToggleMsLimit = 2.0;

// Bytes this process has handed to write() so far.
qint64 bytesWrittenByProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    QTextStream in(&io);
    QString line;
    while (in.readLineInto(&line)) {
        if (line.startsWith(QLatin1String("wchar:"))) return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

qint64 fileSize(const QString& path) {
    return QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
}

QJsonObject message(int chat, int index) {
    return {
        {"id", QStringLiteral("m%1_%2").arg(chat).arg(index)},
        {"chat_id", QStringLiteral("c%1").arg(chat)},
        {"sender_id", QStringLiteral("u%1").arg(index % 7)},
        {"text", QStringLiteral("Привет! Это сообщение номер %1 в чате %2, чтобы было что почитать.")
                     .arg(index)
                     .arg(chat)},
        {"created_at", QStringLiteral("2024-05-17T10:%1:00Z").arg(index % 60, 2, 10, QLatin1Char('0'))},
        {"type", "text"},
        {"reply_to", QJsonValue::Null},
        {"is_read", index % 3 == 0},
        {"reactions", QJsonArray{}},
    };
}

QJsonArray messages(int chat, int version) {
    QJsonArray list;
    for (int i = 0; i < kMessagesPerChat; ++i)
        list.append(message(chat, i + version));
    return list;
}

QJsonArray chatList() {
    QJsonArray list;
    for (int chat = 0; chat < kChats; ++chat) {
        list.append(QJsonObject{
            {"id", QStringLiteral("c%1").arg(chat)},
            {"title", QStringLiteral("Чат %1").arg(chat)},
            {"type", chat % 4 == 0 ? "group" : "private"},
            {"unread_count", chat % 5},
            {"last_message", message(chat, kMessagesPerChat - 1)},
        });
    }
    return list;
}

// A typical set of settings, so the preferences document has its usual size.
void fillSettings(PrefsStore& prefs) {
    for (const char* key :
         {"animations", "energySaving", "autoplayVideo", "autoDownloadPhotos", "muteAll", "notifySound",
          "notifyVibrate", "notifyInChat", "onboardingDone", "archiveHidden"})
        prefs.setBool(QString::fromLatin1(key), true);
    for (const char* key : {"themeMode", "accent", "liveWallpaper", "wallpaper", "nameColor", "autoLock"})
        prefs.setInt(QString::fromLatin1(key), 3);
    for (const char* key : {"voiceSpeed", "textScale", "bubbleRadius"})
        prefs.setReal(QString::fromLatin1(key), 1.25);
    for (const char* key : {"themeStyle", "bubbleStyle", "fontFamily", "transition", "navStyle", "avatarRing",
                            "iconStyle", "chatFrame", "bubbleFrame", "uploadQuality", "device_id"})
        prefs.setText(QString::fromLatin1(key), QStringLiteral("default-value"));
    for (const char* name : {"archived", "pinned", "voices", "hidden", "gifts_seen", "muted"})
        prefs.setTextList(QStringLiteral("acc_u1_") + QString::fromLatin1(name), {"c1", "c2", "c3"});
}

void fillCache() {
    Cache::setAccountKey(QStringLiteral("u1"));
    QCoro::waitFor(Cache::saveChats(chatList()));
    for (int chat = 0; chat < kChats; ++chat)
        QCoro::waitFor(Cache::saveMessages(QStringLiteral("c%1").arg(chat), messages(chat, 0)));
}

// The save that the event loop would run at the end of the turn.
void saveEverything() {
    PrefsStore::instance().flush();
    CacheStore::instance().flush();
}

struct Toggle {
    qint64 bytes;
    double ms;
};

Toggle toggleOnce(bool value) {
    const qint64 before = bytesWrittenByProcess();
    QElapsedTimer timer;
    timer.start();
    PrefsStore::instance().setBool(QStringLiteral("animations"), value);
    saveEverything();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return {bytesWrittenByProcess() - before, ms};
}

void report(const char* what, const QString& value) {
    std::printf("%-44s %s\n", what, qPrintable(value));
}

} // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir sandbox;
    qputenv("XDG_CONFIG_HOME", (sandbox.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sandbox.path() + QStringLiteral("/cache")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));

    PrefsStore& prefs = PrefsStore::instance();
    fillSettings(prefs);
    fillCache();
    saveEverything();

    // A settings toggle: one value changes and the turn's save runs.
    std::vector<double> times;
    qint64 toggleBytes = 0;
    for (int i = 0; i < kToggles; ++i) {
        const Toggle toggle = toggleOnce(i % 2 == 0);
        times.push_back(toggle.ms);
        toggleBytes = std::max(toggleBytes, toggle.bytes);
    }
    std::sort(times.begin(), times.end());
    const double medianMs = times[times.size() / 2];

    // One chat's messages change.
    const CacheStore& cache = CacheStore::instance();
    const qint64 rowsBefore = cache.rowsWritten();
    const qint64 bytesBefore = bytesWrittenByProcess();
    QElapsedTimer chatTimer;
    chatTimer.start();
    QCoro::waitFor(Cache::saveMessages(QStringLiteral("c42"), messages(42, 1)));
    saveEverything();
    const double chatMs = double(chatTimer.nsecsElapsed()) / 1e6;
    const qint64 chatBytes = bytesWrittenByProcess() - bytesBefore;
    const qint64 chatRows = cache.rowsWritten() - rowsBefore;
    const qint64 chatText = CacheStore::instance().text(Cache::messagesKey(QStringLiteral("c42")))->size();

    std::printf("prefs_cache_bench: %d chats x %d cached messages\n", kChats, kMessagesPerChat);
    report("toggle: bytes written (max of runs)", QString::number(toggleBytes));
    report("toggle: save time, median / max (ms)",
           QStringLiteral("%1 / %2").arg(medianMs, 0, 'f', 3).arg(times.back(), 0, 'f', 3));
    report("one chat's save: bytes written", QString::number(chatBytes));
    report("one chat's save: rows touched", QString::number(chatRows));
    report("one chat's save: its own text (UTF-16 units)", QString::number(chatText));
    report("one chat's save: time (ms)", QString::number(chatMs, 'f', 3));
    report("preferences file (bytes)", QString::number(fileSize(prefs.filePath())));
    report(
        "database, file + WAL (bytes)",
        QStringLiteral("%1 + %2").arg(fileSize(cache.filePath())).arg(fileSize(cache.filePath() + "-wal")));

    const bool met = toggleBytes < kToggleBytesLimit && medianMs < kToggleMsLimit && chatRows == 1;
    std::printf("%s: toggle < %lld bytes and < %.0f ms, one chat's save touches one row\n",
                met ? "MET" : "NOT MET", static_cast<long long>(kToggleBytesLimit), kToggleMsLimit);
    return met ? 0 : 1;
}
