// The call frames on the realtime channel: what the engine sends, how each received frame is dispatched
// by phase, the ICE candidates held until either side can take them, and what goes out again when the
// channel comes back.
#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

class CallManager;
struct CallState;

class CallSignalling : public QObject {
    Q_OBJECT
public:
    explicit CallSignalling(CallManager& call);

    // A call id: "c" and 22 letters or digits from a secure source.
    static QString newCallId();
    // Whether the fields a frame may carry have the types the engine reads.
    static bool wellFormed(const QJsonObject& frame);

    // Sends a call frame, tagged with this device; queue: held while the channel is down.
    void send(QJsonObject frame, bool queue = true);
    void onFrame(const QJsonObject& frame);
    // The channel is back: what the other side may have missed goes out again.
    void onReady();

    // The servers the set-up reply names for the connection.
    void takeServers(const QJsonObject& reply);
    const QJsonArray& iceServers() const { return m_iceServers; }
    bool relayOnly() const { return m_relayOnly; }
    // The caller's invitation with its offer; candidates found before it follow it.
    void sendInvite(const QString& id, const QString& chatId, bool video, const QString& offer);
    void sendAnswer(const QString& id, const QString& answer);
    const std::optional<QString>& remoteOffer() const { return m_remoteOffer; }

    // ---- candidates ----
    void onOwnCandidate(const QString& id, const QJsonObject& candidate);
    void onRemoteIce(const QJsonObject& candidate);
    // The remote description is set: candidates from now on go straight to the connection.
    void remoteDescriptionSet() { m_remoteSet = true; }
    // Hands the held remote candidates to the connection.
    QCoro::Task<> flushIce();

    void reset();

private:
    void onIncoming(const QJsonObject& frame);

    CallManager& m_call;
    CallState& m_state;
    std::optional<QString> m_remoteOffer;
    QJsonArray m_remoteIce;
    QJsonArray m_pendingIce;
    bool m_iceOpen = false;
    bool m_remoteSet = false;
    QJsonArray m_iceServers;
    bool m_relayOnly = false;
    std::optional<QJsonObject> m_invite;
    QJsonArray m_sentIce;
    std::optional<QString> m_answerSdp;
};
