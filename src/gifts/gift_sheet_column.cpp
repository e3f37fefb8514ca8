#include "gifts/gift_sheet_column.h"

#include "ui/scroll_behavior.h"
#include "ui/ui_common.h"

#include <QEvent>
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
    // No layout of its own: a parent layout asks a widget's layout, not the widget, for its height, and the
    // height here is capped by the window.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_scroll);
    applyAppScrollBehavior(m_scroll);
    m_column = new QWidget;
    // As wide as the sheet: long texts wrap instead of widening the column past it.
    m_column->setMinimumWidth(1);
    m_rows = new QVBoxLayout(m_column);
    m_rows->setContentsMargins(0, 0, 0, kColumnBottom);
    m_rows->setSpacing(0);
    m_rows->addStretch();
    m_scroll->setWidget(m_column);
    // The scroll area keeps the column's new height to itself: without this the sheet keeps the height
    // it had when it opened (a spinner's, before the catalogue came).
    m_column->installEventFilter(this);
    m_column->setAutoFillBackground(false); // the sheet's card shows through
    m_scroll->viewport()->setAutoFillBackground(false);
}

void GiftSheetColumn::resizeEvent(QResizeEvent*) {
    const int head = columnPartHeight(m_head, width());
    if (m_head) m_head->setGeometry(0, 0, width(), head);
    m_scroll->setGeometry(0, head, width(), std::max(0, height() - head));
}

bool GiftSheetColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_column && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void GiftSheetColumn::setHead(QWidget* head) {
    delete m_head;
    m_head = head;
    head->setParent(this);
    head->show();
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
    // Before the sheet stands in a shown window there is no height to take a share of.
    const QWidget* top = window();
    const bool placed = top && top != this && top->isVisible() && top->height() > 0;
    const int room = placed ? int(top->height() * m_share) : all;
    return std::max(std::min(all, room), 80);
}

QSize GiftSheetColumn::sizeHint() const {
    return QSize(400, heightForWidth(400));
}
