// A scrolling column whose rows are widgets that exist only near the viewport: rows in view are built at
// once, those within 600 px of it when the event loop is idle, the rest are estimated. Each row has a stable
// key (a message id); its measured height is kept per key and its widget is reused while the key stays in
// range, so a row keeps its state when the list changes around it.
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class LazyColumn : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kCacheExtent = 600;
    static constexpr int kEstimate = 56;
    static constexpr int kSideMargin = 10;
    static constexpr int kTopMargin = 12;
    static constexpr int kBottomMargin = 10;
    // How long one idle pass may spend building rows around the view.
    static constexpr int kFillBudgetMs = 4;

    // Builds the widget of row i, or brings `existing` (the row's widget so far) up to date and answers it.
    using Binder = std::function<QWidget*(int row, QWidget* existing, QWidget* parent)>;

    explicit LazyColumn(QWidget* parent = nullptr);

    void setBinder(Binder binder) { m_binder = std::move(binder); }
    // New rows; widgets of keys still present are kept and rebound.
    void setRows(const QStringList& keys);
    const QStringList& keys() const { return m_keys; }
    int rowCount() const { return int(m_keys.size()); }

    // The built rows, by key.
    QWidget* widgetFor(const QString& key) const { return m_built.value(key); }
    int builtCount() const { return int(m_built.size()); }
    QList<QWidget*> builtWidgets() const { return m_built.values(); }
    int indexOf(const QString& key) const { return m_indexOf.value(key, -1); }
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
    bool isAnimating() const;

    // Forgets measured heights (after a width change).
    void invalidateHeights();
    // Drops every built row: the look changed and rows bake their colours in.
    void rebuildRows();
    // Lays out again now (rows changed size).
    void relayout();

Q_SIGNALS:
    void scrolled();
    // Emitted after every layout pass.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateTops();
    void fillMargin();
    // The first row at the top of the view and how far its top stands from the view's top.
    struct Anchor {
        QString key;
        int shift = 0;
    };
    std::optional<Anchor> anchorNow() const;
    int measure(QWidget* w) const;

    Binder m_binder;
    QStringList m_keys;
    QHash<QString, int> m_indexOf;
    void setMeasured(int row, int height);
    void forgetHeights();
    void syncRowHeights();
    QHash<QString, int> m_heights; // measured, by key: survives changes of the rows
    QList<int> m_rowHeights;       // the same by row, -1 unmeasured: the tops are summed from it
    QList<int> m_tops;             // size rows + 1
    QHash<QString, QWidget*> m_built;
    int m_width = -1;
    bool m_inLayout = false;
    std::optional<Anchor> m_pendingAnchor; // taken before the rows changed
    class QVariantAnimation* m_scroll = nullptr;
    class QTimer* m_fill = nullptr; // builds the rows around the view once the event loop is idle
    bool m_filling = false;
};
