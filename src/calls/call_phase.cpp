/*
 * Maps each call phase to a fixed lowercase text through a switch without a default; a value
 * outside the enum gives an empty string.
 */
#include "calls/call_phase.h"

QString callPhaseName(CallPhase phase) {
    switch (phase) {
    case CallPhase::idle:
        return QStringLiteral("idle");
    case CallPhase::outgoing:
        return QStringLiteral("outgoing");
    case CallPhase::incoming:
        return QStringLiteral("incoming");
    case CallPhase::connecting:
        return QStringLiteral("connecting");
    case CallPhase::active:
        return QStringLiteral("active");
    case CallPhase::ended:
        return QStringLiteral("ended");
    }
    return {};
}
