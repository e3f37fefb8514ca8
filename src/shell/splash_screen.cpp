#include "shell/splash_screen.h"

SplashScreen::SplashScreen(QWidget* parent)
    : PlaceholderPage(QStringLiteral("Quorvane"), QString(), parent) {
    setObjectName(QStringLiteral("splash"));
}
