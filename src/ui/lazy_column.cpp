/*
 * Shows a long column of widgets while building only those near the view. Changes of rows, width
 * or offset all end in relayout(), which sums row heights into tops, builds and measures the rows
 * in reach, deletes the others and places what is left. Heights are estimates until measured, so
 * the top row is remembered as an anchor and the scroll value corrected around it. A zero-delay
 * timer runs the same layout again to build the rows just outside the view.
 */
#include "ui/lazy_column.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <utility>

LazyColumn::LazyColumn(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(this);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // One entry more than there are rows, even with no rows: contentHeight() reads the last one as
    // the end of the rows.
    m_tops = {kTopMargin};
    m_fill = new QTimer(this);
    m_fill->setSingleShot(true);
    m_fill->setInterval(0);
    connect(m_fill, &QTimer::timeout, this, &LazyColumn::fillMargin);
}

void LazyColumn::fillMargin() {
    m_filling = true;
    relayout();
    m_filling = false;
}

void LazyColumn::setRows(const QStringList& keys) {
    // Taken while the old keys and tops still match. If relayout() returned early the earlier
    // anchor is still pending, and it is the one to keep.
    if (!m_pendingAnchor) m_pendingAnchor = anchorNow();
    m_keys = keys;
    m_indexOf.clear();
    m_indexOf.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i)
        m_indexOf.insert(keys.at(i), i);
    // Rebinding can ask for a layout at once (a picture found in the cache): it waits until the built rows
    // are walked, since a layout adds and drops rows.
    const bool wasInLayout = std::exchange(m_inLayout, true);
    // Widgets of rows that left the list go at once; the rest are rebound and measured again.
    const int width = viewport()->width() - 2 * kSideMargin;
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (!m_indexOf.contains(it.key())) {
            delete it.value();
            m_heights.remove(it.key());
            it = m_built.erase(it);
            continue;
        }
        m_binder(m_indexOf.value(it.key()), it.value(), viewport());
        // Measuring pays off only at the width of the last layout; after a width change relayout()
        // forgets every height anyway.
        if (m_width == viewport()->width()) {
            it.value()->resize(width, it.value()->height());
            m_heights.insert(it.key(), measure(it.value()));
        } else {
            m_heights.remove(it.key());
        }
        ++it;
    }
    m_inLayout = wasInLayout;
    syncRowHeights();
    relayout();
}

std::optional<LazyColumn::Anchor> LazyColumn::anchorNow() const {
    if (m_keys.isEmpty() || m_tops.size() != m_keys.size() + 1) return std::nullopt;
    const int top = verticalScrollBar()->value();
    // Finds the last row starting at or above the offset. With tops 12, 68, 124, 180 and offset
    // 100 the search stops at 124, so the row is 1 and its shift 68 - 100 = -32. At offset 0
    // nothing lies above, and row 0 is taken with shift 12.
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, top);
    const int row = qMax(0, int(after - m_tops.cbegin()) - 1);
    return Anchor{m_keys.at(row), m_tops.at(row) - top};
}

int LazyColumn::rowTop(int row) const {
    return m_tops.value(row, m_tops.isEmpty() ? 0 : m_tops.back());
}

int LazyColumn::rowHeight(int row) const {
    const int height = m_rowHeights.value(row, -1);
    return height < 0 ? kEstimate : height;
}

void LazyColumn::setMeasured(int row, int height) {
    // Both stores change together: the one by key outlives a new row list, the one by row feeds
    // updateTops().
    m_heights.insert(m_keys.at(row), height);
    m_rowHeights[row] = height;
}

void LazyColumn::syncRowHeights() {
    m_rowHeights.resize(m_keys.size());
    for (int i = 0; i < m_keys.size(); ++i)
        m_rowHeights[i] = m_heights.value(m_keys.at(i), -1);
}

void LazyColumn::forgetHeights() {
    m_heights.clear();
    m_rowHeights.fill(-1);
}

int LazyColumn::contentHeight() const {
    return m_tops.back() + kBottomMargin;
}

int LazyColumn::offset() const {
    return verticalScrollBar()->value();
}

int LazyColumn::maxOffset() const {
    return verticalScrollBar()->maximum();
}

void LazyColumn::setOffset(int value) {
    verticalScrollBar()->setValue(value);
}

void LazyColumn::scrollTo(int target, int durationMs) {
    // A new target replaces a running animation, which would otherwise go on setting its own
    // offsets.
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
        // The animation is still emitting its signal here, so it is deleted later; the pointer is
        // cleared at once, since relayout() holds the anchor only while it is null.
        m_scroll->deleteLater();
        m_scroll = nullptr;
    });
    m_scroll->start();
}

bool LazyColumn::isAnimating() const {
    return m_scroll != nullptr;
}

void LazyColumn::scrollToEnd(bool animate) {
    relayout();
    scrollTo(maxOffset(), animate ? 280 : 0);
}

void LazyColumn::showRow(int row, double fraction, int durationMs) {
    if (row < 0 || row >= rowCount()) return;
    const int target = rowTop(row) - int(viewport()->height() * fraction);
    scrollTo(target, durationMs);
}

void LazyColumn::invalidateHeights() {
    forgetHeights();
    relayout();
}

void LazyColumn::rebuildRows() {
    qDeleteAll(m_built);
    m_built.clear();
    // The keys stay, so the layout below asks the binder for new widgets and measures them afresh.
    forgetHeights();
    relayout();
}

void LazyColumn::updateTops() {
    m_tops.resize(m_keys.size() + 1);
    int y = kTopMargin;
    for (int i = 0; i < m_keys.size(); ++i) {
        m_tops[i] = y;
        const int height = m_rowHeights.at(i);
        y += height < 0 ? kEstimate : height;
    }
    m_tops[m_keys.size()] = y;
}

int LazyColumn::measure(QWidget* w) const {
    const int width = viewport()->width() - 2 * kSideMargin;
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

void LazyColumn::relayout() {
    // Building, resizing or showing a row can ask for a layout again; a nested one would change
    // m_built and the tops under the loops below.
    if (m_inLayout || !m_binder) return;
    m_inLayout = true;
    // Rows measured above the view must not move what is shown: the row at the top stays where it was.
    const std::optional<Anchor> anchor = m_pendingAnchor ? m_pendingAnchor : anchorNow();
    m_pendingAnchor.reset();
    const int width = viewport()->width();
    if (width != m_width) {
        m_width = width;
        forgetHeights();
    }
    const int viewHeight = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    auto applyRange = [&] {
        updateTops();
        const int max = qMax(0, contentHeight() - viewHeight);
        // Without this, setting the range or value would reach scrollContentsBy() and emit
        // scrolled() for a correction nobody scrolled.
        const QSignalBlocker block(bar);
        bar->setRange(0, max);
        bar->setPageStep(viewHeight);
        const int row = anchor ? m_indexOf.value(anchor->key, -1) : -1;
        // If a row above is measured at 120 instead of 56, the anchor's top grows by 64 and so
        // does the offset, and the view stands still. A running animation sets the offset itself
        // and is left alone; an anchor whose key is gone leaves the offset merely clamped to the
        // range.
        if (row >= 0 && !m_scroll) bar->setValue(qBound(0, m_tops[row] - anchor->shift, max));
    };
    applyRange();
    QElapsedTimer fillClock;
    fillClock.start();
    bool marginLeft = false;
    // Measured heights move the tops and can bring other rows into reach, so the pass repeats
    // until nothing new was measured, four times at most.
    for (int pass = 0; pass < 4; ++pass) {
        const int top = bar->value();
        const int bottom = top + viewHeight;
        const int from = top - kCacheExtent;
        const int to = bottom + kCacheExtent;
        const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, from);
        const int start = qMax(0, int(first - m_tops.cbegin()) - 1);
        bool measured = false;
        QSet<QString> wanted;
        QList<int> margin; // rows near the view still to build
        auto build = [&](int i) {
            const QString& key = m_keys.at(i);
            QWidget* w = m_built.value(key);
            if (!w) {
                w = m_binder(i, nullptr, viewport());
                m_built.insert(key, w);
                // Sized before it shows, or showing measures it at a width it will never have.
                w->resize(width - 2 * kSideMargin, w->height());
                w->show();
            }
            if (m_rowHeights.at(i) < 0) {
                w->resize(width - 2 * kSideMargin, w->height());
                setMeasured(i, measure(w));
                measured = true;
            }
        };
        for (int i = start; i < m_keys.size() && m_tops[i] < to; ++i) {
            wanted.insert(m_keys.at(i));
            // Rows already built go through build() as well, since their height may have been
            // forgotten and must be measured again.
            const bool shown = m_tops[i] < bottom && m_tops[i + 1] > top;
            if (shown || m_built.contains(m_keys.at(i)))
                build(i);
            else
                margin << i;
        }
        // Rows in view are built now; those around it while the event loop is idle, nearest first and a
        // few milliseconds at a time, so a scroll step never pays for a whole margin of new rows.
        if (m_filling) {
            auto distance = [&](int i) {
                // The gap between row and view: with the view from 400 to 1000, a row starting at
                // 1100 and one ending at 300 are both 100 away.
                return m_tops[i] >= bottom ? m_tops[i] - bottom : top - m_tops[i + 1];
            };
            std::stable_sort(margin.begin(), margin.end(),
                             [&](int a, int b) { return distance(a) < distance(b); });
            int builtNow = 0;
            // At least one row is built even when the time is already spent, so each idle run
            // makes progress.
            while (!margin.isEmpty() && (builtNow == 0 || fillClock.elapsed() < kFillBudgetMs)) {
                build(margin.takeFirst());
                ++builtNow;
            }
        }
        marginLeft = !margin.isEmpty();
        for (auto it = m_built.begin(); it != m_built.end();) {
            if (!wanted.contains(it.key())) {
                // Only the widget goes; its height stays in m_heights, so the tops do not fall
                // back to the estimate.
                delete it.value();
                it = m_built.erase(it);
            } else {
                ++it;
            }
        }
        applyRange();
        if (!measured) break;
    }
    // Rows still missing wait for the next idle run, which starts the timer again until the margin
    // is full.
    if (marginLeft) m_fill->start();
    const int top = bar->value();
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        const int row = m_indexOf.value(it.key());
        // Tops are in content coordinates, the widgets in the viewport's, so the offset is taken
        // off.
        it.value()->setGeometry(kSideMargin, m_tops[row] - top, width - 2 * kSideMargin, rowHeight(row));
    }
    m_inLayout = false;
    Q_EMIT laidOut();
}

void LazyColumn::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void LazyColumn::scrollContentsBy(int, int) {
    // Nothing is shifted by the base class: the layout places every built row for the new offset
    // before listeners hear of the scroll.
    relayout();
    Q_EMIT scrolled();
}

bool LazyColumn::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QAbstractScrollArea::viewportEvent(event);
}
