/*
 * Shows a searchable grid of animated GIFs and reports the address of the one picked. Typing, a
 * chip, the retry button and scrolling all lead to _load, which fetches a page and has rebuild
 * choose between the grid, an error, a spinner and an empty note. layoutRows cuts the items into
 * rows for a lazy list, whose binder bindRow makes the cells. A cell fetches its own file and
 * plays it only while updatePlaying reports it in view. A generation counter decides which of
 * several overlapping loads may still write its answer.
 */
#include "conversation/gif_grid.h"

#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/media_cache.h"
#include "core/record_readers.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/motion.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonArray>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A compact suggestion chip.
class Chip : public Pressable {
public:
    Chip(QString text, std::function<void()> onTap)
        : Pressable(nullptr)
        , m_text(std::move(text)) {
        setTapAction(std::move(onTap));
        // The chip hugs its text: a text 50.6 px wide counts as 50 and gives a chip of 74 px,
        // about 12 px free on either side.
        setFixedSize(int(textWidth(m_text, uiFont(13, 600))) + 24, 30);
        setObjectName(QStringLiteral("chip-") + m_text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hairline(), 1));
        p.setBrush(withAlpha(accentColor(), isPressed() ? 0.2 : 0.08));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        p.setFont(uiFont(13, 600));
        p.setPen(roleColor(TextRole::Main));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// ---------------------------------------------------------------- one cell

GifCell::GifCell(QString address, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("gifCell"));
    setCursor(Qt::PointingHandCursor);
    // Made without a size; resizeEvent stretches it over the cell once the cell has one.
    m_shimmer = new Shimmer(0, 0, 10, this);
    fireAndForget(load());
}

QCoro::Task<> GifCell::load() {
    // Tells whether the cell still exists after the wait. A row scrolled out of reach takes its
    // cells with it, possibly in the middle of a download.
    QPointer<GifCell> self(this);
    const std::optional<QString> file = co_await MediaCache::file(m_address);
    if (!self) co_return;
    QImageReader probe(file.value_or(QString()));
    // Only the size is asked for here. A file the reader cannot size counts as failed, and no
    // movie is made for it.
    const QSize original = file ? probe.size() : QSize();
    if (!file || !original.isValid()) {
        m_failed = true;
        delete m_shimmer;
        m_shimmer = nullptr;
        update();
        co_return;
    }
    m_movie = new QMovie(*file, QByteArray(), this);
    // Decoded at 280 px across, with the height that keeps the picture's own proportions.
    const int decodeHeight = qMax(
        1, int(std::lround(double(original.height()) * GifGrid::kDecodeWidth / qMax(1, original.width()))));
    // A picture of 560 by 420 is decoded at 280 by 210. A strip of 2000 by 2 would round to a
    // height of 0, which the lower bound of 1 prevents. The size is set before the first frame is
    // decoded below.
    m_movie->setScaledSize(QSize(GifGrid::kDecodeWidth, decodeHeight));
    connect(m_movie, &QMovie::frameChanged, this, [this] {
        m_frame = m_movie->currentPixmap();
        if (m_shimmer) {
            m_shimmer->deleteLater();
            m_shimmer = nullptr;
        }
        update();
    });
    connect(m_movie, &QMovie::error, this, [this] {
        // An error after at least one good frame leaves that frame on show; the failed look is for
        // a movie that never gave a picture.
        if (!m_frame.isNull()) return;
        m_failed = true;
        update();
    });
    // Decodes one frame even for a cell out of view, so it has a still picture to show without
    // playing.
    m_movie->jumpToFrame(0);
    if (m_frame.isNull()) m_frame = m_movie->currentPixmap();
    if (m_shimmer && !m_frame.isNull()) {
        m_shimmer->deleteLater();
        m_shimmer = nullptr;
    }
    // setInView may have been called while the file was loading, when there was no movie to start,
    // and then only stored the flag. It is acted on here.
    if (m_inView) m_movie->start();
    update();
}

void GifCell::setInView(bool inView) {
    if (m_inView == inView) return;
    m_inView = inView;
    if (!m_movie) return;
    if (inView) {
        // A paused movie goes on from the frame it stopped at. One that has not been started, or
        // has run through its loops, is started.
        if (m_movie->state() == QMovie::Paused)
            m_movie->setPaused(false);
        else if (m_movie->state() == QMovie::NotRunning)
            m_movie->start();
    } else if (m_movie->state() == QMovie::Running) {
        m_movie->setPaused(true);
    }
}

bool GifCell::playing() const {
    return m_movie && m_movie->state() == QMovie::Running;
}

void GifCell::resizeEvent(QResizeEvent*) {
    if (m_shimmer) m_shimmer->setGeometry(rect());
}

void GifCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    p.setClipPath(clip);
    if (m_failed) {
        p.fillRect(rect(), withAlpha(Qt::black, 0.12));
        return;
    }
    // Nothing to draw before the first frame; until then the shimmer covers the cell.
    if (m_frame.isNull()) return;
    // Cropped to fill the cell.
    const QSizeF source = m_frame.deviceIndependentSize();
    // The larger ratio wins, so the picture covers the cell and the rest is cut off by the clip. A
    // frame of 280 by 280 in a cell of 140 by 100 is scaled by 0.5 to 140 by 140 and drawn from y
    // = -20, losing 20 px at the top and at the bottom.
    const double scale = qMax(width() / source.width(), height() / source.height());
    const QSizeF drawn = source * scale;
    p.drawPixmap(
        QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()),
        m_frame, QRectF(QPointF(0, 0), m_frame.size()));
}

void GifCell::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the cell cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// ---------------------------------------------------------------- build the view

GifGrid::GifGrid(std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent)
    , m_onPick(std::move(onPick)) {
    setObjectName(QStringLiteral("gifGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 0);
    column->setSpacing(6);
    QPointer<GifGrid> self(this);
    m_field = new AppTextField(QStringLiteral("Поиск GIF"), {.prefixIcon = bold(icons::magnifyingGlass),
                                                             .onChange =
                                                                 [self](const QString& text) {
                                                                     // Typing goes through the delay, while submitting
                                                                     // the field loads at once.
                                                                     if (self) self->_search(text);
                                                                 },
                                                             .onSubmit =
                                                                 [self](const QString&) {
                                                                     if (self)
                                                                         fireAndForget(self->_load(true));
                                                                 }});
    m_field->setObjectName(QStringLiteral("gifSearch"));
    column->addWidget(m_field);

    m_chips = new QScrollArea;
    m_chips->setObjectName(QStringLiteral("gifChips"));
    m_chips->setFrameShape(QFrame::NoFrame);
    m_chips->setFixedHeight(34);
    m_chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chips->setWidgetResizable(true);
    styleScrollArea(m_chips);
    m_chips->hide();
    column->addWidget(m_chips);

    m_state = new QWidget;
    // Installs itself as the layout of m_state; rebuild fetches it from there to swap the content.
    new QVBoxLayout(m_state);
    column->addWidget(m_state, 1);

    LazyList::Options options;
    // A row out of reach goes with its cells, their movies and frames.
    options.reuse = false;
    m_list = new LazyList(options);
    m_list->setObjectName(QStringLiteral("gifScroll"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) { return bindRow(row, item.index); });
    column->addWidget(m_list, 1);
    // Scrolling decides both which cells play and when the next page is fetched.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &GifGrid::onScroll);
    connect(m_list, &LazyList::laidOut, this, &GifGrid::updatePlaying);
    // The grid appears after the first answer: its rows are cut once the viewport has its width.
    m_list->viewport()->installEventFilter(this);

    m_debounce = new QTimer(this);
    m_debounce->setObjectName(QStringLiteral("gifSearchDelay")); // tests run it out by hand
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kSearchDelayMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { fireAndForget(_load(true)); });

    // Needs the chips, the state area and the list made above.
    rebuild();
    fireAndForget(_load(true));
}

GifGrid::~GifGrid() {
    m_debounce->stop();
}

// ---------------------------------------------------------------- load

QCoro::Task<> GifGrid::_load(bool reset) {
    // With reset the search starts over from the field's text; without it the next page is added
    // to the items already there.
    QPointer<GifGrid> self(this);
    // An empty m_next means that there is no further page. A reset passes even while another load
    // runs, since a new query must not wait for the old one.
    if (!reset && (m_loading || !m_next)) co_return;
    // Makes earlier loads stale. If the load for "ca" has number 4 and the one for "cat" number 5,
    // a late answer to number 4 finds 5 here and leaves without touching the items, the error or
    // the loading flag.
    const int generation = ++m_generation;
    if (reset) {
        m_items.clear();
        m_next = 0;
    }
    m_loading = true;
    m_error.reset();
    // Shows the spinner after a reset. While a further page loads there are items already, so the
    // grid stays.
    rebuild();
    const QString query = m_field->text().trimmed();
    const int offset = m_next.value_or(0);
    const auto answer = co_await attempt(Api::gifs(query, offset));
    if (!self || generation != m_generation) co_return;
    if (!answer) {
        // The items stay, so a failed further page leaves the grid up and the error text unseen.
        // The stored error still stops onScroll from asking again.
        m_error = answer.error();
        m_loading = false;
        rebuild();
        co_return;
    }
    for (const QJsonValue& value : answer->value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        // An entry without a text address could not be shown or picked, so it is dropped.
        if (item.value(QLatin1String("url")).isString()) m_items.append(item);
    }
    const std::optional<qint64> next = records::optionalWholeNumberOf(answer->value(QLatin1String("next")));
    // Bounded before it is narrowed to int: -5 becomes 0, and anything above 1073741824 becomes
    // that number. A missing value ends the paging.
    m_next = next ? std::optional<int>(int(qBound(qint64(0), *next, qint64(1) << 30))) : std::nullopt;
    m_categories.clear();
    for (const QJsonValue& value : answer->value(QLatin1String("categories")).toArray()) {
        const QString category = records::textOf(value, textbounds::kName);
        if (!category.isEmpty()) m_categories.append(category);
    }
    // Cleared before the rebuild, because contentKind would take an empty answer for one still
    // loading.
    m_loading = false;
    rebuild();
}

// ---------------------------------------------------------------- act

void GifGrid::_search(const QString&) {
    // Starting a running timer begins the delay again, so a burst of typing leads to one load
    // after the last change. The load reads the text from the field, which is why the argument has
    // no use here.
    m_debounce->start();
}

void GifGrid::_pickCategory(const QString& category) {
    m_field->setText(category);
    // Writing the field started the search delay; the chip loads at once instead.
    m_debounce->stop();
    fireAndForget(_load(true));
}

void GifGrid::onScroll() {
    updatePlaying();
    // After a failed page no more are asked for by scrolling; the next reset clears the error.
    if (m_error) return;
    const QScrollBar* bar = m_list->verticalScrollBar();
    // One scroll can pass here many times. _load(false) returns at once while a page is on its way
    // or when there are no more.
    if (bar->value() > bar->maximum() - kPageAheadPx) fireAndForget(_load(false));
}

// ---------------------------------------------------------------- what shows

QString GifGrid::contentKind() const {
    // Items come before everything else: neither an error nor a running load hides a grid that has
    // something in it. Without items the error is named first, then the spinner, and the empty
    // note remains for a finished load that found nothing.
    if (m_error && m_items.isEmpty()) return QStringLiteral("error");
    if (m_items.isEmpty() && m_loading) return QStringLiteral("spinner");
    if (!m_items.isEmpty()) return QStringLiteral("grid");
    return QStringLiteral("nothing");
}

// Brings the chips, the state area and the rows in line with the fields, so it has to run after a
// change to the items, the error, the categories or the loading flag.
void GifGrid::rebuild() {
    // Chips.
    QPointer<GifGrid> self(this);
    auto* chipRow = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(6);
    for (const QString& category : m_categories)
        chipLayout->addWidget(new Chip(category, [self, category] {
            if (self) self->_pickCategory(category);
        }));
    chipLayout->addStretch(1);
    m_chips->setWidget(chipRow);
    // The scroll area fills what it holds; the chips stand on the panel itself.
    chipRow->setAutoFillBackground(false);
    m_chips->setVisible(!m_categories.isEmpty());

    // The state shown instead of the grid.
    const QString kind = contentKind();
    QLayout* state = m_state->layout();
    while (QLayoutItem* item = state->takeAt(0)) {
        // Deleted later and not at once, because the retry button can be the caller: its tap runs
        // _load, which comes here while the button is still handling the tap.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (kind == QLatin1String("error")) {
        // contentKind gives this kind only when an error is set, so reading it is valid.
        auto* text =
            new TextLabel(*m_error, {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
        text->setObjectName(QStringLiteral("gifError"));
        state->addWidget(text);
        auto* retry = new PrimaryButton(QStringLiteral("Повторить"), [self] {
            if (self) fireAndForget(self->_load(true));
        });
        retry->setObjectName(QStringLiteral("gifRetry"));
        state->addWidget(retry);
    } else if (kind == QLatin1String("spinner")) {
        auto* spinner = new QWidget;
        spinner->setObjectName(QStringLiteral("gifSpinner"));
        auto* turning = new Shimmer(0, 40, 20, spinner);
        // No layout holds the shimmer inside its parent, so it gets its place and size by hand.
        turning->setGeometry(0, 0, 200, 40);
        state->addWidget(spinner);
    } else if (kind == QLatin1String("nothing")) {
        auto* text = new TextLabel(QStringLiteral("Ничего не нашлось"),
                                   {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
        text->setObjectName(QStringLiteral("gifNothing"));
        state->addWidget(text);
    }
    m_state->setVisible(kind != QLatin1String("grid"));
    m_list->setVisible(kind == QLatin1String("grid"));
    layoutRows();
}

// ---------------------------------------------------------------- the rows of cells

namespace {

// One row of the grid: its cells side by side, the gap below them.
class GifRow : public QWidget {
public:
    // The cells are made without a parent. The row adopts them here, so they are deleted along
    // with it.
    GifRow(int columns, QList<GifCell*> cells)
        : m_columns(columns)
        , m_cells(std::move(cells)) {
        for (GifCell* cell : std::as_const(m_cells))
            cell->setParent(this);
    }
    const QList<GifCell*>& cells() const { return m_cells; }
    // Tells whether this row can be kept for the given items. It compares the items' own
    // addresses, not the previews that the cells display.
    bool shows(int columns, const QStringList& addresses) const {
        if (columns != m_columns || addresses.size() != m_cells.size()) return false;
        for (int i = 0; i < m_cells.size(); ++i)
            if (m_cells.at(i)->property("itemUrl").toString() != addresses.at(i)) return false;
        return true;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The same cell size as in layoutRows, worked out from the row's actual width. The height
        // of the row is not used, so what is left under the cells forms the gap to the next row.
        const double cellWidth = double(width() - GifGrid::kGap * (m_columns - 1)) / m_columns;
        const double cellHeight = cellWidth / GifGrid::kAspect;
        for (int i = 0; i < m_cells.size(); ++i)
            m_cells[i]->setGeometry(
                QRectF(i * (cellWidth + GifGrid::kGap), 0, cellWidth, cellHeight).toRect());
    }

private:
    int m_columns;
    QList<GifCell*> m_cells;
};

QString itemUrl(const QJsonObject& item) {
    return item.value(QLatin1String("url")).toString();
}

} // namespace

// Rows as many cells wide as fit at 140 px at most; their heights add up to the same tops a column of
// exact cell heights would have.
void GifGrid::layoutRows() {
    // The viewport may have no width yet; at least 1 keeps the sizes below positive.
    const int width = qMax(1, m_list->viewport()->width());
    // One gap is added to both sides of the division because n cells have only n - 1 gaps between
    // them. If the gap were 6, a width of 400 would give 406 / 146 = 2.78, rounded up to 3 columns
    // of about 129 px.
    m_columns = qMax(1, int(std::ceil(double(width + kGap) / (kMaxCellWidth + kGap))));
    const double cellWidth = double(width - kGap * (m_columns - 1)) / m_columns;
    const double pitch = cellWidth / kAspect + kGap;
    // Rounds up, so 10 items in 3 columns make 4 rows, the last with a single cell.
    const int rows = (int(m_items.size()) + m_columns - 1) / m_columns;
    QList<LazyList::Item> items;
    items.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        // The difference of two rounded tops, so rounding errors do not add up. A pitch of 100.4
        // gives tops of 0, 100, 201 and 301, and so heights of 100, 101 and 100.
        const int height = int(std::lround((row + 1) * pitch)) - int(std::lround(row * pitch));
        // The column count is in the key, so a grid cut into another number of columns gets new
        // keys throughout. With the same count the keys repeat, and bindRow compares the addresses
        // to see whether a row still fits.
        items.append(LazyList::Item{0, height, QStringLiteral("%1:%2").arg(m_columns).arg(row), row});
    }
    // Remembered so that later resize events with the same width do not cut the rows again.
    m_rowsWidth = width;
    m_list->setItems(std::move(items));
}

QWidget* GifGrid::bindRow(QWidget* row, int index) {
    const int first = index * m_columns;
    // The last row may be short: with 10 items and 3 columns, row 3 runs from 9 to 10 and holds
    // one cell.
    const int last = qMin(int(m_items.size()), first + m_columns);
    QStringList addresses;
    for (int i = first; i < last; ++i)
        addresses << itemUrl(m_items.at(i));
    // A row that shows the same items stays; one that changed (a new search, a page filling it) is new.
    if (auto* kept = static_cast<GifRow*>(row); kept && kept->shows(m_columns, addresses)) return kept;
    QPointer<GifGrid> self(this);
    QList<GifCell*> cells;
    for (int i = first; i < last; ++i) {
        const QJsonObject& item = m_items.at(i);
        const QString url = itemUrl(item);
        const QJsonValue preview = item.value(QLatin1String("preview"));
        // An item with no preview, or an empty one, is shown from its own address.
        const QString shown = preview.isString() && !preview.toString().isEmpty() ? preview.toString() : url;
        auto* cell = new GifCell(shown, [self, url] {
            if (self && self->m_onPick) self->m_onPick(url);
        });
        // The cell shows the preview, but a pick sends the item's own address.
        cell->setProperty("itemUrl", url);
        cells.append(cell);
    }
    return new GifRow(m_columns, cells);
}

// Gives the cells of the rows that exist at the moment; an item whose row is not built adds
// nothing.
QList<GifCell*> GifGrid::cells() const {
    QList<GifCell*> out;
    for (const LazyList::Item& item : m_list->items())
        if (auto* row = static_cast<GifRow*>(m_list->widgetFor(item.key))) out.append(row->cells());
    return out;
}

void GifGrid::updatePlaying() {
    QWidget* view = m_list->viewport();
    const bool shown = m_list->isVisible() && isVisible();
    // The casts hold because bindRow, the list's binder, returns nothing but GifRow. A cell plays
    // as soon as a part of it lies in the viewport, and when the grid is hidden all of them count
    // as out of view.
    for (QWidget* row : m_list->builtWidgets())
        for (GifCell* cell : static_cast<GifRow*>(row)->cells())
            cell->setInView(shown &&
                            view->rect().intersects(QRect(cell->mapTo(view, QPoint()), cell->size())));
}

bool GifGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize &&
        m_list->viewport()->width() != m_rowsWidth)
        layoutRows();
    // Cells bound while the viewport was hidden were told that they are out of view, so they are
    // judged again once it shows.
    if (watched == m_list->viewport() && event->type() == QEvent::Show) updatePlaying();
    return QWidget::eventFilter(watched, event);
}

void GifGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The viewport has its new size once the layout ran.
    QTimer::singleShot(0, this, [this] {
        // The viewport's own resize event may have cut the rows already; the remembered width then
        // makes this a no-op. The timer is bound to this widget, so it does not fire after the
        // grid is gone.
        if (m_list->viewport()->width() != m_rowsWidth) layoutRows();
    });
}
