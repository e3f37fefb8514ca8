// The packaged picture wallpapers as offered, addressed by the wallpaper numbers from
// kFirstImageWallpaper on (core/look_options.h keeps their ids and premium flags).
#pragma once

#include "core/look_options.h"

#include <QList>
#include <QString>

struct ImageWallpaper {
    QString id; // the asset's base name
    QString title;
    bool premium = false;

    QString asset() const { return QStringLiteral("assets/wallpapers/") + id + QStringLiteral(".webp"); }
    QString thumb() const {
        return QStringLiteral("assets/wallpapers/") + id + QStringLiteral("_thumb.webp");
    }
};

extern const QList<ImageWallpaper> imageWallpapers;

// The picture of a wallpaper number, or nothing when the number names no picture.
const ImageWallpaper* imageWallpaperFor(int number);
