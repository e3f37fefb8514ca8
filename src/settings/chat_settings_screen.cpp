#include "settings/chat_settings_screen.h"

ChatSettingsScreen::ChatSettingsScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Настройки чатов"), parent) {}
