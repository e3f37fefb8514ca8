// The process-wide objects behind the `instance()` functions are made on first use and ended here, newest
// first, once the event loop is over and before the application object goes: a QObject must not outlive
// QCoreApplication, and a function-local static would be destroyed after it.
#pragma once

#include <functional>
#include <type_traits>

namespace processwide {

// Registers the end of a process-wide object: `end` runs in endAll(), after the ends registered later.
void atEnd(std::function<void()> end);

// Takes a freshly made object; endAll() runs its `finish` step (when given), then deletes it.
template <class T> T* keep(T* object, std::type_identity_t<std::function<void(T&)>> finish = {}) {
    atEnd([object, finish = std::move(finish)] {
        if (finish) finish(*object);
        delete object;
    });
    return object;
}

// Ends every registered object, newest first; an object made while this runs is ended too. Called once,
// after the event loop has ended and the window is gone.
void endAll();

} // namespace processwide
