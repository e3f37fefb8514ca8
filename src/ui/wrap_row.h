// Fixed-size tiles in rows that wrap to the width, with the same spacing both ways.
#pragma once

#include <QList>
#include <QWidget>

class WrapRow : public QWidget {
    Q_OBJECT
public:
    enum class Align {
        Centre, // every row centred on its own
        Grid,   // rows start at one left edge, the block centred (a short last row stays on the grid)
        Start,  // rows start at the left edge, like words of a paragraph
    };

    // Takes ownership of the items; their own sizes are kept.
    WrapRow(QList<QWidget*> items, int spacing, QWidget* parent = nullptr, Align align = Align::Centre);

    const QList<QWidget*>& items() const { return m_items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(300, place(300, false)); }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool move) const;

    QList<QWidget*> m_items;
    int m_spacing;
    Align m_align;
};
