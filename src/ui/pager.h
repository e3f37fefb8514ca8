// Pages side by side, one per viewport, that the user swipes between (the home tabs, the onboarding).
#pragma once

#include <QWidget>

class QStackedLayout;

class Pager : public QWidget {
    Q_OBJECT
public:
    explicit Pager(QWidget* parent = nullptr);

    void addPage(QWidget* page);
    int count() const;
    QWidget* page(int index) const;
    int currentIndex() const;
    // Moves to `index`, sliding when `animated`.
    void setCurrentIndex(int index, bool animated = false);

Q_SIGNALS:
    // The page nearest the middle of the view changed (also in the course of a swipe).
    void currentChanged(int index);

private:
    QStackedLayout* m_stack;
};
