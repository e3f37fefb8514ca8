/*
 * Measures one interval on a QTimer or on the hand-moved clock, decided anew at each start() by
 * whether such a clock exists. Both ways end in fire(), so slots see the same behaviour.
 */
#include "shop/shop_timer.h"

#include <QTimer>
#include <limits>

namespace {
ShopTimer::ManualClock* s_clock = nullptr;
}

ShopTimer::ShopTimer(int intervalMs, Mode mode, QObject* parent)
    : QObject(parent)
    , m_intervalMs(intervalMs)
    , m_mode(mode) {}

ShopTimer::~ShopTimer() {
    stop();
}

void ShopTimer::start() {
    stop();
    m_active = true;
    if (s_clock) {
        m_clock = s_clock;
        m_due = m_clock->m_now + m_intervalMs;
        m_clock->m_timers.append(this);
        return;
    }
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &ShopTimer::fire);
    }
    m_timer->setSingleShot(m_mode == Mode::Once);
    m_timer->start(m_intervalMs);
}

void ShopTimer::stop() {
    m_active = false;
    if (m_timer) m_timer->stop();
    if (m_clock) {
        m_clock->m_timers.removeAll(this);
        m_clock = nullptr;
    }
}

void ShopTimer::fire() {
    // Stopped before the signal, so a slot finds the timer inactive and may start it again.
    if (m_mode == Mode::Once) stop();
    Q_EMIT timeout();
}

ShopTimer::ManualClock::ManualClock() {
    s_clock = this;
}

ShopTimer::ManualClock::~ManualClock() {
    for (const QPointer<ShopTimer>& timer : std::as_const(m_timers))
        if (timer) timer->m_clock = nullptr;
    if (s_clock == this) s_clock = nullptr;
}

int ShopTimer::ManualClock::running() const {
    int n = 0;
    for (const QPointer<ShopTimer>& timer : m_timers)
        n += timer && timer->m_active ? 1 : 0;
    return n;
}

void ShopTimer::ManualClock::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    for (;;) {
        m_timers.removeAll(nullptr);
        QPointer<ShopTimer> next;
        qint64 due = std::numeric_limits<qint64>::max();
        for (const QPointer<ShopTimer>& timer : std::as_const(m_timers)) {
            if (timer->m_due < due) {
                due = timer->m_due;
                next = timer;
            }
        }
        if (!next || due > target) break;
        // Time stands at the timer's own moment while its slots run. A 300 ms timer restarted from
        // its slot at 300 is due at 600, still within advance(1000).
        m_now = due;
        // Moved on before firing, so a slot's own stop or restart has the last word; the step of
        // at least 1 keeps a zero interval from looping forever.
        if (next->m_mode == Mode::Repeat) next->m_due += qMax(1, next->m_intervalMs);
        next->fire();
    }
    m_now = target;
}
