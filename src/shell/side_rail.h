// The wide layout's side rail (logo, the four tabs, the light/dark toggle) and the page the detail
// pane shows while nothing is open in it.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

class AnimatedValue;
class CountBadge;
class IconButton;
class Pressable;

class SideRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 72;

    SideRail(std::function<void(int)> onTap, QWidget* parent = nullptr);

    void setIndex(int index);
    int index() const { return m_index; }
    void setUnread(int count);
    // The tappable item of a tab.
    Pressable* item(int index) const { return m_items.value(index); }
    IconButton* themeToggle() const { return m_toggle; }
    CountBadge* badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncToggle();
    void placeBadge();

    std::function<void(int)> m_onTap;
    int m_index = 0;
    QList<Pressable*> m_items;
    QList<AnimatedValue*> m_selection;
    CountBadge* m_badge;
    IconButton* m_toggle;
};

// The detail pane's first page: the chat wallpaper with a card that invites to pick a chat.
class EmptyPane : public Page {
    Q_OBJECT
public:
    explicit EmptyPane(QWidget* parent = nullptr);
    // Decodes its picture aside, for a window of that pixel ratio, so that the first pane shows at once.
    static QCoro::Task<> preparePicture(qreal devicePixelRatio);
};
