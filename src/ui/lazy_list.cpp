#include "ui/lazy_list.h"

#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaMethod>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

LazyList::LazyList(Options options, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_options(options) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    styleScrollArea(this);
    verticalScrollBar()->setSingleStep(m_options.step);
    m_tops = {m_options.margins.top()};
    m_fill = new QTimer(this);
    m_fill->setSingleShot(true);
    m_fill->setInterval(0);
    connect(m_fill, &QTimer::timeout, this, &LazyList::fillMargin);
    if (m_options.hosted) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        watchAncestors();
    }
}

LazyList::LazyList(Factory factory, Binder binder, QWidget* parent)
    : LazyList(Options{}, parent) {
    m_binder = [this, factory = std::move(factory), binder = std::move(binder)](QWidget* row,
                                                                                const Item& item) {
        if (!row) {
            row = factory(item.kind);
            row->setParent(viewport());
        }
        binder(row, item);
        return row;
    };
}

void LazyList::setRows(const QStringList& keys) {
    QList<Item> items;
    items.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i)
        items.append(Item{0, kMeasured, keys.at(i), i});
    setItems(std::move(items));
}

QStringList LazyList::keys() const {
    QStringList out;
    out.reserve(m_items.size());
    for (const Item& item : m_items)
        out << item.key;
    return out;
}

void LazyList::setItems(QList<Item> items) {
    if (m_options.keepTopRow && !m_pendingAnchor) m_pendingAnchor = anchorNow();
    m_items = std::move(items);
    m_indexOf.clear();
    m_indexOf.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i)
        m_indexOf.insert(m_items.at(i).key, i);
    // Rebinding can ask for a layout at once (a picture found in the cache): it waits until the built rows
    // are walked, since a layout adds and drops rows.
    const bool wasInLayout = std::exchange(m_inLayout, true);
    const int width = rowWidth();
    for (auto it = m_built.begin(); it != m_built.end();) {
        const int row = m_indexOf.value(it.key(), -1);
        // Rows whose key is gone, or whose kind changed, are let go; the rest are bound again.
        if (row < 0 || m_items.at(row).kind != m_kindOf.value(it.value())) {
            release(it.value());
            m_heights.remove(it.key());
            it = m_built.erase(it);
            continue;
        }
        const Item& item = m_items.at(row);
        QWidget* bound = m_binder(it.value(), item);
        if (bound != it.value()) {
            release(it.value());
            bound->setParent(viewport());
            m_kindOf.insert(bound, item.kind);
            bound->show();
            it.value() = bound;
        }
        if (item.height == kMeasured) {
            if (m_width == viewport()->width()) {
                bound->resize(width, bound->height());
                m_heights.insert(it.key(), measure(bound));
            } else {
                m_heights.remove(it.key());
            }
        }
        ++it;
    }
    m_inLayout = wasInLayout;
    // Heights of rows no longer listed go once they outnumber the rows: a list that slides along a
    // stream (an open busy chat) keeps them from growing without end.
    if (m_heights.size() > 2 * m_items.size() + 64) {
        for (auto it = m_heights.begin(); it != m_heights.end();)
            it = m_indexOf.contains(it.key()) ? std::next(it) : m_heights.erase(it);
    }
    syncRowHeights();
    // Without the top row kept, the offset stays: the tops are brought up to date before the layout
    // looks for the row at the top.
    if (!m_options.keepTopRow) updateTops();
    relayout();
}

void LazyList::release(QWidget* w) {
    w->hide();
    if (m_options.reuse) {
        m_free[m_kindOf.value(w)].append(w);
    } else {
        m_kindOf.remove(w);
        delete w;
    }
}

std::optional<LazyList::Anchor> LazyList::anchorNow() const {
    if (m_items.isEmpty() || m_tops.size() != m_items.size() + 1) return std::nullopt;
    const int top = verticalScrollBar()->value();
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, top);
    const int row = qMax(0, int(after - m_tops.cbegin()) - 1);
    return Anchor{m_items.at(row).key, m_tops.at(row) - top};
}

int LazyList::rowTop(int row) const {
    return m_tops.value(row, m_tops.isEmpty() ? 0 : m_tops.back());
}

int LazyList::rowHeight(int row) const {
    if (m_tops.size() == m_items.size() + 1 && row >= 0 && row < m_items.size())
        return m_tops.at(row + 1) - m_tops.at(row);
    return kEstimate;
}

int LazyList::contentHeight() const {
    return m_tops.back() + m_options.margins.bottom();
}

int LazyList::rowWidth() const {
    return viewport()->width() - m_options.margins.left() - m_options.margins.right();
}

void LazyList::forgetHeights() {
    m_heights.clear();
    syncRowHeights();
}

// The heights by row, so the tops are summed without a look-up per row on every scroll step.
void LazyList::syncRowHeights() {
    m_rowHeights.resize(m_items.size());
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items.at(i);
        m_rowHeights[i] = item.height == kMeasured ? m_heights.value(item.key, -1) : item.height;
    }
}

int LazyList::offset() const {
    return verticalScrollBar()->value();
}

int LazyList::maxOffset() const {
    return verticalScrollBar()->maximum();
}

void LazyList::setOffset(int value) {
    verticalScrollBar()->setValue(value);
}

void LazyList::scrollTo(int target, int durationMs) {
    if (m_scroll) {
        m_scroll->stop();
        delete m_scroll;
        m_scroll = nullptr;
    }
    target = qBound(0, target, maxOffset());
    if (durationMs <= 0 || !motionEnabled()) {
        setOffset(target);
        return;
    }
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(durationMs);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    m_scroll->setStartValue(offset());
    m_scroll->setEndValue(target);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOffset(v.toInt()); });
    connect(m_scroll, &QVariantAnimation::finished, this, [this] {
        m_scroll->deleteLater();
        m_scroll = nullptr;
    });
    m_scroll->start();
}

bool LazyList::isAnimating() const {
    return m_scroll != nullptr;
}

void LazyList::scrollToEnd(bool animate) {
    relayout();
    scrollTo(maxOffset(), animate ? 280 : 0);
}

void LazyList::showRow(int row, double fraction, int durationMs) {
    if (row < 0 || row >= rowCount()) return;
    const int target = rowTop(row) - int(viewport()->height() * fraction);
    scrollTo(target, durationMs);
}

void LazyList::ensureVisible(const QString& key) {
    const int row = indexOf(key);
    if (row < 0) return;
    const int top = rowTop(row);
    const int bottom = top + rowHeight(row);
    if (top < offset())
        setOffset(top);
    else if (bottom > offset() + viewport()->height())
        setOffset(bottom - viewport()->height());
}

void LazyList::invalidateHeights() {
    forgetHeights();
    relayout();
}

void LazyList::rebuildRows() {
    for (QWidget* w : std::as_const(m_built))
        delete w;
    for (const QList<QWidget*>& pool : std::as_const(m_free))
        qDeleteAll(pool);
    m_built.clear();
    m_free.clear();
    m_kindOf.clear();
    forgetHeights();
    relayout();
}

void LazyList::updateTops() {
    const int n = int(m_items.size());
    m_tops.resize(n + 1);
    auto heightOf = [&](int i) { return m_rowHeights.at(i) < 0 ? kEstimate : m_rowHeights.at(i); };
    int others = 0;
    bool filling = false;
    for (int i = 0; i < n; ++i) {
        if (m_items.at(i).fill)
            filling = true;
        else
            others += heightOf(i);
    }
    // A hosted list is as tall as its rows: nothing is left to fill.
    const int room = filling && !m_options.hosted ? viewport()->height() - m_options.margins.top() -
                                                        m_options.margins.bottom() - others
                                                  : 0;
    int y = m_options.margins.top();
    for (int i = 0; i < n; ++i) {
        const Item& item = m_items.at(i);
        m_tops[i] = y;
        y += item.fill ? std::max(heightOf(i), room) : heightOf(i);
    }
    m_tops[n] = y;
}

int LazyList::measure(QWidget* w) const {
    const int width = rowWidth();
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

void LazyList::fillMargin() {
    m_filling = true;
    relayout();
    m_filling = false;
}

void LazyList::relayout() {
    if (m_inLayout || !m_binder) return;
    m_inLayout = true;
    // Rows measured above the view must not move what is shown: the row at the top stays where it was.
    // A hosted list leaves that to the page that scrolls it.
    const std::optional<Anchor> anchor =
        m_options.hosted ? std::nullopt : (m_pendingAnchor ? m_pendingAnchor : anchorNow());
    m_pendingAnchor.reset();
    if (viewport()->width() != m_width) {
        m_width = viewport()->width();
        forgetHeights();
    }
    const int width = rowWidth();
    const int viewHeight = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    auto applyRange = [&] {
        updateTops();
        const int max = m_options.hosted ? 0 : qMax(0, contentHeight() - viewHeight);
        const QSignalBlocker block(bar);
        bar->setRange(0, max);
        bar->setPageStep(viewHeight);
        const int row = anchor ? indexOf(anchor->key) : -1;
        if (row >= 0 && !m_scroll) bar->setValue(qBound(0, m_tops[row] - anchor->shift, max));
    };
    applyRange();
    QElapsedTimer fillClock;
    fillClock.start();
    bool marginLeft = false;
    for (int pass = 0; pass < 4; ++pass) {
        const QRect band = viewBand();
        const int top = band.top();
        const int bottom = top + band.height();
        const int from = top - kAhead;
        const int to = bottom + kAhead;
        const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, from);
        const int start = qMax(0, int(first - m_tops.cbegin()) - 1);
        int end = start;
        while (end < m_items.size() && m_tops[end] < to)
            ++end;
        // Rows out of reach are let go first, so the rows coming in can take their widgets.
        for (auto it = m_built.begin(); it != m_built.end();) {
            const int row = indexOf(it.key());
            if (row < start || row >= end) {
                release(it.value());
                it = m_built.erase(it);
            } else {
                ++it;
            }
        }
        bool measured = false;
        auto build = [&](int i) {
            const Item& item = m_items.at(i);
            QWidget* w = m_built.value(item.key);
            if (!w) {
                QWidget* reused = nullptr;
                if (m_options.reuse) {
                    QList<QWidget*>& pool = m_free[item.kind];
                    if (!pool.isEmpty()) reused = pool.takeLast();
                }
                w = m_binder(reused, item);
                if (reused && w != reused) release(reused);
                if (w->parentWidget() != viewport()) w->setParent(viewport());
                m_kindOf.insert(w, item.kind);
                m_built.insert(item.key, w);
                // Sized before it shows, or showing measures it at a width it will never have.
                w->resize(width, item.height == kMeasured ? w->height() : rowHeight(i));
                w->show();
            }
            if (m_rowHeights.at(i) < 0) {
                w->resize(width, w->height());
                m_rowHeights[i] = measure(w);
                m_heights.insert(item.key, m_rowHeights.at(i));
                measured = true;
            }
        };
        QList<int> margin; // rows near the view still to build
        for (int i = start; i < end; ++i) {
            const bool shown = m_tops[i] < bottom && m_tops[i + 1] > top;
            if (shown || !m_options.buildAheadWhenIdle || m_built.contains(m_items.at(i).key))
                build(i);
            else
                margin << i;
        }
        // Rows around the view are built while the event loop is idle, nearest first and a few
        // milliseconds at a time, so a scroll step never pays for a whole margin of new rows.
        if (m_filling) {
            auto distance = [&](int i) {
                return m_tops[i] >= bottom ? m_tops[i] - bottom : top - m_tops[i + 1];
            };
            std::stable_sort(margin.begin(), margin.end(),
                             [&](int a, int b) { return distance(a) < distance(b); });
            int builtNow = 0;
            while (!margin.isEmpty() && (builtNow == 0 || fillClock.elapsed() < kFillBudgetMs)) {
                build(margin.takeFirst());
                ++builtNow;
            }
        }
        marginLeft = !margin.isEmpty();
        applyRange();
        if (!measured) break;
    }
    if (marginLeft) m_fill->start();
    // A hosted list's height is its rows': the page's layout learns of every change.
    if (m_options.hosted && contentHeight() != m_hintHeight) {
        m_hintHeight = contentHeight();
        updateGeometry();
    }
    const int top = bar->value();
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        const int row = indexOf(it.key());
        it.value()->setGeometry(m_options.margins.left(), m_tops[row] - top, width, rowHeight(row));
    }
    m_inLayout = false;
    Q_EMIT laidOut();
}

void LazyList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void LazyList::scrollContentsBy(int, int) {
    relayout();
    Q_EMIT scrolled();
}

bool LazyList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QAbstractScrollArea::viewportEvent(event);
}

void LazyList::wheelEvent(QWheelEvent* event) {
    if (m_options.hosted) {
        // The page around it scrolls.
        event->ignore();
        return;
    }
    // A wheel or touchpad pull past the top refreshes, as a pull would on a touch screen; a list nobody
    // refreshes lets the wheel go on to what holds it.
    const int dy = event->angleDelta().y();
    if (isSignalConnected(QMetaMethod::fromSignal(&LazyList::pulledAtTop)) &&
        verticalScrollBar()->value() == 0 && dy > 0 && std::abs(dy) > std::abs(event->angleDelta().x())) {
        m_pull += dy;
        if (m_pull >= kPullDistance) {
            m_pull = 0;
            Q_EMIT pulledAtTop();
        }
        event->accept();
        return;
    }
    if (dy < 0) m_pull = 0;
    QAbstractScrollArea::wheelEvent(event);
}

// ---------------------------------------------------------------- a list inside a scrolling page

QSize LazyList::sizeHint() const {
    if (!m_options.hosted) return QAbstractScrollArea::sizeHint();
    return {QAbstractScrollArea::sizeHint().width(), contentHeight()};
}

QWidget* LazyList::viewClip() const {
    if (m_clip && m_clip->isAncestorOf(this)) return m_clip;
    return window();
}

QRect LazyList::viewBand() const {
    if (!m_options.hosted)
        return {0, verticalScrollBar()->value(), viewport()->width(), viewport()->height()};
    QWidget* clip = viewClip();
    if (clip == viewport() || !clip->isAncestorOf(viewport())) return viewport()->rect();
    return {viewport()->mapFrom(clip, QPoint(0, 0)), clip->size()};
}

void LazyList::watchAncestors() {
    for (const QPointer<QWidget>& w : std::as_const(m_watched))
        if (w) w->removeEventFilter(this);
    m_watched.clear();
    m_clip = nullptr;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w) {
            m_clip = w;
            break;
        }
    }
}

bool LazyList::event(QEvent* event) {
    if (m_options.hosted && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        watchAncestors();
        relayout();
    }
    return QAbstractScrollArea::event(event);
}

bool LazyList::eventFilter(QObject* watched, QEvent* event) {
    // The page scrolls by moving what holds the list; any move or resize on the way changes the view.
    const bool ancestor =
        m_options.hosted && watched->isWidgetType() && static_cast<QWidget*>(watched)->isAncestorOf(this);
    if (!ancestor) return QAbstractScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        relayout();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        relayout();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
