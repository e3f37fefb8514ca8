// A page of the chat-management screens: the page bar (back arrow, title, optional trailing control) over
// one scrolling column that the page may empty and build again.
#pragma once

#include "ui/page.h"

#include <QString>

class QScrollArea;
class QVBoxLayout;

class ColumnPage : public Page {
    Q_OBJECT
public:
    explicit ColumnPage(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    QVBoxLayout* column() const { return m_column; }
    // Deletes everything in the column so that it can be built again.
    void clearColumn();
    void addSpace(int points);
    QWidget* add(QWidget* widget, Qt::Alignment align = {});

private:
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
};
