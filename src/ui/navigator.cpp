/*
 * Keeps a stack of child pages that fill the navigator and shows the last one. A push or pop
 * changes m_routes first; animate() then covers the pages with a TransitionLayer and keeps the
 * closing step in m_afterTransition. finishTransition() runs that step when the animation ends, or
 * earlier when another push or pop cuts it short; without movement it runs at once. Results reach
 * their callbacks through finishRoute(), queued on the application, while take() hands the
 * callback back unrun.
 */
#include "ui/navigator.h"
#include "core/app_state.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <coroutine>

// Draws the two pages of a transition from pictures taken at its start, and swallows input meanwhile.
class TransitionLayer : public QWidget {
public:
    TransitionLayer(QWidget* parent, QPixmap under, QPixmap moving, QString id, bool forward)
        : QWidget(parent)
        , m_under(std::move(under))
        , m_moving(std::move(moving))
        , m_id(std::move(id))
        , m_forward(forward) {
        // paintEvent() fills the whole rect first, which this attribute requires: Qt no longer
        // clears the background.
        setAttribute(Qt::WA_OpaquePaintEvent);
        animation = new QVariantAnimation(this);
    }

    QVariantAnimation* animation;
    double t = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Theme::current().background);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The route's own animation value is t for the moving page; the page under it is covered by t.
        paintPage(p, m_under, pageLook(m_id, 1.0, true, t));
        paintPage(p, m_moving, pageLook(m_id, t, m_forward, 0.0));
    }
    // Accepted, so that clicks and scrolling during a transition do not travel on to the navigator
    // and its parents.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

private:
    void paintPage(QPainter& p, const QPixmap& picture, const PageLook& look) {
        if (picture.isNull() || look.opacity <= 0) return;
        const double w = width(), h = height();
        p.save();
        p.setOpacity(look.opacity);
        // dx and dy are fractions of the layer: a dx of 0.25 on 800 px moves the page 200 px. The
        // half sizes make the scale work about the centre.
        p.translate(look.dx * w + w / 2, look.dy * h + h / 2);
        p.scale(look.scale, look.scale);
        p.translate(-w / 2, -h / 2);
        p.drawPixmap(0, 0, picture);
        p.restore();
    }

    QPixmap m_under;
    QPixmap m_moving;
    QString m_id;
    bool m_forward;
};

namespace {

// A page that was just added may not be styled or laid out yet, so both are done before the
// picture is taken. No page gives a null pixmap, which the layer skips.
QPixmap snapshot(QWidget* page) {
    if (!page) return {};
    page->ensurePolished();
    if (page->layout()) page->layout()->activate();
    return page->grab();
}

} // namespace

Navigator::Navigator(QWidget* parent)
    : QWidget(parent) {}

Navigator::~Navigator() {
    // Pages are deleted after this body; they must not call back into a half-destroyed navigator.
    for (const Route& r : m_routes) {
        if (r.page) disconnect(r.page, nullptr, this, nullptr);
    }
    // The stack is emptied before the routes are finished, each with an empty result, so a waiting
    // caller still gets its answer.
    const QList<Route> routes = m_routes;
    m_routes.clear();
    for (const Route& r : routes)
        finishRoute(r, {});
}

// The search begins at the parent, so a navigator passed in finds the one around it and not
// itself.
Navigator* Navigator::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(w)) return nav;
    }
    return nullptr;
}

QString Navigator::transitionFor(const RouteOptions& options) const {
    if (!motionEnabled() || !isVisible()) return QStringLiteral("none");
    return options.transition.value_or(AppState::instance().transitionEff());
}

void Navigator::adopt(QWidget* page) {
    page->setParent(this);
    page->setGeometry(rect());
    // Catches pages deleted from outside. Code here that takes a page off the stack itself cuts
    // this connection first.
    connect(page, &QObject::destroyed, this, &Navigator::forget);
}

void Navigator::showOnly(QWidget* page) {
    for (const Route& r : m_routes) {
        if (r.page && r.page != page) r.page->hide();
    }
    if (page) {
        page->setGeometry(rect());
        page->show();
        page->raise();
        // Focus already inside the page, for example in a text field, is left where it is.
        if (isVisible() && !page->isAncestorOf(QApplication::focusWidget()))
            page->setFocus(Qt::OtherFocusReason);
    }
}

void Navigator::animate(QWidget* moving, QWidget* under, bool forward, const QString& id, int durationMs,
                        std::function<void()> done) {
    // Here `done` runs before animate() returns, so callers must have their stack changes finished
    // by then.
    if (id == QLatin1String("none") || !moving || durationMs <= 0) {
        done();
        return;
    }
    moving->setGeometry(rect());
    moving->show();
    if (under) {
        under->setGeometry(rect());
        under->show();
    }
    // The pictures are taken after both pages have been sized and shown, and before the layer
    // covers them.
    auto* layer = new TransitionLayer(this, snapshot(under), snapshot(moving), id, forward);
    layer->setGeometry(rect());
    // Going back plays the same path from 1 to 0; the start value is set here so that the first
    // paint is already right.
    layer->t = forward ? 0.0 : 1.0;
    layer->show();
    layer->raise();
    m_layer = layer;
    m_activeTransition = id;
    m_afterTransition = std::move(done);

    QVariantAnimation* anim = layer->animation;
    anim->setDuration(durationMs);
    anim->setStartValue(forward ? 0.0 : 1.0);
    anim->setEndValue(forward ? 1.0 : 0.0);
    connect(anim, &QVariantAnimation::valueChanged, layer, [layer](const QVariant& v) {
        layer->t = v.toDouble();
        layer->update();
    });
    connect(anim, &QVariantAnimation::finished, this, &Navigator::finishTransition);
    anim->start();
}

void Navigator::finishTransition() {
    if (m_layer) {
        TransitionLayer* layer = m_layer;
        // Cleared first, so a nested call finds no layer. The signal is then disconnected before
        // stop(), so stopping cannot lead back here.
        m_layer = nullptr;
        layer->animation->disconnect(this);
        layer->animation->stop();
        layer->hide();
        layer->deleteLater();
    }
    m_activeTransition.clear();
    // The stored step is taken out before it runs, because it may start a new transition that
    // stores its own.
    if (auto done = std::exchange(m_afterTransition, nullptr)) done();
}

bool Navigator::isAnimating() const {
    return !m_layer.isNull();
}

QVariantAnimation* Navigator::transitionAnimation() const {
    return m_layer ? m_layer->animation : nullptr;
}

QWidget* Navigator::top() const {
    return m_routes.isEmpty() ? nullptr : m_routes.last().page.data();
}

QList<QWidget*> Navigator::pages() const {
    QList<QWidget*> out;
    for (const Route& r : m_routes)
        out << r.page.data();
    return out;
}

void Navigator::push(QWidget* page, ResultCallback onResult, const RouteOptions& options) {
    if (!page) return;
    // Ends a running transition first, so pages waiting to be dropped are gone before top() is
    // read.
    finishTransition();
    QWidget* below = top();
    adopt(page);
    m_routes.append(Route{page, std::move(onResult), options});
    Q_EMIT stackChanged();
    const QString id = below ? transitionFor(options) : QStringLiteral("none");
    QPointer<QWidget> shown(page);
    // The page may have been deleted or covered by another before the transition ends; in that
    // case it is not brought forward.
    animate(page, below, true, id, options.durationMs, [this, shown] {
        if (shown && top() == shown) showOnly(shown);
    });
}

namespace {

// Suspends a coroutine until the pushed page gives its result. The page must not be null: push()
// would return without keeping the callback, and the coroutine would not be resumed.
struct PushAwaiter {
    Navigator* nav;
    QWidget* page;
    RouteOptions options;
    QVariant result;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        nav->push(
            page,
            [this, handle](const QVariant& value) {
                // Stored before resuming, since the resumed coroutine reads it at once and may
                // destroy this awaiter before resume() returns.
                result = value;
                handle.resume();
            },
            options);
    }
    QVariant await_resume() { return std::move(result); }
};

} // namespace

QCoro::Task<QVariant> Navigator::pushForResult(QWidget* page, RouteOptions options) {
    // A named awaiter: GCC 12 may destroy a temporary awaiter twice.
    PushAwaiter awaiter{this, page, std::move(options), {}};
    co_return co_await awaiter;
}

bool Navigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    finishTransition();
    Route popped = m_routes.takeLast();
    QWidget* below = top();
    Q_EMIT stackChanged();
    QPointer<QWidget> leaving = popped.page;
    const QString id = transitionFor(popped.options);
    // The route is already off the stack, so the page's later deletion must not reach forget().
    if (leaving) disconnect(leaving, &QObject::destroyed, this, &Navigator::forget);
    // Queued, so the caller's code runs after this pop has returned and not in the middle of it.
    finishRoute(popped, result);
    animate(leaving, below, false, id, popped.options.durationMs, [this, leaving] {
        if (leaving) leaving->deleteLater();
        showOnly(top());
    });
    // Without movement the page is only marked for deletion, so it is hidden now instead of
    // staying until the event loop runs.
    if (!isAnimating() && leaving) leaving->hide();
    return true;
}

bool Navigator::remove(QWidget* page, const QVariant& result) {
    if (page && page == top()) return pop(result);
    for (int i = 0; i < m_routes.size(); ++i) {
        if (m_routes[i].page == page) {
            // A page below the top goes without a transition and without stackChanged(), as the
            // visible page stays the same.
            Route r = m_routes.takeAt(i);
            disconnect(page, &QObject::destroyed, this, &Navigator::forget);
            page->hide();
            page->deleteLater();
            finishRoute(r, result);
            return true;
        }
    }
    return false;
}

// Takes a page off the stack without deleting it, so it can be pushed elsewhere with the callback
// returned here. The loop begins at 1, so the first page cannot be taken. An empty optional means
// the page was not found; a found page without a callback gives an empty function inside the
// optional.
std::optional<Navigator::ResultCallback> Navigator::take(QWidget* page) {
    for (int i = 1; i < m_routes.size(); ++i) {
        if (!page || m_routes[i].page != page) continue;
        finishTransition();
        const bool wasTop = i == m_routes.size() - 1;
        Route r = m_routes.takeAt(i);
        disconnect(page, &QObject::destroyed, this, &Navigator::forget);
        page->hide();
        page->setParent(nullptr); // this navigator may go before the page is pushed elsewhere
        if (wasTop) {
            Q_EMIT stackChanged();
            showOnly(top());
        }
        return std::move(r.onResult);
    }
    return std::nullopt;
}

void Navigator::replace(QWidget* page, const RouteOptions& options) {
    // top() is read before the push, so it names the page being replaced and not the new one.
    pushReplacing(page, options, {top()});
}

void Navigator::replaceAll(QWidget* page, const RouteOptions& options) {
    QList<QPointer<QWidget>> old;
    for (const Route& r : m_routes)
        old << r.page;
    pushReplacing(page, options, old);
}

void Navigator::pushReplacing(QWidget* page, const RouteOptions& options,
                              const QList<QPointer<QWidget>>& old) {
    if (!page) return;
    // The new page goes on top before the old ones leave, so the stack does not become empty in
    // between.
    push(page, {}, options);
    // The replaced pages leave once the new one has entered (at once without movement).
    auto drop = [this, old] {
        for (const QPointer<QWidget>& p : old) {
            if (p) remove(p);
        }
    };
    if (isAnimating()) {
        // The step stored by push() is kept and runs first: it shows the new page, then the old
        // ones are removed beneath it.
        auto previous = std::exchange(m_afterTransition, nullptr);
        m_afterTransition = [previous, drop] {
            previous();
            drop();
        };
    } else {
        drop();
    }
}

void Navigator::popUntil(const std::function<bool(QWidget*)>& keep) {
    finishTransition();
    // If no page matches, the first page is kept.
    qsizetype keepIndex = 0;
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        if (keep(m_routes[i].page)) {
            keepIndex = i;
            break;
        }
    }
    // The pages between go without movement; the top one pops as usual.
    while (m_routes.size() - 1 > keepIndex + 1)
        remove(m_routes[m_routes.size() - 2].page);
    if (m_routes.size() - 1 > keepIndex) pop();
}

void Navigator::popToRoot() {
    popUntil([this](QWidget* p) { return !m_routes.isEmpty() && p == m_routes.first().page; });
}

void Navigator::finishRoute(Route route, const QVariant& result) {
    if (!route.onResult) return;
    // Queued on the application and not on this navigator, so the callback still arrives when the
    // navigator is destroyed first.
    QMetaObject::invokeMethod(
        qApp, [callback = std::move(route.onResult), result] { callback(result); }, Qt::QueuedConnection);
}

void Navigator::forget(QObject* page) {
    // A page deleted by someone else leaves the stack; the page under it shows.
    for (int i = 0; i < m_routes.size(); ++i) {
        // Qt clears a QPointer before it emits destroyed(), so the dying page usually shows up
        // here as null. The raw pointer is compared and not used otherwise, as the widget part is
        // already gone.
        if (m_routes[i].page.isNull() || m_routes[i].page == page) {
            const bool wasTop = i == m_routes.size() - 1;
            Route r = m_routes.takeAt(i);
            finishRoute(r, {});
            if (wasTop) {
                Q_EMIT stackChanged();
                // Waits for the event loop, so the page below is shown after the deletion in
                // progress has finished.
                QMetaObject::invokeMethod(
                    this, [this] { showOnly(top()); }, Qt::QueuedConnection);
            }
            return;
        }
    }
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, so they already have the right size when they come back into
    // view.
    for (const Route& r : m_routes) {
        if (r.page) r.page->setGeometry(rect());
    }
    if (m_layer) m_layer->setGeometry(rect());
}
