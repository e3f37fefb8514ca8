// The shop's timers: the home page's minute tick, the banner carousel's turn and the search pauses.
// Tests put a hand-moved clock in place of real time, so that a minute passes without waiting for it.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QTimer;

class ShopTimer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Once, Repeat };

    ShopTimer(int intervalMs, Mode mode, QObject* parent = nullptr);
    ~ShopTimer() override;

    // Starts from the beginning of the interval, also when already running.
    void start();
    void stop();
    bool isActive() const { return m_active; }
    int intervalMs() const { return m_intervalMs; }

    // A clock moved by hand; while one exists, every timer started follows it instead of real time.
    class ManualClock {
    public:
        ManualClock();
        ~ManualClock();
        ManualClock(const ManualClock&) = delete;
        ManualClock& operator=(const ManualClock&) = delete;

        // Moves the clock on, firing every timer whose moment comes, in order of their moments.
        void advance(qint64 ms);
        qint64 now() const { return m_now; }
        // How many timers run on this clock now.
        int running() const;

    private:
        friend class ShopTimer;
        qint64 m_now = 0;
        QList<QPointer<ShopTimer>> m_timers;
    };

Q_SIGNALS:
    void timeout();

private:
    void fire();

    int m_intervalMs;
    Mode m_mode;
    bool m_active = false;
    QTimer* m_timer = nullptr; // real time; absent while a manual clock drives the timer
    qint64 m_due = 0;          // on the manual clock
    ManualClock* m_clock = nullptr;
};
