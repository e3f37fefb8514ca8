/*
 * Keeps a mutex-guarded stack of callbacks that atEnd() pushes and endAll() pops and runs until
 * none is left.
 */
#include "core/process_wide.h"

#include <QtGlobal>

#include <mutex>
#include <vector>

namespace {

// A store first used on a worker thread registers from there.
struct Ends {
    std::mutex lock;
    std::vector<std::function<void()>> list;
};

Ends& ends() {
    static Ends e;
    return e;
}

} // namespace

namespace processwide {

void failEndedUse(const char* type) {
    qFatal("process-wide object %s asked for after the process ended it", type);
}

void atEnd(std::function<void()> end) {
    std::lock_guard locked(ends().lock);
    ends().list.push_back(std::move(end));
}

void endAll() {
    for (;;) {
        std::function<void()> end;
        {
            std::lock_guard locked(ends().lock);
            if (ends().list.empty()) return;
            end = std::move(ends().list.back());
            ends().list.pop_back();
        }
        // Runs with the mutex released, because an end may itself call atEnd(), which takes the
        // same non-recursive lock; the loop then picks up the new entry next.
        end();
    }
}

} // namespace processwide
