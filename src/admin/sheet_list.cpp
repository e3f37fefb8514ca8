/*
 * Lays out a sheet body in which the title stays put and the rows scroll, and works out its
 * height. The constructor builds the title, scroll area and column, and addRow() fills the column
 * from the top. heightForWidth() adds up what the parts need at a width and caps the sum at a
 * share of the window, beyond which the column scrolls. sizeHint() goes through the same sum.
 */
#include "admin/sheet_list.h"

#include "ui/text_label.h"
#include "ui/ui_common.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kListSide = 18;
constexpr int kListTitleGap = 10;
constexpr int kListBottom = 12;
} // namespace

SheetList::SheetList(const QString& title, double share, QWidget* parent)
    : QWidget(parent)
    , m_share(share) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, kListBottom);
    layout->setSpacing(kListTitleGap);
    auto* heading = new TextLabel(title, {.size = 19, .weight = 800, .maxLines = 1});
    heading->setObjectName(QStringLiteral("sheetTitle"));
    m_title = new QWidget;
    auto* titleRow = new QVBoxLayout(m_title);
    titleRow->setContentsMargins(kListSide, 0, kListSide, 0);
    titleRow->addWidget(heading);
    layout->addWidget(m_title);
    // Set after addWidget() has given the title a parent: a widget shown without one opens as its
    // own window.
    m_title->setVisible(!title.isEmpty());
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_scroll);
    m_column = new QWidget;
    m_rows = new QVBoxLayout(m_column);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_rows->addStretch();
    m_scroll->setWidget(m_column);
    m_column->setAutoFillBackground(false); // the sheet's card shows through
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
}

void SheetList::addRow(QWidget* row) {
    // The last item is the stretch that keeps a short list at the top, so rows go in just before
    // it; the first row lands at index 0.
    m_rows->insertWidget(m_rows->count() - 1, row);
    updateGeometry();
}

int SheetList::heightForWidth(int width) const {
    int title = 0;
    if (!m_title->isHidden()) {
        title = (m_title->layout()->hasHeightForWidth() ? m_title->layout()->totalHeightForWidth(width)
                                                        : m_title->sizeHint().height()) +
                kListTitleGap;
    }
    const int rows =
        m_rows->hasHeightForWidth() ? m_rows->totalHeightForWidth(width) : m_rows->totalSizeHint().height();
    const int frame = 4 + title + kListBottom;
    const QWidget* top = window();
    const int room = top ? int(top->height() * m_share) : frame + rows;
    // With a share of 0.5, a window 800 high and a frame of 60, rows of 100 give 160, while rows
    // of 600 stop at 400. The outer max keeps the title and margins whole in a very low window.
    return std::max(std::min(frame + rows, room), frame);
}

QSize SheetList::sizeHint() const {
    return QSize(400, heightForWidth(400));
}
