/*
 * Checks how AppState keeps its settings: defaults, the round trip through the preferences, the
 * handling of ill-typed or out-of-range values, and the effect of premium on a stored choice. A
 * setter writes through PrefsStore, and restart() builds a new AppState that reads the values
 * back, so what is compared on it comes from storage. Tests of bad input write the JSON file by
 * hand before loadPrefs(). Secrets, account lists and the cached profile belong in other stores,
 * and two tests check that they stay out of the preferences.
 */
#include "core/api.h"
#include "core/app_state.h"
#include "core/e2e.h"
#include "core/io/cache_store.h"
#include "core/io/prefs_store.h"
#include "core/io/secret_store.h"
#include "core/platform.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

using testsupport::await;
using testsupport::signIn;
using Type = PrefsStore::Type;

namespace {

// Replaces the AppState and returns the new one. References to the old one are dead afterwards, so
// a test copies the values it still needs beforehand and goes on with the result.
AppState& restart() {
    return testsupport::restartApp();
}

// Flushes first, so that settings still waiting to be written are part of the text. A file that
// can't be opened gives an empty result, in which a search for leaked text would find nothing, so
// a caller should check for emptiness first.
QByteArray prefsFileText() {
    PrefsStore::instance().flush();
    QFile file(PrefsStore::instance().filePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Puts the given text in place of the whole file and makes PrefsStore read it again. Call it
// before loadPrefs(), which takes its values from the store.
void writePrefsFile(const QByteArray& json) {
    QFile file(PrefsStore::instance().filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    // Closed before reload(), so that buffered bytes are on disk when the store reads the file.
    file.close();
    PrefsStore::instance().reload();
}

} // namespace

class AppStateSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Api, E2E and AppState keep process-wide state, which would carry tokens, keys and settings
    // from one test into the next. No server is started here; the tests that sign in bring their
    // own.
    void init() {
        testsupport::resetStores();
        Api::resetForTests();
        E2E::resetForTests();
        AppState::resetForTests();
    }

    void defaultsOfANewInstallation() {
        AppState& s = restart();
        QCOMPARE(s.themeMode(), ThemeMode::Dark);
        // Colours are QRgb values in the form 0xAARRGGBB, so the leading FF means fully opaque.
        QCOMPARE(s.accent(), QRgb(0xFF7C6CFF));
        QCOMPARE(s.transition(), QStringLiteral("slide"));
        QCOMPARE(s.wallpaper(), -1);
        QCOMPARE(s.autoLock(), 1);
        QVERIFY(!s.locked());
        QVERIFY(!s.nameColor());
        QCOMPARE(s.platform(), QStringLiteral("Windows"));
        QVERIFY(s.deviceId().startsWith(QStringLiteral("dev_")));
        // Each call flag has its own default, here off for one and on for the other; an unknown
        // name reads as false instead of failing.
        QVERIFY(!s.callPref("saver"));
        QVERIFY(s.callPref("noise"));
        QVERIFY(!s.callPref("no-such-flag"));
    }

    void everySettingRoundTripsAcrossARestart() {
        AppState& s = AppState::instance();
        await(s.loadPrefs());
        s.setThemeMode(ThemeMode::Light);
        s.setAccent(0xFFE11D48);
        s.setCustom({.theme = "ocean",
                     .bubble = "neon",
                     .font = "Rubik",
                     .trans = "zoom",
                     .ring = "gold",
                     .icons = "glow",
                     .live = 3});
        // copyWith() changes just the fields named and takes the rest from the default frame. The
        // whole records are compared after the restart, so the untouched fields have to survive as
        // well.
        s.setFrames({.chat = "custom",
                     .bubble = "gold",
                     .chatCustom = FrameCustom::chatDefault().copyWith({.c1 = 0xFF010203, .width = 3.5}),
                     .bubbleCustom = FrameCustom::bubbleDefault().copyWith({.animated = false})});
        s.setVoiceSpeed(1.5);
        s.setChatSettings(
            {.animations = false, .bubbleRadius = 12.0, .inAppBrowser = false, .textScale = 1.25});
        s.setDeviceSettings({.autoDownloadPhotos = false,
                             .autoplayVideo = false,
                             .energySaving = true,
                             .uploadQuality = "economy"});
        s.setLocalNotify({.sound = false, .inChat = true});
        s.setMuteAll(true);
        s.setGhostTyping(true);
        s.setRoundMode(true);
        s.setArchiveHidden(true);
        s.setOnboardingDone();
        // One flag is off by default and the other on, and both are flipped: a flag that was not
        // stored would come back as its default and fail.
        s.setCallPref("saver", true);
        s.setCallPref("noise", false);
        s.setNameColor(0xFF14B8A6);
        s.setAutoLock(5);
        // Has to stay after setCustom(), since the latest wallpaper choice wins: a live wallpaper
        // set later would clear the bought one.
        s.setShopWallpaper("item7", "/media/wp.mp4", "video");
        // Copies, because s can't be asked any more once restart() has run.
        const QString deviceId = s.deviceId();
        const FrameCustom chatFrame = s.chatFrameCustom();
        const FrameCustom bubbleFrame = s.bubbleFrameCustom();

        AppState& r = restart(); // s is gone from here on
        QCOMPARE(r.themeMode(), ThemeMode::Light);
        // The chosen accent is read and not accent(), which falls back to the default for this
        // colour when there is no premium.
        QCOMPARE(r.chosenAccent(), QRgb(0xFFE11D48));
        QCOMPARE(r.themeStyle(), QStringLiteral("ocean"));
        QCOMPARE(r.bubbleStyle(), QStringLiteral("neon"));
        QCOMPARE(r.fontFamily(), QStringLiteral("Rubik"));
        QCOMPARE(r.transition(), QStringLiteral("zoom"));
        QCOMPARE(r.avatarRing(), QStringLiteral("gold"));
        QCOMPARE(r.iconStyle(), QStringLiteral("glow"));
        QCOMPARE(r.liveWallpaper(), -1); // the bought wallpaper replaced the live one
        QCOMPARE(r.chatFrame(), QStringLiteral("custom"));
        QCOMPARE(r.bubbleFrame(), QStringLiteral("gold"));
        QCOMPARE(r.chatFrameCustom(), chatFrame);
        QCOMPARE(r.bubbleFrameCustom(), bubbleFrame);
        QCOMPARE(r.voiceSpeed(), 1.5);
        QCOMPARE(r.animations(), false);
        QCOMPARE(r.bubbleRadius(), 12.0);
        QCOMPARE(r.inAppBrowser(), false);
        QCOMPARE(r.textScale(), 1.25);
        QCOMPARE(r.autoDownloadPhotos(), false);
        QCOMPARE(r.autoplayVideo(), false);
        QCOMPARE(r.energySaving(), true);
        QCOMPARE(r.uploadQuality(), QStringLiteral("economy"));
        QCOMPARE(r.notifySound(), false);
        QCOMPARE(r.notifyInChat(), true);
        QCOMPARE(r.muteAll(), true);
        QCOMPARE(r.ghostTyping(), true);
        QCOMPARE(r.roundMode(), true);
        QCOMPARE(r.archiveHidden(), true);
        QCOMPARE(r.onboardingDone(), true);
        QCOMPARE(r.callPref("saver"), true);
        QCOMPARE(r.callPref("noise"), false);
        QCOMPARE(r.nameColor(), std::optional<QRgb>(0xFF14B8A6));
        QCOMPARE(r.autoLock(), 5);
        QCOMPARE(r.shopWallpaperUrl(), std::optional<QString>("/media/wp.mp4"));
        QCOMPARE(r.shopWallpaperKind(), std::optional<QString>("video"));
        QCOMPARE(r.shopWallpaperId(), std::optional<QString>("item7"));
        QCOMPARE(r.deviceId(), deviceId);

        // Each value is stored with its own type.
        PrefsStore& p = PrefsStore::instance();
        // The getters above could hide a value kept in another form, so the stored type is checked
        // by itself, with one key or more for each of the four types.
        QCOMPARE(p.typeOf("themeMode"), std::optional(PrefsStore::Type::Int));
        QCOMPARE(p.typeOf("voiceSpeed"), std::optional(PrefsStore::Type::Real));
        QCOMPARE(p.typeOf("muteAll"), std::optional(PrefsStore::Type::Bool));
        QCOMPARE(p.typeOf("call_saver"), std::optional(PrefsStore::Type::Bool));
        QCOMPARE(p.typeOf("chatFrameCustom"), std::optional(PrefsStore::Type::Text));
    }

    // Every key the client stores, written by the operations that own it, read back after a restart
    // with the type of the key table; lists of a single entry stay lists.
    void everyStoredKeyKeepsItsTypeAcrossARestart() {
        // Signing in needs a server, and this one has to live as long as the test uses the
        // session.
        const auto server = testsupport::startDemoServer();
        AppState& s = AppState::instance();
        await(s.loadPrefs());
        signIn("alice");
        const QString uid = s.userId().value_or(QString());
        // With an empty id the account keys built below would name no account, so the test stops
        // here.
        QVERIFY(!uid.isEmpty());
        // Each of the next six calls leaves a single id, different from the others, in one list,
        // so an id that landed in the wrong list is noticed.
        s.setArchived("c2", true);
        s.togglePin("c1");
        s.muteFor("c3", std::nullopt);
        s.hideMessage("m1");
        s.markVoicePlayed("m2");
        s.markGiftRevealed("m3");
        s.setPasscode("1234");
        s.setCallPref("saver", true);
        s.setOnboardingDone();
        s.setArchiveHidden(true);
        s.setGhostTyping(true);
        s.setRoundMode(true);
        s.setShopWallpaper("i1", "/media/wp.jpg", "image");
        s.setNameColor(0xFFFFFFFF); // white, not the -1 that stands for none
        // Makes the e2e_kid_ and e2e_kpub_ entries that the table expects for this user.
        await(E2E::ensure());

        AppState& r = restart();
        const QString acc = "acc_" + uid + "_";
        // The full set of preference keys with their types. Several of them, such as themeMode and
        // muteAll, are set by no call above, so they have to be stored with their default values
        // too. A new preference needs a row here, or the search for unlisted keys below fails;
        // only names that begin with call_ are exempt.
        const QList<QPair<QString, Type>> table = {
            {"themeMode", Type::Int},           {"accent", Type::Int},
            {"liveWallpaper", Type::Int},       {"wallpaper", Type::Int},
            {"nameColor", Type::Int},           {"autoLock", Type::Int},
            {"voiceSpeed", Type::Real},         {"textScale", Type::Real},
            {"bubbleRadius", Type::Real},       {"themeStyle", Type::Text},
            {"bubbleStyle", Type::Text},        {"fontFamily", Type::Text},
            {"transition", Type::Text},         {"navStyle", Type::Text},
            {"avatarRing", Type::Text},         {"iconStyle", Type::Text},
            {"chatFrame", Type::Text},          {"bubbleFrame", Type::Text},
            {"chatFrameCustom", Type::Text},    {"bubbleFrameCustom", Type::Text},
            {"shopWallpaperUrl", Type::Text},   {"shopWallpaperKind", Type::Text},
            {"shopWallpaperId", Type::Text},    {"uploadQuality", Type::Text},
            {"passcode", Type::Text},           {"device_id", Type::Text},
            {"e2e_kid_" + uid, Type::Text},     {"e2e_kpub_" + uid, Type::Text},
            {"inAppBrowser", Type::Bool},       {"animations", Type::Bool},
            {"energySaving", Type::Bool},       {"autoplayVideo", Type::Bool},
            {"autoDownloadPhotos", Type::Bool}, {"muteAll", Type::Bool},
            {"notifySound", Type::Bool},        {"notifyVibrate", Type::Bool},
            {"notifyInChat", Type::Bool},       {"onboardingDone", Type::Bool},
            {"archiveHidden", Type::Bool},      {"ghostTyping", Type::Bool},
            {"roundMode", Type::Bool},          {"call_saver", Type::Bool},
        };
        PrefsStore& p = PrefsStore::instance();
        QSet<QString> listed;
        for (const auto& [key, type] : table) {
            // typeOf() gives an optional, so a key that isn't stored fails here just like one with
            // the wrong type. The key is the message, as the loop would otherwise not tell which
            // row failed.
            QVERIFY2(p.typeOf(key) == type, qPrintable(key));
            listed.insert(key);
        }
        // Nothing is stored beyond the table; the cached profile and the account's lists live in the
        // cache database.
        for (const QString& key : p.keys())
            QVERIFY2(listed.contains(key) || key.startsWith("call_"), qPrintable(key));
        QVERIFY(CacheStore::instance().text(acc + "profile"));

        // The lists are asked for by the bare user id, while the cached profile text is kept under
        // the acc_ prefix.
        const auto lists = CacheStore::instance().lists(uid);
        const auto items = [&](const QString& name) {
            QStringList ids;
            for (const CacheStore::ListEntry& entry : lists.value(name))
                ids.append(entry.item);
            return ids;
        };
        QCOMPARE(items("archived"), QStringList{"c2"});
        QCOMPARE(items("pinned"), QStringList{"c1"});
        QCOMPARE(items("muted"), QStringList{"c3"});
        QCOMPARE(items("hidden"), QStringList{"m1"});
        QCOMPARE(items("voices"), QStringList{"m2"});
        QCOMPARE(items("gifts_seen"), QStringList{"m3"});
        // White is 0xFFFFFFFF, which is 4294967295 as a 64-bit number but -1 when cut to a signed
        // 32-bit one. Only the wider form keeps it apart from "no colour".
        QCOMPARE(r.nameColor(), std::optional<QRgb>(0xFFFFFFFF));
        // A stored passcode makes the restarted app begin locked.
        QVERIFY(r.locked());
        QVERIFY(r.checkPasscode("1234"));
        // The lists belong to an account, so r is asked for them only after the saved session is
        // back; items() above read the database directly and needed no session.
        QCOMPARE(await(r.tryAutoLogin()), true);
        QVERIFY(r.archived().contains("c2"));
        QCOMPARE(r.pinned(), QStringList{"c1"});
        QVERIFY(r.isMsgHidden("m1") && r.isVoicePlayed("m2") && r.isGiftRevealed("m3"));
    }

    // Loading has to treat each key by itself: a bad one falls back to its default and the keys
    // after it are still read. The file therefore mixes wrong types, a record with bad content and
    // valid values.
    void oneIllTypedKeyLeavesTheOthersLoaded() {
        // In the file a value is wrapped in an object whose single key names its type, as in
        // {"themeMode": {"text": "light"}}.
        auto typed = [](const char* type, const QJsonValue& value) { return QJsonObject{{type, value}}; };
        // themeMode is text where a number belongs, and transition is the reverse. chatFrameCustom
        // has the right type, but its c1 is a word instead of a number, so it fails one step
        // later, when the record is parsed. The accent 4280391411 is 0xFF2196F3, too large for a
        // signed 32-bit integer yet exact as a double.
        const QJsonObject file{
            {"themeMode", typed("text", "light")},
            {"accent", typed("int", 4280391411.0)},
            {"transition", typed("int", 7)},
            {"animations", typed("bool", false)},
            {"wallpaper", typed("int", 3)},
            {"chatFrameCustom", typed("text", R"({"c1": "red"})")},
            {"bubbleFrameCustom", typed("text", R"({"w": 3})")},
            {"passcode", typed("text", "pbkdf2-sha256$1$c2FsdA==$AAAA")},
            {"autoLock", typed("int", 60)},
            {"device_id", typed("text", "dev_abc")},
        };
        writePrefsFile(QJsonDocument(file).toJson());
        AppState& s = AppState::instance();
        await(s.loadPrefs());
        QCOMPARE(s.themeMode(), ThemeMode::Dark);          // ill-typed: default
        QCOMPARE(s.transition(), QStringLiteral("slide")); // ill-typed: default
        QCOMPARE(s.chosenAccent(), QRgb(4280391411u));
        QCOMPARE(s.animations(), false);
        QCOMPARE(s.wallpaper(), 3);
        QCOMPARE(s.chatFrameCustom(), FrameCustom::chatDefault()); // bad record: default
        QCOMPARE(s.bubbleFrameCustom().width, 3.0);                // the next record still loads
        QCOMPARE(s.autoLock(), 60);
        QCOMPARE(s.deviceId(), QStringLiteral("dev_abc"));
        // The passcode record only has to be present here; no passcode is checked against it.
        QVERIFY(s.locked());

        // The next save keeps the passcode and the settings read after the bad key.
        s.setMuteAll(true);
        // Reads what the save has written. Had the load stopped at the first bad key, the save
        // would have put defaults over the passcode and the settings behind it.
        AppState& r = restart();
        QVERIFY(r.locked());
        QCOMPARE(PrefsStore::instance().getText("passcode"),
                 std::optional<QString>("pbkdf2-sha256$1$c2FsdA==$AAAA"));
        QCOMPARE(r.animations(), false);
        QCOMPARE(r.wallpaper(), 3);
        QCOMPARE(r.autoLock(), 60);
        QCOMPARE(r.deviceId(), QStringLiteral("dev_abc"));
        QVERIFY(r.muteAll());
    }

    void valuesOutOfRangeKeepTheirDefaults() {
        // 4294967396 would wrap around to the picture wallpaper 100 and to a small accent.
        writePrefsFile(
            R"({"themeMode": {"int": 3}, "nameColor": {"int": -1}, "wallpaper": {"int": 4294967396},)"
            R"( "liveWallpaper": {"int": -4294967295}, "accent": {"int": 4294967396}})");
        AppState& s = AppState::instance();
        await(s.loadPrefs());
        // 3 lies outside the known modes, so it must not be cast to one.
        QCOMPARE(s.themeMode(), ThemeMode::Dark);
        QVERIFY(!s.nameColor());
        QCOMPARE(s.wallpaper(), -1);
        // -4294967295 is 1 - 2^32, which cut to 32 bits becomes 1 and would pass for a live
        // wallpaper. The range has to be checked on the 64-bit value, before it is narrowed.
        QCOMPARE(s.liveWallpaper(), -1);
        QCOMPARE(s.chosenAccent(), QRgb(0xFF7C6CFF));
        s.setNameColor(std::nullopt);
        // Clearing the colour keeps the key and stores -1, the same mark that was read as "none"
        // above.
        QCOMPARE(PrefsStore::instance().getInt("nameColor"), std::optional<qint64>(-1));
    }

    // Each row stores a choice and names the value that should take effect. A premium choice falls
    // back to a free one without premium, a free choice stays as it is, and an unknown name such
    // as Arial gives the default even with premium.
    void effectiveChoicesFollowPremium_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ring gold without premium") << "ring"
                                                   << "gold" << false << "none";
        QTest::newRow("ring gold with premium") << "ring"
                                                << "gold" << true << "gold";
        QTest::newRow("ring accent without premium") << "ring"
                                                     << "accent" << false << "accent";
        QTest::newRow("unknown font") << "font"
                                      << "Arial" << true << "Manrope";
        QTest::newRow("free font") << "font"
                                   << "Nunito" << false << "Nunito";
        QTest::newRow("premium theme") << "theme"
                                       << "ocean" << false << "default";
        QTest::newRow("premium theme, premium") << "theme"
                                                << "ocean" << true << "ocean";
        QTest::newRow("premium transition") << "transition"
                                            << "depth" << false << "slide";
        QTest::newRow("chat frame") << "chatFrame"
                                    << "gold" << false << "none";
        QTest::newRow("nav") << "nav"
                             << "neon" << true << "neon";
    }
    void effectiveChoicesFollowPremium() {
        QFETCH(QString, what);
        QFETCH(QString, stored);
        QFETCH(bool, premium);
        QFETCH(QString, expected);
        // Stored as a choice of an earlier run, so that the navigation style (set by no operation) is read
        // too.
        const QHash<QString, QString> keys{{"ring", "avatarRing"},     {"font", "fontFamily"},
                                           {"theme", "themeStyle"},    {"transition", "transition"},
                                           {"chatFrame", "chatFrame"}, {"nav", "navStyle"}};
        // Has to come before the restart, as the new AppState picks the value up from the store.
        PrefsStore::instance().setText(keys.value(what), stored);
        AppState& s = testsupport::restartApp();
        testsupport::applyPremium(premium);
        // The table calls all six getters at once and keeps their results, so it must be built
        // after premium has been set.
        const QHash<QString, QString> effective{
            {"ring", s.avatarRingEff()},       {"font", s.fontEff()},           {"theme", s.themeStyleEff()},
            {"transition", s.transitionEff()}, {"chatFrame", s.chatFrameEff()}, {"nav", s.navStyleEff()}};
        // A misspelt setting name in a row gives an empty string here, which equals none of the
        // expected values, so the row fails.
        QCOMPARE(effective.value(what), expected);
    }

    void effectiveAccentAndWallpaper() {
        AppState& s = AppState::instance();
        s.setAccent(0xFFE11D48);
        // Premium is switched on and off around one stored colour: accent() follows it at once,
        // without a restart or a new choice.
        testsupport::applyPremium(true);
        QCOMPARE(s.accent(), QRgb(0xFFE11D48));
        testsupport::applyPremium(false);
        QCOMPARE(s.accent(), QRgb(0xFF7C6CFF));
        QCOMPARE(s.chosenAccent(), QRgb(0xFFE11D48)); // the choice stays stored
        s.setAccent(0xFF10B981);
        QCOMPARE(s.accent(), QRgb(0xFF10B981)); // a free colour needs no premium

        // Number, premium, expected. The pairs mark where premium begins: 7 is free but 9 is not,
        // and 105 is free but 106 is not. -1 is both the choice of no wallpaper and the fallback,
        // so 9 without premium gives -1.
        const QList<std::tuple<int, bool, int>> cases = {
            {9, false, -1},   {9, true, 9},     {7, false, 7},   {100, false, 100}, {105, false, 105},
            {106, false, -1}, {113, true, 113}, {-1, false, -1}, {42, false, 42},
        };
        for (const auto& [number, premium, expected] : cases) {
            testsupport::applyPremium(premium);
            s.setWallpaper(number);
            // The number goes into the message, since nothing else tells which case of the loop
            // failed.
            QVERIFY2(s.chatWallpaperEff() == expected, qPrintable(QString::number(number)));
        }
    }

    // A live, a bought and a numbered wallpaper exclude one another. Each setter has to clear what
    // the others left, or two of them would be in force after a restart.
    void wallpaperChoicesReplaceEachOther() {
        AppState& s = AppState::instance();
        // No kind is given; it is stored as "image", as the check of shopWallpaperKind below
        // shows.
        s.setShopWallpaper("i1", "/media/a.jpg", std::nullopt);
        QCOMPARE(s.liveWallpaper(), -1);
        s.setCustom({.live = 2});
        QVERIFY(!s.shopWallpaperUrl());
        QCOMPARE(s.liveWallpaper(), 2);
        s.setShopWallpaper("i1", "/media/a.jpg", std::nullopt);
        QCOMPARE(s.liveWallpaper(), -1);
        QCOMPARE(PrefsStore::instance().getText("shopWallpaperKind"), std::optional<QString>("image"));
        s.setWallpaper(4);
        // Address, id and kind describe one item and have to go together; one left behind would
        // point to a wallpaper that is no longer chosen.
        QVERIFY(!s.shopWallpaperUrl() && !s.shopWallpaperId() && !s.shopWallpaperKind());
        // The keys themselves must be gone, not just emptied, so that a later load finds nothing.
        QVERIFY(!PrefsStore::instance().contains("shopWallpaperUrl"));
        QVERIFY(!PrefsStore::instance().contains("shopWallpaperId"));
    }

    void resetKeepsModeAndDeviceSettings() {
        AppState& s = AppState::instance();
        s.setThemeMode(ThemeMode::Light);
        s.setDeviceSettings({.energySaving = true});
        s.setCustom({.theme = "amoled", .ring = "none"});
        s.setNameColor(0xFF3B82F6);
        // Resets the look, that is theme style, avatar ring and name colour, but leaves the light
        // or dark mode and the device settings alone.
        s.resetCustom();
        QCOMPARE(s.themeStyle(), QStringLiteral("default"));
        // The default ring is "accent"; "none" is a choice of its own, so clearing the field would
        // not be a reset.
        QCOMPARE(s.avatarRing(), QStringLiteral("accent"));
        QVERIFY(!s.nameColor());
        QCOMPARE(s.themeMode(), ThemeMode::Light);
        QVERIFY(s.energySaving());
    }

    void settersNotifyAsDocumented() {
        AppState& s = AppState::instance();
        // Counts changed() over the whole test. The first two setters store their value silently,
        // and the other two announce it once each, so the exact total of 2 also catches a doubled
        // signal.
        QSignalSpy spy(&s, &AppState::changed);
        s.setVoiceSpeed(2.0);
        s.setOnboardingDone();
        QCOMPARE(spy.count(), 0);
        s.setMuteAll(true);
        s.setCallPref("ring", false);
        QCOMPARE(spy.count(), 2);
    }

    void deviceIdIsMadeAgainWhenDeleted() {
        AppState& first = restart();
        // A copy, since the restarts below replace the state it came from.
        const QString id = first.deviceId();
        QVERIFY(id.startsWith("dev_"));
        // "dev_" and the microseconds since the epoch in lower-case hexadecimal.
        bool hex = false;
        // mid(4) drops "dev_". The parser also accepts capital letters, so the lower case is
        // checked separately.
        const qint64 micros = id.mid(4).toLongLong(&hex, 16);
        QVERIFY(hex && id == id.toLower());
        // Microseconds divided by 1000 give milliseconds; the id must have been made within a
        // minute of now.
        QVERIFY(qAbs(micros / 1000 - QDateTime::currentMSecsSinceEpoch()) < 60000);
        // The stored id is used again; making a new one at each start would turn one device into
        // many.
        QCOMPARE(restart().deviceId(), id);
        PrefsStore::instance().remove("device_id");
        // A new id is made from a later moment.
        QVERIFY(testsupport::waitUntil([micros] { return microsSinceEpoch() > micros; }));
        QVERIFY(restart().deviceId() != id);
    }

    // A sign-in, the key seed, a refresh and a second account: none of their secrets lands in the file.
    void secretsNeverReachThePreferencesFile() {
        const auto server = testsupport::startDemoServer();
        AppState& s = AppState::instance();
        await(s.loadPrefs());
        signIn("alice");
        // Runs while alice is signed in and puts a key seed into the secret store, which gives the
        // search below another kind of secret to look for.
        await(E2E::ensure());
        signIn("bob");
        // Forces refreshMe() to fetch a new token pair, so tokens that came from a refresh and not
        // from a sign-in are searched for too.
        server->data().expireAccessTokens();
        await(s.refreshMe()); // goes through a token refresh
        s.setPasscode("1234");
        s.setAccent(0xFF3B82F6);
        AppState& r = restart();
        // Done before the secrets are collected, so the list holds the tokens as they stand after
        // the restored login.
        QCOMPARE(await(r.tryAutoLogin()), true);

        QStringList secrets;
        for (auto it = testsupport::secrets().entries().constBegin();
             it != testsupport::secrets().entries().constEnd(); ++it) {
            // The accounts entry is one JSON text. Searching for it whole would miss a single
            // leaked token, so its tokens are taken out one by one.
            if (it.key() != QLatin1String("accounts")) {
                secrets << it.value();
                continue;
            }
            for (const QJsonValue& entry : QJsonDocument::fromJson(it.value().toUtf8()).array()) {
                secrets << entry.toObject().value("token").toString()
                        << entry.toObject().value("refresh").toString();
            }
        }
        // Each text contains the empty string, so a blank left by an entry without a token would
        // make the search below fail for no reason.
        secrets.removeAll(QString());
        // Without a seed in the store the search would pass and prove nothing about seeds.
        QVERIFY(!testsupport::secrets().entries().keys().filter("e2e_seed_").isEmpty());
        // Two pairs and a seed make 2 * 2 + 1 = 5. The pair in force is listed twice, from its own
        // keys and from its account entry, and the duplicates count towards the size.
        QVERIFY(secrets.size() >= 5); // two accounts' token pairs and a seed at least
        const QByteArray text = prefsFileText();
        // An unreadable file also gives an empty text, and the searches below would then pass
        // without having looked at anything.
        QVERIFY(!text.isEmpty());
        for (const QString& secret : std::as_const(secrets))
            QVERIFY2(!text.contains(secret.toUtf8()), qPrintable(secret.left(12)));
        // Key names are searched for as well, in case a value was stored in another form. The
        // quote after 1234 limits the match to a text that ends there, as the plain passcode
        // would.
        for (const char* key : {"\"token\"", "\"refresh\"", "\"accounts\"", "e2e_seed_", "1234\""})
            QVERIFY2(!text.contains(key), key);
    }
};

QUORVANE_TEST(AppStateSettingsTest)
#include "app_state_settings_test.moc"
