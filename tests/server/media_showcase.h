// A chat of media for looking at the bubble contents: photos (own, received, outside host, broken), a
// video, a file, a voice note, call records of every status, gifts of every rarity and story replies.
#pragma once

#include "demo_data.h"

#include <QByteArray>
#include <QColor>
#include <functional>

namespace mediashowcase {

inline const QString kMediaChat = QStringLiteral("cs_media");
// Files the chat serves under /media/.
inline const QString kPhoto = QStringLiteral("demo_photo.png");
inline const QString kTallPhoto = QStringLiteral("demo_tall.png");
inline const QString kVideo = QStringLiteral("demo_clip.mp4");
inline const QString kVoice = QStringLiteral("demo_voice.m4a");

// The pictures are painted here; the video and the voice note come from the makers (empty when none).
struct Makers {
    std::function<QByteArray()> video;
    std::function<QByteArray()> voice;
};

// A picture of our own: a gradient with a circle, PNG-encoded.
QByteArray paintPicture(int width, int height, QRgb from, QRgb to);

// Adds the chat for Alice (u1) with Boris (u2). outsideBase is a second address of the same server (another
// host name), used by one photo as an outside picture.
void addMediaShowcase(DemoData& data, const Makers& makers, const QString& outsideBase = QString());

} // namespace mediashowcase
