#include "core/app_state.h"
#include "core/api.h"
#include "core/async.h"
#include "core/io/prefs_store.h"
#include "core/platform.h"
#include "ui/image_wallpapers.h"

#include <QJsonDocument>

#include <climits>

namespace {

AppState*& current() {
    static AppState* state = nullptr;
    return state;
}

PrefsStore& prefs() {
    return PrefsStore::instance();
}

QCoro::Task<> putAvatarRing(QString ring) {
    const QJsonObject fields{{QStringLiteral("avatar_ring"), ring}};
    co_await Api::updateMe(fields);
}

void readText(const char* key, QString& field) {
    if (auto v = prefs().getText(QLatin1String(key))) field = *v;
}

void readBool(const char* key, bool& field) {
    if (auto v = prefs().getBool(QLatin1String(key))) field = *v;
}

void readReal(const char* key, double& field) {
    if (auto v = prefs().getReal(QLatin1String(key))) field = *v;
    // Older files may hold a whole number where a real belongs.
    else if (auto i = prefs().getInt(QLatin1String(key)))
        field = double(*i);
}

// A stored integer outside the field's range counts as ill-typed: it keeps the default.
void readInt(const char* key, int& field) {
    if (auto v = prefs().getInt(QLatin1String(key)); v && *v >= INT_MIN && *v <= INT_MAX) field = int(*v);
}

// A 32-bit ARGB colour, stored unsigned (or as a signed 32-bit value by older writers).
std::optional<QRgb> readArgb(const char* key) {
    auto v = prefs().getInt(QLatin1String(key));
    if (!v || *v < INT_MIN || *v > qint64(UINT_MAX)) return std::nullopt;
    return QRgb(quint32(*v));
}

void readOptionalText(const char* key, std::optional<QString>& field) {
    if (auto v = prefs().getText(QLatin1String(key))) field = *v;
}

void readFrame(const char* key, FrameCustom& field) {
    auto text = prefs().getText(QLatin1String(key));
    if (!text) return;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (doc.isObject()) field = FrameCustom::fromJson(doc.object());
    } catch (...) {
        // A bad record keeps its default; the rest still loads.
    }
}

QString frameJson(const FrameCustom& m_frame) {
    return QString::fromUtf8(QJsonDocument(m_frame.toJson()).toJson(QJsonDocument::Compact));
}

QString newDeviceId() {
    return QStringLiteral("dev_") + QString::number(microsSinceEpoch(), 16);
}

} // namespace

AppState& AppState::instance() {
    if (!current()) current() = new AppState();
    return *current();
}

AppState& AppState::resetForTests() {
    delete current();
    current() = new AppState();
    return *current();
}

AppState::AppState(QObject* parent)
    : QObject(parent) {}

void AppState::_notify(unsigned kinds) {
    if (m_isPremium != m_lookPremium || m_avatarRing != m_lookRing) kinds |= LookChange;
    m_lookPremium = m_isPremium;
    m_lookRing = m_avatarRing;
    if (kinds & LookChange) Q_EMIT lookChanged();
    if (kinds & SessionChange) Q_EMIT sessionChanged();
    if (kinds & ListsChange) Q_EMIT listsChanged();
    if (kinds & LockChange) Q_EMIT lockChanged();
    Q_EMIT changed();
}

void AppState::_sendAvatarRing(const QString& ring) {
    fireAndForget([ring] { return putAvatarRing(ring); });
}

const QList<QPair<QString, bool>>& AppState::callPrefDefaults() {
    static const QList<QPair<QString, bool>> defaults = {
        {"noise", true},  {"echo", true},    {"agc", true},       {"hd", true},
        {"saver", false}, {"speaker", true}, {"ring", true},      {"vibrate", true},
        {"mirror", true}, {"pip", true},     {"proximity", true}, {"roundAutoplay", true},
    };
    return defaults;
}

// ---------------------------------------------------------------- loading

QCoro::Task<> AppState::loadPrefs() {
    // Every key is read on its own: one unreadable value never hides the ones after it, and the
    // passcode comes first so that nothing can leave the client unlocked by mistake.
    _loadPasscode();
    _loadSettings();
    _loadDeviceId();
    m_platform = _platformName();
    // The protected store is read by the session restore (tryAutoLogin), after the first frame.
    Api::onTokensRefreshed = [](QString access, std::optional<QString> refresh) {
        AppState::instance()._onTokensRefreshed(access, refresh);
    };
    Api::onReplacedTokensRefreshed = [](QString usedRefresh, QString access, std::optional<QString> refresh) {
        AppState::instance()._onReplacedTokensRefreshed(usedRefresh, access, refresh);
    };
    Api::onSessionEnded = [] { AppState::instance()._onSessionEnded(); };
    _notify(LookChange | SessionChange | ListsChange | LockChange);
    co_return; // stays a task: callers await it as the start-up step it is
}

void AppState::_loadPasscode() {
    const QString key = QStringLiteral("passcode");
    if (prefs().contains(key)) {
        auto stored = prefs().getText(key);
        if (stored && !stored->isEmpty())
            m_passcode = *stored;
        else
            _passcodeUnreadable = true;
    }
    readInt("autoLock", m_autoLock);
    m_locked = hasPasscode();
}

void AppState::_loadSettings() {
    if (auto mode = prefs().getInt(QStringLiteral("themeMode")); mode && *mode >= 0 && *mode <= 2)
        m_themeMode = ThemeMode(*mode);
    if (auto accent = readArgb("accent")) m_accent = *accent;
    readText("themeStyle", m_themeStyle);
    readText("bubbleStyle", m_bubbleStyle);
    readText("fontFamily", m_fontFamily);
    readText("transition", m_transition);
    readText("navStyle", m_navStyle);
    readText("avatarRing", m_avatarRing);
    readText("iconStyle", m_iconStyle);
    readInt("liveWallpaper", m_liveWallpaper);
    readText("chatFrame", m_chatFrame);
    readBool("onboardingDone", m_onboardingDone);
    readBool("archiveHidden", m_archiveHidden);
    readBool("ghostTyping", m_ghostTyping);
    readBool("roundMode", m_roundMode);
    for (const auto& [name, fallback] : callPrefDefaults()) {
        if (auto v = prefs().getBool(QStringLiteral("call_") + name)) m_callPrefs.insert(name, *v);
    }
    readText("bubbleFrame", m_bubbleFrame);
    readFrame("chatFrameCustom", m_chatFrameCustom);
    readFrame("bubbleFrameCustom", m_bubbleFrameCustom);
    readReal("voiceSpeed", m_voiceSpeed);
    readReal("textScale", m_textScale);
    readReal("bubbleRadius", m_bubbleRadius);
    readInt("wallpaper", m_wallpaper);
    readOptionalText("shopWallpaperUrl", m_shopWallpaperUrl);
    readOptionalText("shopWallpaperKind", m_shopWallpaperKind);
    readOptionalText("shopWallpaperId", m_shopWallpaperId);
    // -1 is how "no name colour" is stored.
    if (auto colour = readArgb("nameColor"); colour && prefs().getInt(QStringLiteral("nameColor")) != -1)
        m_nameColor = *colour;
    readBool("inAppBrowser", m_inAppBrowser);
    readBool("animations", m_animations);
    readBool("energySaving", m_energySaving);
    readBool("autoplayVideo", m_autoplayVideo);
    readBool("autoDownloadPhotos", m_autoDownloadPhotos);
    readText("uploadQuality", m_uploadQuality);
    readBool("muteAll", m_muteAll);
    readBool("notifySound", m_notifySound);
    readBool("notifyVibrate", m_notifyVibrate);
    readBool("notifyInChat", m_notifyInChat);
}

void AppState::_loadDeviceId() {
    auto stored = prefs().getText(QStringLiteral("device_id"));
    if (stored && !stored->isEmpty()) {
        m_deviceId = *stored;
        return;
    }
    m_deviceId = newDeviceId();
    prefs().setText(QStringLiteral("device_id"), m_deviceId);
}

// ---------------------------------------------------------------- saving

void AppState::_persist() {
    PrefsStore& p = prefs();
    p.setInt(QStringLiteral("themeMode"), int(m_themeMode));
    p.setInt(QStringLiteral("accent"), qint64(m_accent));
    p.setText(QStringLiteral("themeStyle"), m_themeStyle);
    p.setText(QStringLiteral("bubbleStyle"), m_bubbleStyle);
    p.setText(QStringLiteral("fontFamily"), m_fontFamily);
    p.setText(QStringLiteral("transition"), m_transition);
    p.setText(QStringLiteral("navStyle"), m_navStyle);
    p.setText(QStringLiteral("avatarRing"), m_avatarRing);
    p.setText(QStringLiteral("iconStyle"), m_iconStyle);
    p.setInt(QStringLiteral("liveWallpaper"), m_liveWallpaper);
    p.setText(QStringLiteral("chatFrame"), m_chatFrame);
    p.setText(QStringLiteral("bubbleFrame"), m_bubbleFrame);
    p.setText(QStringLiteral("chatFrameCustom"), frameJson(m_chatFrameCustom));
    p.setText(QStringLiteral("bubbleFrameCustom"), frameJson(m_bubbleFrameCustom));
    p.setReal(QStringLiteral("voiceSpeed"), m_voiceSpeed);
    p.setReal(QStringLiteral("textScale"), m_textScale);
    p.setReal(QStringLiteral("bubbleRadius"), m_bubbleRadius);
    p.setInt(QStringLiteral("wallpaper"), m_wallpaper);
    if (!m_shopWallpaperUrl) {
        p.remove(QStringLiteral("shopWallpaperUrl"));
        p.remove(QStringLiteral("shopWallpaperKind"));
        p.remove(QStringLiteral("shopWallpaperId"));
    } else {
        p.setText(QStringLiteral("shopWallpaperUrl"), *m_shopWallpaperUrl);
        p.setText(QStringLiteral("shopWallpaperKind"), m_shopWallpaperKind.value_or(QStringLiteral("image")));
        p.setText(QStringLiteral("shopWallpaperId"), m_shopWallpaperId.value_or(QString()));
    }
    p.setInt(QStringLiteral("nameColor"), m_nameColor ? qint64(*m_nameColor) : -1);
    p.setBool(QStringLiteral("inAppBrowser"), m_inAppBrowser);
    p.setBool(QStringLiteral("animations"), m_animations);
    p.setBool(QStringLiteral("energySaving"), m_energySaving);
    p.setBool(QStringLiteral("autoplayVideo"), m_autoplayVideo);
    p.setBool(QStringLiteral("autoDownloadPhotos"), m_autoDownloadPhotos);
    p.setText(QStringLiteral("uploadQuality"), m_uploadQuality);
    p.setBool(QStringLiteral("muteAll"), m_muteAll);
    p.setBool(QStringLiteral("notifySound"), m_notifySound);
    p.setBool(QStringLiteral("notifyVibrate"), m_notifyVibrate);
    p.setBool(QStringLiteral("notifyInChat"), m_notifyInChat);
    p.setInt(QStringLiteral("autoLock"), m_autoLock);
    // An entry this version cannot read stays as it is: it may be a passcode.
    if (!_passcodeUnreadable) {
        if (m_passcode)
            p.setText(QStringLiteral("passcode"), *m_passcode);
        else
            p.remove(QStringLiteral("passcode"));
    }
}

// ---------------------------------------------------------------- setters

void AppState::setThemeMode(ThemeMode mode) {
    m_themeMode = mode;
    _notify(LookChange);
    _persist();
}

void AppState::setAccent(QRgb colour) {
    m_accent = colour;
    _notify(LookChange);
    _persist();
}

void AppState::setCustom(const CustomChoice& choice) {
    if (choice.theme) m_themeStyle = *choice.theme;
    if (choice.bubble) m_bubbleStyle = *choice.bubble;
    if (choice.font) m_fontFamily = *choice.font;
    if (choice.trans) m_transition = *choice.trans;
    if (choice.ring) m_avatarRing = *choice.ring;
    if (choice.icons) m_iconStyle = *choice.icons;
    if (choice.live) {
        m_liveWallpaper = *choice.live;
        if (*choice.live >= 0) m_shopWallpaperUrl.reset();
    }
    _notify(LookChange);
    _persist();
    if (choice.ring && hasSession()) _sendAvatarRing(*choice.ring);
}

void AppState::setFrames(const FrameChoice& choice) {
    if (choice.chat) m_chatFrame = *choice.chat;
    if (choice.bubble) m_bubbleFrame = *choice.bubble;
    if (choice.chatCustom) m_chatFrameCustom = *choice.chatCustom;
    if (choice.bubbleCustom) m_bubbleFrameCustom = *choice.bubbleCustom;
    _notify(LookChange);
    _persist();
}

void AppState::resetCustom() {
    const AppState defaults; // the declared defaults, kept in one place
    m_themeStyle = defaults.m_themeStyle;
    m_bubbleStyle = defaults.m_bubbleStyle;
    m_fontFamily = defaults.m_fontFamily;
    m_transition = defaults.m_transition;
    m_navStyle = defaults.m_navStyle;
    m_avatarRing = defaults.m_avatarRing;
    m_iconStyle = defaults.m_iconStyle;
    m_liveWallpaper = defaults.m_liveWallpaper;
    m_chatFrame = defaults.m_chatFrame;
    m_bubbleFrame = defaults.m_bubbleFrame;
    m_chatFrameCustom = defaults.m_chatFrameCustom;
    m_bubbleFrameCustom = defaults.m_bubbleFrameCustom;
    m_accent = defaults.m_accent;
    m_wallpaper = defaults.m_wallpaper;
    m_shopWallpaperUrl = defaults.m_shopWallpaperUrl;
    m_nameColor = defaults.m_nameColor;
    _notify(LookChange);
    _persist();
    if (hasSession()) _sendAvatarRing(m_avatarRing);
}

void AppState::setWallpaper(int number) {
    m_wallpaper = number;
    m_shopWallpaperUrl.reset();
    m_shopWallpaperKind.reset();
    m_shopWallpaperId.reset();
    _notify(LookChange);
    _persist();
}

void AppState::setShopWallpaper(std::optional<QString> itemId, std::optional<QString> url,
                                std::optional<QString> kind) {
    m_shopWallpaperId = std::move(itemId);
    m_shopWallpaperUrl = std::move(url);
    m_shopWallpaperKind = std::move(kind);
    if (m_shopWallpaperUrl) m_liveWallpaper = -1;
    _notify(LookChange);
    _persist();
}

void AppState::setNameColor(std::optional<QRgb> colour) {
    m_nameColor = colour;
    _notify(LookChange);
    _persist();
}

void AppState::setVoiceSpeed(double speed) {
    m_voiceSpeed = speed;
    _persist();
}

void AppState::setChatSettings(const ChatSettings& s) {
    if (s.animations) m_animations = *s.animations;
    if (s.bubbleRadius) m_bubbleRadius = *s.bubbleRadius;
    if (s.inAppBrowser) m_inAppBrowser = *s.inAppBrowser;
    if (s.textScale) m_textScale = *s.textScale;
    _notify(LookChange);
    _persist();
}

void AppState::setDeviceSettings(const DeviceSettings& s) {
    if (s.autoDownloadPhotos) m_autoDownloadPhotos = *s.autoDownloadPhotos;
    if (s.autoplayVideo) m_autoplayVideo = *s.autoplayVideo;
    if (s.energySaving) m_energySaving = *s.energySaving;
    if (s.uploadQuality) m_uploadQuality = *s.uploadQuality;
    _notify(LookChange);
    _persist();
}

void AppState::setLocalNotify(const LocalNotify& s) {
    if (s.sound) m_notifySound = *s.sound;
    if (s.inChat) m_notifyInChat = *s.inChat;
    _notify(0);
    _persist();
}

void AppState::setMuteAll(bool value) {
    m_muteAll = value;
    _notify(0);
    _persist();
}

void AppState::setGhostTyping(bool value) {
    m_ghostTyping = value;
    _notify(0);
    prefs().setBool(QStringLiteral("ghostTyping"), value);
}

void AppState::setRoundMode(bool value) {
    m_roundMode = value;
    _notify(0);
    prefs().setBool(QStringLiteral("roundMode"), value);
}

void AppState::setArchiveHidden(bool value) {
    m_archiveHidden = value;
    _notify(ListsChange);
    prefs().setBool(QStringLiteral("archiveHidden"), value);
}

void AppState::setOnboardingDone() {
    m_onboardingDone = true;
    prefs().setBool(QStringLiteral("onboardingDone"), true);
}

void AppState::setCallPref(const QString& name, bool value) {
    m_callPrefs.insert(name, value);
    _notify(0);
    prefs().setBool(QStringLiteral("call_") + name, value);
}

// ---------------------------------------------------------------- effective values

QRgb AppState::accent() const {
    if (m_isPremium || accentColors.contains(m_accent)) return m_accent;
    return kDefaultAccent;
}

QString AppState::_eff(const OptList& options, const QString& id) const {
    const Opt& o = optOf(options, id);
    if (o.id != id) return options.first().id;
    if (o.premium && !m_isPremium) return options.first().id;
    return id;
}

int AppState::chatWallpaperEff() const {
    bool premiumOnly = m_wallpaper >= 8 && m_wallpaper <= 11;
    if (const ImageWallpaper* picture = imageWallpaperFor(m_wallpaper)) premiumOnly = picture->premium;
    return premiumOnly && !m_isPremium ? -1 : m_wallpaper;
}

bool AppState::callPref(const QString& name) const {
    // Only the known names count; a value stored under any other name is never read back.
    for (const auto& [known, fallback] : callPrefDefaults()) {
        if (known == name) return m_callPrefs.value(name, fallback);
    }
    return false;
}
