// Where a push service would be told about this device. The desktop client has none: both hooks finish
// at once and do nothing.
#pragma once

#include <QCoroTask>

class Push {
public:
    Push() = delete;
    // After a session is stored, restored or switched, and from the onboarding's notification step.
    static QCoro::Task<> registerDevice();
    // When the user signs out.
    static QCoro::Task<> unregisterDevice();
};
