// The signed-in home of the window. Narrow (below 860 px): the four tab pages side by side in a pager
// with the navigation bar floating over their bottom. Wide: the side rail, a list column with one
// navigator per tab and the detail pane. Each tab page is made once and moves between the two.
#pragma once

#include "ui/page.h"
#include "ui/pager.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

struct CarriedPage;
class ChatListPrefetch;
class GlassNavBar;
class Navigator;

class OverlayHost;
class QStackedLayout;
class SideRail;

class HomeShell : public Page {
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;
    static constexpr int kWideFrom = 860;
    static constexpr int kTabSlideMs = 360;
    static constexpr int kListMin = 320;
    static constexpr int kListMax = 420;

    explicit HomeShell(QWidget* parent = nullptr);
    // Its chats tab starts from the list asked for ahead (see prepare()).
    explicit HomeShell(std::shared_ptr<ChatListPrefetch> chats, QWidget* parent = nullptr);
    ~HomeShell() override;

    // What the first frame of a shell needs, started before it is built (while the splash pauses): the
    // chat list is asked for, and the pictures of a window like `window` are decoded aside.
    static std::shared_ptr<ChatListPrefetch> prepare(const QWidget* window);

    // 30 % of the width, clamped to 320..420.
    static int listColumnWidth(int width);

    int currentTab() const { return m_current; }
    bool isWide() const { return m_lastWide.value_or(false); }
    bool isAnimating() const { return m_animating; }
    QWidget* tabPage(int index) const;

    // Narrow layout (null while wide).
    Pager* pager() const { return m_pager; }
    GlassNavBar* navBar() const { return m_bar; }
    // Wide layout (null while narrow).
    SideRail* rail() const { return m_rail; }
    QWidget* listColumn() const { return m_listColumn; }
    Navigator* tabNavigator(int index) const;
    Navigator* paneNavigator() const { return m_pane; }
    QWidget* paneBox() const { return m_paneBox; }

    // A tap on the navigation bar / the side rail.
    void onBarTap(int index);
    void onRailTap(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLayout(int width);
    // The open chat goes along when the layout changes: into the pane, or over the whole shell.
    void moveChatIntoPane();
    // A section opened over the narrow shell moves into the pane with what was above it; false when
    // the shell shows no section.
    bool moveSectionIntoPane();
    void putOverShell(QList<CarriedPage> pages);
    void reopenChatOverShell(const QJsonObject& chat, const QString& draft);
    void buildNarrow();
    void buildWide();
    // Takes the tab pages out of whichever layout holds them.
    void collectTabPages();
    void placeNarrow();
    void setUnread(int count);
    void onPagerChanged(int index);
    void onEsc();
    QCoro::Task<> afterFirstFrame();

    std::array<QPointer<QWidget>, kTabCount> m_tabs;
    int m_current = 0;
    bool m_animating = false;
    std::optional<bool> m_lastWide;
    bool m_shownOnce = false;
    QPointer<QWidget> m_watchedParent; // its resizes reach the shell while a page above hides it

    GlassNavBar* m_bar = nullptr;
    QPointer<Pager> m_pager;

    QPointer<QWidget> m_wide;
    SideRail* m_rail = nullptr;
    QWidget* m_listColumn = nullptr;
    QStackedLayout* m_listStack = nullptr;
    std::array<Navigator*, kTabCount> m_tabNavs{};
    QWidget* m_paneBox = nullptr;
    Navigator* m_pane = nullptr;
    QPointer<OverlayHost> m_escHost; // its Esc that nothing above took closes the pane
};

// Replaces the whole root stack with a fresh home shell (after a sign-in, a switch or the splash).
void enterHomeShell();
