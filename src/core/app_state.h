// The one process-wide application state: settings, session, per-account lists and the passcode lock.
// Views read its fields and listen to changed(); every change goes through an operation here.
#pragma once

#include "core/user_record.h"
#include "ui/customization.h"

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

enum class ThemeMode { System = 0, Light = 1, Dark = 2 };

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
public:
    static AppState& instance();
    // A new process-wide instance, as after a restart (tests only).
    static AppState& resetForTests();

    explicit AppState(QObject* parent = nullptr);

    // ---- settings (written only through the setters below) ----
    ThemeMode themeMode = ThemeMode::Dark;
    QRgb _accent = kDefaultAccent;
    QString themeStyle = QStringLiteral("default");
    QString bubbleStyle = QStringLiteral("classic");
    QString fontFamily = QStringLiteral("Manrope");
    QString transition = QStringLiteral("slide");
    QString navStyle = QStringLiteral("glass");
    QString avatarRing = QStringLiteral("accent");
    QString iconStyle = QStringLiteral("color");
    int liveWallpaper = -1;
    QString chatFrame = QStringLiteral("none");
    QString bubbleFrame = QStringLiteral("none");
    FrameCustom chatFrameCustom = FrameCustom::chatDefault();
    FrameCustom bubbleFrameCustom = FrameCustom::bubbleDefault();
    double voiceSpeed = 1.0;
    double textScale = 1.0;
    double bubbleRadius = 18.0;
    int wallpaper = -1;
    std::optional<QString> shopWallpaperUrl;
    std::optional<QString> shopWallpaperKind;
    std::optional<QString> shopWallpaperId;
    std::optional<QRgb> nameColor;
    bool inAppBrowser = true;
    bool animations = true;
    bool energySaving = false;
    bool autoplayVideo = true;
    bool autoDownloadPhotos = true;
    QString uploadQuality = QStringLiteral("auto");
    bool muteAll = false;
    bool notifySound = true;
    bool notifyVibrate = true;
    bool notifyInChat = false;
    bool ghostTyping = false;
    bool roundMode = false;
    bool archiveHidden = false;
    bool onboardingDone = false;
    QHash<QString, bool> callPrefs;
    QString deviceId;
    QString platform = QStringLiteral("Windows");

    static QString _platformName() { return QStringLiteral("Windows"); }
    static const QList<QPair<QString, bool>>& callPrefDefaults();

    // ---- session ----
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> userId;
    QJsonArray accounts; // saved accounts (AccountEntry JSON), newest first
    bool _ending = false;
    // The user interface's reaction to an ended session (back to sign-in with a message).
    std::function<void()> onSessionEndedUi;
    bool hasSession() const { return accessToken.has_value(); }

    // ---- own profile, as the server last reported it ----
    QString idLabel = QStringLiteral("—");
    QString username;
    std::optional<QString> handle;
    QString email;
    QString displayName;
    QString lastName;
    QString phone;
    QString bio;
    std::optional<QString> avatarUrl;
    QString lastseenPrivacy = QStringLiteral("all");
    bool isAdmin = false;
    bool isPremium = false;
    std::optional<QDateTime> premiumUntil;
    bool hasCloudPassword = false;
    std::optional<QString> cloudPasswordHint;
    bool readReceipts = true;
    QMap<QString, QString> privacy;
    // The server's notification switches (the record's "notify" map).
    QMap<QString, bool> notifySwitches = defaultNotifySwitches();
    std::optional<QDateTime> birthday;
    bool isVerified = false;
    std::optional<QString> emojiStatus;
    std::optional<QString> coverUrl;
    std::optional<QString> coverKind;
    qint64 coins = 0;
    std::optional<QJsonObject> frame;
    std::optional<QJsonObject> profileFx;
    std::optional<QString> coverItem;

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
    IdSet archived;
    QStringList pinned; // most recently pinned first
    IdSet playedVoices;
    IdSet hiddenMessages;
    IdSet giftsSeen;
    MuteMap mutes; // chat id -> end in ms since the epoch, 0 for ever

    // Transient: the chat on screen and the unread total the chat list computed.
    std::optional<QString> openChatId;
    int unread = 0;
    void setUnread(int total);

    static constexpr int kMaxPins = 5;
    static constexpr int kMaxPinsPremium = 10;
    static constexpr int kKeptVoices = 3000;
    static constexpr int kKeptGifts = 500;

    bool isPinned(const QString& chatId) const { return pinned.contains(chatId); }
    bool togglePin(const QString& chatId);
    bool isArchived(const QString& chatId) const { return archived.contains(chatId); }
    void setArchived(const QString& chatId, bool on);
    bool isMuted(const QString& chatId);
    void muteFor(const QString& chatId, std::optional<qint64> durationMs);
    void unmute(const QString& chatId);
    void toggleMute(const QString& chatId);
    void syncMutes(const QJsonArray& chats);
    void hideMessage(const QString& messageId);
    bool isMsgHidden(const QString& messageId) const { return hiddenMessages.contains(messageId); }
    void markVoicePlayed(const QString& messageId);
    bool isVoicePlayed(const QString& messageId) const { return playedVoices.contains(messageId); }
    void markGiftRevealed(const QString& messageId);
    bool isGiftRevealed(const QString& messageId) const { return giftsSeen.contains(messageId); }

    QString privacyOf(const QString& key) const;
    QCoro::Task<> setPrivacyValue(QString key, QString value);
    QCoro::Task<> setReadReceipts(bool on);
    QCoro::Task<> setNotifyServer(QString key, bool on);

    void _loadAccountPrefs();
    void _persistAccountPrefs();
    QString _k(const QString& name) const;

    // ---- passcode lock ----
    std::optional<QString> passcode; // the stored hash, never the PIN
    int autoLock = 1;                // minutes
    bool locked = false;
    std::optional<QDateTime> _pausedAt;
    bool hasPasscode() const { return passcode.has_value() || _passcodeUnreadable; }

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
    QString _eff(const OptList& options, const QString& id) const;
    QString themeStyleEff() const { return _eff(themeStyleOptions, themeStyle); }
    QString bubbleStyleEff() const { return _eff(bubbleStyleOptions, bubbleStyle); }
    QString fontEff() const { return _eff(fontOptions, fontFamily); }
    QString transitionEff() const { return _eff(transitionOptions, transition); }
    QString navStyleEff() const { return _eff(navStyleOptions, navStyle); }
    QString avatarRingEff() const { return _eff(avatarRingOptions, avatarRing); }
    QString iconStyleEff() const { return _eff(iconStyleOptions, iconStyle); }
    QString chatFrameEff() const { return _eff(chatFrameOptions, chatFrame); }
    QString bubbleFrameEff() const { return _eff(bubbleFrameOptions, bubbleFrame); }
    int chatWallpaperEff() const;
    bool callPref(const QString& name) const;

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

    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
    void unreadChanged(int total);

private:
    // Tells the server the ring chosen on this device; a failure leaves the local choice as it is.
    static void _sendAvatarRing(const QString& ring);
    void _loadSettings();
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
