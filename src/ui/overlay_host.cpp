/*
 * Shows dialogs, sheets, popups, stages and message bars as child widgets stacked over a window's
 * content. A show call builds an entry that takes over the content; add() then notes the focus,
 * sizes and raises the entry and starts its entrance. Closing runs through finishClose(), which
 * gives focus back, has the host drop the entry, emits the result and schedules deletion. The
 * message bar lives beside the stack and closes by timer. The host's visibility and mask follow
 * what is open, and an application-wide event filter handles Esc and the clicks that trail a
 * closing overlay.
 */
#include "ui/overlay_host.h"
#include "ui/painting.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <coroutine>

namespace {

constexpr int kSheetMaxWidth = 640;
constexpr int kMessageBarMaxWidth = 672;
constexpr int kDialogMinWidth = 280;
// Room left beside a dialog, given up when the window is too narrow for the minimum width.
constexpr int kDialogInsetX = 40;
constexpr int kDialogInsetY = 24;
constexpr int kPopupMargin = 8;
// Entrance time of dialogs, popups and message bars; sheets and stages have their own below.
constexpr int kEnterMs = 150;
constexpr int kSheetEnterMs = 250;
constexpr int kStageEnterMs = 200;
constexpr QMargins kMessageBarPadding(16, 14, 16, 14); // around the bar's content

// Multiplies message bar durations: at 0.1 a bar asked for 4000 ms closes after 400.
double g_messageTimeScale = 1.0;

// The maximum is applied last, so it wins over the hint and both minimums when they conflict.
QSize preferredSize(QWidget* w) {
    return w->sizeHint()
        .expandedTo(w->minimumSizeHint())
        .expandedTo(w->minimumSize())
        .boundedTo(w->maximumSize());
}

int heightFor(QWidget* w, int width) {
    // Wrapped text grows taller as it gets narrower, so content that can answer for a given width
    // is asked for it.
    const int wanted = w->hasHeightForWidth() ? w->heightForWidth(width) : preferredSize(w).height();
    return std::clamp(wanted, w->minimumHeight(), w->maximumHeight());
}

QWidget* firstFocusable(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo(root) ignores whether root's own ancestors are shown, so this also works
        // while the window is still hidden.
        if (w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) return w;
    }
    return nullptr;
}

} // namespace

// ------------------------------------------------------------------ entry

OverlayEntry::OverlayEntry(Kind kind, QWidget* content, bool dismissible, QWidget* host)
    : QWidget(host)
    , m_kind(kind)
    , m_content(content)
    , m_dismissible(dismissible) {
    if (content) {
        // The entry owns the content from here and deletes it with itself. Reparenting hides a
        // widget, hence the explicit show().
        content->setParent(this);
        content->show();
    }
    setFocusPolicy(Qt::StrongFocus);
}

OverlayEntry::~OverlayEntry() {
    // An entry deleted without being closed still reports once, with a null result, so a coroutine
    // in waitClosed() is not left hanging.
    if (!m_closed) {
        m_closed = true;
        Q_EMIT closed(QVariant());
    }
}

OverlayEntry* OverlayEntry::of(const QWidget* widget) {
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget()) {
        if (auto* entry = qobject_cast<OverlayEntry*>(w)) return entry;
    }
    return nullptr;
}

// Closes even an entry that is not dismissible; dismiss() is the path for clicks outside, drags
// and Esc, and respects the flag.
void OverlayEntry::close(const QVariant& result) {
    finishClose(result);
}

void OverlayEntry::dismiss() {
    if (m_dismissible) finishClose(QVariant());
}

void OverlayEntry::finishClose(const QVariant& result) {
    // The first close wins: a later call neither changes the result nor emits closed() again.
    if (m_closed) return;
    m_closed = true;
    m_result = result;
    if (m_animation) m_animation->stop();
    // Focus leaves before the entry hides, so nothing keeps pointing into a closing overlay.
    QWidget* focus = QApplication::focusWidget();
    const bool focusInside = focus && (focus == this || isAncestorOf(focus));
    if (m_previousFocus && m_previousFocus->isVisible() && !isAncestorOf(m_previousFocus))
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    else if (focusInside)
        focus->clearFocus();
    hide();
    // The host drops the entry before closed() goes out, so its handlers already see entries()
    // without it. Deletion waits for the event loop because this may run inside the entry's own
    // mouse or close handler.
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->entryClosed(this);
    Q_EMIT closed(result);
    deleteLater();
}

namespace {

struct ClosedAwaiter {
    QPointer<OverlayEntry> entry;
    QVariant result;

    bool await_ready() {
        // A closed entry answers with its stored result and a deleted one with null, both without
        // suspending.
        if (!entry || entry->isClosed()) {
            result = entry ? entry->result() : QVariant();
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> handle) {
        QObject::connect(
            entry, &OverlayEntry::closed, qApp,
            [this, handle](const QVariant& value) {
                // Stored before the resume is queued: the entry itself may be deleted by the time
                // the coroutine continues.
                result = value;
                // Resume on a later turn, never from inside the entry's close.
                QMetaObject::invokeMethod(
                    qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
    }
    QVariant await_resume() { return std::move(result); }
};

} // namespace

QCoro::Task<QVariant> OverlayEntry::waitClosed(OverlayEntry* entry) {
    // A named awaiter: GCC 12 may destroy a temporary awaiter twice.
    ClosedAwaiter awaiter{entry, {}};
    co_return co_await awaiter;
}

void OverlayEntry::setProgress(double value) {
    m_progress = value;
    // A sheet slides, so each step lays it out again and repaints the scrim; the other kinds fade
    // through the opacity effect that add() installed.
    if (m_kind == Kind::Sheet) {
        layoutContent();
        update();
    } else if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) {
        effect->setOpacity(value);
    }
    // Once fully in, the effect is removed so the content paints directly again instead of through
    // an offscreen image.
    if (value >= 1.0 && m_kind != Kind::Sheet) setGraphicsEffect(nullptr);
}

QRect OverlayEntry::contentRect() const {
    if (!m_content) return {};
    const QRect area = rect();
    switch (m_kind) {
    case Kind::Dialog: {
        // The minimum width beats the insets, which also keeps the clamp bounds in order. In a 300
        // wide window maxW is max(280, 220) = 280, and the dialog stands at x = 10.
        const int maxW = std::max(kDialogMinWidth, area.width() - 2 * kDialogInsetX);
        const int w = std::clamp(preferredSize(m_content).width(), std::min(kDialogMinWidth, maxW), maxW);
        const int h = std::min(heightFor(m_content, w), area.height() - 2 * kDialogInsetY);
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, std::max(h, 0));
    }
    case Kind::Sheet: {
        const int w = std::min(area.width(), kSheetMaxWidth);
        // A sheet that is not scrollable gets at most 9/16 of the height. In an 800 by 900 window
        // that is 506, and the sheet is 640 wide at x = 80. Halfway through the entrance 253 of a
        // 506 high sheet shows, so its top is at 647; it ends at 394. The height itself stays
        // constant and the rest hangs below the edge.
        const int cap = m_scrollable ? area.height() : area.height() * 9 / 16;
        const int h = std::min(heightFor(m_content, w), cap);
        const int shown = int(std::lround(h * m_progress));
        return QRect((area.width() - w) / 2, area.height() - shown + std::max(0, m_dragOffset), w, h);
    }
    case Kind::Popup: {
        const QSize s =
            preferredSize(m_content).boundedTo(area.size() - QSize(2 * kPopupMargin, 2 * kPopupMargin));
        // The popup shifts back inside the window: 200 wide and anchored at x = 350 in a 400 wide
        // window, it lands at 192. The inner max keeps the upper bound from falling below the
        // lower one, which std::clamp requires.
        const int x = std::clamp(m_anchor.x(), kPopupMargin,
                                 std::max(kPopupMargin, area.width() - s.width() - kPopupMargin));
        const int y = std::clamp(m_anchor.y(), kPopupMargin,
                                 std::max(kPopupMargin, area.height() - s.height() - kPopupMargin));
        return QRect(QPoint(x, y), s);
    }
    case Kind::MessageBar:
        return area.marginsRemoved(kMessageBarPadding);
    case Kind::Stage:
        return area;
    }
    return {};
}

void OverlayEntry::layoutContent() {
    if (m_content) m_content->setGeometry(contentRect());
}

bool OverlayEntry::event(QEvent* event) {
    // Content that grows or shrinks after it opened (a list that loaded, a longer text) is measured again.
    if (event->type() == QEvent::LayoutRequest && !m_closed) {
        // The bar's own geometry depends on its content's height, so the host must place it again.
        // The other kinds fill the host and just move their content. The null event is fine
        // because resizeEvent() does not read it.
        if (m_kind == Kind::MessageBar) {
            if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->resizeEvent(nullptr);
        } else {
            layoutContent();
            update();
        }
    }
    return QWidget::event(event);
}

void OverlayEntry::paintEvent(QPaintEvent*) {
    const Theme& t = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (m_kind) {
    case Kind::Dialog:
    case Kind::Sheet: {
        // Only the backdrop, and a dialog's card, are painted here; a sheet's content has to bring
        // its own background.
        p.fillRect(rect(), withAlphaScaled(t.scrim, std::clamp(m_progress, 0.0, 1.0)));
        if (m_kind == Kind::Dialog)
            p.fillPath(roundedPath(contentRect(), Corners::all(t.radii.dialog)), t.surface);
        break;
    }
    case Kind::Popup: {
        const BoxDecoration card{.fill = {t.surface},
                                 .shadows = {BoxShadow{QColor(0, 0, 0, 60), QPointF(0, 4), 14, 0}},
                                 .corners = Corners::all(t.radii.popupMenu)};
        paintBox(p, contentRect(), card);
        break;
    }
    case Kind::MessageBar:
        p.fillPath(roundedPath(rect(), Corners::all(t.radii.snackBar)), t.snackBarBackground);
        break;
    case Kind::Stage:
        break;
    }
}

void OverlayEntry::mousePressEvent(QMouseEvent* event) {
    // Accepting stops the press from travelling on to the host and the widgets behind it. Presses
    // on the content arrive here when the content ignored them.
    event->accept();
    if (m_kind == Kind::MessageBar) return;
    const QPoint pos = event->position().toPoint();
    if (contentRect().contains(pos)) {
        if (m_kind == Kind::Sheet && m_dismissible) m_dragStartY = pos.y();
        return;
    }
    dismiss();
}

void OverlayEntry::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // A negative start means no drag is under way; a press on the content of a dismissible sheet
    // sets it.
    if (m_dragStartY < 0) return;
    // Never negative, so the sheet follows the pointer down but cannot be pulled above its resting
    // place.
    m_dragOffset = std::max(0, event->position().toPoint().y() - m_dragStartY);
    layoutContent();
}

void OverlayEntry::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (m_dragStartY < 0) return;
    const int height = contentRect().height();
    // A 400 high sheet goes when dragged more than 100 pixels; at 100 or less it settles back.
    const bool farEnough = m_dragOffset > height / 4;
    m_dragStartY = -1;
    m_dragOffset = 0;
    if (farEnough)
        dismiss();
    else
        layoutContent();
}

void OverlayEntry::closeEvent(QCloseEvent* event) {
    // QWidget::close() through a base pointer closes the overlay the same way, without a result.
    finishClose(QVariant());
    event->accept();
}

bool OverlayEntry::focusNextPrevChild(bool next) {
    if (m_closed || !isVisible()) return QWidget::focusNextPrevChild(next);
    // Tab stays inside the overlay.
    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
    }
    // With nothing to focus, Tab is still consumed, or it would move on to the page below.
    if (chain.isEmpty()) return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    // Wraps at both ends: with three widgets, going back from 0 gives (0 + 2) % 3 = 2. Focus
    // outside the chain starts at the first widget in either direction.
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ------------------------------------------------------------------ host

OverlayHost::OverlayHost(QWidget* parent)
    : QWidget(parent) {
    // Hidden until updateMask() finds something to show; a visible empty host would cover the
    // page.
    hide();
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    connect(m_messageTimer, &QTimer::timeout, this, [this] {
        if (m_messageBar) m_messageBar->close(QVariant());
    });
    // Installed on the application to see keys and clicks before the widgets they are meant for,
    // including those of the page below.
    qApp->installEventFilter(this);
}

OverlayHost::~OverlayHost() {
    qApp->removeEventFilter(this);
    // Entries are deleted after this body; they must not call back into a half-destroyed host.
    for (OverlayEntry* e : findChildren<OverlayEntry*>(Qt::FindDirectChildrenOnly))
        disconnect(e, nullptr, this, nullptr);
}

OverlayHost* OverlayHost::of(const QWidget* widget) {
    // The widget's own window is preferred; a null widget, or a window without a host, falls back
    // to the first host found in another top-level window.
    QWidget* top = widget ? widget->window() : nullptr;
    if (top) {
        if (auto* host = top->findChild<OverlayHost*>()) return host;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* host = w->findChild<OverlayHost*>()) return host;
    }
    return nullptr;
}

OverlayEntry* OverlayHost::add(OverlayEntry* entry) {
    // Noted before anything below moves the focus, since finishClose() returns it to this widget.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window())
        entry->m_previousFocus = focus;
    entry->setGeometry(rect());
    entry->layoutContent();
    // The message bar stays out of the stack, so Esc never picks it and it does not make the host
    // cover the window.
    if (entry->kind() != OverlayEntry::Kind::MessageBar) m_entries.append(entry);
    // Covers an entry deleted without being closed, which does not pass through entryClosed().
    connect(entry, &QObject::destroyed, this, [this] { updateMask(); });
    // This shows the host, and must come before the focus calls: a child of a hidden widget does
    // not appear.
    updateMask();
    entry->show();
    entry->raise();
    // A bar already showing stays above whatever opens after it.
    if (m_messageBar && entry != m_messageBar) m_messageBar->raise();
    if (entry->isModal()) {
        if (QWidget* first = entry->content() ? firstFocusable(entry->content()) : nullptr)
            first->setFocus(Qt::PopupFocusReason);
        else
            entry->setFocus(Qt::PopupFocusReason);
    }

    if (motionEnabled()) {
        const bool sheet = entry->kind() == OverlayEntry::Kind::Sheet;
        // Must be in place before the first setProgress(), which looks the effect up on the entry.
        if (!sheet) entry->setGraphicsEffect(new QGraphicsOpacityEffect(entry));
        auto* anim = new QVariantAnimation(entry);
        entry->m_animation = anim;
        const bool stage = entry->kind() == OverlayEntry::Kind::Stage;
        anim->setDuration(sheet ? kSheetEnterMs : stage ? kStageEnterMs : kEnterMs);
        anim->setEasingCurve(sheet ? QEasingCurve::OutCubic : QEasingCurve::OutQuad);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QVariantAnimation::valueChanged, entry,
                [entry](const QVariant& v) { entry->setProgress(v.toDouble()); });
        // Applied before the start so the entry is not painted fully open for a frame.
        entry->setProgress(0.0);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    Q_EMIT entriesChanged();
    return entry;
}

OverlayEntry* OverlayHost::showDialog(QWidget* content, bool dismissible) {
    return add(new OverlayEntry(OverlayEntry::Kind::Dialog, content, dismissible, this));
}

OverlayEntry* OverlayHost::showStage(QWidget* content, bool dismissible) {
    return add(new OverlayEntry(OverlayEntry::Kind::Stage, content, dismissible, this));
}

OverlayEntry* OverlayHost::showSheet(QWidget* content, const SheetOptions& options) {
    auto* entry = new OverlayEntry(OverlayEntry::Kind::Sheet, content, options.dismissible, this);
    // Set before add(), which already measures the content with it.
    entry->m_scrollable = options.scrollable;
    return add(entry);
}

OverlayEntry* OverlayHost::showPopup(QWidget* content, const QPoint& at) {
    auto* entry = new OverlayEntry(OverlayEntry::Kind::Popup, content, true, this);
    // In host coordinates, as the entry covers the whole host; contentRect() moves it inside if
    // needed.
    entry->m_anchor = at;
    return add(entry);
}

OverlayEntry* OverlayHost::showMessageBar(QWidget* content, int durationMs) {
    // One bar at a time: closing the old one clears m_messageBar before the new bar takes its
    // place. That assignment comes before add(), whose mask and stacking steps look at
    // m_messageBar.
    if (m_messageBar) m_messageBar->close(QVariant());
    auto* entry = new OverlayEntry(OverlayEntry::Kind::MessageBar, content, false, this);
    m_messageBar = entry;
    add(entry);
    resizeEvent(nullptr); // places the bar
    // Starting a running timer restarts it, so the new bar gets its full time and not the rest of
    // the old one's. A negative duration counts as 0 and closes the bar on a later turn of the
    // event loop.
    m_messageTimer->start(std::max(0, int(std::lround(durationMs * g_messageTimeScale))));
    return entry;
}

void OverlayHost::setMessageTimeScaleForTests(double scale) {
    // Zero or a negative scale restores normal time.
    g_messageTimeScale = scale > 0 ? scale : 1.0;
}

OverlayEntry* OverlayHost::showMessage(const QString& text, int durationMs) {
    const Theme& t = Theme::current();
    auto* label = new QLabel(text);
    // Messages carry server and user text: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(t.snackBar.font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, t.snackBar.color);
    label->setPalette(pal);
    label->setObjectName(QStringLiteral("messageText"));
    return showMessageBar(label, durationMs);
}

QList<OverlayEntry*> OverlayHost::entries() const {
    QList<OverlayEntry*> out;
    for (const auto& e : m_entries) {
        // Entries stay in opening order, which makes the last one the topmost. Deleted, closed and
        // set-aside ones are skipped.
        if (e && !e->isClosed() && !e->isAside()) out << e.data();
    }
    return out;
}

void OverlayHost::setAside(OverlayEntry* entry, bool aside) {
    if (!entry || entry->m_aside == aside) return;
    // The entry keeps its place in m_entries and its result stays pending, so it can come back
    // where it was.
    entry->m_aside = aside;
    entry->setVisible(!aside);
    updateMask();
    Q_EMIT entriesChanged();
}

OverlayEntry* OverlayHost::topmost() const {
    const QList<OverlayEntry*> open = entries();
    return open.isEmpty() ? nullptr : open.last();
}

OverlayEntry* OverlayHost::messageBar() const {
    return m_messageBar && !m_messageBar->isClosed() ? m_messageBar.data() : nullptr;
}

bool OverlayHost::dismissTopmost() {
    OverlayEntry* top = topmost();
    if (!top) return false;
    // An entry that is not dismissible stays open, yet the answer is still true: the request was
    // meant for it and must not reach the page.
    top->dismiss();
    return true;
}

void OverlayHost::closeAll() {
    // Works on a copy because each close edits m_entries. Going from the top down hands the focus
    // back layer by layer to the page. Entries set aside are not in the list and stay.
    const QList<OverlayEntry*> open = entries();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->finishClose(QVariant());
    if (m_messageBar) m_messageBar->close(QVariant());
    m_messageTimer->stop();
}

void OverlayHost::entryClosed(OverlayEntry* entry) {
    // Closed by a click (in the turn of a press or a release here): its double click may still come.
    if (entry->isModal() && m_clickTurn) m_doubleClickShield = true;
    // Dropped before updateMask(), so the mask is computed from what remains.
    m_entries.removeAll(entry);
    if (entry == m_messageBar) m_messageBar = nullptr;
    updateMask();
    Q_EMIT entriesChanged();
}

void OverlayHost::updateMask() {
    QRegion region;
    bool full = false;
    for (OverlayEntry* e : entries())
        full = true, region += e->geometry();
    if (OverlayEntry* bar = messageBar()) region += bar->geometry();
    if (region.isEmpty()) {
        hide();
        return;
    }
    // With an entry open the host takes the whole window. With just the message bar it is masked
    // to the bar, so clicks elsewhere reach the page.
    if (full)
        clearMask();
    else
        setMask(region);
    show();
}

void OverlayHost::resizeEvent(QResizeEvent*) {
    for (OverlayEntry* e : entries()) {
        e->setGeometry(rect());
        e->layoutContent();
    }
    if (OverlayEntry* bar = messageBar()) {
        const Theme& t = Theme::current();
        const QMargins m = t.snackBarMargin;
        // Across a wide window the bar keeps a readable width and stands centred.
        const int w = std::min(kMessageBarMaxWidth, std::max(0, width() - m.left() - m.right()));
        // With side margins of 16, a 1000 wide window gives a 672 wide bar at x = 164, and a 400
        // wide one gives 368 at x = 16.
        const int x = std::max(m.left(), (width() - w) / 2);
        const int contentW = std::max(0, w - kMessageBarPadding.left() - kMessageBarPadding.right());
        const int contentH = bar->content() ? heightFor(bar->content(), contentW) : 20;
        const int h = contentH + kMessageBarPadding.top() + kMessageBarPadding.bottom();
        bar->setGeometry(x, height() - m.bottom() - h, w, h);
        bar->layoutContent();
    }
    updateMask();
}

bool OverlayHost::swallowsClick(QObject* watched, QEvent::Type type) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window()) return false;
    // Marks the current turn of the event loop as caused by a click; the zero timer clears it
    // afterwards. An overlay closed later, by code or a timer, therefore does not raise the
    // shield.
    if (!m_clickTurn) {
        m_clickTurn = true;
        QTimer::singleShot(0, this, [this] { m_clickTurn = false; });
    }
    switch (type) {
    case QEvent::MouseButtonPress:
        // A new click: whatever closed before is over.
        m_doubleClickShield = false;
        m_swallowRelease = false;
        return false;
    case QEvent::MouseButtonDblClick:
        // Qt delivers a double click as press, release, double click, release. If the first pair
        // closed a modal entry, the second would land on the page below, so the double click is
        // swallowed here and its release after it.
        if (!m_doubleClickShield) return false;
        m_doubleClickShield = false;
        m_swallowRelease = true;
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_swallowRelease) return false;
        m_swallowRelease = false;
        return true;
    default:
        return false;
    }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
        type == QEvent::MouseButtonRelease)
        return swallowsClick(watched, type);
    // Esc first comes as a ShortcutOverride, then as a KeyPress if no shortcut takes it; both are
    // needed below.
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || !m_escEnabled) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window()) return false;
    if (!topmost()) {
        // A key press travels from the focus up to the window and passes here at every step: one that
        // arrives at the window was taken by no layer on the way.
        if (type != QEvent::KeyPress || target != window()) return false;
        Q_EMIT escapeUnclaimed();
        return true;
    }
    if (type == QEvent::ShortcutOverride) {
        // Esc belongs to the overlay, not to a shortcut of the page below.
        event->accept();
        return true;
    }
    // Consumed whether or not the entry closes, so Esc does not also act on the page.
    dismissTopmost();
    return true;
}
