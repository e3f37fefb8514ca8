// One frame ticker for the painted animations that run for a long while (gift pictures, the gift reveal):
// a single timer that runs only while some controller runs and some window is on screen, however many
// pictures move. Controllers read the ticker's time, so a test can move it by hand.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class TurnClock;

class AnimClock : public QObject {
    Q_OBJECT
public:
    static AnimClock& instance();

    // Milliseconds on the ticker's time line: real time, or the hand-moved time of a test.
    qint64 nowMs() const;
    // How many controllers run now.
    int running() const { return m_running; }
    // The frame timer ticks (a controller runs and a window is on screen, or time is moved by hand).
    bool isTicking() const;

    // Calls `action` once, `ms` from now on this time line, unless `context` is gone by then.
    void after(int ms, QObject* context, std::function<void()> action);
    // Delayed calls still waiting.
    int pendingCalls() const { return int(m_calls.size()); }

    // From now on time moves only by advanceForTests; off again returns to real time.
    void setManualForTests(bool manual);
    bool isManual() const { return m_manual; }
    // Moves hand-moved time on by `ms` in frames of at most `frameMs`, ticking after each.
    void advanceForTests(qint64 ms, int frameMs = 16);

Q_SIGNALS:
    // A frame: running controllers have new values.
    void ticked();
    // Every controller has taken the frame's value (after `ticked`): what is drawn from them can start.
    void moved();

private:
    friend class AnimController;
    AnimClock();
    void attach();
    void detach();
    void tick();
    void runDueCalls();
    void syncHeartbeat();

    struct Call {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    TurnClock* m_heartbeat;
    QElapsedTimer m_elapsed;
    bool m_manual = false;
    qint64 m_manualNow = 0;
    int m_running = 0;
    QList<Call> m_calls;
};

// A value from 0 to 1 over `periodMs` on the shared clock: repeating (start over at 1) or running once
// (stops at 1). Stopped, it holds its value. It ticks only while it runs.
class AnimController : public QObject {
    Q_OBJECT
public:
    AnimController(int periodMs, QObject* parent = nullptr);
    ~AnimController() override;

    double value() const;
    bool isRunning() const { return m_running; }
    int periodMs() const { return m_periodMs; }

    // Runs from the current value and starts over each time it reaches 1.
    void repeat();
    // Runs from the current value up to 1 once, then stops there.
    void forward();
    void stop();
    // Sets the value (0..1); a running controller goes on from there.
    void setValue(double value);

Q_SIGNALS:
    // The value moved (each frame while running, and on setValue).
    void changed();
    // A forward run reached 1.
    void completed();

private:
    void start(bool repeating);
    void onTick();

    int m_periodMs;
    bool m_running = false;
    bool m_repeating = false;
    double m_from = 0;
    qint64 m_startedAt = 0;
    double m_value = 0;
};
