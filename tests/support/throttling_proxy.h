// A forwarding proxy on 127.0.0.1 in front of the test server. It forwards every connection both ways and
// can slow (bytes per second) or hold the bytes going from the client to the server, so a test watches an
// upload while it goes, cancels it halfway or lets it fall silent. Answers always pass at once.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace testsupport {

class ThrottlingProxy : public QObject {
    Q_OBJECT
public:
    explicit ThrottlingProxy(quint16 targetPort, QObject* parent = nullptr);
    ~ThrottlingProxy() override;

    quint16 port() const { return m_server.serverPort(); }
    // What tests give to Api::setBaseUrl.
    QString baseUrl() const;

    // Client-to-server bytes per second over all connections; 0 lifts the limit.
    void throttle(qint64 bytesPerSecond);
    // Holds the client's bytes until resume(); what the kernel has taken stays in its buffers.
    void pause();
    void resume();
    bool paused() const { return m_paused; }

    // Client-to-server bytes handed to the server so far.
    qint64 forwardedUp() const { return m_forwardedUp; }
    // Nothing held: every byte the clients sent is handed on, and a connection its client closed is
    // closed towards the server too.
    bool idle() const;

Q_SIGNALS:
    void forwarded(qint64 totalUp);

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };

    void accept();
    void pump();
    void pumpLink(Link& link);
    void closeLinks();

    QTcpServer m_server;
    quint16 m_targetPort;
    QList<Link> m_links;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_rate = 0;
    double m_budget = 0;
    bool m_paused = false;
    qint64 m_forwardedUp = 0;
};

} // namespace testsupport
