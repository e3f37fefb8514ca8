/*
 * Lays the given cells out side by side, recomputing every cell's place from the row's own width
 * on each resize.
 */
#include "ui/cell_row.h"

#include <algorithm>
#include <cmath>

CellRow::CellRow(QList<QWidget*> cells, int columns, int spacing, double ratio, bool roundHeight,
                 QWidget* parent)
    : QWidget(parent)
    , m_cells(std::move(cells))
    , m_columns(std::max(1, columns))
    , m_spacing(spacing)
    , m_ratio(ratio > 0 ? ratio : 1)
    , m_roundHeight(roundHeight) {
    for (QWidget* cell : std::as_const(m_cells))
        cell->setParent(this);
}

void CellRow::resizeEvent(QResizeEvent*) {
    // Counts columns, not cells: three columns 10 apart in 320 px give 100 each, even when only
    // two cells are present.
    const double cell = (width() - (m_columns - 1) * m_spacing) / double(m_columns);
    const double cellHeight = m_roundHeight ? double(std::lround(cell / m_ratio)) : cell / m_ratio;
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setGeometry(QRectF(i * (cell + m_spacing), 0, cell, cellHeight).toAlignedRect());
}
