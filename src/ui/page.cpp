/*
 * Fills the page's whole area with the theme's background, as the opaque paint attribute demands,
 * and restyles before repainting on theme changes.
 */
#include "ui/page.h"
#include "ui/theme.h"

#include <QPainter>

Page::Page(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        themeChanged();
        update();
    });
}

void Page::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::current().background);
}
