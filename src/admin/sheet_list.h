// The body of the console's list sheets: a bold title over a scrolling column, as tall as its rows but
// never taller than a share of the window, so long lists scroll inside the sheet.
#pragma once

#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

class SheetList : public QWidget {
    Q_OBJECT
public:
    // `share`: the largest part of the window's height the body takes (0..1). No title with an empty one.
    SheetList(const QString& title, double share, QWidget* parent = nullptr);

    // Takes ownership; rows stand in the order they are added.
    void addRow(QWidget* row);
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* column() const { return m_column; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    double m_share;
    QWidget* m_title;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_rows;
};
