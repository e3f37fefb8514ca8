// Pictures leave the machine scaled and re-encoded: at most a given width, as JPEG at a given quality,
// into a new file of the private temporary folder. The original is never touched.
#pragma once

#include <QString>
#include <optional>

struct ImageStepSize {
    int quality = 80;
    int maxWidth = 2560;
};

// Chat pictures (avatars of new groups and channels).
inline constexpr ImageStepSize kChatPictureStep{85, 1024};
// Photos sent in a chat, by the upload quality setting: "high", "economy", anything else "auto".
ImageStepSize photoStepFor(const QString& uploadQuality);

// The new file's path; nothing when the file cannot be read as a picture or the copy cannot be written.
std::optional<QString> scaleImageForUpload(const QString& path, ImageStepSize size);
