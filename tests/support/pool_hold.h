// Keeps every thread of the aside pool busy while it lives, so work sent aside waits in the queue whatever
// the machine's load, and a test sees the state before it comes back.
#pragma once

#include "core/async.h"

#include <QSemaphore>

#include <memory>

class PoolHold {
public:
    PoolHold()
        : m_threads(asidePool().maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i)
            asidePool().start([started = m_started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        m_started->acquire(m_threads);
    }
    ~PoolHold() { m_gate->release(m_threads); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

private:
    const int m_threads;
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};
