// The one call engine of the process. For now only its start-up wiring; it holds no call yet.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Navigator;

enum class CallPhase { Idle, Outgoing, Incoming, Connecting, Active, Ended };

struct CallStartArgs {
    std::optional<QString> avatarUrl;
    QString chatId;
    QString name;
    QString peerId;
    bool video = false;
};

class CallManager : public QObject {
    Q_OBJECT
public:
    static CallManager& instance();

    // The root navigator the engine opens its call pages on; given once at start.
    std::function<Navigator*()> navigator;

    // One-time wiring to the realtime channel and the notifications; a second call does nothing.
    void attach();
    bool isAttached() const { return m_attached; }
    bool inForeground() const { return m_foreground; }

    CallPhase phase() const { return m_phase; }
    // Places a call in that chat; the engine keeps its own failures to itself.
    QCoro::Task<void> start(CallStartArgs args);

    // A button of the incoming-call notification; nothing happens unless it names the held call.
    void _onNotifAction(const QString& action, const QString& callId);

Q_SIGNALS:
    void changed();

private:
    void onFrame(const QJsonObject& frame);
    void onReady();

    bool m_attached = false;
    bool m_foreground = true;
    QString m_callId; // the call the engine holds; empty while none
    CallPhase m_phase = CallPhase::Idle;
};
