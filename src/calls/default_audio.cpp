/*
 * Finds the default microphone or output by taking the first enumerated device of the wanted kind
 * that is marked as system default and has an id.
 */
#include "calls/default_audio.h"

std::optional<QString> DefaultAudioEndpoint::idIn(const QList<MediaDevice>& records, bool capture) {
    const QString kind = capture ? QStringLiteral("audioinput") : QStringLiteral("audiooutput");
    for (const MediaDevice& device : records)
        if (device.kind == kind && device.systemDefault && !device.id.isEmpty()) return device.id;
    return std::nullopt;
}

std::optional<QString> DefaultAudioEndpoint::id(bool capture) {
    return idIn(MediaDevices::enumerate(), capture);
}
