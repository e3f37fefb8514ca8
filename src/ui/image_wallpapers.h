// The packaged picture wallpapers, addressed by the wallpaper numbers 100 to 113.
#pragma once

#include <QList>
#include <QString>

struct ImageWallpaper {
    QString id; // the asset's base name
    QString title;
    bool premium = false;

    QString asset() const { return QStringLiteral("assets/wallpapers/") + id + QStringLiteral(".webp"); }
    QString thumb() const { return QStringLiteral("assets/wallpapers/") + id + QStringLiteral("_thumb.webp"); }
};

constexpr int kFirstImageWallpaper = 100;

extern const QList<ImageWallpaper> imageWallpapers;

// The picture of a wallpaper number, or nothing when the number names no picture.
const ImageWallpaper* imageWallpaperFor(int number);
