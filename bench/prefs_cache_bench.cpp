// What a settings toggle, a chat's cache save and a voice note marked played cost on disk, with a
// realistic cache behind them: 100 chats with 100 cached messages each, and the account's lists full
// (3 000 played voices, 10 000 hidden messages, 500 revealed gifts, pins, archive, mutes), first stored
// in the preferences document as an older version kept them. Runs in a folder of its own; prints its
// figures.
#include "bench_report.h"
#include "core/account_lists.h"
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
#include <limits>
#include <vector>

namespace {

// Builds a full preferences store and cache in a temporary folder, then measures four actions on
// them: moving the account's lists, toggling a setting, saving one chat's messages and marking
// voices played. Each action is followed by saveEverything, so its writes fall inside its own
// measurement; bytes and rows are differences between counters read before and after. The order
// matters: the older lists must be in the preferences before AccountLists loads them, and the
// voice list must be full before the marks. Nothing is printed until the last measurement is done,
// because output would count as written bytes too. The goals are checked twice, for the MET line
// and for the bench::Report that gives the exit code.
constexpr int kChats = 100;
constexpr int kMessagesPerChat = 100;
constexpr int kToggles = 50;
constexpr qint64 kToggleBytesLimit = 10 * 1024;
constexpr double kToggleMsLimit = 2.0;
constexpr int kMarks = 50;
constexpr qint64 kMarkRowBytesLimit = 1024;

// Bytes this process has handed to write() so far.
qint64 bytesWrittenByProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    QTextStream in(&io);
    QString line;
    while (in.readLineInto(&line)) {
        // The counter grows with each write call, whether or not the data has reached the disk
        // yet, so only differences between two readings are of use.
        if (line.startsWith(QLatin1String("wchar:"))) return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A missing file counts as 0, which lets the database's WAL be asked for even when there is none.
qint64 fileSize(const QString& path) {
    return QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
}

// The same chat and index give the same message, so two lists differ only where their indexes do.
// Minutes wrap at 60: index 7 is stamped 10:07 and index 75 is stamped 10:15.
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

// The version shifts the window of indexes. For chat 42, version 0 holds m42_0 to m42_99 and
// version 1 holds m42_1 to m42_100: one message goes, one comes and 99 stay.
QJsonArray messages(int chat, int version) {
    QJsonArray list;
    for (int i = 0; i < kMessagesPerChat; ++i)
        list.append(message(chat, i + version));
    return list;
}

QJsonArray chatList() {
    QJsonArray list;
    for (int chat = 0; chat < kChats; ++chat) {
        // Every fourth chat is a group, 25 of the 100, and the last message is the one that ends
        // version 0 of the chat's messages.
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
    // The key "animations" is the one toggled later, so a toggle replaces a stored value instead
    // of adding a new one.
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
}

// Zero padding gives the ids of one list the same length: ids("v", 2) yields
// v00000000-6f1c-4be5-9a1e and v00000001-6f1c-4be5-9a1e, 24 characters each.
QStringList ids(const char* prefix, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("%1%2-6f1c-4be5-9a1e")
                    .arg(QLatin1String(prefix))
                    .arg(i, 8, 10, QLatin1Char('0'));
    return list;
}

// The account's lists, full, as an older version kept them in the preferences document.
void fillOlderLists(PrefsStore& prefs) {
    // The u1 in the prefix has to match the account that main gives to AccountLists, or load would
    // look for the lists under other keys.
    const QString prefix = QStringLiteral("acc_u1_");
    prefs.setTextList(prefix + "archived", ids("c", 40));
    // Lists with a cap are filled right up to it through the AccountLists constants, so the bench
    // follows when a cap changes.
    prefs.setTextList(prefix + "pinned", ids("c", AccountLists::kMaxPinsPremium));
    prefs.setTextList(prefix + "voices", ids("v", AccountLists::kKeptVoices));
    prefs.setTextList(prefix + "hidden", ids("h", AccountLists::kKeptHidden));
    prefs.setTextList(prefix + "gifts_seen", ids("g", AccountLists::kKeptGifts));
    QStringList mutes;
    for (const QString& chat : ids("m", 30))
        mutes << chat + QStringLiteral(":0");
    prefs.setTextList(prefix + "muted", mutes);
}

void fillCache() {
    Cache::setAccountKey(QStringLiteral("u1"));
    QCoro::waitFor(Cache::saveChats(chatList()));
    for (int chat = 0; chat < kChats; ++chat)
        QCoro::waitFor(Cache::saveMessages(QStringLiteral("c%1").arg(chat), messages(chat, 0)));
}

// The save that the event loop would run at the end of the turn.
void saveEverything() {
    // Both stores are flushed whichever one changed, so a write left waiting in one cannot slip
    // into the next measurement.
    PrefsStore::instance().flush();
    CacheStore::instance().flush();
}

struct Toggle {
    qint64 bytes;
    double ms;
};

// The byte counter is read before the timer starts and again after the time is taken, so reading
// /proc does not count towards the milliseconds.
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
    // The folders and the application's names go into the paths Qt hands out, so they are set
    // before the first use of either store. Otherwise the bench could write into the user's own
    // files.
    qputenv("XDG_CONFIG_HOME", (sandbox.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sandbox.path() + QStringLiteral("/cache")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));

    PrefsStore& prefs = PrefsStore::instance();
    fillSettings(prefs);
    fillOlderLists(prefs);
    fillCache();
    saveEverything();
    // Taken while the lists are still in the document, to compare with the size printed at the
    // end.
    const qint64 olderDocument = fileSize(prefs.filePath());

    // The account's lists are read, which moves them out of the document.
    AccountLists lists([] { return std::optional<QString>(QStringLiteral("u1")); });
    QElapsedTimer moveTimer;
    moveTimer.start();
    // The flush belongs to the timed part: the move is complete only when both stores are saved.
    lists.load();
    saveEverything();
    const double moveMs = double(moveTimer.nsecsElapsed()) / 1e6;
    // Compares sizes with what fillOlderLists stored; the 30 here is the count of mutes made
    // there.
    const bool listsKept = lists.playedVoices().size() == AccountLists::kKeptVoices &&
                           lists.hiddenMessages().size() == AccountLists::kKeptHidden &&
                           lists.pinned().size() == AccountLists::kMaxPinsPremium &&
                           lists.mutes().size() == 30;

    // A settings toggle: one value changes and the turn's save runs.
    std::vector<double> times;
    qint64 toggleBytes = 0;
    for (int i = 0; i < kToggles; ++i) {
        // From the second run on, each run stores the opposite of the run before, so there is a
        // change to save.
        const Toggle toggle = toggleOnce(i % 2 == 0);
        times.push_back(toggle.ms);
        toggleBytes = std::max(toggleBytes, toggle.bytes);
    }
    // Sorted, the middle and the last element are the median and the worst: of 50 runs, index 25
    // is the 26th fastest.
    std::sort(times.begin(), times.end());
    const double medianMs = times[times.size() / 2];

    // One chat's messages change.
    const CacheStore& cache = CacheStore::instance();
    const qint64 rowsBefore = cache.rowsWritten();
    const qint64 bytesBefore = bytesWrittenByProcess();
    QElapsedTimer chatTimer;
    chatTimer.start();
    // Version 1 replaces the version 0 saved by fillCache, so the text really changes. The goal is
    // one row for the whole chat, not one for each message.
    QCoro::waitFor(Cache::saveMessages(QStringLiteral("c42"), messages(42, 1)));
    saveEverything();
    const double chatMs = double(chatTimer.nsecsElapsed()) / 1e6;
    const qint64 chatBytes = bytesWrittenByProcess() - bytesBefore;
    const qint64 chatRows = cache.rowsWritten() - rowsBefore;
    // Counted in UTF-16 units, while the written figure is in bytes: a Cyrillic letter is one unit
    // but two bytes in UTF-8, so the two do not compare one to one.
    const qint64 chatText = CacheStore::instance().text(Cache::messagesKey(QStringLiteral("c42")))->size();

    // A voice note marked played: the oldest of the full list goes as the new one comes.
    std::vector<qint64> markBytes;
    qint64 markRows = 0;
    qint64 markRowBytes = 0;
    for (int i = 0; i < kMarks; ++i) {
        // The new-voice prefix keeps these ids apart from the v ones already stored, so each mark
        // adds an entry.
        const QString id = QStringLiteral("new-voice-%1-6f1c-4be5-9a1e").arg(i, 8, 10, QLatin1Char('0'));
        const qint64 rowsBefore = cache.rowsWritten();
        const qint64 before = bytesWrittenByProcess();
        lists.markVoicePlayed(id);
        saveEverything();
        markBytes.push_back(bytesWrittenByProcess() - before);
        // The list is at its cap, so a mark is expected to touch two rows: the new one and the
        // oldest one, which leaves.
        markRows = std::max(markRows, cache.rowsWritten() - rowsBefore);
        // The row's own texts: account, list and id, and its two numbers.
        markRowBytes = std::max<qint64>(markRowBytes, QStringLiteral("u1").toUtf8().size() +
                                                          QStringLiteral("voices").toUtf8().size() +
                                                          id.toUtf8().size() + 16);
    }
    std::sort(markBytes.begin(), markBytes.end());

    std::printf("prefs_cache_bench: %d chats x %d cached messages\n", kChats, kMessagesPerChat);
    std::printf("lists: %d played voices, %d hidden, %d gifts seen, %d pins, 40 archived, 30 mutes\n",
                AccountLists::kKeptVoices, AccountLists::kKeptHidden, AccountLists::kKeptGifts,
                AccountLists::kMaxPinsPremium);
    report("preferences file with the older lists (bytes)", QString::number(olderDocument));
    report("moving the lists to the database (ms)", QString::number(moveMs, 'f', 1));
    report("toggle: bytes written (max of runs)", QString::number(toggleBytes));
    report("toggle: save time, median / max (ms)",
           QStringLiteral("%1 / %2").arg(medianMs, 0, 'f', 3).arg(times.back(), 0, 'f', 3));
    report("one chat's save: bytes written", QString::number(chatBytes));
    report("one chat's save: rows touched", QString::number(chatRows));
    report("one chat's save: its own text (UTF-16 units)", QString::number(chatText));
    report("one chat's save: time (ms)", QString::number(chatMs, 'f', 3));
    report("voice mark: bytes written, median / max",
           QStringLiteral("%1 / %2").arg(markBytes[markBytes.size() / 2]).arg(markBytes.back()));
    report("voice mark: rows touched (max; the oldest goes)", QString::number(markRows));
    report("voice mark: its row's own bytes", QString::number(markRowBytes));
    report("preferences file (bytes)", QString::number(fileSize(prefs.filePath())));
    // In WAL mode new commits go to the -wal file first and reach the main file later, so one size
    // alone would not tell what is stored.
    report(
        "database, file + WAL (bytes)",
        QStringLiteral("%1 + %2").arg(fileSize(cache.filePath())).arg(fileSize(cache.filePath() + "-wal")));

    // Time is judged by the median, so one slow run does not decide it, but bytes by the worst
    // run. The row count of a chat's save must be exactly 1: 0 would mean that nothing was saved.
    const bool met = toggleBytes < kToggleBytesLimit && medianMs < kToggleMsLimit && chatRows == 1 &&
                     listsKept && markRows <= 2 && markBytes.back() < kMarkRowBytesLimit;
    std::printf("%s: toggle < %lld bytes and < %.0f ms, one chat's save touches one row, the lists moved "
                "whole, a voice mark writes < %lld bytes and drops the oldest\n",
                met ? "MET" : "NOT MET", static_cast<long long>(kToggleBytesLimit), kToggleMsLimit,
                static_cast<long long>(kMarkRowBytesLimit));

    // The exit code comes from this table and not from met, so a goal changed in one place has to
    // be changed in the other.
    bench::Report table("prefs_cache_bench");
    table.samples("settings toggle save", times, bench::Goal::medianUnder(kToggleMsLimit));
    // The check above is strict, so the limit given here is one lower: 10239 bytes pass and 10240
    // do not.
    table.value("settings toggle bytes written", double(toggleBytes), double(kToggleBytesLimit - 1), "B");
    table.value("one chat's save: rows touched", double(chatRows), 1, "rows");
    table.value("voice mark: rows touched", double(markRows), 2, "rows");
    // A played note costs what reaches the disk, not what its row holds.
    table.value("voice mark: bytes written (worst)", double(markBytes.back()), double(kMarkRowBytesLimit - 1),
                "B");
    // An infinite limit lists the figure for comparison without setting a goal for it.
    table.value("voice mark: its row's bytes", double(markRowBytes), std::numeric_limits<double>::infinity(),
                "B");
    if (!listsKept) table.failed("account lists moved whole", "lists lost on the move");
    return table.exitCode();
}
