// A vertical list that keeps widgets only for the rows near the viewport: rows that scroll away are
// hidden and reused for rows of the same kind, so ten thousand rows cost what a screenful costs.
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class LazyList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows are laid out this far beyond the visible area.
    static constexpr int kAhead = 600;
    // Wheel movement past the top that counts as a pull.
    static constexpr int kPullDistance = 240;

    struct Item {
        int kind = 0;
        int height = 0;
        QString key; // stable for the row's content (a chat id), so an open swipe survives a rebuild
        int index = 0;
        bool fill = false; // takes at least the viewport height left below the rows before it
    };
    using Factory = std::function<QWidget*(int kind)>;
    using Binder = std::function<void(QWidget* row, const Item& item)>;

    LazyList(Factory factory, Binder binder, QWidget* parent = nullptr);

    // Replaces the rows; the scroll position stays and every live row is bound again.
    void setItems(QList<Item> items);
    const QList<Item>& items() const { return m_items; }
    // The live widget of a row, or null while it is out of reach.
    QWidget* widgetFor(const QString& key) const { return m_live.value(key); }
    QList<QWidget*> liveWidgets() const { return m_live.values(); }
    int liveCount() const { return int(m_live.size()); }
    int contentHeight() const { return m_total; }
    // Scrolls until the row is visible.
    void ensureVisible(const QString& key);

Q_SIGNALS:
    void scrolled();
    void pulledAtTop();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void measure();
    void place();

    Factory m_factory;
    Binder m_binder;
    QList<Item> m_items;
    QList<int> m_tops;
    QList<int> m_heights;
    int m_total = 0;
    QHash<QString, QWidget*> m_live;
    QHash<QWidget*, int> m_kindOf;
    QHash<int, QList<QWidget*>> m_free;
    int m_pull = 0;
};
