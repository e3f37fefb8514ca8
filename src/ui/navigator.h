// A stack of pages with the theme's page transitions. Pages are QWidgets owned by the navigator; a page
// popped or removed is deleted. Navigators nest: a page finds the nearest one with Navigator::of(this).
#pragma once

#include "ui/page_transitions.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;
class TransitionLayer;

struct RouteOptions {
    // A transition of the route's own instead of the user's choice ("fade", "none", ...). Premium rules
    // do not apply to it; with animations off or energy saving on nothing moves either way.
    std::optional<QString> transition;
    int durationMs = kPageRouteDurationMs;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    // Gets the value the page was popped with; null when it was removed without one. Always called on a
    // later turn of the event loop, never from inside a navigation call.
    using ResultCallback = std::function<void(const QVariant&)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator above the widget (not the widget itself).
    static Navigator* of(const QWidget* widget);

    void push(QWidget* page, ResultCallback onResult = {}, const RouteOptions& options = {});
    // Pushes and waits until the page is popped; gives its result.
    QCoro::Task<QVariant> pushForResult(QWidget* page, RouteOptions options = {});
    // Pops the top page with a result; the first page is never popped (answers false).
    bool pop(const QVariant& result = {});
    // Pops the given page if it is on top, else removes it from below without movement.
    bool remove(QWidget* page, const QVariant& result = {});
    // The new page enters like a push; the page it replaces goes once it has entered.
    void replace(QWidget* page, const RouteOptions& options = {});
    // The new page enters like a push; every other page goes once it has entered.
    void replaceAll(QWidget* page, const RouteOptions& options = {});
    // Pops until `keep` accepts the top page (or one page is left); only the last pop moves.
    void popUntil(const std::function<bool(QWidget*)>& keep);
    void popToRoot();
    // Takes a page above the first off the stack without deleting it, to be pushed on another navigator
    // with the callback given back; nullopt when the page is not on this stack above the first.
    std::optional<ResultCallback> take(QWidget* page);

    QWidget* top() const;
    int depth() const { return int(m_routes.size()); }
    bool canPop() const { return depth() > 1; }
    QList<QWidget*> pages() const;

    bool isAnimating() const;
    // The transition style of the running animation (empty when none runs).
    QString activeTransition() const { return m_activeTransition; }
    // Jumps a running transition to its end.
    void finishTransition();
    // The running animation, for tests that look at a frame in the middle.
    QVariantAnimation* transitionAnimation() const;

Q_SIGNALS:
    // The top page changed (after a push, pop or replace, at the start of its movement).
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Route {
        QPointer<QWidget> page;
        ResultCallback onResult;
        RouteOptions options;
    };

    QString transitionFor(const RouteOptions& options) const;
    void adopt(QWidget* page);
    // Pushes the page; the old pages go once it has entered.
    void pushReplacing(QWidget* page, const RouteOptions& options, const QList<QPointer<QWidget>>& old);
    void showOnly(QWidget* page);
    // Runs the entering (forward) or leaving movement of `moving` over `under`; `done` runs at the end.
    void animate(QWidget* moving, QWidget* under, bool forward, const QString& id, int durationMs,
                 std::function<void()> done);
    void finishRoute(Route route, const QVariant& result);
    void forget(QObject* page);

    QList<Route> m_routes;
    QPointer<TransitionLayer> m_layer;
    std::function<void()> m_afterTransition;
    QString m_activeTransition;
};
