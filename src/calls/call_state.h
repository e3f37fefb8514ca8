// What the call views read of the current call: one record the engine's parts write and the engine
// hands out read-only.
#pragma once

#include "calls/call_phase.h"
#include "calls/call_video.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

struct CallState {
    CallPhase phase = CallPhase::idle;
    std::optional<QString> callId;
    std::optional<QString> chatId;
    QString peerId;
    QString peerName;
    std::optional<QString> peerAvatar;
    bool video = false;
    bool isCaller = false;
    bool peerRinging = false;
    bool peerOffline = false;
    bool reconnecting = false;
    std::optional<qint64> connectedAtMs; // monotonic
    std::optional<QString> endReason;
    std::optional<QString> endMessage;
    qint64 endedAfterMs = 0;
    qint64 elapsedMs = 0;
    bool minimized = false;
    bool inPip = false;
    std::optional<QString> hint;

    // ---- local media ----
    bool micOn = true;
    bool camOn = false;
    bool screenOn = false;
    bool speakerOn = false;
    bool canVideo = true;
    // The devices in use (or to be used); kept from call to call.
    std::optional<QString> micId;
    std::optional<QString> outId;
    std::optional<QString> camId;
    QPointer<VideoRenderer> localRenderer;

    // ---- the other side and the connection ----
    bool peerMic = true;
    bool peerCam = false;
    bool peerScreen = false;
    bool remoteReady = false;
    QStringList keyEmoji;
    QImage remoteFrame;
    QPointer<VideoRenderer> remoteRenderer; // kept from call to call
    double remoteLevel = 0;
    double micLevel = 0;
    int quality = 3;
    bool relayUsed = false;
    int rttMs = 0;

    bool live() const { return phase != CallPhase::idle && phase != CallPhase::ended; }
    // Back to no call; the chosen devices, the remote video view and the last call's length stay.
    void clear() {
        CallState fresh;
        fresh.endedAfterMs = endedAfterMs;
        fresh.micId = micId;
        fresh.outId = outId;
        fresh.camId = camId;
        fresh.remoteRenderer = remoteRenderer;
        *this = fresh;
    }
};
