// A vertical list that keeps widgets only for the rows near the viewport, so ten thousand rows cost what a
// screenful costs. Each row has a stable key (a chat id, a message id) and a kind. A row's height is either
// given or measured from its widget; measured heights are kept by key, so they survive changes of the rows,
// and rows not yet measured count an estimate. Rows in view are built at once; the rest of the reach either
// at once as well or when the event loop is idle. A row leaving the reach waits in a pool of its kind for
// the next row of that kind, or is deleted when its kind cannot be rebound to other content.
// A hosted list does not scroll itself: it is as tall as its rows and sits in a scrolling page.
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class LazyList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows are built this far beyond the visible area.
    static constexpr int kAhead = 600;
    // The height counted for a row that has not been measured yet.
    static constexpr int kEstimate = 56;
    // Wheel movement past the top that counts as a pull.
    static constexpr int kPullDistance = 240;
    // How long one idle pass may spend building rows around the view.
    static constexpr int kFillBudgetMs = 4;
    // An item height that asks for the widget's own height at the list's width.
    static constexpr int kMeasured = -1;

    struct Item {
        int kind = 0;
        int height = kMeasured;
        QString
            key; // stable for the row's content, so a row keeps its state while the list changes around it
        int index = 0;
        bool fill = false; // takes at least the viewport height left below the rows before it
    };

    struct Options {
        QMargins margins;
        int step = 48;
        // A row that left the reach is bound again to another row of its kind, instead of deleted.
        bool reuse = true;
        // A change of the rows keeps the row at the top of the view in place, instead of the offset.
        bool keepTopRow = false;
        // Rows beyond the view are built when the event loop is idle, a few at a time.
        bool buildAheadWhenIdle = false;
        // As tall as its rows, moved by the scroll area around it (a section of a longer page): rows are
        // built near the part of it that area shows, or the window shows when no area holds it.
        bool hosted = false;
    };
    // Cards in a column: margins around them, rows of any height built lazily and kept where they are.
    static Options column() { return {QMargins(10, 12, 10, 10), 40, false, true, true}; }

    // Brings `row` (a widget of the item's kind, or null for a new one) up to date and answers it.
    using RowBinder = std::function<QWidget*(QWidget* row, const Item& item)>;
    using Factory = std::function<QWidget*(int kind)>;
    using Binder = std::function<void(QWidget* row, const Item& item)>;

    explicit LazyList(Options options, QWidget* parent = nullptr);
    LazyList(Factory factory, Binder binder, QWidget* parent = nullptr);

    void setBinder(RowBinder binder) { m_binder = std::move(binder); }
    const Options& options() const { return m_options; }

    // Replaces the rows; widgets of keys still present are kept and bound again.
    void setItems(QList<Item> items);
    // Rows of kind 0 with measured heights, one per key.
    void setRows(const QStringList& keys);
    const QList<Item>& items() const { return m_items; }
    QStringList keys() const;
    int rowCount() const { return int(m_items.size()); }
    int indexOf(const QString& key) const { return m_indexOf.value(key, -1); }

    // The live widget of a row, or null while it is out of reach.
    QWidget* widgetFor(const QString& key) const { return m_built.value(key); }
    QList<QWidget*> builtWidgets() const { return m_built.values(); }
    int builtCount() const { return int(m_built.size()); }
    // Measured heights kept, by key.
    int heightsKept() const { return int(m_heights.size()); }

    // The top of a row in content coordinates (estimated until it is measured).
    int rowTop(int row) const;
    int rowHeight(int row) const;
    int contentHeight() const;

    int offset() const;
    int maxOffset() const;
    void setOffset(int offset);
    // Distance from the current offset to the end.
    int distanceToEnd() const { return maxOffset() - offset(); }
    // Animated when asked and motion is on, else at once.
    void scrollTo(int offset, int durationMs = 0);
    void scrollToEnd(bool animate);
    // Puts the row at `fraction` of the visible height from the top.
    void showRow(int row, double fraction, int durationMs);
    // Scrolls as little as needed for the row to be fully visible.
    void ensureVisible(const QString& key);
    bool isAnimating() const;

    // Forgets measured heights (after a width change).
    void invalidateHeights();
    // Drops every row widget: the look changed and rows bake their colours in.
    void rebuildRows();
    // Lays out again now (rows changed size).
    void relayout();

    // The widget whose rectangle is the view of a hosted list: the viewport of the scroll area around it,
    // or its window.
    QWidget* viewClip() const;
    // The part of the content the view covers, in content coordinates.
    QRect viewBand() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void scrolled();
    // Emitted after every layout pass.
    void laidOut();
    void pulledAtTop();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first row at the top of the view and how far its top stands from the view's top.
    struct Anchor {
        QString key;
        int shift = 0;
    };
    std::optional<Anchor> anchorNow() const;
    int measure(QWidget* w) const;
    int rowWidth() const;
    void updateTops();
    void fillMargin();
    void release(QWidget* w);
    void forgetHeights();
    void syncRowHeights();
    // Follows the moves of every widget between a hosted list and its view.
    void watchAncestors();

    Options m_options;
    RowBinder m_binder;
    QList<Item> m_items;
    QHash<QString, int> m_indexOf;
    QHash<QString, int> m_heights; // measured, by key
    QList<int> m_rowHeights;       // given or measured by row, -1 while unmeasured
    QList<int> m_tops;             // size rows + 1
    QHash<QString, QWidget*> m_built;
    QHash<QWidget*, int> m_kindOf;
    QHash<int, QList<QWidget*>> m_free;
    int m_width = -1;
    bool m_inLayout = false;
    std::optional<Anchor> m_pendingAnchor; // taken before the rows changed
    class QVariantAnimation* m_scroll = nullptr;
    class QTimer* m_fill = nullptr; // builds the rows around the view once the event loop is idle
    bool m_filling = false;
    int m_pull = 0;
    QList<QPointer<QWidget>> m_watched; // a hosted list's ancestors up to its view
    QPointer<QWidget> m_clip;
    int m_hintHeight = -1;
};
