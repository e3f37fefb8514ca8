#include "shell/home_shell.h"

#include "chats/chats_screen.h"
#include "conversation/chat_screen.h"
#include "conversation/composer.h"
#include "conversation/conversation_controller.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/chat_record.h"
#include "core/e2e.h"
#include "settings/profile_screen.h"
#include "settings/settings_screen.h"
#include "shell/glass_nav_bar.h"
#include "shell/onboarding_screen.h"
#include "shell/shell_events.h"
#include "shell/side_rail.h"
#include "shell/update_prompt.h"
#include "shop/store_screen.h"
#include "ui/desktop_pane.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pager.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <cmath>

namespace {

const QList<NavDestination>& destinations() {
    static const QList<NavDestination> list{
        {NavIconKind::Chats, QString::fromUtf8("Чаты")},
        {NavIconKind::Store, QString::fromUtf8("Магазин")},
        {NavIconKind::Settings, QString::fromUtf8("Настройки")},
        {NavIconKind::Profile, QString::fromUtf8("Профиль")},
    };
    return list;
}

// A 1-pixel rule in the hairline colour between the rail, the list and the pane.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), hairline()); }
};

// Holds the pane's navigator on the page colour, at the top centre: at most 820 wide while a section
// is shown, the whole width otherwise.
class PaneBox : public QWidget {
public:
    PaneBox(Navigator* pane, QWidget* parent)
        : QWidget(parent)
        , m_pane(pane) {
        pane->setParent(this);
        connect(&DesktopPane::instance(), &DesktopPane::sectionModeChanged, this, [this] { place(); });
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::current().background); }

private:
    void place() {
        const int w = DesktopPane::sectionMode() ? qMin(width(), DesktopPane::kSectionMaxWidth) : width();
        m_pane->setGeometry((width() - w) / 2, 0, w, height());
    }
    Navigator* m_pane;
};

// The chat open among the pages (the topmost one), with its unsent text.
struct OpenChat {
    QJsonObject chat;
    QString draft;
};

std::optional<OpenChat> openChatAmong(const QList<QWidget*>& pages) {
    for (qsizetype i = pages.size() - 1; i >= 0; --i) {
        if (auto* screen = qobject_cast<ChatScreen*>(pages[i])) {
            if (!screen->controller()) continue;
            return OpenChat{screen->controller()->chat(),
                            screen->composer() ? screen->composer()->text() : QString()};
        }
    }
    return std::nullopt;
}

// Takes every page from index `from` up off the navigator, bottom first, with their openers' callbacks.
QList<CarriedPage> takePagesFrom(Navigator* nav, qsizetype from) {
    const QList<QWidget*> pages = nav->pages();
    QList<CarriedPage> carried;
    for (qsizetype i = pages.size() - 1; i >= from; --i) {
        if (auto onResult = nav->take(pages[i])) carried.prepend(CarriedPage{pages[i], std::move(*onResult)});
    }
    return carried;
}

} // namespace

HomeShell::HomeShell(QWidget* parent)
    : HomeShell(nullptr, parent) {}

HomeShell::HomeShell(std::shared_ptr<ChatListPrefetch> chats, QWidget* parent)
    : Page(parent) {
    setObjectName(QStringLiteral("homeShell"));
    DesktopPane::attach();
    new ShellEvents(this);
    fireAndForget([] { return E2E::ensure(); });

    m_tabs[0] = new ChatsScreen(std::move(chats));
    m_tabs[1] = new StoreScreen;
    m_tabs[2] = new SettingsScreen;
    m_tabs[3] = new ProfileScreen;
    for (const QPointer<QWidget>& page : m_tabs)
        page->setParent(this);

    m_bar = new GlassNavBar(
        destinations(), [this](int index) { onBarTap(index); }, this);
    m_bar->hide();
    setUnread(AppState::instance().unread());
    connect(&AppState::instance(), &AppState::unreadChanged, this, &HomeShell::setUnread);
    connect(&AppState::instance(), &AppState::changed, this, [this] {
        if (m_pager && m_bar->isVisible()) placeNarrow(); // the bar's look may have changed its height
    });
}

HomeShell::~HomeShell() {
    if (DesktopPane::navigator() == m_pane) DesktopPane::setNavigator(nullptr);
}

std::shared_ptr<ChatListPrefetch> HomeShell::prepare(const QWidget* window) {
    if (window->width() >= kWideFrom)
        fireAndForget([dpr = window->devicePixelRatioF()] { return EmptyPane::preparePicture(dpr); });
    return ChatListPrefetch::start();
}

int HomeShell::listColumnWidth(int width) {
    return qBound(kListMin, int(std::lround(width * 0.3)), kListMax);
}

QWidget* HomeShell::tabPage(int index) const {
    return index >= 0 && index < kTabCount ? m_tabs[index].data() : nullptr;
}

Navigator* HomeShell::tabNavigator(int index) const {
    return m_wide && index >= 0 && index < kTabCount ? m_tabNavs[index] : nullptr;
}

// ---------------------------------------------------------------- layout

void HomeShell::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    applyLayout(width());
}

void HomeShell::applyLayout(int width) {
    const bool wide = width >= kWideFrom;
    DesktopPane::wideActive = wide;
    const bool wasWide = m_lastWide.value_or(false);
    if (m_lastWide == wide) {
        if (wide) {
            m_listColumn->setFixedWidth(listColumnWidth(width));
            m_wide->setGeometry(rect());
        } else {
            placeNarrow();
        }
        return;
    }
    m_lastWide = wide;
    if (wide) {
        buildWide();
        if (!moveSectionIntoPane()) moveChatIntoPane();
    } else {
        // A section goes over the shell as it is, with whatever was opened above it; a chat is
        // opened again there.
        const bool section = m_pane && DesktopPane::sectionMode();
        if (section) m_pane->finishTransition();
        const QList<CarriedPage> carried = section ? takePagesFrom(m_pane, 1) : QList<CarriedPage>();
        const std::optional<OpenChat> shown =
            m_pane && !section ? openChatAmong(m_pane->pages()) : std::nullopt;
        buildNarrow();
        if (wasWide) {
            // Whatever else the pane showed is gone with it; unless the window widened again meanwhile.
            QTimer::singleShot(0, this, [this] {
                if (!m_wide) DesktopPane::reset();
            });
        }
        if (shown) reopenChatOverShell(shown->chat, shown->draft);
        putOverShell(carried);
    }
}

bool HomeShell::moveSectionIntoPane() {
    Navigator* root = Navigator::of(this);
    if (!root) return false;
    const QList<QWidget*> pages = root->pages();
    const qsizetype at = pages.indexOf(this);
    if (at < 0 || at + 1 >= pages.size() || !DesktopPane::isSection(pages[at + 1])) return false;
    root->finishTransition();
    DesktopPane::carrySection(takePagesFrom(root, at + 1));
    return true;
}

// Pages carried out of the pane go over the shell as if they had been opened there; nothing moves.
void HomeShell::putOverShell(QList<CarriedPage> pages) {
    Navigator* root = Navigator::of(this);
    if (!root) return dropCarried(std::move(pages));
    for (CarriedPage& c : pages) {
        root->push(c.page, std::move(c.onResult));
        root->finishTransition();
    }
}

void HomeShell::moveChatIntoPane() {
    Navigator* root = Navigator::of(this);
    if (!root) return;
    const QList<QWidget*> pages = root->pages();
    const qsizetype at = pages.indexOf(this);
    if (at < 0) return;
    const std::optional<OpenChat> shown = openChatAmong(pages.mid(at + 1));
    if (!shown) return;
    // The chat and whatever was above it leave the root stack at once: a chat screen that closed later
    // would clear the open chat its successor in the pane has just set.
    root->finishTransition();
    for (qsizetype i = pages.size() - 1; i > at; --i)
        delete pages[i];
    const QString id = shown->chat.value(QLatin1StringView("id")).toString();
    auto* screen = new ChatScreen(shown->chat, ChatRecord(shown->chat).displayTitle(),
                                  shown->draft.isEmpty() ? std::nullopt : std::optional(shown->draft));
    fireAndForget([screen, id]() -> QCoro::Task<> { co_await DesktopPane::open(screen, id); });
}

void HomeShell::reopenChatOverShell(const QJsonObject& chat, const QString& draft) {
    Navigator* root = Navigator::of(this);
    if (!root || root->top() != this) return;
    auto* screen = new ChatScreen(chat, ChatRecord(chat).displayTitle(),
                                  draft.isEmpty() ? std::nullopt : std::optional(draft));
    root->push(screen, {}, RouteOptions{.transition = QStringLiteral("none")});
}

void HomeShell::collectTabPages() {
    for (const QPointer<QWidget>& page : m_tabs) {
        if (page) page->setParent(this);
    }
    if (m_pager) {
        delete m_pager.data();
        m_pager = nullptr;
    }
    if (m_wide) {
        if (DesktopPane::navigator() == m_pane) DesktopPane::setNavigator(nullptr);
        delete m_wide.data();
        m_wide = nullptr;
        m_rail = nullptr;
        m_listColumn = nullptr;
        m_listStack = nullptr;
        m_tabNavs.fill(nullptr);
        m_paneBox = nullptr;
        m_pane = nullptr;
    }
}

void HomeShell::buildNarrow() {
    collectTabPages();
    m_animating = false;
    m_pager = new Pager(this);
    m_pager->setObjectName(QStringLiteral("tabPager"));
    for (const QPointer<QWidget>& page : m_tabs)
        m_pager->addPage(page);
    m_pager->setCurrentIndex(m_current, false);
    connect(m_pager, &Pager::currentChanged, this, &HomeShell::onPagerChanged);
    connect(m_pager, &Pager::settled, this, [this] { m_animating = false; });
    connect(m_pager, &Pager::positionChanged, m_bar, &GlassNavBar::refreshBackdrop);
    m_pager->show();
    m_bar->setIndex(m_current);
    m_bar->setBackdropSource(m_pager);
    m_bar->show();
    m_bar->raise();
    placeNarrow();
}

void HomeShell::placeNarrow() {
    if (!m_pager) return;
    m_pager->setGeometry(rect());
    const int barHeight = m_bar->barHeight();
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    m_bar->refreshBackdrop();
}

void HomeShell::buildWide() {
    collectTabPages();
    m_bar->hide();
    m_animating = false;
    m_wide = new QWidget(this);
    m_wide->setObjectName(QStringLiteral("wideLayout"));
    auto* row = new QHBoxLayout(m_wide);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_rail = new SideRail([this](int index) { onRailTap(index); }, m_wide);
    m_rail->setIndex(m_current);
    m_rail->setUnread(AppState::instance().unread());
    row->addWidget(m_rail);
    row->addWidget(new Divider(m_wide));

    m_listColumn = new QWidget(m_wide);
    m_listColumn->setObjectName(QStringLiteral("listColumn"));
    m_listColumn->setFixedWidth(listColumnWidth(width()));
    m_listStack = new QStackedLayout(m_listColumn);
    for (int i = 0; i < kTabCount; ++i) {
        auto* nav = new Navigator(m_listColumn);
        nav->setObjectName(QStringLiteral("tabNavigator%1").arg(i));
        nav->push(m_tabs[i]);
        m_tabNavs[i] = nav;
        m_listStack->addWidget(nav);
    }
    m_listStack->setCurrentIndex(m_current);
    row->addWidget(m_listColumn);
    row->addWidget(new Divider(m_wide));

    m_pane = new Navigator;
    m_pane->setObjectName(QStringLiteral("paneNavigator"));
    m_paneBox = new PaneBox(m_pane, m_wide);
    m_pane->push(new EmptyPane);
    row->addWidget(m_paneBox, 1);
    DesktopPane::setNavigator(m_pane);

    m_wide->setGeometry(rect());
    m_wide->show();
}

void HomeShell::setUnread(int count) {
    m_bar->setBadge(count);
    if (m_rail) m_rail->setUnread(count);
}

// ---------------------------------------------------------------- act

void HomeShell::onPagerChanged(int index) {
    if (m_animating || index == m_current) return;
    m_current = index;
    m_bar->setIndex(index);
}

void HomeShell::onBarTap(int index) {
    if (!m_pager || index < 0 || index >= kTabCount) return;
    if (index == m_current && !m_animating) return;
    const int noted = int(std::lround(m_pager->position()));
    m_current = index;
    m_bar->setIndex(index);
    if (!motionEnabled()) {
        m_animating = false;
        m_pager->setCurrentIndex(index, false);
        return;
    }
    // A tap during a slide stops it: only the latest slide ends the animating state.
    m_animating = true;
    if (std::abs(noted - index) > 1) m_pager->setCurrentIndex(noted < index ? index - 1 : index + 1, false);
    m_pager->animateTo(index, kTabSlideMs, QEasingCurve::InOutCubic);
}

void HomeShell::onRailTap(int index) {
    if (!m_wide || index < 0 || index >= kTabCount) return;
    if (index == m_current) {
        m_tabNavs[index]->popToRoot();
        return;
    }
    if (DesktopPane::sectionMode()) DesktopPane::close();
    m_current = index;
    m_rail->setIndex(index);
    m_listStack->setCurrentIndex(index);
}

void HomeShell::onEsc() {
    if (!m_wide || AppState::instance().locked()) return;
    // A page pushed over the whole shell keeps the pane as it is.
    if (const Navigator* nav = Navigator::of(this); nav && nav->top() != this) return;
    // A page pushed above the chat or section goes first; the pane closes when nothing is above it.
    if (m_pane && m_pane->depth() > 2) {
        m_pane->pop();
        return;
    }
    DesktopPane::close();
}

// A hidden widget gets its resize only when shown again: with a chat over the shell, the layout would
// wait for Back. The navigator's resize is seen instead, and the layout follows one turn later, when
// the navigator has given the shell its new size.
bool HomeShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedParent && event->type() == QEvent::Resize && !isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (!isVisible()) applyLayout(width());
        });
    }
    return Page::eventFilter(watched, event);
}

// ---------------------------------------------------------------- after the first frame

void HomeShell::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    if (parentWidget() != m_watchedParent) {
        if (m_watchedParent) m_watchedParent->removeEventFilter(this);
        m_watchedParent = parentWidget();
        if (m_watchedParent) m_watchedParent->installEventFilter(this);
    }
    // Esc closes the pane in the wide layout, and only when no overlay, viewer or page above took it.
    if (OverlayHost* host = OverlayHost::of(this); host && host != m_escHost) {
        if (m_escHost) disconnect(m_escHost, nullptr, this, nullptr);
        m_escHost = host;
        connect(host, &OverlayHost::escapeUnclaimed, this, &HomeShell::onEsc);
    }
    if (m_shownOnce) return;
    m_shownOnce = true;
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

QCoro::Task<> HomeShell::afterFirstFrame() {
    QPointer<HomeShell> self(this);
    try {
        co_await maybeShowOnboarding(this);
        if (!self) co_return;
        co_await checkForUpdate(this);
    } catch (const QuorvaneError&) {
        // Neither step may take the shell down; both show nothing on failure.
    }
}

void enterHomeShell() {
    if (Navigator* nav = routes::rootNavigator()) nav->replaceAll(new HomeShell());
}
