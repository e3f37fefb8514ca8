#include "settings/edit_profile_screen.h"

EditProfileScreen::EditProfileScreen(QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Изменить профиль"), QString(), parent) {
    setObjectName(QStringLiteral("editProfileScreen"));
}
