// The clocks of one conversation: the poll, the expiry tick, the presence refresh, the peer's activity
// line and the own typing notices; and the read mark. Part of one ConversationController.
#pragma once

#include "conversation/conversation_controller.h"

#include <QObject>
#include <QString>
#include <optional>

class QTimer;

class ConversationTimers : public QObject {
public:
    // A child of the conversation, so that a test finds its timers by name ("poll", "typingIdle").
    explicit ConversationTimers(ConversationController& conversation)
        : QObject(&conversation)
        , m_c(conversation) {}

    // Starts the poll, the expiry tick and the presence refresh.
    void start();
    // Closing: withdraws a typing notice still out and stops every timer.
    void stop();
    void markRead();

    const std::optional<QString>& peerActivity() const { return m_peerActivity; }
    void showPeerActivity(const QString& state, const std::optional<QString>& who = std::nullopt);
    bool typingSent() const { return m_typingSent; }
    bool hasText() const { return m_hasText; }
    void setHasText(bool hasText) { m_hasText = hasText; }
    void onComposerText(const QString& text);
    void pingTyping();
    void stopTyping();

    static int ttlTick() { return s_ttlTick; }

private:
    void poll();
    void tick();

    ConversationController& m_c;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_tickTimer = nullptr;
    QTimer* m_presenceTimer = nullptr;
    QTimer* m_activityTimer = nullptr;
    QTimer* m_typingTimer = nullptr;
    std::optional<QString> m_peerActivity;
    bool m_typingSent = false;
    bool m_hasText = false;

    static inline int s_ttlTick = 0;
};
