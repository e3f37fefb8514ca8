/*
 * Hands the call engine's requests for the incoming-call notice and the window on to the
 * notification and platform functions, keeping no state.
 */
#include "calls/call_native.h"

#include "core/notifications.h"
#include "core/platform.h"

// ---- notifier ----

void DesktopCallNotifier::showIncoming(const QString& callId, const QString& name, bool video) {
    auto shown = Notif::showIncomingCall(callId, name, video);
    Q_UNUSED(shown);
}

void DesktopCallNotifier::cancel() {
    Notif::cancelCall();
}

void DesktopCallNotifier::bringToFront() {
    bringAppToFront();
}
