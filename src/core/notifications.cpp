/*
 * Sends desktop notifications over the session bus and routes taps on them back into the app. init
 * subscribes to the service's signals and asks for its capabilities; showNow and showIncomingCall
 * await it, send a Notify call and record the returned service id in the shared NotifierState. A
 * later ActionInvoked signal is matched against those ids and passed to handleResponse, which
 * tells the call engine and raises the window. NotificationClosed drops the id again.
 */
#include "core/notifications.h"

#include "core/platform.h"
#include "core/process_wide.h"
#include "core/text_bounds.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
constexpr int kCallTimeoutMs = 5000;

// What the service tells about notifications: the ones of this process are mapped back to their payloads.
class ServiceEvents : public QObject {
    Q_OBJECT
public:
    struct Shown {
        int id;          // the client's own id of the notification
        QString payload; // empty for message notifications
    };
    // Filled only after the service has answered a Notify call, since the key is the id in that
    // answer; entries leave on the closed signal, on cancelCall or when another call notification
    // takes over.
    QHash<uint, Shown> shown; // service id -> what was shown under it
    // Passed as the id to replace by the next incoming call, so 0 makes that one a fresh
    // notification.
    uint callId = 0;          // the service's id of the incoming-call notification, 0 when none
    bool connected = false;
    bool markup = false; // the service reads markup in bodies

public Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey) {
        // The service broadcasts its signals to the whole session, so an id that is not in the
        // table is ignored.
        const auto it = shown.constFind(id);
        if (it == shown.constEnd()) return; // another application's notification
        // The body's own tap reports the notification's payload; a button reports its argument.
        const QString payload = actionKey == kDefaultAction ? it->payload : actionKey;
        // Button keys are themselves full payloads, such as "call:42|answer", so one string serves
        // as both arguments.
        Notif::handleResponse(payload, payload);
    }
    void notificationClosed(uint id, uint) {
        // Without this, the table would grow with each notification shown during the run.
        shown.remove(id);
        if (id == callId) callId = 0;
    }
};

struct NotifierState {
    ServiceEvents events;
    bool ready = false;
    int nextId = Notif::kFirstMessageId;
};

NotifierState& notifierState() {
    static const auto s = processwide::keep(new NotifierState);
    return *s;
}

// The order and the types of these arguments form the signature of the Notify method, so replaces
// has to stay unsigned and expireMs signed. A replaces of 0 asks for a new notification; an
// expireMs of -1 leaves the duration to the service and 0 means no expiry.
QDBusMessage notifyCall(uint replaces, const QString& title, const QString& body, const QStringList& actions,
                        const QVariantMap& hints, int expireMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << Notif::kAppName << replaces << QString() << title << body << actions << hints << expireMs;
    return call;
}

// Escapes only for a service that reads markup: there "a < b" must travel as "a &lt; b", while a
// plain-text service would show the entity literally.
QString bodyText(const QString& body) {
    return notifierState().events.markup ? body.toHtmlEscaped() : body;
}

} // namespace

std::function<void(const QString&, const QString&)> Notif::onCallAction;
std::function<bool()> Notif::windowFocused = appWindowFocused;

QCoro::Task<> Notif::init() {
    NotifierState& s = notifierState();
    if (s.ready) co_return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return;
    // Set before the first suspension below, so a repeated or overlapping init does not subscribe
    // twice and deliver one tap two times.
    if (!s.events.connected) {
        const bool actions = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"),
                                         &s.events, SLOT(actionInvoked(uint, QString)));
        const bool closed = bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"),
                                        &s.events, SLOT(notificationClosed(uint, uint)));
        s.events.connected = actions && closed;
        if (!s.events.connected) co_return;
    }
    // The service answers (starting it on demand when the desktop does so): the client can show.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusPendingCall pending = bus.asyncCall(ask, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    // An error or a timeout after 5 seconds leaves ready false, so the next notification runs this
    // attempt again.
    if (reply.type() != QDBusMessage::ReplyMessage) co_return;
    const QStringList capabilities = reply.arguments().value(0).toStringList();
    s.events.markup = capabilities.contains(QStringLiteral("body-markup"));
    s.ready = true;
}

QCoro::Task<> Notif::show(QString title, QString body) {
    // An empty windowFocused function counts as not in front, so the notification is shown.
    if (windowFocused && windowFocused()) co_return;
    co_await showNow(std::move(title), std::move(body));
}

// The texts are taken by value because the coroutine may still need them after the caller's own
// strings are gone.
QCoro::Task<bool> Notif::showNow(QString title, QString body) {
    // Texts may come straight from a server event: the notifier gets a name and a line, never a megabyte.
    title = textbounds::bounded(title, textbounds::kName);
    body = textbounds::bounded(body, textbounds::kPreview);
    co_await init();
    NotifierState& s = notifierState();
    if (!s.ready) co_return false;
    // The number is used up even if the service then refuses: after a refused 1000 the next
    // message takes 1001. It stays inside the client; the service assigns its own id.
    const int id = s.nextId++;
    // No buttons; the default action only lets a tap on the body bring the window forward.
    const QStringList actions{kDefaultAction, QString()};
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
        notifyCall(0, title, bodyText(body), actions, QVariantMap(), -1), kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) co_return false;
    // The empty payload makes a later tap skip the call branch of handleResponse and just bring
    // the window forward.
    notifierState().events.shown.insert(reply.arguments().value(0).toUInt(), {id, QString()});
    co_return true;
}

QCoro::Task<> Notif::showIncomingCall(QString callId, QString title, bool video) {
    title = textbounds::bounded(title, textbounds::kName);
    co_await init();
    NotifierState& s = notifierState();
    if (!s.ready) co_return;
    const QString payload = QStringLiteral("call:") + callId;
    // Actions are pairs of key and label. The button keys carry the call id, so a press can be
    // resolved from the key alone.
    const QStringList actions{kDefaultAction,
                              QString(),
                              payload + QStringLiteral("|decline"),
                              QStringLiteral("Отклонить"),
                              payload + QStringLiteral("|answer"),
                              QStringLiteral("Ответить")};
    // Fixed text without markup characters, so it does not need bodyText.
    const QString body =
        video ? QStringLiteral("📹 Входящий видеозвонок") : QStringLiteral("📞 Входящий звонок");
    // Critical urgency and no expiry: a ringing call stays until it is answered, declined or removed.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}};
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
        notifyCall(s.events.callId, title, body, actions, hints, 0), kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) co_return;
    ServiceEvents& events = notifierState().events;
    const uint shownId = reply.arguments().value(0).toUInt();
    // The service may answer with another id than the one to be replaced. The old entry is then
    // dropped, so the table holds one call notification at a time.
    if (events.callId && events.callId != shownId) events.shown.remove(events.callId);
    events.callId = shownId;
    events.shown.insert(shownId, {kCallNotificationId, payload});
}

// Does nothing when no call notification is recorded. The reply to the close request is not
// awaited: the entry and callId are cleared at once, and the closed signal that follows finds
// nothing left to change.
void Notif::cancelCall() {
    ServiceEvents& events = notifierState().events;
    if (!events.callId) return;
    QDBusMessage close =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    close << events.callId;
    QDBusConnection::sessionBus().asyncCall(close, kCallTimeoutMs);
    events.shown.remove(events.callId);
    events.callId = 0;
}

// Splits at the first bar: "call:42|answer" becomes rest "42|answer", call id "42" and action
// "answer". So a call id must not contain a bar itself. Without a bar the action is actionId,
// which for a tap on the body is the whole payload, "call:42".
void Notif::handleResponse(const QString& payload, const QString& actionId) {
    if (payload.startsWith(QStringLiteral("call:"))) {
        const QString rest = payload.mid(5);
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        const QString callId = bar >= 0 ? rest.left(bar) : rest;
        const QString action = bar >= 0 ? rest.mid(bar + 1) : actionId;
        // The engine hears of the action before the window is raised; with no handler set, the
        // window still comes forward.
        if (onCallAction) onCallAction(action, callId);
    }
    bringAppToFront();
}

bool Notif::ready() {
    return notifierState().ready;
}

int Notif::nextMessageId() {
    return notifierState().nextId;
}

// The signal subscriptions and the connected flag stay as they are, so the next init asks for the
// capabilities again without subscribing a second time.
void Notif::resetForTests() {
    NotifierState& s = notifierState();
    s.ready = false;
    s.nextId = kFirstMessageId;
    s.events.shown.clear();
    s.events.callId = 0;
    windowFocused = appWindowFocused;
}

#include "notifications.moc"
