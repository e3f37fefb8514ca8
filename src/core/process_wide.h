// The process-wide objects behind the `instance()` functions are made on first use and ended here, newest
// first, once the event loop is over and before the application object goes: a QObject must not outlive
// QCoreApplication, and a function-local static would be destroyed after it.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace processwide {

// Registers the end of a process-wide object: `end` runs in endAll(), after the ends registered later.
void atEnd(std::function<void()> end);

// A use of an object endAll() has already ended: logged as a fatal error, never handed out.
[[noreturn]] void failEndedUse(const char* type);

// A process-wide object as its instance() function holds it. Once endAll() has ended it, asking for it
// fails loudly instead of handing out a deleted object.
template <class T> class Kept {
public:
    explicit Kept(std::shared_ptr<T*> slot)
        : m_slot(std::move(slot)) {}

    T* get() const {
        T* object = *m_slot;
        if (!object) [[unlikely]]
            failEndedUse(typeid(T).name());
        return object;
    }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }

private:
    std::shared_ptr<T*> m_slot;
};

// Takes a freshly made object; endAll() runs its `finish` step (when given), then deletes it.
template <class T> Kept<T> keep(T* object, std::type_identity_t<std::function<void(T&)>> finish = {}) {
    auto slot = std::make_shared<T*>(object);
    atEnd([slot, finish = std::move(finish)] {
        // The finish step and the destructor may still ask for the object itself.
        if (finish) finish(**slot);
        delete *slot;
        *slot = nullptr;
    });
    return Kept<T>(std::move(slot));
}

// Ends every registered object, newest first; an object made while this runs is ended too. Called once,
// after the event loop has ended and the window is gone.
void endAll();

} // namespace processwide
