/*
 * Lays out a page as a fixed-height bar above a scrolling column, which callers fill from top to
 * bottom with add() and addSpace(). clearColumn() empties the column for a rebuild but keeps the
 * bar and the column's margins.
 */
#include "ui/section_page.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/scroll_behavior.h"
#include "ui/text_label.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

SectionPage::SectionPage(const QString& title, QWidget* parent)
    : Page(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kAppBarHeight);
    auto* barRow = m_barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(6, 0, 16, 0);
    barRow->setSpacing(6);
    auto* back = new IconButton(
        bold(icons::arrowLeft),
        [this] {
            // Looked up at click time, so the page may join a navigator after it is built; without
            // one the click does nothing.
            if (Navigator* nav = Navigator::of(this)) nav->pop();
        },
        22, bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QString::fromUtf8("Назад"));
    barRow->addWidget(back);
    const TextStyle& style = Theme::current().appBarTitle;
    m_title =
        new TextLabel(title, TextLook{.size = fontPixels(style.font), .weight = 700, .maxLines = 1}, bar);
    // Stretch 1 gives the title the spare width, so actions added later sit at the right end.
    barRow->addWidget(m_title, 1, Qt::AlignVCenter);
    outer->addWidget(bar);

    m_scroll = makePageScrollArea(this);
    // Needs no parent, as setWidget() takes ownership. Its layout must be set before that call for
    // the scroll area to size it.
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setSpacing(0);
    m_column->setContentsMargins(16, 0, 16, 40);
    m_scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false); // after setWidget, which turns it on: the page's colour shows
    outer->addWidget(m_scroll, 1);
}

QString SectionPage::title() const {
    return m_title->text();
}

void SectionPage::setTitle(const QString& title) {
    m_title->setText(title);
}

void SectionPage::setColumnMargins(int side, int top, int bottom) {
    m_column->setContentsMargins(side, top, side, bottom);
}

void SectionPage::clearColumn() {
    // takeAt(0) returns null once the column is empty, which ends the loop. The caller owns the
    // taken item, but deleting it leaves its widget alive, so the widget is handled separately.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: the row that asked for the rebuild may still be handling its click.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void SectionPage::addSpace(int points) {
    m_column->addSpacing(points);
}

// The widget becomes a child of m_body, and clearColumn() later destroys it, so pointers kept to
// it do not outlast a rebuild.
QWidget* SectionPage::add(QWidget* widget) {
    m_column->addWidget(widget);
    return widget;
}

void SectionPage::addBarAction(QWidget* action) {
    m_barRow->addWidget(action, 0, Qt::AlignVCenter);
}
