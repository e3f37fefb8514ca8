#include "shop/premium_screen.h"

PremiumScreen::PremiumScreen(QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Quorvane Premium"), QString(), parent) {
    setObjectName(QStringLiteral("premiumScreen"));
}
