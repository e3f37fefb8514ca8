/*
 * A lone co_return makes each body a coroutine that awaits nothing.
 */
#include "core/push_service.h"

QCoro::Task<> Push::registerDevice() {
    co_return;
}

QCoro::Task<> Push::unregisterDevice() {
    co_return;
}
