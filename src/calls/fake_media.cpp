/*
 * Plays the part of a media stack from a script, with no devices or network behind it. The backend
 * shares its event list and two live counters with the objects it makes, so these can still log
 * and count down after the backend is gone. One running number covers media and connections alike.
 * A connection waits until both descriptions are set, in either order, before it schedules its
 * connected report.
 */
#include "calls/fake_media.h"

#include <QCoroTimer>
#include <QTimer>

namespace {

class FakeLocalMedia : public LocalMedia {
public:
    FakeLocalMedia(int number, std::shared_ptr<QStringList> events, std::shared_ptr<int> live)
        : m_number(number)
        , m_events(std::move(events))
        , m_live(std::move(live)) {
        ++*m_live;
    }
    ~FakeLocalMedia() override { --*m_live; }
    void stop() override { m_events->append(QStringLiteral("stop media %1").arg(m_number)); }

private:
    int m_number;
    std::shared_ptr<QStringList> m_events;
    std::shared_ptr<int> m_live;
};

} // namespace

QCoro::Task<std::shared_ptr<LocalMedia>> FakeMediaBackend::openLocal(bool) {
    // All that is needed after the wait is copied first, so the code past co_await never touches
    // the backend, and a script changed meanwhile does not alter this opening.
    const QString error = script.openError;
    auto events = this->events;
    auto live = m_liveMedia;
    // A failing open uses up its number too: if the first open fails with 1, the next object gets
    // 2.
    const int number = ++m_counter;
    // Devices open on a later turn of the event loop, as real ones do.
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(0);
    co_await wait;
    if (!error.isEmpty()) throw MediaError(error);
    events->append(QStringLiteral("open media %1").arg(number));
    co_return std::make_shared<FakeLocalMedia>(number, events, live);
}

std::unique_ptr<PeerConnection> FakeMediaBackend::createPeerConnection(const QJsonObject& config) {
    lastConfig = config;
    auto pc = std::make_unique<FakePeerConnection>(++m_counter, script, events, m_livePcs);
    // The caller owns the connection; the list holds guarded pointers, so an entry turns null on
    // release but keeps its place.
    connections.append(pc.get());
    return pc;
}

FakePeerConnection::FakePeerConnection(int number, FakeMediaScript script,
                                       std::shared_ptr<QStringList> events, std::shared_ptr<int> live)
    : m_number(number)
    , m_script(std::move(script))
    , m_events(std::move(events))
    , m_live(std::move(live)) {
    ++*m_live;
}

FakePeerConnection::~FakePeerConnection() {
    --*m_live;
    m_events->append(QStringLiteral("release pc %1%2")
                         .arg(m_number)
                         .arg(m_closed ? QString() : QStringLiteral(" unclosed")));
}

QCoro::Task<> FakePeerConnection::attachTracks(std::shared_ptr<LocalMedia>, bool) {
    co_return;
}

QCoro::Task<QString> FakePeerConnection::createOffer() {
    co_return QStringLiteral("v=0 fake-offer %1").arg(m_number);
}

QCoro::Task<QString> FakePeerConnection::createAnswer() {
    co_return QStringLiteral("v=0 fake-answer %1").arg(m_number);
}

QCoro::Task<> FakePeerConnection::setLocalDescription(QString, QString sdp) {
    localSdp = sdp;
    for (int i = 0; i < m_script.candidates; ++i) {
        const QJsonObject candidate{
            {"candidate", QStringLiteral("candidate:%1 1 udp 2122260223 127.0.0.1 %2 typ host")
                              .arg(i + 1)
                              .arg(50000 + m_number * 10 + i)},
            {"sdpMid", "0"},
            {"sdpMLineIndex", 0}};
        // Queued, so candidates arrive after this call has returned to the event loop; with the
        // connection as context, they are dropped if it is destroyed first.
        QTimer::singleShot(0, this, [this, candidate] { Q_EMIT candidateFound(candidate); });
    }
    _maybeConnect();
    co_return;
}

QCoro::Task<> FakePeerConnection::setRemoteDescription(QString, QString sdp) {
    if (!m_script.remoteError.isEmpty()) throw MediaError(m_script.remoteError);
    remoteSdp = sdp;
    _maybeConnect();
    co_return;
}

QCoro::Task<> FakePeerConnection::addCandidate(QJsonObject candidate) {
    added.append(candidate);
    co_return;
}

QCoro::Task<> FakePeerConnection::close() {
    m_events->append(QStringLiteral("close pc %1").arg(m_number));
    if (m_script.closeDelayMs > 0) {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(m_script.closeDelayMs);
        co_await wait;
    }
    // Set only after the delay: a release during the wait is logged as unclosed, and a connect
    // timer firing then still reports.
    m_closed = true;
    m_events->append(QStringLiteral("closed pc %1").arg(m_number));
    Q_EMIT stateChanged(State::Closed);
}

void FakePeerConnection::report(State state) {
    Q_EMIT stateChanged(state);
}

void FakePeerConnection::_maybeConnect() {
    // An empty description counts as not set yet, so the first of the two calls normally stops
    // here.
    if (!m_script.autoConnect || localSdp.isEmpty() || remoteSdp.isEmpty()) return;
    QTimer::singleShot(m_script.connectDelayMs, this, [this] {
        // Closing may have ended since the timer was started; Connected must not follow Closed.
        if (m_closed) return;
        Q_EMIT stateChanged(State::Connecting);
        Q_EMIT stateChanged(State::Connected);
    });
}
