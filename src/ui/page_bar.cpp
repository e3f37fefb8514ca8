/*
 * Builds the frame of a titled page, a fixed bar with a back button above a scrolling column, and
 * leaves closing the page to the navigator that holds it.
 */
#include "ui/page_bar.h"

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

QWidget* makePageBar(QWidget* page, const QString& title, QWidget* trailing) {
    auto* bar = new QWidget(page);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    // The click handler holds the page weakly, so it does nothing once the page is deleted, nor
    // when no navigator is found for it.
    QPointer<QWidget> self(page);
    auto* back = new IconButton(bold(icons::arrowLeft), [self] {
        if (self)
            if (Navigator* nav = Navigator::of(self)) nav->remove(self);
    });
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Назад"));
    row->addWidget(back);
    auto* label = new TextLabel(title, {.size = 20, .weight = 800, .maxLines = 1});
    label->setObjectName(QStringLiteral("pageTitle"));
    row->addWidget(label, 1, Qt::AlignVCenter);
    if (trailing) row->addWidget(trailing);
    return bar;
}

QVBoxLayout* addScrollColumn(QVBoxLayout* outer, const QMargins& margins, QScrollArea** area) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    styleScrollArea(scroll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    // The column is already set on the content here: QScrollArea needs the layout in place before
    // it takes the widget, which it then owns.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    if (area) *area = scroll;
    return column;
}

void closePage(QWidget* page, const QVariant& result) {
    if (Navigator* nav = Navigator::of(page)) nav->remove(page, result);
}
