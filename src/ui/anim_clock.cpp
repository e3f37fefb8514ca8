/*
 * Drives animations from one shared clock: AnimClock emits a signal per frame, and each running
 * AnimController turns the time since its start into a value from 0 to 1. A controller attaches
 * once per run and detaches when it stops; that count, together with the waiting delayed calls,
 * decides whether the heartbeat runs. In manual mode the heartbeat is off and advanceForTests
 * makes the ticks.
 */
#include "ui/anim_clock.h"
#include "ui/effects.h"

#include <algorithm>
#include <cmath>

namespace {
// About one frame at 60 Hz.
constexpr int kFrameMs = 16;
// The heartbeat's turn is never read: time comes from the elapsed timer.
constexpr int kHeartbeatTurnMs = 1 << 30;
} // namespace

AnimClock& AnimClock::instance() {
    static AnimClock* clock = new AnimClock;
    return *clock;
}

AnimClock::AnimClock() {
    m_elapsed.start();
    m_heartbeat = new TurnClock(kHeartbeatTurnMs, kFrameMs, Qt::PreciseTimer, this);
    connect(m_heartbeat, &TurnClock::ticked, this, &AnimClock::tick);
}

qint64 AnimClock::nowMs() const {
    return m_manual ? m_manualNow : m_elapsed.elapsed();
}

bool AnimClock::isTicking() const {
    return m_heartbeat->isRunning();
}

void AnimClock::after(int ms, QObject* context, std::function<void()> action) {
    m_calls.append({nowMs() + std::max(0, ms), context, std::move(action)});
    syncHeartbeat();
}

void AnimClock::setManualForTests(bool manual) {
    if (manual == m_manual) return;
    m_manual = manual;
    m_manualNow = 0;
    // Waiting calls hold due times of the time line being left, so they are dropped without
    // running.
    m_calls.clear();
    syncHeartbeat();
}

void AnimClock::advanceForTests(qint64 ms, int frameMs) {
    if (!m_manual) return;
    const qint64 end = m_manualNow + std::max<qint64>(0, ms);
    // 40 ms in frames of 16 tick at 16, 32 and 40: the last step is cut short to land on the end.
    while (m_manualNow < end) {
        m_manualNow = std::min(end, m_manualNow + std::max(1, frameMs));
        tick();
    }
}

void AnimClock::attach() {
    ++m_running;
    syncHeartbeat();
}

void AnimClock::detach() {
    m_running = std::max(0, m_running - 1);
    syncHeartbeat();
}

void AnimClock::tick() {
    runDueCalls();
    // With only delayed calls waiting, the heartbeat runs but no frame is announced.
    if (m_running == 0) return;
    Q_EMIT ticked();
    Q_EMIT moved();
}

void AnimClock::runDueCalls() {
    const qint64 now = nowMs();
    for (qsizetype i = 0; i < m_calls.size();) {
        if (m_calls.at(i).due > now) {
            ++i;
            continue;
        }
        // Taken out before it runs, as the action may itself call after() and change the list.
        Call call = m_calls.takeAt(i);
        if (call.context && call.action) call.action();
    }
    syncHeartbeat();
}

void AnimClock::syncHeartbeat() {
    // Hand-moved time needs no timer; real time ticks while something waits for it.
    m_heartbeat->setRunning(!m_manual && (m_running > 0 || !m_calls.isEmpty()));
}

// ------------------------------------------------------------------ controller

AnimController::AnimController(int periodMs, QObject* parent)
    : QObject(parent)
    , m_periodMs(std::max(1, periodMs)) {}

AnimController::~AnimController() {
    if (m_running) AnimClock::instance().detach();
}

double AnimController::value() const {
    return m_value;
}

void AnimController::repeat() {
    start(true);
}

void AnimController::forward() {
    if (m_value >= 1) {
        Q_EMIT completed();
        return;
    }
    start(false);
}

void AnimController::start(bool repeating) {
    m_repeating = repeating;
    m_from = m_value >= 1 && repeating ? 0 : m_value;
    m_startedAt = AnimClock::instance().nowMs();
    // Already attached: a second connect would run onTick twice per frame, and a second attach
    // would unbalance the count.
    if (m_running) return;
    m_running = true;
    connect(&AnimClock::instance(), &AnimClock::ticked, this, &AnimController::onTick);
    AnimClock::instance().attach();
}

void AnimController::stop() {
    if (!m_running) return;
    m_running = false;
    disconnect(&AnimClock::instance(), &AnimClock::ticked, this, &AnimController::onTick);
    AnimClock::instance().detach();
}

void AnimController::setValue(double value) {
    m_value = std::clamp(value, 0.0, 1.0);
    m_from = m_value;
    m_startedAt = AnimClock::instance().nowMs();
    Q_EMIT changed();
}

void AnimController::onTick() {
    // With a period of 1000, a start from 0.25 and 900 ms gone, run is 1.15: repeating wraps it to
    // 0.15, a single run is held at 1.
    const double run = m_from + double(AnimClock::instance().nowMs() - m_startedAt) / m_periodMs;
    if (m_repeating) {
        m_value = run - std::floor(run);
        Q_EMIT changed();
        return;
    }
    m_value = std::min(run, 1.0);
    Q_EMIT changed();
    if (m_value >= 1) {
        // Stopped first, so a handler of completed can start a new run.
        stop();
        Q_EMIT completed();
    }
}
