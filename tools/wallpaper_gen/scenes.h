// One painter per packaged wallpaper; each returns a 1080x1920 picture.
#pragma once

#include <QImage>

namespace scenes {
QImage doodleLight();
QImage doodleDark();
QImage pastel();
QImage mountains();
QImage nightSky();
QImage waves();
QImage neonCity();
QImage nebula();
QImage aurora();
QImage sakura();
QImage gold();
QImage ocean();
QImage cozyRoom();
QImage lava();
} // namespace scenes
