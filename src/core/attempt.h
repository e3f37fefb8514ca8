// Awaiting one server call from a screen: its value, or the text a person sees for its failure.
//
//     const auto bots = co_await attempt(Api::myBots());
//     if (!self) co_return;
//     if (!bots) co_return toast(this, bots.error(), true);
//     show(*bots);
#pragma once

#include "core/errors.h"
#include "core/logging.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

template <typename T> class Outcome {
public:
    static Outcome success(T value) {
        Outcome outcome;
        outcome.m_value.emplace(std::move(value));
        return outcome;
    }
    static Outcome failed(std::exception_ptr failure) {
        Outcome outcome;
        outcome.m_failure = std::move(failure);
        return outcome;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T take() { return std::move(*m_value); }

    std::exception_ptr failure() const { return m_failure; }
    QString error() const { return m_failure ? userErrorText(m_failure) : QString(); }

private:
    std::optional<T> m_value;
    std::exception_ptr m_failure;
};

template <> class Outcome<void> {
public:
    static Outcome success() { return Outcome(); }
    static Outcome failed(std::exception_ptr failure) {
        Outcome outcome;
        outcome.m_failure = std::move(failure);
        return outcome;
    }

    bool ok() const { return !m_failure; }
    explicit operator bool() const { return ok(); }

    std::exception_ptr failure() const { return m_failure; }
    QString error() const { return m_failure ? userErrorText(m_failure) : QString(); }

private:
    std::exception_ptr m_failure;
};

// Runs the call to its end and keeps its failure instead of throwing it. A failure outside the product's
// family is a fault: it is logged once and kept as well, so the screen shows the generic text and recovers
// instead of being left half-way by a task nobody awaits. The fault goes to `category`'s log.
template <typename T>
QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> call, const QLoggingCategory& (*category)() = lcCore) {
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return Outcome<T>::success();
        } else {
            T value = co_await std::move(call);
            co_return Outcome<T>::success(std::move(value));
        }
    } catch (const QuorvaneError&) {
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
        reportUnexpectedFailure(category(), failure);
    }
    co_return Outcome<T>::failed(std::move(failure));
}
