// The administration console: twelve tabs under a scrolling tab bar. A tab is built the first time it is
// shown and kept, with its data and scroll position, while the console lives. The console closes itself
// when the account it was opened for is switched, signed out or stops being an administrator.
#pragma once

#include "ui/page.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class Pager;
class QPainter;
class QVBoxLayout;

// The labels of the tab bar, painted and scrolled sideways when they do not fit.
class AdminTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;

    explicit AdminTabBar(const QStringList& labels, QWidget* parent = nullptr);

    const QStringList& labels() const { return m_labels; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The label's rectangle in the bar's coordinates (scrolling applied).
    QRectF labelRect(int index) const;
    double scrollOffset() const { return m_offset; }
    double maxScrollOffset() const;
    // More labels hide past that edge: it fades out under a caret that scrolls there.
    bool showsMore(bool right) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void measure();
    void paintMoreCue(QPainter& painter, bool right);
    void setOffset(double offset);
    void ensureVisible(int index);

    QStringList m_labels;
    QList<double> m_lefts, m_widths;
    double m_total = 0;
    double m_offset = 0;
    int m_current = 0;
};

class AdminScreen : public Page {
    Q_OBJECT
public:
    static const QStringList& tabLabels();
    static constexpr int kOverviewTab = 0;
    static constexpr int kPeopleTab = 1;
    static constexpr int kPremiumTab = 2;
    static constexpr int kChatsTab = 3;
    static constexpr int kSupportTab = 4;
    static constexpr int kReportsTab = 5;
    static constexpr int kPromoTab = 6;
    static constexpr int kEconomyTab = 7;
    static constexpr int kGiftsTab = 8;
    static constexpr int kShopTab = 9;
    static constexpr int kReleaseTab = 10;
    static constexpr int kStoriesTab = 11;

    explicit AdminScreen(QWidget* parent = nullptr);

    AdminTabBar* tabBar() const { return m_bar; }
    Pager* pager() const { return m_pager; }
    int currentIndex() const;
    void selectTab(int index);
    // The tab's page once built, else null.
    QWidget* tab(int index) const;
    bool isClosed() const { return m_closed; }

    // Drops the tabs and their data and takes the console off its navigator or the detail pane.
    void closeConsole();
    // F5: the tab shown reloads as a pull on its list would.
    void refreshShownTab();

private:
    void ensureBuilt(int index);
    QWidget* makeTab(int index);
    void followAccount();

    AdminTabBar* m_bar;
    Pager* m_pager;
    QList<QVBoxLayout*> m_slots;
    QList<QPointer<QWidget>> m_tabs;
    std::optional<QString> m_userId;
    bool m_closed = false;
};
