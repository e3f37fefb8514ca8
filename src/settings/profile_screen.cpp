#include "settings/profile_screen.h"

ProfileScreen::ProfileScreen(QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Профиль"), QString(), parent) {
    setObjectName(QStringLiteral("profileScreen"));
}
