#include "settings/wallpaper_screen.h"

WallpaperScreen::WallpaperScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Обои"), parent) {}
