#include "gifts/gift_sheet_column.h"

#include "ui/scroll_behavior.h"
#include "ui/ui_common.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kColumnBottom = 16;

int columnPartHeight(const QWidget* widget, int width) {
    if (!widget || widget->isHidden()) return 0;
    const QLayout* layout = widget->layout();
    if (layout && layout->hasHeightForWidth()) return layout->totalHeightForWidth(width);
    if (widget->hasHeightForWidth()) return widget->heightForWidth(width);
    return widget->sizeHint().height();
}
} // namespace

GiftSheetColumn::GiftSheetColumn(double share, QWidget* parent)
    : QWidget(parent)
    , m_share(share) {
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_scroll);
    applyAppScrollBehavior(m_scroll);
    m_column = new QWidget;
    m_rows = new QVBoxLayout(m_column);
    m_rows->setContentsMargins(0, 0, 0, kColumnBottom);
    m_rows->setSpacing(0);
    m_rows->addStretch();
    m_scroll->setWidget(m_column);
    m_column->setAutoFillBackground(false); // the sheet's card shows through
    m_scroll->viewport()->setAutoFillBackground(false);
    m_outer->addWidget(m_scroll, 1);
}

void GiftSheetColumn::setHead(QWidget* head) {
    delete m_head;
    m_head = head;
    m_outer->insertWidget(0, head);
    updateGeometry();
}

void GiftSheetColumn::addRow(QWidget* row, Qt::Alignment align) {
    m_rows->insertWidget(m_rows->count() - 1, row, 0, align);
    updateGeometry();
}

void GiftSheetColumn::addSpacing(int px) {
    m_rows->insertSpacing(m_rows->count() - 1, px);
}

int GiftSheetColumn::heightForWidth(int width) const {
    const int rows =
        m_rows->hasHeightForWidth() ? m_rows->totalHeightForWidth(width) : m_rows->totalSizeHint().height();
    const int all = columnPartHeight(m_head, width) + rows;
    const QWidget* top = window();
    const int room = top && top != this ? int(top->height() * m_share) : all;
    return std::max(std::min(all, room), 80);
}

QSize GiftSheetColumn::sizeHint() const {
    return QSize(400, heightForWidth(400));
}
