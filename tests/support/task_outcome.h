// A task run to its end in the background, for tests that drive a sheet or page while its opener awaits it.
#pragma once

#include <QCoroTask>

#include <memory>

namespace testsupport {

template <typename T> struct Outcome {
    bool done = false; // the task has given its value
    T value{};
};

template <typename T> QCoro::Task<> keepOutcome(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

template <typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T>&& task) {
    auto out = std::make_shared<Outcome<T>>();
    keepOutcome(std::move(task), out);
    return out;
}

} // namespace testsupport
