// In-window overlays above the page stack: dialogs, bottom sheets, popups and the message bar.
// One host per window; closeAll() clears them all. Esc closes the topmost layer only: the topmost
// dialog, sheet or popup; with none open, the key goes to the focus and up through the pages that hold
// it (a viewer closes itself); what nothing took is left to the page below them all (escapeUnclaimed).
#pragma once

#include <QCoroTask>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QVariantAnimation;
class QTimer;

// One overlay: the layer that holds a content widget (and, for dialogs and sheets, the scrim).
class OverlayEntry : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Dialog, Sheet, Popup, MessageBar, Stage };

    Kind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    bool isModal() const { return m_kind != Kind::MessageBar; }
    bool isClosed() const { return m_closed; }
    // Hidden while a page opened from it stands in front (see OverlayHost::setAside).
    bool isAside() const { return m_aside; }
    QVariant result() const { return m_result; }

    // The entry that holds the widget, if any.
    static OverlayEntry* of(const QWidget* widget);

    // Closes with a result (an action chosen).
    void close(const QVariant& result);
    // Closes without a result (a tap outside, Esc, a drag down); ignored when not dismissible.
    void dismiss();
    bool isDismissible() const { return m_dismissible; }

    // Waits until the entry has closed; gives its result (null when dismissed or already gone).
    static QCoro::Task<QVariant> waitClosed(OverlayEntry* entry);

Q_SIGNALS:
    // Emitted once, when the entry closes for any reason (also when it is destroyed open).
    void closed(const QVariant& result);

protected:
    friend class OverlayHost;
    OverlayEntry(Kind kind, QWidget* content, bool dismissible, QWidget* host);
    ~OverlayEntry() override;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layoutContent();
    QRect contentRect() const;
    void finishClose(const QVariant& result);
    void setProgress(double value);

    Kind m_kind;
    QPointer<QWidget> m_content;
    bool m_dismissible = true;
    bool m_closed = false;
    bool m_aside = false;
    QVariant m_result;
    double m_progress = 1;                   // 0 hidden .. 1 fully shown
    QPointer<QVariantAnimation> m_animation; // deletes itself when it ends
    QPoint m_anchor;                         // popups: the point they open at, in host coordinates
    bool m_scrollable = false;               // sheets: may take the whole height
    int m_dragStartY = -1;
    int m_dragOffset = 0;
    QPointer<QWidget> m_previousFocus;
};

struct SheetOptions {
    bool dismissible = true;
    // Scroll-controlled: the sheet may take the whole height; otherwise at most 9/16 of it.
    bool scrollable = false;
};

class OverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget* parent = nullptr);
    ~OverlayHost() override;

    // The host of the window that holds the widget (the root host when the widget is null or outside).
    static OverlayHost* of(const QWidget* widget);

    // A centred card (the theme's dialog look) on a scrim; a tap on the scrim dismisses it when allowed.
    OverlayEntry* showDialog(QWidget* content, bool dismissible = true);
    // Content over the whole window that paints its own backdrop (no scrim, no card); Esc dismisses it
    // when allowed. It fades in over 200 ms.
    OverlayEntry* showStage(QWidget* content, bool dismissible = true);
    // A sheet at the bottom over a scrim; its surface is the content's own (it draws its card).
    OverlayEntry* showSheet(QWidget* content, const SheetOptions& options = {});
    // A card near a point (host coordinates), kept inside the window; a tap elsewhere dismisses it.
    OverlayEntry* showPopup(QWidget* content, const QPoint& at);
    // The message bar: one at a time (a new one replaces the shown one), gone after the duration.
    // It floats above the bottom, at most 672 px wide and centred in a wide window.
    OverlayEntry* showMessageBar(QWidget* content, int durationMs);
    // A message bar with one text in the theme's look.
    OverlayEntry* showMessage(const QString& text, int durationMs);
    // Every message bar stays scale times as long (1: real time); tests shorten it.
    static void setMessageTimeScaleForTests(double scale);

    // Pages stand under the overlays: a sheet that opens a page steps aside (hidden, out of the way of
    // clicks and Esc, its state kept) until the page is closed, then comes back.
    void setAside(OverlayEntry* entry, bool aside);

    // Dialogs, sheets and popups that are open and not aside, bottom to top.
    QList<OverlayEntry*> entries() const;
    OverlayEntry* topmost() const;
    OverlayEntry* messageBar() const;
    // Dismisses the topmost dismissible entry; false when there is none.
    bool dismissTopmost();
    // Closes every entry and the message bar at once, without results.
    void closeAll();

    // Esc is ignored while something covers the host (the lock).
    void setEscEnabled(bool enabled) { m_escEnabled = enabled; }

Q_SIGNALS:
    void entriesChanged();
    // Esc reached the window with no overlay open and nothing under the focus taking it.
    void escapeUnclaimed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class OverlayEntry;
    OverlayEntry* add(OverlayEntry* entry);
    void entryClosed(OverlayEntry* entry);
    void updateMask();
    // Eats the rest of a double click whose first click closed an overlay.
    bool swallowsClick(QObject* watched, QEvent::Type type);

    QList<QPointer<OverlayEntry>> m_entries;
    QPointer<OverlayEntry> m_messageBar;
    QTimer* m_messageTimer = nullptr;
    bool m_escEnabled = true;
    // The click that closed an overlay may be the first of a double click: its second half belongs to
    // the closed overlay, not to whatever stands under the pointer now.
    bool m_doubleClickShield = false;
    bool m_swallowRelease = false;
    bool m_clickTurn = false; // a press or a release here is being handled in this turn
};
