// Small media files made from GStreamer's test sources, for tests and the test server's demo chat.
// Blocking: never call it from the product's screens.
#pragma once

#include <QSize>
#include <QString>

namespace testmedia {

// An AAC tone in an mp4 container; false when the pipeline could not run to its end.
bool makeAudio(const QString& path, int durationMs);
// A test picture with a tone, H.264 and AAC in an mp4 container.
bool makeVideo(const QString& path, int durationMs, QSize size);

} // namespace testmedia
