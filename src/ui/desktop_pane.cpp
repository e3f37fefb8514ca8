/*
 * Routes chat and section pages into a nested navigator and keeps one shared record of what it
 * shows: a chat id or a section flag, changed through setters that signal only real changes.
 * Opening a page sets that record before the push, then waits for the page's result; a stack that
 * falls back to its first page clears the record one event-loop turn later. The navigator is held
 * weakly, so opening checks it first and deletes the given page when there is none. The free
 * openSection and openFullPage choose between this pane and the navigator around the calling
 * widget.
 */
#include "ui/desktop_pane.h"

#include "core/process_wide.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

const char* const kRouteProperty = "paneRoute";
const char* const kSectionProperty = "paneSection";

QString chatRoute(const QString& chatId) {
    return QStringLiteral("chat:") + chatId;
}

} // namespace

DesktopPane& DesktopPane::instance() {
    static const auto pane = processwide::keep(new DesktopPane);
    return *pane;
}

void DesktopPane::attach() {
    DesktopPane& p = instance();
    setNavigator(nullptr);
    // Two attach calls in one turn give generations 1 and 2: the first timer then finds 2 instead
    // of its captured 1 and does nothing, so only the latest one resets.
    const int generation = ++p.m_generation;
    QTimer::singleShot(0, &p, [generation] {
        if (instance().m_generation == generation) reset();
    });
}

void DesktopPane::setNavigator(Navigator* navigator) {
    DesktopPane& p = instance();
    if (p.m_navigator == navigator) return;
    // Without this, changes in a replaced navigator would still reach stackChanged, which looks at
    // the new one.
    if (p.m_navigator) p.m_navigator->disconnect(&p);
    p.m_navigator = navigator;
    if (navigator) connect(navigator, &Navigator::stackChanged, &p, &DesktopPane::stackChanged);
}

Navigator* DesktopPane::navigator() {
    return instance().m_navigator;
}

void DesktopPane::reset() {
    instance().setChatId(std::nullopt);
    instance().setSectionMode(false);
}

bool DesktopPane::ready() {
    return wideActive && instance().m_navigator;
}

QString DesktopPane::routeName(const QWidget* page) {
    return page ? page->property(kRouteProperty).toString() : QString();
}

QCoro::Task<QVariant> DesktopPane::open(QWidget* page, QString chatId, QPointer<QWidget> from) {
    DesktopPane& p = instance();
    QPointer<Navigator> nav = p.m_navigator;
    if (!nav) {
        delete page;
        co_return QVariant();
    }
    const QList<QWidget*> pages = nav->pages();
    // The first page is skipped: `from` must be a page above it or sit inside one, such as a
    // button on an open section.
    const bool fromPane =
        from && pages.size() > 1 && std::any_of(pages.begin() + 1, pages.end(), [&from](QWidget* shown) {
            return shown == from || shown->isAncestorOf(from);
        });
    if (fromPane && p.m_chatId != chatId) {
        // The page it was opened from stays under it, as it was, for the way back.
        const QPointer<QWidget> under = nav->top();
        const std::optional<QString> underChat = p.m_chatId;
        const bool underSection = p.m_sectionMode;
        p.setChatId(chatId);
        p.setSectionMode(false);
        page->setProperty(kRouteProperty, chatRoute(chatId));
        const RouteOptions options{.transition = QStringLiteral("fade"), .durationMs = kForwardMs};
        const QVariant result = co_await nav->pushForResult(page, options);
        // The saved state returns only when the page underneath is on top again in the same
        // navigator; if something else was opened meanwhile, that page's state must stand.
        if (nav && nav == p.m_navigator && under && nav->top() == under) {
            p.setChatId(underChat);
            p.setSectionMode(underSection);
        }
        co_return result;
    }
    if (p.m_chatId == chatId && nav->canPop()) {
        // The chat is already shown: back to it, whatever was pushed above it.
        const QString name = chatRoute(chatId);
        const QWidget* first = nav->pages().value(0);
        // The first page also matches, so popping stops there even when no page has the name. With
        // [empty, chat:7, profile] and chat 7, only profile goes.
        nav->popUntil([first, name](QWidget* w) { return w == first || routeName(w) == name; });
        delete page;
        co_return QVariant();
    }
    p.setChatId(chatId);
    p.setSectionMode(false);
    co_return co_await p.pushAboveFirst(page, chatRoute(chatId));
}

QCoro::Task<QVariant> DesktopPane::openSection(QWidget* page) {
    DesktopPane& p = instance();
    if (!p.m_navigator) {
        delete page;
        co_return QVariant();
    }
    p.setChatId(std::nullopt);
    p.setSectionMode(true);
    co_return co_await p.pushAboveFirst(page, QString());
}

QCoro::Task<QVariant> DesktopPane::pushAboveFirst(QWidget* page, QString name) {
    Navigator* nav = m_navigator;
    page->setProperty(kRouteProperty, name);
    // Taken before the push, so the new page is not among those removed below: [empty, a, b] gives
    // [a, b].
    const QList<QWidget*> above = nav->pages().mid(1);
    // Shared because std::function needs a callable that can be copied, while QPromise can only be
    // moved.
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> result = promise->future();
    nav->push(
        page,
        [promise](const QVariant& value) {
            promise->addResult(value);
            promise->finish();
        },
        RouteOptions{.transition = QStringLiteral("fade"), .durationMs = kForwardMs});
    // The pages it replaces go from under it without movement.
    for (QWidget* old : above) {
        if (old) nav->remove(old);
    }
    co_return co_await result;
}

bool opensInPane(const QWidget* context) {
    if (!context || !DesktopPane::ready()) return false;
    const Navigator* nav = Navigator::of(context);
    return nav && nav != DesktopPane::navigator() && nav != routes::rootNavigator();
}

QCoro::Task<QVariant> openFullPage(QWidget* context, routes::Screen screen) {
    if (opensInPane(context)) co_return co_await routes::openSection(context, screen);
    co_return co_await routes::open(context, screen);
}

void dropCarried(QList<CarriedPage> pages) {
    for (CarriedPage& c : pages) {
        delete c.page;
        // The callback runs after this loop has ended, so an opener that reacts to it never meets
        // a half-dropped list.
        if (c.onResult) QTimer::singleShot(0, qApp, [done = std::move(c.onResult)] { done({}); });
    }
}

void DesktopPane::carrySection(QList<CarriedPage> pages) {
    DesktopPane& p = instance();
    Navigator* nav = p.m_navigator;
    if (!nav || pages.isEmpty()) return dropCarried(std::move(pages));
    p.setChatId(std::nullopt);
    p.setSectionMode(true);
    pages.first().page->setProperty(kRouteProperty, QString());
    for (CarriedPage& c : pages) {
        // The section's own movement stays for its way back; it does not play now.
        nav->push(c.page, std::move(c.onResult),
                  RouteOptions{.transition = QStringLiteral("fade"), .durationMs = kForwardMs});
        nav->finishTransition();
    }
}

bool DesktopPane::isSection(const QWidget* page) {
    return page && page->property(kSectionProperty).toBool();
}

void DesktopPane::close() {
    DesktopPane& p = instance();
    if (!p.m_navigator) return;
    // The reset follows at once here, without waiting for the delayed check in stackChanged.
    p.m_navigator->popToRoot();
    reset();
}

void DesktopPane::chatClosed(const QString& chatId) {
    // The ids are compared so that a late close of an earlier chat leaves the current one alone:
    // with 9 shown, chatClosed("7") changes nothing.
    if (instance().m_chatId == chatId) instance().setChatId(std::nullopt);
}

void DesktopPane::stackChanged() {
    QPointer<Navigator> nav = m_navigator;
    if (!nav || nav->canPop()) return;
    // A page opened in this same turn keeps the state its opening set: look again one turn later.
    QTimer::singleShot(0, this, [this, nav] {
        // The navigator may have been destroyed or replaced within that turn; resetting then would
        // wipe the state of its successor.
        if (nav && nav == m_navigator && !nav->canPop()) reset();
    });
}

void DesktopPane::setChatId(std::optional<QString> id) {
    if (m_chatId == id) return;
    // Stored before the signal, so a slot that reads currentChatId gets the new value.
    m_chatId = std::move(id);
    Q_EMIT currentChatIdChanged();
}

void DesktopPane::setSectionMode(bool on) {
    if (m_sectionMode == on) return;
    m_sectionMode = on;
    Q_EMIT sectionModeChanged(on);
}

QCoro::Task<QVariant> openSection(QWidget* context, QWidget* page) {
    // The home shell carries a section between the layouts when the window's width changes.
    page->setProperty(kSectionProperty, true);
    if (DesktopPane::ready()) co_return co_await DesktopPane::openSection(page);
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        delete page;
        co_return QVariant();
    }
    co_return co_await nav->pushForResult(page);
}
