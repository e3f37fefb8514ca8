// The one process-wide application state: settings, session, per-account lists and the passcode lock.
// Views read it through its getters and listen to the signal that concerns them (changed() for
// anything); every change goes through an operation here.
#pragma once

#include "core/look_settings.h"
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

// Ids in the order they were added, with constant-time membership.
class IdSet {
public:
    bool contains(const QString& id) const { return m_members.contains(id); }
    // False when the id was there already.
    bool insert(const QString& id);
    bool remove(const QString& id);
    void clear();
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    const QStringList& ids() const { return m_order; }
    // The last `count` ids in the order they were added.
    QStringList last(qsizetype count) const;

private:
    QStringList m_order;
    QSet<QString> m_members;
};

// Chat id -> mute end (ms since the epoch; 0 for ever), in the order the entries were added.
class MuteMap {
public:
    bool contains(const QString& chatId) const { return m_ends.contains(chatId); }
    std::optional<qint64> value(const QString& chatId) const;
    void set(const QString& chatId, qint64 end);
    bool remove(const QString& chatId);
    void clear();
    qsizetype size() const { return m_order.size(); }
    const QStringList& chatIds() const { return m_order; }

private:
    QStringList m_order;
    QHash<QString, qint64> m_ends;
};

class AppState : public QObject {
    Q_OBJECT
    friend struct AppStateTestAccess; // tests arrange states no operation reaches
public:
    static AppState& instance();
    // A new process-wide instance, as after a restart (tests only).
    static AppState& resetForTests();

    explicit AppState(QObject* parent = nullptr);

    // ---- settings ----
    ThemeMode themeMode() const { return ThemeMode(m_look.get<int>(Look::ThemeMode)); }
    // The chosen accent; accent() gives the one in effect.
    QRgb _accent() const { return m_look.get<QRgb>(Look::Accent); }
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
    const QString& deviceId() const { return m_deviceId; }
    const QString& platform() const { return m_platform; }

    static QString _platformName() { return QStringLiteral("Windows"); }
    static const QList<QPair<QString, bool>>& callPrefDefaults() { return LookSettings::callPrefDefaults(); }

    // ---- session ----
    const std::optional<QString>& accessToken() const { return m_accessToken; }
    const std::optional<QString>& refreshToken() const { return m_refreshToken; }
    const std::optional<QString>& userId() const { return m_userId; }
    // Saved accounts (AccountEntry JSON), newest first.
    const QJsonArray& accounts() const { return m_accounts; }
    bool _ending() const { return m_ending; }
    bool hasSession() const { return m_accessToken.has_value(); }
    // The user interface's reaction to an ended session (back to sign-in with a message).
    const std::function<void()>& onSessionEndedUi() const { return m_onSessionEndedUi; }
    void setOnSessionEndedUi(std::function<void()> hook) { m_onSessionEndedUi = std::move(hook); }

    // ---- own profile, as the server last reported it ----
    const QString& idLabel() const { return m_idLabel; }
    const QString& username() const { return m_username; }
    const std::optional<QString>& handle() const { return m_handle; }
    const QString& email() const { return m_email; }
    const QString& displayName() const { return m_displayName; }
    const QString& lastName() const { return m_lastName; }
    const QString& phone() const { return m_phone; }
    const QString& bio() const { return m_bio; }
    const std::optional<QString>& avatarUrl() const { return m_avatarUrl; }
    const QString& lastseenPrivacy() const { return m_lastseenPrivacy; }
    bool isAdmin() const { return m_isAdmin; }
    bool isPremium() const { return m_isPremium; }
    const std::optional<QDateTime>& premiumUntil() const { return m_premiumUntil; }
    bool hasCloudPassword() const { return m_hasCloudPassword; }
    const std::optional<QString>& cloudPasswordHint() const { return m_cloudPasswordHint; }
    bool readReceipts() const { return m_readReceipts; }
    const QMap<QString, QString>& privacy() const { return m_privacy; }
    // The server's notification switches (the record's "notify" map).
    const QMap<QString, bool>& notifySwitches() const { return m_notifySwitches; }
    const std::optional<QDateTime>& birthday() const { return m_birthday; }
    bool isVerified() const { return m_isVerified; }
    const std::optional<QString>& emojiStatus() const { return m_emojiStatus; }
    const std::optional<QString>& coverUrl() const { return m_coverUrl; }
    const std::optional<QString>& coverKind() const { return m_coverKind; }
    qint64 coins() const { return m_coins; }
    const std::optional<QJsonObject>& frame() const { return m_frame; }
    const std::optional<QJsonObject>& profileFx() const { return m_profileFx; }
    const std::optional<QString>& coverItem() const { return m_coverItem; }

    static QMap<QString, bool> defaultNotifySwitches();

    static constexpr int kMaxAccounts = 3;
    static constexpr int kMaxAccountsPremium = 6;

    // ---- session operations ----
    // Restores the stored session at start; true when a session exists afterwards (maybe offline).
    QCoro::Task<bool> tryAutoLogin();
    // A finished sign-in reply: access_token, user and, when given, refresh_token.
    QCoro::Task<> saveAuthResponse(QJsonObject reply);
    QCoro::Task<> saveAuth(QString access, QJsonObject user, std::optional<QString> refresh);
    // Nothing on success (also offline) or when nothing was to be done; a text when the account's
    // session is dead (the account is then dropped and the previous session goes on).
    QCoro::Task<std::optional<QString>> switchAccount(QJsonObject entry);
    // True when another saved account took over.
    QCoro::Task<bool> logout();
    QCoro::Task<> removeAccount(QString id);
    bool canAddAccount() const;
    QCoro::Task<> refreshMe();
    // A fresh own record from the server: applied, cached and written into the saved account.
    void applyServerUser(const QJsonObject& record);

    // Copies a user record into the profile fields and points the cache at the user. FormatError on a
    // value of the wrong type, before anything changed.
    void _applyUser(const QJsonObject& record);
    QJsonObject _userSnapshot() const;
    void _onTokensRefreshed(const QString& access, const std::optional<QString>& refresh);
    void _onSessionEnded();
    // A refresh that ended after a switch: its pair goes into the saved account it was started for.
    void _onReplacedTokensRefreshed(const QString& usedRefresh, const QString& access,
                                    const std::optional<QString>& refresh);
    QCoro::Task<> _clearCurrent();
    QCoro::Task<> _saveTokens();
    QCoro::Task<> _upsertAccount();
    QCoro::Task<> _persistAccounts();
    void _cacheProfile();
    bool _loadCachedProfile(const std::optional<QString>& id);

    // ---- per-account lists ----
    const IdSet& archived() const { return m_archived; }
    // Most recently pinned first.
    const QStringList& pinned() const { return m_pinned; }
    const IdSet& playedVoices() const { return m_playedVoices; }
    const IdSet& hiddenMessages() const { return m_hiddenMessages; }
    const IdSet& giftsSeen() const { return m_giftsSeen; }
    // Chat id -> end in ms since the epoch, 0 for ever.
    const MuteMap& mutes() const { return m_mutes; }

    // Transient: the chat on screen and the unread total the chat list computed.
    const std::optional<QString>& openChatId() const { return m_openChatId; }
    void setOpenChatId(std::optional<QString> chatId) { m_openChatId = std::move(chatId); }
    int unread() const { return m_unread; }
    void setUnread(int total);

    static constexpr int kMaxPins = 5;
    static constexpr int kMaxPinsPremium = 10;
    static constexpr int kKeptVoices = 3000;
    static constexpr int kKeptGifts = 500;

    bool isPinned(const QString& chatId) const { return m_pinned.contains(chatId); }
    bool togglePin(const QString& chatId);
    bool isArchived(const QString& chatId) const { return m_archived.contains(chatId); }
    void setArchived(const QString& chatId, bool on);
    bool isMuted(const QString& chatId);
    void muteFor(const QString& chatId, std::optional<qint64> durationMs);
    void unmute(const QString& chatId);
    void toggleMute(const QString& chatId);
    void syncMutes(const QJsonArray& chats);
    // After a full chat list of this account: pins and archive entries of chats it no longer holds
    // (left or deleted elsewhere) are dropped, so they stop taking pin slots.
    void forgetMissingChats(const QSet<QString>& present);
    void hideMessage(const QString& messageId);
    bool isMsgHidden(const QString& messageId) const { return m_hiddenMessages.contains(messageId); }
    void markVoicePlayed(const QString& messageId);
    bool isVoicePlayed(const QString& messageId) const { return m_playedVoices.contains(messageId); }
    void markGiftRevealed(const QString& messageId);
    bool isGiftRevealed(const QString& messageId) const { return m_giftsSeen.contains(messageId); }

    QString privacyOf(const QString& key) const;
    QCoro::Task<> setPrivacyValue(QString key, QString value);
    QCoro::Task<> setReadReceipts(bool on);
    QCoro::Task<> setNotifyServer(QString key, bool on);

    void _loadAccountPrefs();
    void _persistAccountPrefs();
    QString _k(const QString& name) const;

    // ---- passcode lock ----
    // The stored hash, never the PIN.
    const std::optional<QString>& passcode() const { return m_passcode; }
    // Minutes.
    int autoLock() const { return m_autoLock; }
    bool locked() const { return m_locked; }
    const std::optional<QDateTime>& _pausedAt() const { return m_pausedAt; }
    bool hasPasscode() const { return m_passcode.has_value() || _passcodeUnreadable; }

    // ---- loading and saving ----
    QCoro::Task<> loadPrefs();
    void _persist();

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
    QString _eff(LookChoices choices, const QString& id) const;
    QString themeStyleEff() const { return _eff(themeStyleChoices, themeStyle()); }
    QString bubbleStyleEff() const { return _eff(bubbleStyleChoices, bubbleStyle()); }
    QString fontEff() const { return _eff(fontChoices, fontFamily()); }
    QString transitionEff() const { return _eff(transitionChoices, transition()); }
    QString navStyleEff() const { return _eff(navStyleChoices, navStyle()); }
    QString avatarRingEff() const { return _eff(avatarRingChoices, avatarRing()); }
    QString iconStyleEff() const { return _eff(iconStyleChoices, iconStyle()); }
    QString chatFrameEff() const { return _eff(chatFrameChoices, chatFrame()); }
    QString bubbleFrameEff() const { return _eff(bubbleFrameChoices, bubbleFrame()); }
    int chatWallpaperEff() const;
    bool callPref(const QString& name) const { return m_look.callPref(name); }

    // ---- passcode operations ----
    bool checkPasscode(const QString& pin) const;
    void unlock(const QString& pin);
    void lockNow();
    void setPasscode(const QString& pin);
    void clearPasscode();
    void setAutoLock(int minutes);
    void onPaused(const QDateTime& now = QDateTime::currentDateTime());
    void onResumed(const QDateTime& now = QDateTime::currentDateTime());

    // The stored form of a PIN: a salted PBKDF2-HMAC-SHA256 hash with its parameters.
    static QString _hashPin(const QString& pin);
    static bool _pinMatches(const QString& pin, const QString& stored);

    // ---- test-only writes, for state that no operation sets on its own ----
    // The state's own copy of the token pair, without the API client's, the saved accounts or the store.
    void setTokensForTests(std::optional<QString> access, std::optional<QString> refresh) {
        m_accessToken = std::move(access);
        m_refreshToken = std::move(refresh);
    }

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
    enum ChangeKind : unsigned { LookChange = 1, SessionChange = 2, ListsChange = 4, LockChange = 8 };
    // Emits the finer signals of `kinds`, then changed(). Whatever moved the premium flag or the avatar
    // ring is also a look change.
    void _notify(unsigned kinds);

    // Tells the server the ring chosen on this device; a failure leaves the local choice as it is.
    static void _sendAvatarRing(const QString& ring);
    void _loadPasscode();
    void _loadDeviceId();
    QCoro::Task<std::optional<QString>> _loadSession();
    void _takeInStoredAccounts(const QJsonArray& stored);
    void _setSession(std::optional<QString> access, std::optional<QString> refresh,
                     std::optional<QString> owner);
    void _setUserId(const std::optional<QString>& id);
    void _resetProfile();
    bool _removeAccountsWhere(const std::function<bool(const AccountEntry&)>& match);
    QCoro::Task<std::optional<QString>> _switchAccount(QJsonObject entry);
    QCoro::Task<> _finishSessionEnd(std::optional<QString> endedUser, std::optional<QString> endedToken);

    LookSettings m_look;
    QString m_deviceId;
    QString m_platform = QStringLiteral("Windows");

    // ---- session ----
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QString> m_userId;
    QJsonArray m_accounts;
    bool m_ending = false;
    std::function<void()> m_onSessionEndedUi;

    // ---- own profile ----
    QString m_idLabel = QStringLiteral("—");
    QString m_username;
    std::optional<QString> m_handle;
    QString m_email;
    QString m_displayName;
    QString m_lastName;
    QString m_phone;
    QString m_bio;
    std::optional<QString> m_avatarUrl;
    QString m_lastseenPrivacy = QStringLiteral("all");
    bool m_isAdmin = false;
    bool m_isPremium = false;
    std::optional<QDateTime> m_premiumUntil;
    bool m_hasCloudPassword = false;
    std::optional<QString> m_cloudPasswordHint;
    bool m_readReceipts = true;
    QMap<QString, QString> m_privacy;
    QMap<QString, bool> m_notifySwitches = defaultNotifySwitches();
    std::optional<QDateTime> m_birthday;
    bool m_isVerified = false;
    std::optional<QString> m_emojiStatus;
    std::optional<QString> m_coverUrl;
    std::optional<QString> m_coverKind;
    qint64 m_coins = 0;
    std::optional<QJsonObject> m_frame;
    std::optional<QJsonObject> m_profileFx;
    std::optional<QString> m_coverItem;

    // ---- per-account lists ----
    IdSet m_archived;
    QStringList m_pinned;
    IdSet m_playedVoices;
    IdSet m_hiddenMessages;
    IdSet m_giftsSeen;
    MuteMap m_mutes;
    std::optional<QString> m_openChatId;
    int m_unread = 0;

    // ---- passcode lock ----
    std::optional<QString> m_passcode;
    int m_autoLock = 1;
    bool m_locked = false;
    std::optional<QDateTime> m_pausedAt;

    // The premium flag and the avatar ring as the last notification saw them.
    bool m_lookPremium = false;
    QString m_lookRing = QStringLiteral("accent");
    // After a change of look settings: the signals of `kinds`, then the settings are saved.
    void _lookChanged(unsigned kinds);

    // The account the current token pair belongs to. A refresh writes its tokens into this account's
    // saved entry only, even while a switch has not yet learned the new user.
    std::optional<QString> _tokensOwner;
    // While a switch or a sign-out runs, a 401 of their own calls is theirs to handle.
    int _switching = 0;
    bool _loggingOut = false;
    // The saved accounts have not been read yet (the restore reads them) or could not be read: the
    // stored list is not overwritten blindly.
    bool _accountsUnread = true;
    QSet<QString> _removedAccountIds;

    // The account whose lists are in memory ("none" without a user), and the lists whose stored form
    // could not be read: those are left as stored.
    QString _listsAccount = QStringLiteral("none");
    QSet<QString> _unreadableLists;

    // A passcode entry exists but cannot be read: the lock stays closed and the entry is left alone.
    bool _passcodeUnreadable = false;
};

inline AppState& appState() {
    return AppState::instance();
}
