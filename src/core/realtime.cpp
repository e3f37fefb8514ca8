#include "core/realtime.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/process_wide.h"

#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

namespace {

// The channel's callbacks run from the socket's signals, so nothing they throw may reach the event loop:
// the product's own failure goes quietly, a fault is logged once.
template <typename Step> void guardedCallback(Step step) {
    try {
        step();
    } catch (const QuorvaneError&) {
    } catch (...) {
        reportUnexpectedFailure(lcNet(), std::current_exception());
    }
}

} // namespace

Realtime& Realtime::instance() {
    static const auto channel = processwide::keep(new Realtime);
    return *channel;
}

Realtime::Realtime(QObject* parent)
    : QObject(parent) {
    m_clock.start();
    m_pingTimer = new QTimer(this);
    QObject::connect(m_pingTimer, &QTimer::timeout, this, &Realtime::_onPingTick);
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    QObject::connect(m_reconnectTimer, &QTimer::timeout, this, &Realtime::_open);
    // A handshake that never completes would otherwise hold the channel in "opening" for good:
    // nothing else (ping, kick) acts on a connection that is not ready yet.
    m_handshakeTimer = new QTimer(this);
    m_handshakeTimer->setSingleShot(true);
    QObject::connect(m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (!m_socket || m_connected) return;
        QPointer<QWebSocket> stalled = m_socket;
        _scheduleReconnect();
        if (stalled) stalled->abort();
    });
}

// ---- clock ----

qint64 Realtime::_now() const {
    if (m_testClock) return m_testClock();
    return qint64(double(m_clock.elapsed()) / m_scale);
}

int Realtime::_scaled(int ms) const {
    return std::max(1, int(std::lround(ms * m_scale)));
}

QString Realtime::_account() const {
    if (m_account) return m_account();
    return AppState::instance().userId().value_or(QString());
}

std::optional<QString> Realtime::_token() const {
    if (m_token) return m_token();
    return Api::accessToken;
}

void Realtime::setSession(std::function<std::optional<QString>()> token, std::function<QString()> account) {
    m_token = std::move(token);
    m_account = std::move(account);
}

// ---- wanting and not wanting ----

void Realtime::connect() {
    m_wanted = true;
    if (!m_socket) _open();
}

void Realtime::disconnect() {
    m_wanted = false;
    m_reconnectTimer->stop();
    m_pingTimer->stop();
    m_handshakeTimer->stop();
    QPointer<QWebSocket> old = m_socket;
    _forgetConnection();
    if (old) old->close();
    // A session ends or changes only through here: what it queued is not for the next one.
    m_outbox.clear();
    _setConnected(false);
}

void Realtime::kick() {
    if (!m_wanted || m_socket) return;
    m_attempt = 0;
    _open();
}

// ---- one connection ----

void Realtime::_open() {
    const std::optional<QString> token = _token();
    if (!m_wanted || !token || m_socket) return;
    m_reconnectTimer->stop();
    const QUrl url(Api::kWsUrl() + QStringLiteral("?token=") + *token);
    if (!url.isValid()) {
        _scheduleReconnect();
        return;
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Qt's own limits are far beyond what the client could hold: a hostile server could make it buffer
    // gigabytes before a message is handed over.
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxFrameBytes));
    m_socket = socket;
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] { _onReady(socket); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString& text) { _onFrame(socket, text); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray&) {
        if (socket == m_socket) m_lastRx = _now();
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { _onLost(socket); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) { _onLost(socket); });
    m_handshakeTimer->start(_scaled(kHandshakeTimeoutMs));
    socket->open(url);
}

void Realtime::_onReady(QWebSocket* socket) {
    if (socket != m_socket) return;
    m_handshakeTimer->stop();
    m_attempt = 0;
    m_lastRx = _now();
    _setConnected(true);
    if (socket != m_socket) return;
    _flush();
    m_pingTimer->start(_scaled(kPingIntervalMs));
    _deliver(m_ready, [](const ReadyListener& listener) { guardedCallback(listener); });
}

void Realtime::_onFrame(QWebSocket* socket, const QString& text) {
    if (socket != m_socket) return;
    m_lastRx = _now();
    // The socket's limits already refused larger messages; this guards a channel whose socket did not.
    // A UTF-16 unit is at least one UTF-8 byte, so the length alone rules out most of them.
    if (text.size() > kMaxFrameBytes) return;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxFrameBytes) return;
    // One guard for decoding and delivery: a listener that throws ends this frame's delivery only.
    guardedCallback([&] {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
        const QJsonObject frame = doc.object();
        if (frame.value(QLatin1String("type")).toString() == QLatin1String("pong")) return;
        // Listeners added by a listener take effect from the next frame.
        _deliver(m_listeners, [&frame](const Listener& listener) { listener(frame); });
    });
}

void Realtime::_onLost(QWebSocket* socket) {
    if (socket != m_socket) return;
    _scheduleReconnect();
}

void Realtime::_onPingTick() {
    const qint64 silentS = (_now() - m_lastRx) / 1000;
    if (silentS <= kSilenceLimitS) {
        if (m_socket) _put(m_socket, QStringLiteral("{\"type\":\"ping\"}"));
        return;
    }
    QPointer<QWebSocket> silent = m_socket;
    _scheduleReconnect();
    if (silent) silent->close();
}

void Realtime::_scheduleReconnect() {
    m_pingTimer->stop();
    m_handshakeTimer->stop();
    _forgetConnection();
    if (m_wanted) {
        m_reconnectTimer->stop();
        m_attempt = std::clamp(m_attempt + 1, 1, 6);
        const int delayMs = kReconnectDelaysMs[std::min(m_attempt, 5) - 1];
        m_reconnectTimer->start(_scaled(delayMs));
        Q_EMIT reconnectScheduled(delayMs);
    }
    _setConnected(false);
}

void Realtime::_forgetConnection() {
    if (!m_socket) return;
    QWebSocket* socket = m_socket;
    m_socket = nullptr;
    // Late events of this connection must reach nobody.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
}

void Realtime::_setConnected(bool value) {
    if (m_connected == value) return;
    m_connected = value;
    Q_EMIT connectedChanged(value);
}

bool Realtime::_put(QWebSocket* socket, const QString& text) {
    if (!socket || !socket->isValid()) return false;
    return socket->sendTextMessage(text) > 0;
}

// ---- frames out ----

bool Realtime::send(const QJsonObject& frame, bool queue) {
    const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    if (m_socket && m_connected && _put(m_socket, text)) return true;
    if (!queue) return false;
    m_outbox.append(Queued{_now(), _account(), text});
    while (m_outbox.size() > kOutboxLimit)
        m_outbox.removeFirst();
    kick();
    return false;
}

void Realtime::_flush() {
    if (m_outbox.isEmpty()) return;
    const QList<Queued> queued = m_outbox;
    m_outbox.clear();
    const qint64 now = _now();
    const QString account = _account();
    for (const Queued& item : queued) {
        if ((now - item.at) / 1000 > kOutboxMaxAgeS) continue;
        // Call frames of one account must never reach another account's connection.
        if (item.account != account) continue;
        if (m_socket) _put(m_socket, item.text);
    }
}

void Realtime::typing(const QString& chatId, const QString& state) {
    const AppState& app = AppState::instance();
    if (app.isPremium() && app.ghostTyping()) return;
    if (!m_socket) return;
    const JsonBody frame{{QStringLiteral("type"), QStringLiteral("typing")},
                         {QStringLiteral("chat_id"), chatId},
                         {QStringLiteral("state"), state}};
    _put(m_socket, QString::fromUtf8(frame.toJson()));
}

// ---- listeners ----

template <typename Fn> int Realtime::_register(QList<Registered<Fn>>& list, QObject* context, Fn call) {
    Q_ASSERT(context);
    const int id = m_nextId++;
    Registered<Fn> entry{id, context, {}, std::move(call)};
    if (context)
        entry.watch =
            QObject::connect(context, &QObject::destroyed, this, [&list, id] { _unregister(list, id); });
    list.append(std::move(entry));
    return id;
}

template <typename Fn> void Realtime::_unregister(QList<Registered<Fn>>& list, int id) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            QObject::disconnect(list[i].watch);
            list.removeAt(i);
            return;
        }
    }
}

template <typename Fn, typename Invoke> void Realtime::_deliver(QList<Registered<Fn>>& list, Invoke invoke) {
    QList<int> ids;
    ids.reserve(list.size());
    for (const Registered<Fn>& entry : std::as_const(list))
        ids << entry.id;
    for (const int id : ids) {
        const auto it =
            std::find_if(list.cbegin(), list.cend(), [id](const auto& entry) { return entry.id == id; });
        if (it == list.cend() || !it->context) continue;
        // A copy: the listener may remove itself, which destroys the stored one.
        const Fn call = it->call;
        invoke(call);
    }
}

int Realtime::addListener(QObject* context, Listener listener) {
    return _register(m_listeners, context, std::move(listener));
}

void Realtime::removeListener(int id) {
    _unregister(m_listeners, id);
}

int Realtime::addReadyListener(QObject* context, ReadyListener listener) {
    return _register(m_ready, context, std::move(listener));
}

// ---- tests ----

void Realtime::resetForTests() {
    disconnect();
    while (!m_listeners.isEmpty())
        _unregister(m_listeners, m_listeners.first().id);
    while (!m_ready.isEmpty())
        _unregister(m_ready, m_ready.first().id);
    m_outbox.clear();
    m_attempt = 0;
    m_lastRx = 0;
    m_scale = 1.0;
    m_testClock = {};
}

void Realtime::setTimeScaleForTests(double scale) {
    m_scale = scale > 0 ? scale : 1.0;
}

void Realtime::setClockForTests(std::function<qint64()> nowMs) {
    m_testClock = std::move(nowMs);
}
