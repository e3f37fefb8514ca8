// The frame of the account pages: an app bar (back arrow and an optional title) over one scrolling
// column. Pages fill the column and may empty it to build it again.
#pragma once

#include "ui/page.h"

#include <QString>

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class TextLabel;

class SectionPage : public Page {
    Q_OBJECT
public:
    static constexpr int kAppBarHeight = 56;

    explicit SectionPage(const QString& title, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }
    QString title() const;
    void setTitle(const QString& title);

protected:
    QVBoxLayout* column() const { return m_column; }
    void setColumnMargins(int side, int top, int bottom);
    // Deletes everything in the column (widgets, spacings) so that it can be built again.
    void clearColumn();
    void addSpace(int points);
    // Adds the widget with the column's side margins (or none) and answers it.
    QWidget* add(QWidget* widget);
    // Puts an action at the right end of the title bar.
    void addBarAction(QWidget* action);

private:
    TextLabel* m_title;
    QHBoxLayout* m_barRow;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_column;
};
