// Where a call stands; the engine, its views and the recorders that must not run during a call read it.
#pragma once

#include <QString>

enum class CallPhase { idle, outgoing, incoming, connecting, active, ended };

QString callPhaseName(CallPhase phase);
