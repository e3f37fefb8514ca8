// A looping decoration (a floating logo, a bobbing mascot, a drifting backdrop) moves only while a person
// can see it: its widget shown and its window shown, not minimised and the active one. Otherwise the
// animation pauses where it is and goes on from there, so an idle window in the background costs nothing.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractAnimation;
class QTimer;
class QWidget;

class LoopGate : public QObject {
    Q_OBJECT
public:
    // Starts `animation` when the widget can be seen, pauses it when not; lives as long as the animation.
    LoopGate(QWidget* widget, QAbstractAnimation* animation);
    // Calls `onChange(true)` when the widget comes into sight and `onChange(false)` when it goes out of it
    // (for a decoration driven by a timer); lives as long as the widget.
    LoopGate(QWidget* widget, std::function<void(bool seen)> onChange);

    // Steps the animation by hand every `intervalMs` while open, instead of letting it run at the screen's
    // rate: a decoration that moves a few pixels a second needs a handful of wake-ups, not sixty. The
    // animation itself then stays paused; `isOpen()` tells whether it moves.
    void setPace(int intervalMs);

    // Whether the owner wants the decoration to run at all (its motion settings, its state); true at first.
    void setWanted(bool wanted);
    bool wanted() const { return m_wanted; }
    // Wanted and seen: the decoration runs now.
    bool isOpen() const { return m_open; }

    // Shown, in a window that is shown, not minimised and active.
    static bool seen(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LoopGate(QObject* owner, QWidget* widget);
    void watchWindow();
    void sync();
    void syncPacer(bool open);
    void paceStep();

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    QPointer<QAbstractAnimation> m_animation;
    std::function<void(bool)> m_onChange;
    bool m_wanted = true;
    bool m_open = false;
    QTimer* m_pacer = nullptr;
    QElapsedTimer m_paceClock;
};

// The gate over an animation, as a one-liner for the common case; with `paceMs`, stepped at that pace.
LoopGate* runWhileSeen(QWidget* widget, QAbstractAnimation* animation, int paceMs = 0);
