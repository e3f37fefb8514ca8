#include "shell/home_shell.h"

#include "app/quorvane_app.h"
#include "ui/navigator.h"

HomeShell::HomeShell(QWidget* parent)
    : PlaceholderPage(QStringLiteral("Quorvane"), QString::fromUtf8("Чаты"), parent) {
    setObjectName(QStringLiteral("homeShell"));
}

void enterHomeShell() {
    if (Navigator* nav = rootNavigator()) nav->replaceAll(new HomeShell());
}
