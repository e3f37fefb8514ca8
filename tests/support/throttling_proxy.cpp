/*
 * Relays each accepted client connection to the target port through a second socket, paired with
 * it in a Link. Client bytes move only through pump(), which refills a byte budget shared by all
 * links and lets pumpLink() spend it; new data, a finished connect, timer ticks, throttle() and
 * resume() all lead there. Answers skip that path and are written straight to the client.
 */
#include "throttling_proxy.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace testsupport {

namespace {
// A small read buffer on the client side, so a held or slowed upload pushes back on the sender and its
// progress follows what actually reached the server.
constexpr qint64 kClientReadBuffer = 64 * 1024;
constexpr int kTickMs = 10;
} // namespace

ThrottlingProxy::ThrottlingProxy(quint16 targetPort, QObject* parent)
    : QObject(parent)
    , m_targetPort(targetPort) {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &ThrottlingProxy::accept);
    m_tick.setInterval(kTickMs);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &ThrottlingProxy::pump);
}

ThrottlingProxy::~ThrottlingProxy() {
    closeLinks();
}

QString ThrottlingProxy::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void ThrottlingProxy::throttle(qint64 bytesPerSecond) {
    m_rate = std::max<qint64>(0, bytesPerSecond);
    // Budget saved under the old rate does not carry over. With the limit lifted no tick runs, and
    // the pump() below sends what was waiting.
    m_budget = 0;
    m_clock.restart();
    if (m_rate > 0)
        m_tick.start();
    else
        m_tick.stop();
    pump();
}

void ThrottlingProxy::pause() {
    m_paused = true;
}

void ThrottlingProxy::resume() {
    m_paused = false;
    m_budget = 0;
    m_clock.restart();
    // Bytes already waiting raise no new readyRead, so without a rate this call is what gets them
    // moving.
    pump();
}

void ThrottlingProxy::accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        client->setParent(this);
        client->setReadBufferSize(kClientReadBuffer);
        client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(kClientReadBuffer));
        auto* upstream = new QTcpSocket(this);
        m_links.append(Link{client, upstream});

        connect(client, &QTcpSocket::readyRead, this, &ThrottlingProxy::pump);
        connect(upstream, &QTcpSocket::connected, this, &ThrottlingProxy::pump);
        connect(upstream, &QTcpSocket::readyRead, this, [client = QPointer(client), upstream] {
            if (client) client->write(upstream->readAll());
        });
        // Either side closing closes the other once what is on its way was written.
        connect(client, &QTcpSocket::disconnected, this, [this, upstream] {
            pump();
            upstream->disconnectFromHost();
        });
        connect(upstream, &QTcpSocket::disconnected, this, [client = QPointer(client), upstream] {
            if (!client) return;
            client->write(upstream->readAll());
            client->disconnectFromHost();
        });
        // A closed client is deleted and, through destroyed, takes its upstream along; both
        // pointers in the Link then become null, which is when pump() drops it.
        connect(client, &QObject::destroyed, upstream, &QObject::deleteLater);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}

void ThrottlingProxy::pump() {
    if (m_rate > 0) {
        const double elapsed = double(m_clock.restart()) / 1000.0;
        // Idle time does not add up to a burst: at most a few ticks' worth is kept.
        const double cap = std::max(double(m_rate) * kTickMs * 4 / 1000.0, 1.0);
        // At 100000 bytes per second a 10 ms tick adds 1000 and the cap is 4000, so a second of
        // idling still leaves 4000. The floor of 1.0 matters at low rates: 10 per second would cap
        // at 0.4 and never let a byte through.
        m_budget = std::min(m_budget + elapsed * double(m_rate), cap);
    }
    m_links.removeIf([](const Link& link) { return !link.client && !link.upstream; });
    for (Link& link : m_links)
        pumpLink(link);
}

void ThrottlingProxy::pumpLink(Link& link) {
    if (m_paused || !link.client || !link.upstream) return;
    if (link.upstream->state() != QAbstractSocket::ConnectedState) return;
    qint64 allowed = link.client->bytesAvailable();
    // Cut to whole bytes: with 5000 waiting and a budget of 1000.7, 1000 are read and 0.7 stays
    // for later.
    if (m_rate > 0) allowed = std::min<qint64>(allowed, qint64(m_budget));
    if (allowed <= 0) return;
    const QByteArray bytes = link.client->read(allowed);
    link.upstream->write(bytes);
    if (m_rate > 0) m_budget -= double(bytes.size());
    m_forwardedUp += bytes.size();
    Q_EMIT forwarded(m_forwardedUp);
}

bool ThrottlingProxy::idle() const {
    return std::all_of(m_links.begin(), m_links.end(), [](const Link& link) {
        // An open client with nothing unread is idle; once it is closed or gone, its upstream must
        // be gone or unconnected too. Having no links counts as idle.
        const bool clientOpen = link.client && link.client->state() == QAbstractSocket::ConnectedState;
        if (link.client && link.client->bytesAvailable() > 0) return false;
        return clientOpen || !link.upstream || link.upstream->state() == QAbstractSocket::UnconnectedState;
    });
}

void ThrottlingProxy::closeLinks() {
    // Taken out first and unhooked: aborting a socket emits signals that would come back here.
    const QList<Link> links = std::exchange(m_links, {});
    m_tick.stop();
    for (const Link& link : links) {
        for (QTcpSocket* socket : {link.client.data(), link.upstream.data()}) {
            if (!socket) continue;
            // Cuts only the connections to the proxy; those that delete the client and then its
            // upstream stay in force.
            QObject::disconnect(socket, nullptr, this, nullptr);
            socket->abort();
        }
    }
}

} // namespace testsupport
