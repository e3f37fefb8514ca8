/*
 * Keeps the client's shared state in one process-wide object and tells listeners what changed. A
 * setter writes to one of the parts (look, profile, lists, lock) and passes a mask of change kinds
 * to notifyChange, which turns it into signals. loadPrefs loads the device's settings and hooks up
 * the Api callbacks, so it has to run before a token refresh can reach this object. The effective
 * values are worked out from the stored choice and the premium state at each read, so losing
 * premium changes what is shown, not what is stored.
 */
#include "core/app_state.h"
#include "core/api.h"
#include "core/async.h"
#include "core/process_wide.h"

#include <utility>

namespace {

// Returns the pointer by reference, so that instance(), resetForTests() and the clean-up at exit
// all replace the same one. Being local to the function, it is ready whenever the first caller
// comes.
AppState*& current() {
    static AppState* state = nullptr;
    return state;
}

} // namespace

AppState& AppState::instance() {
    if (!current()) {
        current() = new AppState();
        // Whichever state is in force then (tests replace it) ends with the process-wide objects.
        static const bool endsWithProcess =
            (processwide::atEnd([] { delete std::exchange(current(), nullptr); }), true);
        // The variable is there for its initialiser, which runs once however many states are
        // created; the comma expression gives it the value true.
        Q_UNUSED(endsWithProcess);
    }
    return *current();
}

// Ends the old state before the new one is built, so references taken from instance() earlier are
// dangling after this call and must be fetched again.
AppState& AppState::resetForTests() {
    delete current();
    current() = new AppState();
    return *current();
}

// The lists get a function, not a user id: it reads the profile at the moment of asking, so they
// follow a change of account without being told. The session reports its changes through the same
// notifyChange as the setters.
AppState::AppState(QObject* parent)
    : QObject(parent)
    , m_lists([this] { return m_profile.userId; })
    , m_session(m_profile, m_lists, m_look, [this](unsigned kinds) { notifyChange(kinds); }) {}

// Adds LookChange by itself when premium or the avatar ring differs from the last call, since both
// affect the look. If premium ends with a SessionChange, for example, lookChanged, sessionChanged
// and changed all go out.
void AppState::notifyChange(unsigned kinds) {
    if (isPremium() != m_lookPremium || avatarRing() != m_lookRing) kinds |= LookChange;
    // Remembered before the signals: a slot that calls back into notifyChange then compares with
    // the new values and does not raise the same look change again.
    m_lookPremium = isPremium();
    m_lookRing = avatarRing();
    if (kinds & LookChange) Q_EMIT lookChanged();
    if (kinds & SessionChange) Q_EMIT sessionChanged();
    if (kinds & ListsChange) Q_EMIT listsChanged();
    if (kinds & LockChange) Q_EMIT lockChanged();
    // Goes out on every call, even for kinds 0, and after the specific signals.
    Q_EMIT changed();
}

// ---------------------------------------------------------------- loading

QCoro::Task<> AppState::loadPrefs() {
    // Every key is read on its own: one unreadable value never hides the ones after it, and the
    // passcode comes first so that nothing can leave the client unlocked by mistake.
    m_lock.load();
    m_look.load();
    m_session.loadDevice();
    // The protected store is read by the session restore (tryAutoLogin), after the first frame.
    Api::onTokensRefreshed = [](QString access, std::optional<QString> refresh) {
        // The callbacks look the state up when they run instead of capturing this, so they still
        // reach the right object after resetForTests.
        AppState::instance().onTokensRefreshed(access, refresh);
    };
    Api::onReplacedTokensRefreshed = [](QString usedRefresh, QString access, std::optional<QString> refresh) {
        AppState::instance().onReplacedTokensRefreshed(usedRefresh, access, refresh);
    };
    Api::onSessionEnded = [] { AppState::instance().onSessionEnded(); };
    // All four kinds, because anything read from the state before loading may now be out of date.
    notifyChange(LookChange | SessionChange | ListsChange | LockChange);
    co_return; // stays a task: callers await it as the start-up step it is
}

// ---------------------------------------------------------------- look settings

void AppState::saveLookAndNotify(unsigned kinds) {
    // The signals come first, so directly connected slots run before the save and already see the
    // new values in memory.
    notifyChange(kinds);
    m_look.save();
}

// ---------------------------------------------------------------- setters

void AppState::setThemeMode(ThemeMode mode) {
    m_look.set(Look::ThemeMode, int(mode));
    saveLookAndNotify(LookChange);
}

void AppState::setAccent(QRgb colour) {
    m_look.set(Look::Accent, colour);
    saveLookAndNotify(LookChange);
}

// Fields without a value leave their setting alone, and the whole choice causes one notification
// and one save, however many fields it has.
void AppState::setCustom(const CustomChoice& choice) {
    if (choice.theme) m_look.set(Look::ThemeStyle, *choice.theme);
    if (choice.bubble) m_look.set(Look::BubbleStyle, *choice.bubble);
    if (choice.font) m_look.set(Look::FontFamily, *choice.font);
    if (choice.trans) m_look.set(Look::Transition, *choice.trans);
    if (choice.ring) m_look.set(Look::AvatarRing, *choice.ring);
    if (choice.icons) m_look.set(Look::IconStyle, *choice.icons);
    if (choice.live) {
        m_look.set(Look::LiveWallpaper, *choice.live);
        // A live wallpaper of 0 or more replaces a bought one, whose address is dropped; -1 leaves
        // the bought one in place. setShopWallpaper does the reverse.
        if (*choice.live >= 0) m_look.reset(Look::ShopWallpaperUrl);
    }
    saveLookAndNotify(LookChange);
    if (choice.ring && hasSession()) Session::sendAvatarRing(*choice.ring);
}

void AppState::setFrames(const FrameChoice& choice) {
    if (choice.chat) m_look.set(Look::ChatFrame, *choice.chat);
    if (choice.bubble) m_look.set(Look::BubbleFrame, *choice.bubble);
    if (choice.chatCustom) m_look.set(Look::ChatFrameCustom, *choice.chatCustom);
    if (choice.bubbleCustom) m_look.set(Look::BubbleFrameCustom, *choice.bubbleCustom);
    saveLookAndNotify(LookChange);
}

void AppState::resetCustom() {
    // The customisation only: the theme mode and the device settings stay. Of a bought wallpaper only its
    // address goes, which is what turns it off.
    for (Look id : {Look::ThemeStyle, Look::BubbleStyle, Look::FontFamily, Look::Transition, Look::NavStyle,
                    Look::AvatarRing, Look::IconStyle, Look::LiveWallpaper, Look::ChatFrame,
                    Look::BubbleFrame, Look::ChatFrameCustom, Look::BubbleFrameCustom, Look::Accent,
                    Look::Wallpaper, Look::ShopWallpaperUrl, Look::NameColor})
        m_look.reset(id);
    saveLookAndNotify(LookChange);
    // Read after the reset, so what goes out is the ring now in force and not the one just
    // removed.
    if (hasSession()) Session::sendAvatarRing(avatarRing());
}

// Clears all three values of a bought wallpaper, whereas resetCustom drops only the address.
void AppState::setWallpaper(int number) {
    m_look.set(Look::Wallpaper, number);
    m_look.reset(Look::ShopWallpaperUrl);
    m_look.reset(Look::ShopWallpaperKind);
    m_look.reset(Look::ShopWallpaperId);
    saveLookAndNotify(LookChange);
}

void AppState::setShopWallpaper(std::optional<QString> itemId, std::optional<QString> url,
                                std::optional<QString> kind) {
    // Taken before url is moved from below, so the answer does not rest on a moved-from object.
    const bool bought = url.has_value();
    m_look.set(Look::ShopWallpaperId, std::move(itemId));
    m_look.set(Look::ShopWallpaperUrl, std::move(url));
    m_look.set(Look::ShopWallpaperKind, std::move(kind));
    // Only a wallpaper with an address switches the live one off; a call without one clears the
    // address and leaves the live wallpaper as it was.
    if (bought) m_look.set(Look::LiveWallpaper, -1);
    saveLookAndNotify(LookChange);
}

void AppState::setNameColor(std::optional<QRgb> colour) {
    m_look.set(Look::NameColor, colour);
    saveLookAndNotify(LookChange);
}

void AppState::setVoiceSpeed(double speed) {
    m_look.set(Look::VoiceSpeed, speed);
    m_look.save(); // a playback preference: nothing on screen follows it
}

void AppState::setChatSettings(const ChatSettings& s) {
    if (s.animations) m_look.set(Look::Animations, *s.animations);
    if (s.bubbleRadius) m_look.set(Look::BubbleRadius, *s.bubbleRadius);
    if (s.inAppBrowser) m_look.set(Look::InAppBrowser, *s.inAppBrowser);
    if (s.textScale) m_look.set(Look::TextScale, *s.textScale);
    saveLookAndNotify(LookChange);
}

void AppState::setDeviceSettings(const DeviceSettings& s) {
    if (s.autoDownloadPhotos) m_look.set(Look::AutoDownloadPhotos, *s.autoDownloadPhotos);
    if (s.autoplayVideo) m_look.set(Look::AutoplayVideo, *s.autoplayVideo);
    if (s.energySaving) m_look.set(Look::EnergySaving, *s.energySaving);
    if (s.uploadQuality) m_look.set(Look::UploadQuality, *s.uploadQuality);
    saveLookAndNotify(LookChange);
}

void AppState::setLocalNotify(const LocalNotify& s) {
    if (s.sound) m_look.set(Look::NotifySound, *s.sound);
    if (s.inChat) m_look.set(Look::NotifyInChat, *s.inChat);
    // No kind fits these settings, so listeners get just changed(), unless premium or the ring has
    // shifted meanwhile.
    saveLookAndNotify(0);
}

void AppState::setMuteAll(bool value) {
    m_look.set(Look::MuteAll, value);
    saveLookAndNotify(0);
}

void AppState::setGhostTyping(bool value) {
    m_look.set(Look::GhostTyping, value);
    saveLookAndNotify(0);
}

// Changes the profile held in memory only; nothing is saved or sent from here.
void AppState::setReadReceiptsLocal(bool on) {
    m_profile.readReceipts = on;
    notifyChange(SessionChange);
}

void AppState::setRoundMode(bool value) {
    m_look.set(Look::RoundMode, value);
    saveLookAndNotify(0);
}

void AppState::setArchiveHidden(bool value) {
    m_look.set(Look::ArchiveHidden, value);
    // Stored with the look settings but announced as a list change, because it concerns the
    // archived chats.
    saveLookAndNotify(ListsChange);
}

void AppState::setOnboardingDone() {
    m_look.set(Look::OnboardingDone, true);
    m_look.save(); // read once, at the next start
}

void AppState::setCallPref(const QString& name, bool value) {
    m_look.setCallPref(name, value);
    notifyChange(0);
}

// ---------------------------------------------------------------- effective values

QRgb AppState::accent() const {
    // A colour outside accentColors needs premium. Without it the default is returned while the
    // choice stays stored, so it comes back along with premium.
    const QRgb chosen = chosenAccent();
    if (isPremium() || accentColors.contains(chosen)) return chosen;
    return kDefaultAccent;
}

QString AppState::effective(LookChoices choices, const QString& id) const {
    return effectiveChoice(choices, id, isPremium());
}

// Gives -1 in place of a wallpaper that needs premium while there is none; the stored number is
// not touched.
int AppState::chatWallpaperEff() const {
    return wallpaperNeedsPremium(wallpaper()) && !isPremium() ? -1 : wallpaper();
}

// ---------------------------------------------------------------- per-account lists

void AppState::setUnread(int total) {
    // Sent directly and not through notifyChange, so a new count does not raise changed().
    if (m_lists.setUnread(total)) Q_EMIT unreadChanged(total);
}

bool AppState::togglePin(const QString& chatId) {
    // False means the lists did not accept the toggle; nothing is announced then, and the caller
    // can tell the user.
    if (!m_lists.togglePin(chatId, isPremium())) return false;
    notifyChange(ListsChange);
    return true;
}

void AppState::setArchived(const QString& chatId, bool on) {
    m_lists.setArchived(chatId, on);
    notifyChange(ListsChange);
}

void AppState::muteFor(const QString& chatId, std::optional<qint64> durationMs) {
    m_lists.muteFor(chatId, durationMs);
    notifyChange(ListsChange);
}

void AppState::unmute(const QString& chatId) {
    m_lists.unmute(chatId);
    notifyChange(ListsChange);
}

void AppState::toggleMute(const QString& chatId) {
    // Goes through unmute and muteFor, which notify by themselves, so no further call is needed
    // here. Muting this way sets no duration.
    if (isMuted(chatId))
        unmute(chatId);
    else
        muteFor(chatId, std::nullopt);
}

// Announces only when the lists report a change, so syncing the same chats again need not redraw
// anything.
void AppState::syncMutes(const QJsonArray& chats) {
    if (m_lists.syncMutes(chats)) notifyChange(ListsChange);
}

void AppState::forgetMissingChats(const QSet<QString>& present) {
    if (m_lists.forgetMissingChats(present)) notifyChange(ListsChange);
}

void AppState::hideMessage(const QString& messageId) {
    m_lists.hideMessage(messageId);
    notifyChange(ListsChange);
}

// ---------------------------------------------------------------- passcode lock

void AppState::unlock(const QString& pin) {
    if (m_lock.unlock(pin)) notifyChange(LockChange);
}

void AppState::lockNow() {
    if (m_lock.lockNow()) notifyChange(LockChange);
}

void AppState::setPasscode(const QString& pin) {
    // The lock may turn the request down, and then there is no signal; clearPasscode and
    // setAutoLock announce without such a check.
    if (m_lock.setPasscode(pin)) notifyChange(LockChange);
}

void AppState::clearPasscode() {
    m_lock.clearPasscode();
    notifyChange(LockChange);
}

void AppState::setAutoLock(int minutes) {
    m_lock.setAutoLock(minutes);
    notifyChange(LockChange);
}

// Only hands over the time, with no signal: whether to lock is settled in onResumed, which
// notifies if the lock reports a change. The caller supplies both times.
void AppState::onPaused(const QDateTime& now) {
    m_lock.onPaused(now);
}

void AppState::onResumed(const QDateTime& now) {
    if (m_lock.onResumed(now)) notifyChange(LockChange);
}
