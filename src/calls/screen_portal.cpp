/*
 * Negotiates a screen cast with the desktop portal over the session bus and turns the result into
 * a GStreamer source. Creating the session, selecting sources and starting are separate requests
 * made in that order, each answered later by a signal on its own request object. The session
 * handle from the first goes into every later call, and the start result names the PipeWire node
 * to read. A last direct call gives the descriptor of the PipeWire remote, and the finished source
 * element carries the session path so that the session closes along with it.
 */
#include "calls/screen_portal.h"
#include "media/gst_pipeline.h"

#include "calls/media_backend.h"
#include "core/signal_wait.h"

#include <gst/gst.h>

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QRandomGenerator>
#include <memory>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kCreateSession = QStringLiteral("CreateSession");
const QString kSelectSources = QStringLiteral("SelectSources");
const QString kStart = QStringLiteral("Start");
// Typed as uint because QVariant passes its type on to D-Bus, and the portal expects an unsigned
// number for the source types.
constexpr uint kMonitor = 1;
constexpr int kPickLimitMs = 120000; // the person chooses in the portal's dialog

QString newToken() {
    // The token becomes the last part of an object path, so it may hold only letters, digits and
    // underscores. A fresh random number per request keeps the paths of different requests apart.
    return QStringLiteral("quorvane%1").arg(QRandomGenerator::system()->generate());
}

// Destroy callback for the session path attached to the source element. It owns the string and
// frees it after the message is built; the Close call is sent without waiting for a reply.
void closeSession(gpointer path) {
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
        kService, QString::fromUtf8(static_cast<const char*>(path)),
        QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    g_free(path);
}

} // namespace

// Receives the portal's Response signal for one request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    // Starts out as a failure, since only 0 means success.
    uint code = 2;
    QVariantMap results;

public Q_SLOTS:
    void response(uint answer, const QVariantMap& values) {
        // The fields are filled before the signal, because the waiting request reads them as soon
        // as it resumes.
        answered = true;
        code = answer;
        results = values;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

namespace {

// One portal request: the method's reply names a request object whose Response carries the result.
QCoro::Task<QVariantMap> portalRequest(QString method, QVariantList arguments, QString token) {
    // The parameters are taken by value: the coroutine outlives the caller's expression, and
    // references to temporaries could dangle after the first suspension.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The portal builds the request path from the caller's bus name without its colon and with
    // dots turned into underscores. For a connection named :1.42 the path ends in /request/1_42/
    // and the token, so the token here must be the one inside the arguments.
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    // Lives in the coroutine's frame. If an error is thrown before the disconnect below,
    // destroying the receiver ends the subscription.
    auto response = std::make_unique<PortalResponse>();
    // Listening before the call: the answer may come at once.
    bus.connect(kService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), response.get(), SLOT(response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    call.setArguments(arguments);
    const QDBusMessage reply = co_await bus.asyncCall(call);
    // An error reply means the request was not accepted, so no Response is awaited.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw MediaError(QStringLiteral("portal: ") + reply.errorMessage());
    // The signal may have come while the reply was awaited; done() has then already fired and
    // waiting for it would only run into the limit. The limit applies to each request, not to the
    // whole negotiation.
    if (!response->answered)
        co_await awaitSignal(response.get(), &PortalResponse::done, std::chrono::milliseconds(kPickLimitMs));
    bus.disconnect(kService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                   QStringLiteral("Response"), response.get(), SLOT(response(uint, QVariantMap)));
    // An answer that never came and an answer with a nonzero code, such as a closed dialog, end in
    // the same error.
    if (!response->answered || response->code != 0) throw MediaError(QStringLiteral("portal: refused"));
    co_return response->results;
}

const QString kNoSession = QStringLiteral("portal: no session");
const QString kNoStream = QStringLiteral("portal: no stream");
const QString kNoRemote = QStringLiteral("portal: no PipeWire stream");

QVariantList createArguments(const QString& token) {
    // Two separate tokens: one names this request and must match the path being listened on, the
    // other names the session to be created.
    return {QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), newToken()}}};
}

QVariantList selectArguments(const QString& session, const QString& token) {
    // The session must travel as a D-Bus object path; a plain string would give the call another
    // signature. Allowing only one source fits firstStream(), which uses a single node.
    return {QVariant::fromValue(QDBusObjectPath(session)),
            QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("types"), kMonitor},
                        {QStringLiteral("multiple"), false}}};
}

QVariantList startArguments(const QString& session, const QString& token) {
    // Start takes a parent window identifier between the session and the options, hence three
    // arguments.
    return {QVariant::fromValue(QDBusObjectPath(session)), QString(),
            QVariantMap{{QStringLiteral("handle_token"), token}}};
}

QString sessionOf(const QVariantMap& created) {
    // The portal returns the handle as a string. A missing entry gives an empty one, which open()
    // treats as an error.
    return created.value(QStringLiteral("session_handle")).toString();
}

QDBusMessage remoteCall(const QString& session) {
    // This method returns the descriptor directly in its reply, without a request object, so it
    // needs no token and does not go through portalRequest().
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session)), QVariantMap()});
    return call;
}

// A source on the cast's stream from the remote the portal opened; the portal session closes with it.
GstElement* pipewireSource(const QDBusMessage& opened, uint node, const QString& session) {
    if (opened.type() == QDBusMessage::ErrorMessage || opened.arguments().isEmpty()) return nullptr;
    const QDBusUnixFileDescriptor fd = opened.arguments().first().value<QDBusUnixFileDescriptor>();
    if (!fd.isValid()) return nullptr;
    GstElement* source = gst_element_factory_make("pipewiresrc", nullptr);
    if (!source) return nullptr;
    // The descriptor object closes its own copy when it goes out of scope, so the element gets a
    // duplicate. The node number is passed as text because the path property is a string.
    g_object_set(source, "fd", ::dup(fd.fileDescriptor()), "path", QByteArray::number(node).constData(),
                 nullptr);
    // Ties the session's life to the element: when the source is finalized, closeSession() gets
    // this copy of the path, closes the session and frees it.
    g_object_set_data_full(G_OBJECT(source), "quorvane-portal-session",
                           g_strdup(session.toUtf8().constData()), closeSession);
    return source;
}

std::optional<uint> firstStream(const QVariantMap& started) {
    const QVariant streams = started.value(QStringLiteral("streams"));
    // The stream list is a nested D-Bus structure that arrives undecoded as a QDBusArgument. A
    // missing entry fails this check too.
    if (!streams.canConvert<QDBusArgument>()) return std::nullopt;
    // Must be const: on a non-const argument the same begin and end calls select the overloads for
    // writing.
    const QDBusArgument list = streams.value<QDBusArgument>();
    std::optional<uint> node;
    list.beginArray();
    while (!list.atEnd()) {
        uint id = 0;
        QVariantMap properties;
        list.beginStructure();
        list >> id >> properties;
        list.endStructure();
        // Keeps the first node but reads on to the end, so that the array is closed properly. The
        // optional tells an empty list from a node numbered 0.
        if (!node) node = id;
    }
    list.endArray();
    return node;
}

} // namespace

bool ScreenPortal::available() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Asks whether the service name has an owner on the bus right now; without a session bus there
    // is no interface to ask.
    if (!bus || !bus->isServiceRegistered(kService)) return false;
    return gstElementExists("pipewiresrc");
}

QCoro::Task<GstElement*> ScreenPortal::open() {
    // GCC 12 fails on string literals in this coroutine: every text and argument comes from a helper.
    const QString createToken = newToken();
    const QVariantMap created =
        co_await portalRequest(kCreateSession, createArguments(createToken), createToken);
    const QString session = sessionOf(created);
    if (session.isEmpty()) throw MediaError(kNoSession);
    const QString selectToken = newToken();
    co_await portalRequest(kSelectSources, selectArguments(session, selectToken), selectToken);
    // Start is the step that brings up the portal's dialog, so the sources must have been selected
    // before it.
    const QString startToken = newToken();
    const QVariantMap started =
        co_await portalRequest(kStart, startArguments(session, startToken), startToken);
    const std::optional<uint> node = firstStream(started);
    if (!node) throw MediaError(kNoStream);
    const QDBusMessage opened = co_await QDBusConnection::sessionBus().asyncCall(remoteCall(session));
    // The element comes back with GStreamer's floating reference, which the bin it is added to
    // takes over.
    GstElement* source = pipewireSource(opened, *node, session);
    if (!source) throw MediaError(kNoRemote);
    co_return source;
}

#include "screen_portal.moc"
