// The body of the gift sheets: an optional fixed head over a scrolling column, as tall as its content but
// never taller than a share of the window, so long content scrolls inside the sheet.
#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

class GiftSheetColumn : public QWidget {
    Q_OBJECT
public:
    GiftSheetColumn(double share, QWidget* parent = nullptr);

    // Takes ownership; stays above the scrolling part.
    void setHead(QWidget* head);
    // Takes ownership; rows stand in the order they are added.
    void addRow(QWidget* row, Qt::Alignment align = {});
    void addSpacing(int px);
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* column() const { return m_column; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double m_share;
    QWidget* m_head = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_rows;
};
