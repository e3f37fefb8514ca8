// The system's default microphone and output, as the sound server marks them.
#pragma once

#include "media/devices.h"

#include <optional>

class DefaultAudioEndpoint {
public:
    // The id of the default capture (true) or playback (false) device; null when unavailable.
    static std::optional<QString> id(bool capture);
    // The same, from records already enumerated.
    static std::optional<QString> idIn(const QList<MediaDevice>& records, bool capture);
};
