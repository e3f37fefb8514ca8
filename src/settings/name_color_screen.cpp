#include "settings/name_color_screen.h"

NameColorScreen::NameColorScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Цвет имени"), parent) {}
