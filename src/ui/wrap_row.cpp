/*
 * Lays fixed-size children out in wrapped rows. place() does all the arithmetic: the height
 * queries run it with move off and a resize runs it with move on, so the height reported for a
 * width and the positions given at that width come from the same pass. Item sizes are read afresh
 * on each run and are not changed.
 */
#include "ui/wrap_row.h"

#include <algorithm>

WrapRow::WrapRow(QList<QWidget*> items, int spacing, QWidget* parent, Align align)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_spacing(spacing)
    , m_align(align) {
    for (QWidget* item : m_items)
        item->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrapRow::minimumSizeHint() const {
    int widest = 0;
    for (QWidget* item : m_items)
        widest = std::max(widest, item->width());
    return QSize(widest, 0);
}

void WrapRow::resizeEvent(QResizeEvent*) {
    place(width(), true);
}

int WrapRow::place(int width, bool move) const {
    QList<QList<QWidget*>> rows(1);
    int x = 0;
    for (QWidget* item : m_items) {
        const int w = item->width();
        // The gap is already in x, so an exact fit stays: with width 210, spacing 10 and items 100
        // wide, the second ends at 210 and the third wraps. The x > 0 test keeps an item wider
        // than the row from leaving an empty row before it.
        if (x > 0 && x + w > width) {
            rows.append(QList<QWidget*>());
            x = 0;
        }
        rows.last().append(item);
        x += w + m_spacing;
    }
    auto widthOf = [this](const QList<QWidget*>& row) {
        int w = -m_spacing;
        for (QWidget* item : row)
            w += item->width() + m_spacing;
        return std::max(0, w);
    };
    int widest = 0;
    for (const auto& row : rows)
        widest = std::max(widest, widthOf(row));
    int y = 0;
    for (const auto& row : rows) {
        int rowHeight = 0;
        for (QWidget* item : row)
            rowHeight = std::max(rowHeight, item->height());
        int left =
            m_align == Align::Start ? 0 : (width - (m_align == Align::Grid ? widest : widthOf(row))) / 2;
        for (QWidget* item : row) {
            if (move) item->move(left, y + (rowHeight - item->height()) / 2);
            left += item->width() + m_spacing;
        }
        y += rowHeight + m_spacing;
    }
    // Drops the gap after the last row; without items the single empty row gives 0.
    return std::max(0, y - m_spacing);
}
