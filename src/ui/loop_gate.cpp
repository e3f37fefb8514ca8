/*
 * Lets a decoration move only while its owner wants it to and its widget can be seen. An event
 * filter on the widget and its window catches showing, hiding, activation and reparenting, and
 * sync() then works out the state afresh. It resumes or pauses the animation, or starts and stops
 * a timer that steps it once a pace is set, and reports changes to the callback.
 */
#include "ui/loop_gate.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

LoopGate::LoopGate(QObject* owner, QWidget* widget)
    : QObject(owner)
    , m_widget(widget) {
    // Nothing is synced yet: the public constructors first store their animation or callback and
    // then call sync(), so the first state reaches it.
    widget->installEventFilter(this);
    watchWindow();
}

LoopGate::LoopGate(QWidget* widget, QAbstractAnimation* animation)
    : LoopGate(static_cast<QObject*>(animation), widget) {
    m_animation = animation;
    sync();
}

LoopGate::LoopGate(QWidget* widget, std::function<void(bool)> onChange)
    : LoopGate(static_cast<QObject*>(widget), widget) {
    m_onChange = std::move(onChange);
    sync();
}

void LoopGate::setWanted(bool wanted) {
    if (wanted == m_wanted) return;
    m_wanted = wanted;
    sync();
}

bool LoopGate::seen(const QWidget* widget) {
    if (!widget || !widget->isVisible()) return false;
    const QWidget* window = widget->window();
    if (window->isMinimized()) return false;
    if (window->isActiveWindow()) return true;
    // A window shown again while it still held the focus gets no fresh activation event, and the
    // application forgot it as its active window when it was hidden.
    const QWindow* handle = window->windowHandle();
    return handle && handle->isActive();
}

void LoopGate::watchWindow() {
    QWidget* window = m_widget ? m_widget->window() : nullptr;
    if (window == m_window) return;
    // When the widget is its own window, its filter comes from the constructor and must stay, or
    // its show and hide events would be lost.
    if (m_window && m_window != m_widget) m_window->removeEventFilter(this);
    m_window = window;
    if (window && window != m_widget) window->installEventFilter(this);
}

bool LoopGate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_widget) watchWindow();
        break;
    case QEvent::Show:
        // A widget shown in another window than before was reparented on the way.
        if (watched == m_widget) watchWindow();
        sync();
        break;
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
        sync();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LoopGate::setPace(int intervalMs) {
    if (!m_pacer) {
        m_pacer = new QTimer(this);
        connect(m_pacer, &QTimer::timeout, this, &LoopGate::paceStep);
    }
    m_pacer->setInterval(intervalMs);
    sync();
}

void LoopGate::syncPacer(bool open) {
    // The constructor may have started the animation before a pace was set; two drivers would move
    // it at once.
    if (m_animation->state() == QAbstractAnimation::Running) m_animation->pause();
    if (open == m_pacer->isActive()) return;
    if (open) {
        // Restarted at each opening, so the time spent out of sight is not added to the first
        // step.
        m_paceClock.start();
        m_pacer->start();
    } else {
        m_pacer->stop();
    }
}

void LoopGate::paceStep() {
    const int period = m_animation ? m_animation->duration() : 0;
    if (period <= 0) return;
    const qint64 passed = m_paceClock.restart();
    // Wraps within one cycle: at 3180 of 3200 ms with 50 ms passed, 3230 % 3200 gives 30.
    m_animation->setCurrentTime(int((m_animation->currentTime() + passed) % period));
}

void LoopGate::sync() {
    const bool open = m_wanted && seen(m_widget);
    if (m_animation && m_pacer) {
        syncPacer(open);
    } else if (m_animation) {
        const QAbstractAnimation::State state = m_animation->state();
        if (open && state == QAbstractAnimation::Paused)
            m_animation->resume();
        else if (open && state == QAbstractAnimation::Stopped)
            m_animation->start();
        else if (!open && state == QAbstractAnimation::Running)
            m_animation->pause();
    }
    // The callback hears changes only. A gate that begins closed makes no first call with false.
    if (open == m_open) return;
    m_open = open;
    if (m_onChange) m_onChange(open);
}

LoopGate* runWhileSeen(QWidget* widget, QAbstractAnimation* animation, int paceMs) {
    auto* gate = new LoopGate(widget, animation);
    if (paceMs > 0) gate->setPace(paceMs);
    return gate;
}
