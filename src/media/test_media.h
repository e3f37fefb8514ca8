// Media files made from GStreamer's test sources, for the tests and the test server (never shipped
// data, no binary fixtures). Both block until the file is written.
#pragma once

#include <QSize>
#include <QString>

namespace testmedia {

// An AAC tone in an .m4a (MP4) container of about the given length.
bool makeAudio(const QString& path, int durationMs);
// A test-pattern video with a tone, in an .mp4 container.
bool makeVideo(const QString& path, int durationMs, QSize size);

} // namespace testmedia
