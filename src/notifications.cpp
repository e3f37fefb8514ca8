/*
 * Holds the one process-wide callback for call notification buttons, empty until assigned.
 */
#include "notifications.h"

std::function<void(const QString&, const QString&)> Notif::onCallAction;

QCoro::Task<> Notif::init() {
    co_return;
}
