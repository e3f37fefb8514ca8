#include "settings/settings_screen.h"

SettingsScreen::SettingsScreen(QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Настройки"), QString(), parent) {
    setObjectName(QStringLiteral("settingsScreen"));
}
