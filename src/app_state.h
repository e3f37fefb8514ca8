// The one process-wide application state: settings, session, per-account lists and the passcode lock.
// Views read its fields and listen to changed(); every change goes through an operation here.
#pragma once

#include "customization.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class ThemeMode { System = 0, Light = 1, Dark = 2 };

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

    // ---- session (the part the settings need; the rest lives with the session code) ----
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> userId;
    bool isPremium = false;
    std::optional<QDateTime> premiumUntil;
    QJsonArray accounts; // saved accounts, newest first
    bool hasSession() const { return accessToken.has_value(); }
    // Set by the user interface at start: runs after a session has ended (back to sign-in).
    std::function<void()> onSessionEndedUi;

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

private:
    void _loadSettings();
    void _loadPasscode();
    QCoro::Task<> _loadDeviceId();
    QCoro::Task<> _loadSession();

    // A passcode entry exists but cannot be read: the lock stays closed and the entry is left alone.
    bool _passcodeUnreadable = false;
};

inline AppState& appState() { return AppState::instance(); }
