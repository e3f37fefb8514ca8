/*
 * Lays out a page as a fixed bar above a scroll area whose single column subclasses fill, empty
 * and fill again through the protected helpers.
 */
#include "chats/column_page.h"

#include "ui/page_bar.h"
#include "ui/scroll_behavior.h"
#include "ui/ui_common.h"

#include <QScrollArea>
#include <QVBoxLayout>

ColumnPage::ColumnPage(const QString& title, QWidget* trailing, QWidget* parent)
    : Page(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makePageBar(this, title, trailing));

    m_scroll = makePageScrollArea(this);
    auto* body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setSpacing(0);
    m_column->setContentsMargins(16, 4, 16, 32);
    m_scroll->setWidget(body);
    body->setAutoFillBackground(false); // after setWidget, which turns it on: the page's colour shows
    // The stretch of 1 gives the scroll area all the height that the bar leaves.
    outer->addWidget(m_scroll, 1);
}

void ColumnPage::clearColumn() {
    clearLayout(m_column);
}

void ColumnPage::addSpace(int points) {
    m_column->addSpacing(points);
}

// Hands the same widget back, so that a caller can create, add and keep it in one expression.
QWidget* ColumnPage::add(QWidget* widget, Qt::Alignment align) {
    m_column->addWidget(widget, 0, align);
    return widget;
}
