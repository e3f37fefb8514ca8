// Where a call stands; the engine, its views and the recorders that must not run during a call read it.
#pragma once

#include <QMetaType>
#include <QString>

enum class CallPhase { idle, outgoing, incoming, connecting, active, ended };
// Signal spies and queued connections carry it.
Q_DECLARE_METATYPE(CallPhase)

QString callPhaseName(CallPhase phase);
