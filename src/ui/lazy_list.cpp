#include "ui/lazy_list.h"

#include "ui/ui_common.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

LazyList::LazyList(Factory factory, Binder binder, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_factory(std::move(factory))
    , m_binder(std::move(binder)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    styleScrollArea(this);
    verticalScrollBar()->setSingleStep(48);
}

void LazyList::setItems(QList<Item> items) {
    m_items = std::move(items);
    // Rows whose key is gone, or whose kind changed, go back to the pool.
    QSet<QString> keys;
    QHash<QString, int> kinds;
    for (const Item& item : std::as_const(m_items)) {
        keys.insert(item.key);
        kinds.insert(item.key, item.kind);
    }
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (!keys.contains(it.key()) || kinds.value(it.key()) != m_kindOf.value(it.value())) {
            it.value()->hide();
            m_free[m_kindOf.value(it.value())].append(it.value());
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    measure();
    QHash<QString, const Item*> byKey;
    for (const Item& item : std::as_const(m_items))
        byKey.insert(item.key, &item);
    for (auto it = m_live.constBegin(); it != m_live.constEnd(); ++it)
        m_binder(it.value(), *byKey.value(it.key()));
    place();
}

void LazyList::measure() {
    const int n = int(m_items.size());
    m_tops.resize(n);
    m_heights.resize(n);
    int top = 0;
    int fixedAfter = 0;
    for (const Item& item : std::as_const(m_items))
        fixedAfter += item.fill ? 0 : item.height;
    for (int i = 0; i < n; ++i) {
        const Item& item = m_items[i];
        int height = item.height;
        if (item.fill) height = std::max(item.height, viewport()->height() - fixedAfter);
        m_tops[i] = top;
        m_heights[i] = height;
        top += height;
    }
    m_total = top;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, m_total - viewport()->height()));
}

void LazyList::place() {
    const int scroll = verticalScrollBar()->value();
    const int from = scroll - kAhead;
    const int to = scroll + viewport()->height() + kAhead;
    const int n = int(m_items.size());
    // The first row that reaches into the window.
    const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend(), from) - m_tops.cbegin();
    int begin = std::max<int>(0, int(first) - 1);
    int end = begin;
    while (end < n && m_tops[end] < to)
        ++end;

    QSet<QString> wanted;
    for (int i = begin; i < end; ++i) {
        if (m_tops[i] + m_heights[i] > from) wanted.insert(m_items[i].key);
    }
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (!wanted.contains(it.key())) {
            it.value()->hide();
            m_free[m_kindOf.value(it.value())].append(it.value());
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    const int width = viewport()->width();
    for (int i = begin; i < end; ++i) {
        const Item& item = m_items[i];
        if (!wanted.contains(item.key)) continue;
        QWidget* row = m_live.value(item.key);
        if (!row) {
            QList<QWidget*>& pool = m_free[item.kind];
            if (!pool.isEmpty()) {
                row = pool.takeLast();
            } else {
                row = m_factory(item.kind);
                row->setParent(viewport());
                m_kindOf.insert(row, item.kind);
            }
            m_live.insert(item.key, row);
            m_binder(row, item);
        }
        row->setGeometry(0, m_tops[i] - scroll, width, m_heights[i]);
        if (!row->isVisible()) row->show();
    }
}

void LazyList::ensureVisible(const QString& key) {
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].key != key) continue;
        QScrollBar* bar = verticalScrollBar();
        if (m_tops[i] < bar->value())
            bar->setValue(m_tops[i]);
        else if (m_tops[i] + m_heights[i] > bar->value() + viewport()->height())
            bar->setValue(m_tops[i] + m_heights[i] - viewport()->height());
        return;
    }
}

void LazyList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    measure();
    place();
}

void LazyList::scrollContentsBy(int, int) {
    place();
    Q_EMIT scrolled();
}

void LazyList::wheelEvent(QWheelEvent* event) {
    // A wheel or touchpad pull past the top refreshes, as a pull would on a touch screen.
    const int dy = event->angleDelta().y();
    if (verticalScrollBar()->value() == 0 && dy > 0 && std::abs(dy) > std::abs(event->angleDelta().x())) {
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
