// One row of a grid built lazily row by row: up to `columns` equal cells side by side with `spacing`
// between them, each as tall as its width over `ratio`; a short last row keeps the room of its empty cells.
#pragma once

#include <QList>
#include <QWidget>

class CellRow : public QWidget {
    Q_OBJECT
public:
    // roundHeight: the cells' height is rounded to whole pixels (as a grid that sums whole row heights does).
    CellRow(QList<QWidget*> cells, int columns, int spacing, double ratio, bool roundHeight = false,
            QWidget* parent = nullptr);

    const QList<QWidget*>& cells() const { return m_cells; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_cells;
    int m_columns;
    int m_spacing;
    double m_ratio;
    bool m_roundHeight;
};
