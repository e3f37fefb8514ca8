/*
 * Runs the conversation's clocks: periodic refreshes, expiry of messages, presence, the line
 * showing what the other side is doing, and the user's own typing notice. The three periodic
 * timers begin in start, while the activity and typing timers are created on first use and
 * restarted by each new event. Results go to the controller's list or signals, or out over the
 * realtime connection.
 */
#include "conversation/conversation_timers.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/realtime.h"

#include <QTimer>

#include <algorithm>

// Each call creates new timers, so it is meant to run once. They are children of this object and
// are deleted with it.
void ConversationTimers::start() {
    auto every = [this](int ms, auto slot) {
        auto* timer = new QTimer(this);
        timer->setInterval(ms);
        connect(timer, &QTimer::timeout, this, slot);
        timer->start();
        return timer;
    };
    m_pollTimer = every(m_c.m_periods.pollMs, [this] { poll(); });
    m_pollTimer->setObjectName(QStringLiteral("poll"));
    m_tickTimer = every(m_c.m_periods.tickMs, [this] { tick(); });
    m_presenceTimer = every(m_c.m_periods.presenceMs, [this] {
        if (m_c.isDirect()) fireAndForget(m_c.refreshPresence());
    });
}

void ConversationTimers::stop() {
    // Tells the other side that typing has ended, since the idle timer stopped below can no longer
    // do so.
    if (m_typingSent) Realtime::instance().typing(m_c.m_chatId, QStringLiteral("stop"));
    for (QTimer* timer : {m_pollTimer, m_tickTimer, m_presenceTimer, m_activityTimer, m_typingTimer}) {
        if (timer) timer->stop();
    }
}

void ConversationTimers::markRead() {
    // The request gets its own copy of the id, so it does not depend on the controller while it
    // runs.
    const QString chatId = m_c.m_chatId;
    fireAndForget([chatId] { return Api::markRead(chatId); });
}

void ConversationTimers::poll() {
    // With realtime connected, a poll refreshes only once the last refresh is old enough: for a
    // quiet time of 60 seconds, one made 45 seconds ago skips this turn. Without the connection
    // every poll refreshes.
    const int quiet = AppState::instance().energySaving() ? ConversationController::kPollQuietSavingS
                                                          : ConversationController::kPollQuietS;
    if (Realtime::instance().connected() && m_c.m_lastRefresh.secsTo(m_c._now()) < quiet) return;
    fireAndForget(m_c.refresh());
}

void ConversationTimers::tick() {
    const bool anyExpiry = std::any_of(m_c.m_messages.cbegin(), m_c.m_messages.cend(),
                                       [](const Message& m) { return m.expiresAt.has_value(); });
    if (!anyExpiry) return;
    const QDateTime now = m_c._now();
    // The comparison is strict, so a message expiring exactly now stays until a later tick.
    if (m_c._removeIf([&](const Message& m) { return m.expiresAt && *m.expiresAt < now; }) > 0) {
        Q_EMIT m_c.changed();
        return;
    }
    ++s_ttlTick;
    Q_EMIT m_c.changed();
}

void ConversationTimers::showPeerActivity(const QString& state, const std::optional<QString>& who) {
    const QString prefix = who && !who->isEmpty() ? *who + QLatin1Char(' ') : QString();
    QString line;
    if (state == QLatin1StringView("voice"))
        line = prefix + QStringLiteral("записывает голосовое…");
    else if (state == QLatin1StringView("video"))
        line = prefix + QStringLiteral("записывает видео…");
    else if (state == QLatin1StringView("upload"))
        line = prefix + QStringLiteral("отправляет файл…");
    else if (state != QLatin1StringView("stop"))
        line = prefix + QStringLiteral("печатает…");

    // Stopped first, so that a timeout left from the previous event cannot clear the new line
    // early. An empty line comes only from the stop state; an unknown state shows as typing.
    if (m_activityTimer) m_activityTimer->stop();
    if (line.isEmpty()) {
        if (!m_peerActivity) return;
        m_peerActivity.reset();
        Q_EMIT m_c.changed();
        return;
    }
    m_peerActivity = line;
    if (!m_activityTimer) {
        m_activityTimer = new QTimer(this);
        m_activityTimer->setSingleShot(true);
        connect(m_activityTimer, &QTimer::timeout, this, [this] {
            m_peerActivity.reset();
            Q_EMIT m_c.changed();
        });
    }
    m_activityTimer->start(m_c.m_periods.activityMs);
    Q_EMIT m_c.changed();
}

void ConversationTimers::onComposerText(const QString& text) {
    const bool hasText = !text.trimmed().isEmpty();
    // Changes are announced only when the text turns from blank to not blank or back, not for each
    // key. Spaces alone count as blank.
    if (hasText != m_hasText) {
        m_hasText = hasText;
        Q_EMIT m_c.changed();
    }
    if (hasText) pingTyping();
}

void ConversationTimers::pingTyping() {
    if (m_c.isChannel() || !m_c.canSend()) return;
    // One notice covers a whole burst of typing. Each further key only restarts the idle timer,
    // whose timeout sends the stop.
    if (!m_typingSent) {
        Realtime::instance().typing(m_c.m_chatId, QStringLiteral("typing"));
        m_typingSent = true;
    }
    if (!m_typingTimer) {
        m_typingTimer = new QTimer(this);
        m_typingTimer->setObjectName(QStringLiteral("typingIdle"));
        m_typingTimer->setSingleShot(true);
        connect(m_typingTimer, &QTimer::timeout, this, [this] {
            m_typingSent = false;
            Realtime::instance().typing(m_c.m_chatId, QStringLiteral("stop"));
        });
    }
    m_typingTimer->start(m_c.m_periods.typingIdleMs);
}

void ConversationTimers::stopTyping() {
    // The timer is stopped as well, or its timeout would send a second stop.
    if (m_typingTimer) m_typingTimer->stop();
    if (!m_typingSent) return;
    m_typingSent = false;
    Realtime::instance().typing(m_c.m_chatId, QStringLiteral("stop"));
}
