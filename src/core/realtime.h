// The realtime channel: one WebSocket for the whole process. Listeners get every received event in the
// order they were added; the channel keeps itself open while a session wants it, pings a quiet
// connection, reconnects after a growing delay and holds a small outbox while it is down.
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QTimer;
class QWebSocket;

class Realtime : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const QJsonObject&)>;
    using ReadyListener = std::function<void()>;

    static constexpr int kPingIntervalMs = 20000;
    static constexpr int kSilenceLimitS = 50;
    static constexpr int kHandshakeTimeoutMs = 15000;
    static constexpr int kOutboxLimit = 120;
    static constexpr int kOutboxMaxAgeS = 20;
    // The socket takes no message or frame larger than this (UTF-8 bytes): it closes the connection
    // instead of buffering more, and the channel reconnects with its back-off.
    static constexpr qsizetype kMaxFrameBytes = 4 * 1024 * 1024;
    // Delay before reconnection attempt 1, 2, 3, 4 and 5 onwards.
    static constexpr int kReconnectDelaysMs[] = {1000, 2000, 4000, 8000, 15000};

    static Realtime& instance();
    // A channel of its own beside the process-wide one (a second account in tests, benchmarks).
    explicit Realtime(QObject* parent = nullptr);

    // Where a channel of its own gets its token and the account its outbox belongs to; the
    // process-wide channel reads the signed-in session.
    void setSession(std::function<std::optional<QString>()> token, std::function<QString()> account);

    // Wants the connection and opens it when none exists.
    void connect();
    // No longer wants it and closes it. Listeners stay; frames still waiting in the outbox are dropped,
    // since they belong to the session that is ending.
    void disconnect();
    // Reconnects at once (attempts counted afresh) when the channel is wanted but has no connection.
    void kick();
    // True when the frame went out on a ready connection; with queue, a frame that could not go out
    // waits in the outbox (the newest 120, each for at most 20 s).
    bool send(const QJsonObject& frame, bool queue = false);
    // A typing notice on the current connection; never queued.
    void typing(const QString& chatId, const QString& state);

    // Every received event goes to every listener, in the order they were added. Like a Qt connection,
    // a listener goes away with its context object (which must be given); a listener removed while a frame is
    // being delivered gets nothing more, not even the rest of that frame.
    int addListener(QObject* context, Listener listener);
    void removeListener(int id);
    // Called, in order, each time a connection becomes ready, until the context object is destroyed.
    int addReadyListener(QObject* context, ReadyListener listener);

    bool connected() const { return m_connected; }
    bool wanted() const { return m_wanted; }
    int listenerCount() const { return int(m_listeners.size()); }
    int readyListenerCount() const { return int(m_ready.size()); }
    int outboxSize() const { return int(m_outbox.size()); }
    int attempt() const { return m_attempt; }

    // ---- tests ----
    // Back to the state of a fresh process (no listeners, empty outbox, real clock and delays).
    void resetForTests();
    // Every delay runs scale times as long and every measured age counts 1/scale times as much, so a
    // test sees the channel's whole timeline in a fraction of the time.
    void setTimeScaleForTests(double scale);
    // The channel's clock in milliseconds (of its own timeline); nothing: the real clock.
    void setClockForTests(std::function<qint64()> nowMs);

Q_SIGNALS:
    void connectedChanged(bool connected);
    // A reconnection was scheduled after the given delay (unscaled).
    void reconnectScheduled(int delayMs);

private:
    template <typename Fn> struct Registered {
        int id = 0;
        QPointer<QObject> context;
        QMetaObject::Connection watch; // drops the entry when the context is destroyed
        Fn call;
    };

    struct Queued {
        qint64 at;
        QString account; // the account the frame was queued under
        QString text;
    };

    void _open();
    void _onReady(QWebSocket* socket);
    void _onFrame(QWebSocket* socket, const QString& text);
    void _onLost(QWebSocket* socket);
    void _onPingTick();
    void _scheduleReconnect();
    void _flush();
    void _forgetConnection();
    void _setConnected(bool value);
    static bool _put(QWebSocket* socket, const QString& text);

    qint64 _now() const;
    int _scaled(int ms) const;
    QString _account() const;
    std::optional<QString> _token() const;

    template <typename Fn> int _register(QList<Registered<Fn>>& list, QObject* context, Fn call);
    template <typename Fn> static void _unregister(QList<Registered<Fn>>& list, int id);
    // Calls every entry registered now that is still registered (and alive) when its turn comes.
    template <typename Fn, typename Invoke> void _deliver(QList<Registered<Fn>>& list, Invoke invoke);

    QList<Registered<Listener>> m_listeners;
    QList<Registered<ReadyListener>> m_ready;
    int m_nextId = 1;
    bool m_wanted = false;
    bool m_connected = false;
    int m_attempt = 0;
    qint64 m_lastRx = 0;
    QList<Queued> m_outbox;

    QPointer<QWebSocket> m_socket;
    QTimer* m_pingTimer = nullptr;
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_handshakeTimer = nullptr;

    QElapsedTimer m_clock;
    double m_scale = 1.0;
    std::function<qint64()> m_testClock;
    std::function<std::optional<QString>()> m_token;
    std::function<QString()> m_account;
};
