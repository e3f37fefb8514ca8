#include "settings/appearance_screen.h"

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/navigator.h"

AppearanceScreen::AppearanceScreen(QWidget* parent)
    : PlaceholderPage(QStringLiteral("Оформление"), QStringLiteral("Тема, цвета, шрифты и обои"), parent) {
    setObjectName(QStringLiteral("appearanceScreen"));
    // Pushed as an ordinary page: it needs a way back to the page below.
    auto* back = new IconButton(
        bold(icons::arrowLeft),
        [this] {
            if (Navigator* navigator = Navigator::of(this)) navigator->remove(this);
        },
        24, this);
    back->setObjectName(QStringLiteral("back"));
    back->setAccessibleName(QStringLiteral("Назад"));
    back->resize(back->sizeHint());
    back->move(8, 8);
}
