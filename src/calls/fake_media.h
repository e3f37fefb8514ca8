// A scripted media stack for tests and benchmarks: SDP and candidates are made-up texts, and the
// connection reports itself connected once both descriptions are set.
#pragma once

#include "calls/media_backend.h"

#include <QList>
#include <QPointer>
#include <QStringList>

struct FakeMediaScript {
    QString openError;       // opening the devices fails with this text
    QString remoteError;     // setting the remote description fails with this text
    int candidates = 2;      // own candidates found after the local description is set
    bool autoConnect = true; // connected once both descriptions are set
    int connectDelayMs = 5;
    int closeDelayMs = 0; // closing takes this long
};

class FakePeerConnection;

class FakeMediaBackend : public MediaBackend {
public:
    FakeMediaScript script;

    QCoro::Task<std::shared_ptr<LocalMedia>> openLocal(bool video) override;
    std::unique_ptr<PeerConnection> createPeerConnection(const QJsonObject& config) override;

    // What happened, in order: "open media N", "stop media N", "close pc N", "closed pc N", "release pc N"
    // (with " unclosed" when released before its close ended).
    std::shared_ptr<QStringList> events = std::make_shared<QStringList>();
    int liveMedia() const { return *m_liveMedia; }
    int livePeerConnections() const { return *m_livePcs; }
    QList<QPointer<FakePeerConnection>> connections;
    QJsonObject lastConfig;

private:
    std::shared_ptr<int> m_liveMedia = std::make_shared<int>(0);
    std::shared_ptr<int> m_livePcs = std::make_shared<int>(0);
    int m_counter = 0;
};

class FakePeerConnection : public PeerConnection {
    Q_OBJECT
public:
    FakePeerConnection(int number, FakeMediaScript script, std::shared_ptr<QStringList> events,
                       std::shared_ptr<int> live);
    ~FakePeerConnection() override;

    QCoro::Task<> attachTracks(std::shared_ptr<LocalMedia> media, bool caller) override;
    QCoro::Task<QString> createOffer() override;
    QCoro::Task<QString> createAnswer() override;
    QCoro::Task<> setLocalDescription(QString type, QString sdp) override;
    QCoro::Task<> setRemoteDescription(QString type, QString sdp) override;
    QCoro::Task<> addCandidate(QJsonObject candidate) override;
    QCoro::Task<> close() override;

    // Reports a state as the stack would.
    void report(State state);

    QList<QJsonObject> added; // remote candidates applied, in order
    QString localSdp, remoteSdp;

private:
    void _maybeConnect();

    int m_number;
    FakeMediaScript m_script;
    std::shared_ptr<QStringList> m_events;
    std::shared_ptr<int> m_live;
    bool m_closed = false;
};
