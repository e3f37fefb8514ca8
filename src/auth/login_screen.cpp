#include "auth/login_screen.h"

LoginScreen::LoginScreen(bool addMode, QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Вход"), QString(), parent)
    , m_addMode(addMode) {
    setObjectName(QStringLiteral("login"));
}
