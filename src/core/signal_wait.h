// Awaiting one signal of an object that may be destroyed meanwhile: the waiter always resumes, and says
// whether the signal came, the time ran out or the object is gone.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

enum class Woken { Signal, TimeOut, Gone };

template <typename Args> struct SignalWake {
    Woken how = Woken::Gone;
    std::optional<Args> args; // the signal's arguments when it came

    bool fired() const { return how == Woken::Signal; }
    bool timedOut() const { return how == Woken::TimeOut; }
    bool gone() const { return how == Woken::Gone; }
    template <std::size_t I = 0> const auto& arg() const { return std::get<I>(*args); }
};

namespace signal_wait {

template <typename> struct ArgsOf;
template <typename R, typename C, typename... A> struct ArgsOf<R (C::*)(A...)> {
    using type = std::tuple<std::decay_t<A>...>;
};
template <typename R, typename C, typename... A> struct ArgsOf<R (C::*)(A...) const> {
    using type = std::tuple<std::decay_t<A>...>;
};

template <typename T, typename Signal> class Awaiter {
public:
    using Args = typename ArgsOf<Signal>::type;

    Awaiter(T* object, Signal signal, std::chrono::milliseconds limit)
        : m_object(object)
        , m_signal(signal)
        , m_limit(limit) {}
    // Moved only before the wait begins (a co_await may take the operand by value); nothing points at it yet.
    Awaiter(Awaiter&& other) noexcept
        : m_object(std::move(other.m_object))
        , m_signal(other.m_signal)
        , m_limit(other.m_limit) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    Awaiter& operator=(Awaiter&&) = delete;

    bool await_ready() const noexcept { return m_object.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting) {
        m_waiting = waiting;
        // The time-out, the connections and the resume belong to the waiter, never to the object: all of
        // them survive its end, and all go with the waiter's frame.
        m_waker = std::make_unique<QTimer>();
        QTimer* waker = m_waker.get();
        m_fired = QObject::connect(m_object.data(), m_signal, waker, [this](const auto&... args) {
            if (m_woken) return;
            m_args.emplace(args...);
            wake(Woken::Signal);
        });
        m_gone = QObject::connect(m_object.data(), &QObject::destroyed, waker, [this] { wake(Woken::Gone); });
        if (m_limit.count() >= 0) {
            waker->setSingleShot(true);
            QObject::connect(waker, &QTimer::timeout, waker, [this] { wake(Woken::TimeOut); });
            waker->start(m_limit);
        }
    }

    SignalWake<Args> await_resume() {
        // An object that died between its signal and this resume is gone all the same.
        if (m_object.isNull()) return {Woken::Gone, std::move(m_args)};
        return {m_how, std::move(m_args)};
    }

private:
    void wake(Woken how) {
        if (m_woken) return;
        m_woken = true;
        m_how = how;
        QObject::disconnect(m_fired);
        QObject::disconnect(m_gone);
        m_waker->stop();
        // From the event loop, never inside the emitter's call or the object's destructor.
        QMetaObject::invokeMethod(
            m_waker.get(), [waiting = m_waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

    QPointer<T> m_object;
    Signal m_signal;
    std::chrono::milliseconds m_limit;
    std::coroutine_handle<> m_waiting;
    std::unique_ptr<QTimer> m_waker;
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_gone;
    std::optional<Args> m_args;
    Woken m_how = Woken::Gone;
    bool m_woken = false;
};

} // namespace signal_wait

// co_await awaitSignal(object, &Type::signal, limit): resumes once, on the signal, on the time-out (when the
// limit is not negative) or when the object is destroyed. A caller whose `this` may be the object, or die
// with it, returns at once on gone() without touching it.
template <typename T, typename Signal>
signal_wait::Awaiter<T, Signal> awaitSignal(T* object, Signal signal,
                                            std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
    return {object, signal, limit};
}
