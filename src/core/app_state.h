// The one process-wide application state: look settings, session, own profile, per-account lists and the
// passcode lock, each a part of its own (core/look_settings.h, session.h, own_profile.h,
// account_lists.h, passcode_lock.h). Views read it through its getters and listen to the signal that
// concerns them (changed() for anything); every change goes through an operation here, which forwards
// to the part and tells the views.
#pragma once

#include "core/account_lists.h"
#include "core/look_settings.h"
#include "core/own_profile.h"
#include "core/passcode_lock.h"
#include "core/session.h"
#include "core/state_change.h"
#include "core/user_record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AppState : public QObject {
    Q_OBJECT
public:
    static AppState& instance();
    // A new process-wide instance, as after a restart (tests only).
    static AppState& resetForTests();

    explicit AppState(QObject* parent = nullptr);

    // ---- settings ----
    ThemeMode themeMode() const { return ThemeMode(m_look.get<int>(Look::ThemeMode)); }
    // The chosen accent; accent() gives the one in effect.
    QRgb chosenAccent() const { return m_look.get<QRgb>(Look::Accent); }
    const QString& themeStyle() const { return m_look.get<QString>(Look::ThemeStyle); }
    const QString& bubbleStyle() const { return m_look.get<QString>(Look::BubbleStyle); }
    const QString& fontFamily() const { return m_look.get<QString>(Look::FontFamily); }
    const QString& transition() const { return m_look.get<QString>(Look::Transition); }
    const QString& navStyle() const { return m_look.get<QString>(Look::NavStyle); }
    const QString& avatarRing() const { return m_look.get<QString>(Look::AvatarRing); }
    const QString& iconStyle() const { return m_look.get<QString>(Look::IconStyle); }
    int liveWallpaper() const { return m_look.get<int>(Look::LiveWallpaper); }
    const QString& chatFrame() const { return m_look.get<QString>(Look::ChatFrame); }
    const QString& bubbleFrame() const { return m_look.get<QString>(Look::BubbleFrame); }
    const FrameCustom& chatFrameCustom() const { return m_look.get<FrameCustom>(Look::ChatFrameCustom); }
    const FrameCustom& bubbleFrameCustom() const { return m_look.get<FrameCustom>(Look::BubbleFrameCustom); }
    double voiceSpeed() const { return m_look.get<double>(Look::VoiceSpeed); }
    double textScale() const { return m_look.get<double>(Look::TextScale); }
    double bubbleRadius() const { return m_look.get<double>(Look::BubbleRadius); }
    int wallpaper() const { return m_look.get<int>(Look::Wallpaper); }
    const OptionalText& shopWallpaperUrl() const { return m_look.get<OptionalText>(Look::ShopWallpaperUrl); }
    const OptionalText& shopWallpaperKind() const {
        return m_look.get<OptionalText>(Look::ShopWallpaperKind);
    }
    const OptionalText& shopWallpaperId() const { return m_look.get<OptionalText>(Look::ShopWallpaperId); }
    OptionalColour nameColor() const { return m_look.get<OptionalColour>(Look::NameColor); }
    bool inAppBrowser() const { return m_look.get<bool>(Look::InAppBrowser); }
    bool animations() const { return m_look.get<bool>(Look::Animations); }
    bool energySaving() const { return m_look.get<bool>(Look::EnergySaving); }
    bool autoplayVideo() const { return m_look.get<bool>(Look::AutoplayVideo); }
    bool autoDownloadPhotos() const { return m_look.get<bool>(Look::AutoDownloadPhotos); }
    const QString& uploadQuality() const { return m_look.get<QString>(Look::UploadQuality); }
    bool muteAll() const { return m_look.get<bool>(Look::MuteAll); }
    bool notifySound() const { return m_look.get<bool>(Look::NotifySound); }
    bool notifyVibrate() const { return m_look.get<bool>(Look::NotifyVibrate); }
    bool notifyInChat() const { return m_look.get<bool>(Look::NotifyInChat); }
    bool ghostTyping() const { return m_look.get<bool>(Look::GhostTyping); }
    bool roundMode() const { return m_look.get<bool>(Look::RoundMode); }
    bool archiveHidden() const { return m_look.get<bool>(Look::ArchiveHidden); }
    bool onboardingDone() const { return m_look.get<bool>(Look::OnboardingDone); }
    const QHash<QString, bool>& callPrefs() const { return m_look.callPrefs(); }
    // Every look and device setting, by the table of core/look_settings.h.
    const LookSettings& look() const { return m_look; }
    const QString& deviceId() const { return m_session.deviceId(); }
    const QString& platform() const { return m_session.platform(); }

    static const QList<QPair<QString, bool>>& callPrefDefaults() { return LookSettings::callPrefDefaults(); }

    // ---- session ----
    const std::optional<QString>& accessToken() const { return m_session.accessToken(); }
    const std::optional<QString>& refreshToken() const { return m_session.refreshToken(); }
    const std::optional<QString>& userId() const { return m_profile.userId; }
    // Saved accounts (AccountEntry JSON), newest first.
    const QJsonArray& accounts() const { return m_session.accounts(); }
    bool sessionEnding() const { return m_session.ending(); }
    bool hasSession() const { return m_session.hasSession(); }
    // The user interface's reaction to an ended session (back to sign-in with a message).
    const std::function<void()>& onSessionEndedUi() const { return m_session.onSessionEndedUi(); }
    void setOnSessionEndedUi(std::function<void()> hook) { m_session.setOnSessionEndedUi(std::move(hook)); }

    // ---- own profile, as the server last reported it ----
    const QString& idLabel() const { return m_profile.idLabel; }
    const QString& username() const { return m_profile.username; }
    const std::optional<QString>& handle() const { return m_profile.handle; }
    const QString& email() const { return m_profile.email; }
    const QString& displayName() const { return m_profile.displayName; } // empty when unset
    // The name others see for this account: the display name, or the user name without one.
    const QString& nameOrUsername() const {
        return m_profile.displayName.isEmpty() ? m_profile.username : m_profile.displayName;
    }
    const QString& lastName() const { return m_profile.lastName; }
    const QString& phone() const { return m_profile.phone; }
    const QString& bio() const { return m_profile.bio; }
    const std::optional<QString>& avatarUrl() const { return m_profile.avatarUrl; }
    const QString& lastseenPrivacy() const { return m_profile.lastseenPrivacy; }
    bool isAdmin() const { return m_profile.isAdmin; }
    bool isPremium() const { return m_profile.isPremium; }
    const std::optional<QDateTime>& premiumUntil() const { return m_profile.premiumUntil; }
    bool hasCloudPassword() const { return m_profile.hasCloudPassword; }
    const std::optional<QString>& cloudPasswordHint() const { return m_profile.cloudPasswordHint; }
    bool readReceipts() const { return m_profile.readReceipts; }
    const QMap<QString, QString>& privacy() const { return m_profile.privacy; }
    // The server's notification switches (the record's "notify" map).
    const QMap<QString, bool>& notifySwitches() const { return m_profile.notifySwitches; }
    const std::optional<QDateTime>& birthday() const { return m_profile.birthday; }
    bool isVerified() const { return m_profile.isVerified; }
    const std::optional<QString>& emojiStatus() const { return m_profile.emojiStatus; }
    const std::optional<QString>& coverUrl() const { return m_profile.coverUrl; }
    const std::optional<QString>& coverKind() const { return m_profile.coverKind; }
    qint64 coins() const { return m_profile.coins; }
    // A balance a screen read from the server for `accountId`: kept without telling the views (that
    // screen shows it itself); dropped when another account, or none, is signed in by the time it came.
    void setCoinsQuietly(const QString& accountId, qint64 coins) {
        if (!accountId.isEmpty() && m_profile.userId == accountId) m_profile.coins = coins;
    }
    const std::optional<QJsonObject>& frame() const { return m_profile.frame; }
    const std::optional<QJsonObject>& profileFx() const { return m_profile.profileFx; }
    const std::optional<QString>& coverItem() const { return m_profile.coverItem; }

    static QMap<QString, bool> defaultNotifySwitches() { return OwnProfile::defaultNotifySwitches(); }

    static constexpr int kMaxAccounts = Session::kMaxAccounts;
    static constexpr int kMaxAccountsPremium = Session::kMaxAccountsPremium;

    // ---- session operations ----
    // Restores the stored session at start; true when a session exists afterwards (maybe offline).
    QCoro::Task<bool> tryAutoLogin() { return m_session.tryAutoLogin(); }
    // A finished sign-in reply: access_token, user and, when given, refresh_token.
    QCoro::Task<> saveAuthResponse(QJsonObject reply) { return m_session.saveAuthResponse(std::move(reply)); }
    QCoro::Task<> saveAuth(QString access, QJsonObject user, std::optional<QString> refresh) {
        return m_session.saveAuth(std::move(access), std::move(user), std::move(refresh));
    }
    // Nothing on success (also offline) or when nothing was to be done; a text when the account's
    // session is dead (the account is then dropped and the previous session goes on).
    QCoro::Task<std::optional<QString>> switchAccount(QJsonObject entry) {
        return m_session.switchAccount(std::move(entry));
    }
    // True when another saved account took over.
    QCoro::Task<bool> logout() { return m_session.logout(); }
    QCoro::Task<> removeAccount(QString id) { return m_session.removeAccount(std::move(id)); }
    bool canAddAccount() const { return m_session.canAddAccount(); }
    QCoro::Task<> refreshMe() { return m_session.refreshMe(); }
    // A fresh own record from the server: applied, cached and written into the saved account.
    void applyServerUser(const QJsonObject& record) { m_session.applyServerUser(record); }

    // Copies a user record into the profile fields and points the cache at the user. FormatError on a
    // value of the wrong type, before anything changed.
    void applyUser(const QJsonObject& record) { m_session.applyUser(record); }
    QJsonObject userSnapshot() const { return m_profile.snapshot(); }
    void onTokensRefreshed(const QString& access, const std::optional<QString>& refresh) {
        m_session.onTokensRefreshed(access, refresh);
    }
    void onSessionEnded() { m_session.onSessionEnded(); }
    // A refresh that ended after a switch: its pair goes into the saved account it was started for.
    void onReplacedTokensRefreshed(const QString& usedRefresh, const QString& access,
                                   const std::optional<QString>& refresh) {
        m_session.onReplacedTokensRefreshed(usedRefresh, access, refresh);
    }
    void cacheProfile() { m_profile.cache(); }
    bool loadCachedProfile(const std::optional<QString>& id) { return m_session.loadCachedProfile(id); }

    // ---- per-account lists ----
    const IdSet& archived() const { return m_lists.archived(); }
    // Most recently pinned first.
    const QStringList& pinned() const { return m_lists.pinned(); }
    const IdSet& playedVoices() const { return m_lists.playedVoices(); }
    const IdSet& hiddenMessages() const { return m_lists.hiddenMessages(); }
    const IdSet& giftsSeen() const { return m_lists.giftsSeen(); }
    // Chat id -> end in ms since the epoch, 0 for ever.
    const MuteMap& mutes() const { return m_lists.mutes(); }

    // Transient: the chat on screen and the unread total the chat list computed.
    const std::optional<QString>& openChatId() const { return m_lists.openChatId(); }
    void setOpenChatId(std::optional<QString> chatId) { m_lists.setOpenChatId(std::move(chatId)); }
    int unread() const { return m_lists.unread(); }
    void setUnread(int total);

    static constexpr int kMaxPins = AccountLists::kMaxPins;
    static constexpr int kMaxPinsPremium = AccountLists::kMaxPinsPremium;
    static constexpr int kKeptVoices = AccountLists::kKeptVoices;
    static constexpr int kKeptGifts = AccountLists::kKeptGifts;
    static constexpr int kKeptHidden = AccountLists::kKeptHidden;

    bool isPinned(const QString& chatId) const { return m_lists.pinned().contains(chatId); }
    bool togglePin(const QString& chatId);
    bool isArchived(const QString& chatId) const { return m_lists.archived().contains(chatId); }
    void setArchived(const QString& chatId, bool on);
    bool isMuted(const QString& chatId) { return m_lists.isMuted(chatId); }
    void muteFor(const QString& chatId, std::optional<qint64> durationMs);
    void unmute(const QString& chatId);
    void toggleMute(const QString& chatId);
    void syncMutes(const QJsonArray& chats);
    // After a full chat list of this account: pins and archive entries of chats it no longer holds
    // (left or deleted elsewhere) are dropped, so they stop taking pin slots.
    void forgetMissingChats(const QSet<QString>& present);
    void hideMessage(const QString& messageId);
    bool isMsgHidden(const QString& messageId) const { return m_lists.hiddenMessages().contains(messageId); }
    void markVoicePlayed(const QString& messageId) { m_lists.markVoicePlayed(messageId); }
    bool isVoicePlayed(const QString& messageId) const { return m_lists.playedVoices().contains(messageId); }
    void markGiftRevealed(const QString& messageId) { m_lists.markGiftRevealed(messageId); }
    bool isGiftRevealed(const QString& messageId) const { return m_lists.giftsSeen().contains(messageId); }

    QString privacyOf(const QString& key) const { return m_profile.privacyOf(key); }
    QCoro::Task<> setPrivacyValue(QString key, QString value) {
        return m_session.setPrivacyValue(std::move(key), std::move(value));
    }
    QCoro::Task<> setReadReceipts(bool on) { return m_session.setReadReceipts(on); }
    // Sets the read-receipts flag on this side only, as when a refused change is put back; tells the views.
    void setReadReceiptsLocal(bool on);
    QCoro::Task<> setNotifyServer(QString key, bool on) {
        return m_session.setNotifyServer(std::move(key), on);
    }

    void loadAccountPrefs() { m_lists.load(); }

    // ---- passcode lock ----
    // The stored hash, never the PIN.
    const std::optional<QString>& passcode() const { return m_lock.passcode(); }
    // Minutes.
    int autoLock() const { return m_lock.autoLock(); }
    bool locked() const { return m_lock.locked(); }
    const std::optional<QDateTime>& pausedAt() const { return m_lock.pausedAt(); }
    bool hasPasscode() const { return m_lock.hasPasscode(); }

    // ---- loading and saving ----
    QCoro::Task<> loadPrefs();

    // ---- setters ----
    struct CustomChoice {
        std::optional<QString> theme, bubble, font, trans, ring, icons;
        std::optional<int> live;
    };
    struct FrameChoice {
        std::optional<QString> chat, bubble;
        std::optional<FrameCustom> chatCustom, bubbleCustom;
    };
    struct ChatSettings {
        std::optional<bool> animations;
        std::optional<double> bubbleRadius;
        std::optional<bool> inAppBrowser;
        std::optional<double> textScale;
    };
    struct DeviceSettings {
        std::optional<bool> autoDownloadPhotos, autoplayVideo, energySaving;
        std::optional<QString> uploadQuality;
    };
    struct LocalNotify {
        std::optional<bool> sound, inChat;
    };

    void setThemeMode(ThemeMode mode);
    void setAccent(QRgb colour);
    void setCustom(const CustomChoice& choice);
    void setFrames(const FrameChoice& choice);
    void resetCustom();
    void setWallpaper(int number);
    void setShopWallpaper(std::optional<QString> itemId, std::optional<QString> url,
                          std::optional<QString> kind);
    void setNameColor(std::optional<QRgb> colour);
    void setVoiceSpeed(double speed);
    void setChatSettings(const ChatSettings& settings);
    void setDeviceSettings(const DeviceSettings& settings);
    void setLocalNotify(const LocalNotify& settings);
    void setMuteAll(bool value);
    void setGhostTyping(bool value);
    void setRoundMode(bool value);
    void setArchiveHidden(bool value);
    void setOnboardingDone();
    void setCallPref(const QString& name, bool value);

    // ---- effective values (premium rules applied) ----
    QRgb accent() const;
    QString themeStyleEff() const { return effective(themeStyleChoices, themeStyle()); }
    QString bubbleStyleEff() const { return effective(bubbleStyleChoices, bubbleStyle()); }
    QString fontEff() const { return effective(fontChoices, fontFamily()); }
    QString transitionEff() const { return effective(transitionChoices, transition()); }
    QString navStyleEff() const { return effective(navStyleChoices, navStyle()); }
    QString avatarRingEff() const { return effective(avatarRingChoices, avatarRing()); }
    QString iconStyleEff() const { return effective(iconStyleChoices, iconStyle()); }
    QString chatFrameEff() const { return effective(chatFrameChoices, chatFrame()); }
    QString bubbleFrameEff() const { return effective(bubbleFrameChoices, bubbleFrame()); }
    int chatWallpaperEff() const;
    bool callPref(const QString& name) const { return m_look.callPref(name); }

    // ---- passcode operations ----
    bool checkPasscode(const QString& pin) const { return m_lock.checkPasscode(pin); }
    void unlock(const QString& pin);
    void lockNow();
    void setPasscode(const QString& pin);
    void clearPasscode();
    void setAutoLock(int minutes);
    void onPaused(const QDateTime& now = QDateTime::currentDateTime());
    void onResumed(const QDateTime& now = QDateTime::currentDateTime());

    // The stored form of a PIN: a salted PBKDF2-HMAC-SHA256 hash with its parameters.
    static QString hashPin(const QString& pin) { return PasscodeLock::hashPin(pin); }
    static bool pinMatches(const QString& pin, const QString& stored) {
        return PasscodeLock::pinMatches(pin, stored);
    }

    // ---- test-only writes, for state that no operation sets on its own ----
    // The state's own copy of the token pair, without the API client's, the saved accounts or the store.
    void setTokensForTests(std::optional<QString> access, std::optional<QString> refresh) {
        m_session.setTokensForTests(std::move(access), std::move(refresh));
    }
    // The parts, for tests that arrange states no operation reaches.
    LookSettings& lookForTests() { return m_look; }
    OwnProfile& profileForTests() { return m_profile; }
    AccountLists& listsForTests() { return m_lists; }
    PasscodeLock& lockForTests() { return m_lock; }
    Session& sessionForTests() { return m_session; }
    // Tells the views of a change made through the parts.
    void notifyForTests() { notifyChange(LookChange | SessionChange | ListsChange); }

Q_SIGNALS:
    // Every change; the finer signals below, emitted first, tell what it concerned.
    void changed();
    // How things are painted: theme, accent, styles, frames, rings, wallpapers, motion, and the premium
    // flag, which decides the effective look.
    void lookChanged();
    // The session, the saved accounts and the own profile.
    void sessionChanged();
    // The per-account chat and message lists, and whether the chat list hides its archive.
    void listsChanged();
    // The passcode lock.
    void lockChanged();
    void unreadChanged(int total);

private:
    // Emits the finer signals of `kinds` (StateChange), then changed(). Whatever moved the premium flag or
    // the avatar ring is also a look change.
    void notifyChange(unsigned kinds);
    // After a change of look settings: the signals of `kinds`, then the settings are saved.
    void saveLookAndNotify(unsigned kinds);
    // The choice in effect, premium rules applied.
    QString effective(LookChoices choices, const QString& id) const;

    LookSettings m_look;
    OwnProfile m_profile;
    AccountLists m_lists;
    PasscodeLock m_lock;
    Session m_session;

    // The premium flag and the avatar ring as the last notification saw them.
    bool m_lookPremium = false;
    QString m_lookRing = QStringLiteral("accent");
};

inline AppState& appState() {
    return AppState::instance();
}
