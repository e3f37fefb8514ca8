// Every limit of the call engine in one place, so a test can run a call's whole timeline faster.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

struct CallTimings {
    // Every duration below runs scale times as long (1: real time).
    double scale = 1.0;

    static constexpr int kNoAnswerMs = 60000;
    static constexpr int kRingExtraMs = 6000;
    static constexpr int kRingDefaultS = 45;
    static constexpr int kRingMaxS = 120;
    static constexpr int kConnectLimitMs = 35000;
    static constexpr int kEndedTakenMs = 10;
    static constexpr int kEndedCallerMs = 9000;
    static constexpr int kEndedMs = 1700;
    static constexpr int kTickMs = 1000;
    static constexpr int kLogTickMs = 1000;
    static constexpr int kQueueStepLimitMs = 4000;
    static constexpr int kCloseLimitMs = 1500;
    static constexpr int kStatsWaitMs = 1500;
    static constexpr int kMediaWaitMs = 4000;
    static constexpr int kStatsPollMs = 150;
    static constexpr int kReconnectKickMs = 5000;
    static constexpr int kDisconnectedKickMs = 2000;
    static constexpr int kReconnectLimitMs = 30000;
    static constexpr int kRestartSpacingMs = 2500;
    static constexpr int kRebindMs = 1600;

    // Limits on real media work (connecting the peers, opening and closing devices and pipelines) run
    // mediaScale times as long when it is set: a test that hurries the rest keeps these at the pace of
    // the machine.
    std::optional<double> mediaScale;

    int ms(int realMs) const { return std::max(0, int(std::lround(realMs * scale))); }
    int mediaMs(int realMs) const {
        return std::max(0, int(std::lround(realMs * mediaScale.value_or(scale))));
    }
};
