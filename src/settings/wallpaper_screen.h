// The built-in chat wallpapers.
#pragma once

#include "ui/section_page.h"

class WallpaperScreen : public SectionPage {
    Q_OBJECT
public:
    explicit WallpaperScreen(QWidget* parent = nullptr);
};
