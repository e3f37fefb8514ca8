// The GIF search of the emoji panel: a search field, suggestion chips and a paged grid of animated
// previews. The grid's rows are a lazy list: only the cells near the view exist (and hold a picture), and
// only those in view animate.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AppTextField;
class GifCell;
class LazyList;
class QHBoxLayout;
class QScrollArea;
class QTimer;
class TextLabel;

class GifGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 450;
    static constexpr int kPageAheadPx = 300;
    static constexpr int kMaxCellWidth = 140;
    static constexpr int kGap = 5;
    static constexpr double kAspect = 1.25;
    static constexpr int kDecodeWidth = 280;

    explicit GifGrid(std::function<void(const QString&)> onPick, QWidget* parent = nullptr);
    ~GifGrid() override;

    const QList<QJsonObject>& items() const { return m_items; }
    const QStringList& categories() const { return m_categories; }
    std::optional<int> nextOffset() const { return m_next; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    int generation() const { return m_generation; }
    AppTextField* searchField() const { return m_field; }
    LazyList* scrollArea() const { return m_list; }
    // The cells that exist now, in the order of the items.
    QList<GifCell*> cells() const;
    int columns() const { return m_columns; }
    // What the content shows: "error", "spinner", "grid" or "nothing".
    QString contentKind() const;

    QCoro::Task<> _load(bool reset = false);
    void _search(const QString& text);
    void _pickCategory(const QString& category);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void layoutRows();
    QWidget* bindRow(QWidget* row, int index);
    void updatePlaying();
    void onScroll();

    std::function<void(const QString&)> m_onPick;
    QList<QJsonObject> m_items;
    QStringList m_categories;
    std::optional<int> m_next = 0;
    bool m_loading = false;
    std::optional<QString> m_error;
    QTimer* m_debounce = nullptr;
    int m_generation = 0;
    int m_columns = 1;
    int m_rowsWidth = -1;

    AppTextField* m_field = nullptr;
    QScrollArea* m_chips = nullptr;
    QWidget* m_state = nullptr;
    LazyList* m_list = nullptr;
};

// One animated preview: fetched through the media cache (never with the token on an outside host),
// decoded 280 px wide, cropped to fill its cell; a shimmer until the first frame.
class GifCell : public QWidget {
    Q_OBJECT
public:
    GifCell(QString address, std::function<void()> onTap, QWidget* parent = nullptr);

    const QString& address() const { return m_address; }
    bool hasFrame() const { return !m_frame.isNull(); }
    bool failed() const { return m_failed; }
    // Runs the animation while in view, pauses it outside.
    void setInView(bool inView);
    bool playing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> load();

    QString m_address;
    std::function<void()> m_onTap;
    class QMovie* m_movie = nullptr;
    QWidget* m_shimmer = nullptr;
    QPixmap m_frame;
    bool m_failed = false;
    bool m_inView = false;
};
