#include "core/process_wide.h"

#include <vector>

namespace {

struct Ends {
    std::vector<std::function<void()>> list;
};

Ends& ends() {
    static Ends e;
    return e;
}

} // namespace

namespace processwide {

void atEnd(std::function<void()> end) {
    ends().list.push_back(std::move(end));
}

void endAll() {
    while (!ends().list.empty()) {
        std::function<void()> end = std::move(ends().list.back());
        ends().list.pop_back();
        end();
    }
}

} // namespace processwide
