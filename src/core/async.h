// Coroutine helpers shared by every subsystem: single-flight operations and fire-and-forget steps.
#pragma once

#include "core/attempt.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs one operation at a time: callers that arrive while it is pending wait for the same result
// (or the same exception) instead of starting it again.
template <typename T> class SingleFlight {
public:
    bool pending() const { return m_pending.has_value(); }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start) {
        if (m_pending) {
            QFuture<T> shared = *m_pending;
            co_return co_await shared;
        }
        QPromise<T> promise;
        m_pending = promise.future();
        promise.start();
        Outcome<T> result = co_await attempt(start());
        // Cleared before delivering, so a waiter that starts over begins a new run.
        m_pending.reset();
        if (!result) {
            promise.setException(result.failure());
            promise.finish();
            std::rethrow_exception(result.failure());
        }
        promise.addResult(*result);
        promise.finish();
        co_return result.take();
    }

private:
    std::optional<QFuture<T>> m_pending;
};

template <> class SingleFlight<void> {
public:
    bool pending() const { return m_pending.has_value(); }

    QCoro::Task<> run(std::function<QCoro::Task<>()> start) {
        if (m_pending) {
            QFuture<void> shared = *m_pending;
            co_await shared;
            co_return;
        }
        QPromise<void> promise;
        m_pending = promise.future();
        promise.start();
        const Outcome<void> result = co_await attempt(start());
        m_pending.reset();
        if (!result) {
            promise.setException(result.failure());
            promise.finish();
            std::rethrow_exception(result.failure());
        }
        promise.finish();
    }

private:
    std::optional<QFuture<void>> m_pending;
};

// A step that has nothing to do, for a background step whose owner has already gone.
inline QCoro::Task<> nothing() {
    co_return;
}

// A step that is already done with `value`, for a caller that must hand back a task either way.
template <typename T> QCoro::Task<T> doneWith(T value) {
    co_return value;
}

// A pause that belongs to `owner`: the waiting step resumes when the time is up (true), or at once when
// the owner goes first (false), so it ends with what it worked for instead of staying suspended for ever.
class OwnedPause {
public:
    OwnedPause(QObject* owner, int ms)
        : m_owner(owner)
        , m_ms(ms) {}
    // Moved only before it waits (the coroutine's promise takes awaitables by value).
    OwnedPause(OwnedPause&& other) noexcept
        : m_owner(other.m_owner)
        , m_ms(other.m_ms) {}
    OwnedPause(const OwnedPause&) = delete;
    OwnedPause& operator=(const OwnedPause&) = delete;
    ~OwnedPause() { delete m_timer; }

    bool await_ready() const noexcept { return !m_owner; }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_timer = new QTimer;
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire early; a pause is a lower bound
        m_gone = QObject::connect(m_owner, &QObject::destroyed, m_timer, [this, waiting] {
            m_timer->stop();
            waiting.resume();
        });
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, waiting] {
            m_elapsed = true;
            QObject::disconnect(m_gone);
            waiting.resume();
        });
        m_timer->start(m_ms);
    }
    bool await_resume() {
        // Resumed from the timer's own signal: it goes once that signal has returned.
        if (m_timer) std::exchange(m_timer, nullptr)->deleteLater();
        return m_elapsed;
    }

private:
    QPointer<QObject> m_owner;
    int m_ms = 0;
    QTimer* m_timer = nullptr;
    QMetaObject::Connection m_gone;
    bool m_elapsed = false;
};

// Starts a background step whose failure must not reach anyone (cache writes, read marks, presence).
// The step runs on by itself when the returned task is dropped; awaiting it only waits for the end,
// it never fails. The product's failures are dropped quietly; anything else is a fault, logged to
// `category` and not rethrown into the event loop.
inline QCoro::Task<> fireAndForget(std::function<QCoro::Task<>()> step,
                                   const QLoggingCategory& (*category)() = lcCore) {
    return [](std::function<QCoro::Task<>()> run, const QLoggingCategory& (*category)()) -> QCoro::Task<> {
        try {
            co_await run();
        } catch (const QuorvaneError&) {
        } catch (...) {
            reportUnexpectedFailure(category(), std::current_exception());
        }
    }(std::move(step), category);
}

// The same for a step already started (a click's send, a page's first load), whose value nobody needs.
template <typename T>
QCoro::Task<> fireAndForget(QCoro::Task<T> started, const QLoggingCategory& (*category)() = lcCore) {
    // Shared: the step is held by a copyable function, and a task is moved, never copied.
    auto task = std::make_shared<QCoro::Task<T>>(std::move(started));
    return fireAndForget([task]() -> QCoro::Task<> { co_await std::move(*task); }, category);
}

// The threads our own long work runs on. Qt's painting and image scaling split big jobs over the global
// pool and wait for them on the UI thread, so our work must never take that pool's threads.
inline QThreadPool& asidePool() {
    static QThreadPool pool;
    return pool;
}

// Pure work too long for the UI thread (reading a long answer): runs on the aside pool and resumes the
// caller on its own thread. `work` owns copies of what it reads and touches nothing shared.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> runAside(Work work) {
    using T = std::invoke_result_t<Work>;
    // Handed back through a shared slot: a future's result would be copied out.
    auto slot = std::make_shared<std::optional<T>>();
    // The pool would wrap a failure in QUnhandledException; it is carried over as it was thrown instead.
    auto failure = std::make_shared<std::exception_ptr>();
    auto task = [work = std::move(work), slot, failure]() mutable {
        try {
            slot->emplace(work());
        } catch (...) {
            *failure = std::current_exception();
        }
    };
    QFuture<void> done = QtConcurrent::run(&asidePool(), std::move(task));
    co_await done;
    if (*failure) std::rethrow_exception(*failure);
    co_return std::move(**slot);
}
