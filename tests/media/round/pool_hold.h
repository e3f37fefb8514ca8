// Keeps every thread of the global pool busy while it lives, so work sent aside waits in the queue
// whatever the machine's load, and a test sees the state before it comes back.
#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

class PoolHold {
public:
    PoolHold()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([gate = m_gate] { gate->acquire(); });
    }
    ~PoolHold() { m_gate->release(m_threads); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

private:
    const int m_threads;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};
