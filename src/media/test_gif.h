// Small animated GIF files made in code, for the demo server's GIF search and for tests (Qt reads GIFs
// but cannot write them).
#pragma once

#include <QByteArray>
#include <QColor>

// A looping animation of `frames` frames: stripes of the two colours sliding across, 10 frames a second.
QByteArray makeAnimatedGif(int width, int height, int frames, QColor first, QColor second);
