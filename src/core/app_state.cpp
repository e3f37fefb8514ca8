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

QString frameJson(const FrameCustom& frame) {
    return QString::fromUtf8(QJsonDocument(frame.toJson()).toJson(QJsonDocument::Compact));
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
    platform = _platformName();
    // The protected store is read by the session restore (tryAutoLogin), after the first frame.
    Api::onTokensRefreshed = [](QString access, std::optional<QString> refresh) {
        AppState::instance()._onTokensRefreshed(access, refresh);
    };
    Api::onReplacedTokensRefreshed = [](QString usedRefresh, QString access, std::optional<QString> refresh) {
        AppState::instance()._onReplacedTokensRefreshed(usedRefresh, access, refresh);
    };
    Api::onSessionEnded = [] { AppState::instance()._onSessionEnded(); };
    notify();
    co_return; // stays a task: callers await it as the start-up step it is
}

void AppState::_loadPasscode() {
    const QString key = QStringLiteral("passcode");
    if (prefs().contains(key)) {
        auto stored = prefs().getText(key);
        if (stored && !stored->isEmpty())
            passcode = *stored;
        else
            _passcodeUnreadable = true;
    }
    readInt("autoLock", autoLock);
    locked = hasPasscode();
}

void AppState::_loadSettings() {
    if (auto mode = prefs().getInt(QStringLiteral("themeMode")); mode && *mode >= 0 && *mode <= 2)
        themeMode = ThemeMode(*mode);
    if (auto accent = readArgb("accent")) _accent = *accent;
    readText("themeStyle", themeStyle);
    readText("bubbleStyle", bubbleStyle);
    readText("fontFamily", fontFamily);
    readText("transition", transition);
    readText("navStyle", navStyle);
    readText("avatarRing", avatarRing);
    readText("iconStyle", iconStyle);
    readInt("liveWallpaper", liveWallpaper);
    readText("chatFrame", chatFrame);
    readBool("onboardingDone", onboardingDone);
    readBool("archiveHidden", archiveHidden);
    readBool("ghostTyping", ghostTyping);
    readBool("roundMode", roundMode);
    for (const auto& [name, fallback] : callPrefDefaults()) {
        if (auto v = prefs().getBool(QStringLiteral("call_") + name)) callPrefs.insert(name, *v);
    }
    readText("bubbleFrame", bubbleFrame);
    readFrame("chatFrameCustom", chatFrameCustom);
    readFrame("bubbleFrameCustom", bubbleFrameCustom);
    readReal("voiceSpeed", voiceSpeed);
    readReal("textScale", textScale);
    readReal("bubbleRadius", bubbleRadius);
    readInt("wallpaper", wallpaper);
    readOptionalText("shopWallpaperUrl", shopWallpaperUrl);
    readOptionalText("shopWallpaperKind", shopWallpaperKind);
    readOptionalText("shopWallpaperId", shopWallpaperId);
    // -1 is how "no name colour" is stored.
    if (auto colour = readArgb("nameColor"); colour && prefs().getInt(QStringLiteral("nameColor")) != -1)
        nameColor = *colour;
    readBool("inAppBrowser", inAppBrowser);
    readBool("animations", animations);
    readBool("energySaving", energySaving);
    readBool("autoplayVideo", autoplayVideo);
    readBool("autoDownloadPhotos", autoDownloadPhotos);
    readText("uploadQuality", uploadQuality);
    readBool("muteAll", muteAll);
    readBool("notifySound", notifySound);
    readBool("notifyVibrate", notifyVibrate);
    readBool("notifyInChat", notifyInChat);
}

void AppState::_loadDeviceId() {
    auto stored = prefs().getText(QStringLiteral("device_id"));
    if (stored && !stored->isEmpty()) {
        deviceId = *stored;
        return;
    }
    deviceId = newDeviceId();
    prefs().setText(QStringLiteral("device_id"), deviceId);
}

// ---------------------------------------------------------------- saving

void AppState::_persist() {
    PrefsStore& p = prefs();
    p.setInt(QStringLiteral("themeMode"), int(themeMode));
    p.setInt(QStringLiteral("accent"), qint64(_accent));
    p.setText(QStringLiteral("themeStyle"), themeStyle);
    p.setText(QStringLiteral("bubbleStyle"), bubbleStyle);
    p.setText(QStringLiteral("fontFamily"), fontFamily);
    p.setText(QStringLiteral("transition"), transition);
    p.setText(QStringLiteral("navStyle"), navStyle);
    p.setText(QStringLiteral("avatarRing"), avatarRing);
    p.setText(QStringLiteral("iconStyle"), iconStyle);
    p.setInt(QStringLiteral("liveWallpaper"), liveWallpaper);
    p.setText(QStringLiteral("chatFrame"), chatFrame);
    p.setText(QStringLiteral("bubbleFrame"), bubbleFrame);
    p.setText(QStringLiteral("chatFrameCustom"), frameJson(chatFrameCustom));
    p.setText(QStringLiteral("bubbleFrameCustom"), frameJson(bubbleFrameCustom));
    p.setReal(QStringLiteral("voiceSpeed"), voiceSpeed);
    p.setReal(QStringLiteral("textScale"), textScale);
    p.setReal(QStringLiteral("bubbleRadius"), bubbleRadius);
    p.setInt(QStringLiteral("wallpaper"), wallpaper);
    if (!shopWallpaperUrl) {
        p.remove(QStringLiteral("shopWallpaperUrl"));
        p.remove(QStringLiteral("shopWallpaperKind"));
        p.remove(QStringLiteral("shopWallpaperId"));
    } else {
        p.setText(QStringLiteral("shopWallpaperUrl"), *shopWallpaperUrl);
        p.setText(QStringLiteral("shopWallpaperKind"), shopWallpaperKind.value_or(QStringLiteral("image")));
        p.setText(QStringLiteral("shopWallpaperId"), shopWallpaperId.value_or(QString()));
    }
    p.setInt(QStringLiteral("nameColor"), nameColor ? qint64(*nameColor) : -1);
    p.setBool(QStringLiteral("inAppBrowser"), inAppBrowser);
    p.setBool(QStringLiteral("animations"), animations);
    p.setBool(QStringLiteral("energySaving"), energySaving);
    p.setBool(QStringLiteral("autoplayVideo"), autoplayVideo);
    p.setBool(QStringLiteral("autoDownloadPhotos"), autoDownloadPhotos);
    p.setText(QStringLiteral("uploadQuality"), uploadQuality);
    p.setBool(QStringLiteral("muteAll"), muteAll);
    p.setBool(QStringLiteral("notifySound"), notifySound);
    p.setBool(QStringLiteral("notifyVibrate"), notifyVibrate);
    p.setBool(QStringLiteral("notifyInChat"), notifyInChat);
    p.setInt(QStringLiteral("autoLock"), autoLock);
    // An entry this version cannot read stays as it is: it may be a passcode.
    if (!_passcodeUnreadable) {
        if (passcode)
            p.setText(QStringLiteral("passcode"), *passcode);
        else
            p.remove(QStringLiteral("passcode"));
    }
}

// ---------------------------------------------------------------- setters

void AppState::setThemeMode(ThemeMode mode) {
    themeMode = mode;
    notify();
    _persist();
}

void AppState::setAccent(QRgb colour) {
    _accent = colour;
    notify();
    _persist();
}

void AppState::setCustom(const CustomChoice& choice) {
    if (choice.theme) themeStyle = *choice.theme;
    if (choice.bubble) bubbleStyle = *choice.bubble;
    if (choice.font) fontFamily = *choice.font;
    if (choice.trans) transition = *choice.trans;
    if (choice.ring) avatarRing = *choice.ring;
    if (choice.icons) iconStyle = *choice.icons;
    if (choice.live) {
        liveWallpaper = *choice.live;
        if (*choice.live >= 0) shopWallpaperUrl.reset();
    }
    notify();
    _persist();
    if (choice.ring && hasSession()) _sendAvatarRing(*choice.ring);
}

void AppState::setFrames(const FrameChoice& choice) {
    if (choice.chat) chatFrame = *choice.chat;
    if (choice.bubble) bubbleFrame = *choice.bubble;
    if (choice.chatCustom) chatFrameCustom = *choice.chatCustom;
    if (choice.bubbleCustom) bubbleFrameCustom = *choice.bubbleCustom;
    notify();
    _persist();
}

void AppState::resetCustom() {
    const AppState defaults; // the declared defaults, kept in one place
    themeStyle = defaults.themeStyle;
    bubbleStyle = defaults.bubbleStyle;
    fontFamily = defaults.fontFamily;
    transition = defaults.transition;
    navStyle = defaults.navStyle;
    avatarRing = defaults.avatarRing;
    iconStyle = defaults.iconStyle;
    liveWallpaper = defaults.liveWallpaper;
    chatFrame = defaults.chatFrame;
    bubbleFrame = defaults.bubbleFrame;
    chatFrameCustom = defaults.chatFrameCustom;
    bubbleFrameCustom = defaults.bubbleFrameCustom;
    _accent = defaults._accent;
    wallpaper = defaults.wallpaper;
    shopWallpaperUrl = defaults.shopWallpaperUrl;
    nameColor = defaults.nameColor;
    notify();
    _persist();
    if (hasSession()) _sendAvatarRing(avatarRing);
}

void AppState::setWallpaper(int number) {
    wallpaper = number;
    shopWallpaperUrl.reset();
    shopWallpaperKind.reset();
    shopWallpaperId.reset();
    notify();
    _persist();
}

void AppState::setShopWallpaper(std::optional<QString> itemId, std::optional<QString> url,
                                std::optional<QString> kind) {
    shopWallpaperId = std::move(itemId);
    shopWallpaperUrl = std::move(url);
    shopWallpaperKind = std::move(kind);
    if (shopWallpaperUrl) liveWallpaper = -1;
    notify();
    _persist();
}

void AppState::setNameColor(std::optional<QRgb> colour) {
    nameColor = colour;
    notify();
    _persist();
}

void AppState::setVoiceSpeed(double speed) {
    voiceSpeed = speed;
    _persist();
}

void AppState::setChatSettings(const ChatSettings& s) {
    if (s.animations) animations = *s.animations;
    if (s.bubbleRadius) bubbleRadius = *s.bubbleRadius;
    if (s.inAppBrowser) inAppBrowser = *s.inAppBrowser;
    if (s.textScale) textScale = *s.textScale;
    notify();
    _persist();
}

void AppState::setDeviceSettings(const DeviceSettings& s) {
    if (s.autoDownloadPhotos) autoDownloadPhotos = *s.autoDownloadPhotos;
    if (s.autoplayVideo) autoplayVideo = *s.autoplayVideo;
    if (s.energySaving) energySaving = *s.energySaving;
    if (s.uploadQuality) uploadQuality = *s.uploadQuality;
    notify();
    _persist();
}

void AppState::setLocalNotify(const LocalNotify& s) {
    if (s.sound) notifySound = *s.sound;
    if (s.inChat) notifyInChat = *s.inChat;
    notify();
    _persist();
}

void AppState::setMuteAll(bool value) {
    muteAll = value;
    notify();
    _persist();
}

void AppState::setGhostTyping(bool value) {
    ghostTyping = value;
    notify();
    prefs().setBool(QStringLiteral("ghostTyping"), value);
}

void AppState::setRoundMode(bool value) {
    roundMode = value;
    notify();
    prefs().setBool(QStringLiteral("roundMode"), value);
}

void AppState::setArchiveHidden(bool value) {
    archiveHidden = value;
    notify();
    prefs().setBool(QStringLiteral("archiveHidden"), value);
}

void AppState::setOnboardingDone() {
    onboardingDone = true;
    prefs().setBool(QStringLiteral("onboardingDone"), true);
}

void AppState::setCallPref(const QString& name, bool value) {
    callPrefs.insert(name, value);
    notify();
    prefs().setBool(QStringLiteral("call_") + name, value);
}

// ---------------------------------------------------------------- effective values

QRgb AppState::accent() const {
    if (isPremium || accentColors.contains(_accent)) return _accent;
    return kDefaultAccent;
}

QString AppState::_eff(const OptList& options, const QString& id) const {
    const Opt& o = optOf(options, id);
    if (o.id != id) return options.first().id;
    if (o.premium && !isPremium) return options.first().id;
    return id;
}

int AppState::chatWallpaperEff() const {
    bool premiumOnly = wallpaper >= 8 && wallpaper <= 11;
    if (const ImageWallpaper* picture = imageWallpaperFor(wallpaper)) premiumOnly = picture->premium;
    return premiumOnly && !isPremium ? -1 : wallpaper;
}

bool AppState::callPref(const QString& name) const {
    if (auto it = callPrefs.constFind(name); it != callPrefs.constEnd()) return *it;
    for (const auto& [known, fallback] : callPrefDefaults()) {
        if (known == name) return fallback;
    }
    return false;
}
