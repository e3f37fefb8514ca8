#include "conversation/gif_grid.h"

#include "core/api.h"
#include "core/api_net.h"
#include "core/attempt.h"
#include "core/media_cache.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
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
    m_shimmer = new Shimmer(0, 0, 10, this);
    load();
}

QCoro::Task<> GifCell::load() {
    QPointer<GifCell> self(this);
    const std::optional<QString> file = co_await MediaCache::file(m_address);
    if (!self) co_return;
    QImageReader probe(file.value_or(QString()));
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
        if (!m_frame.isNull()) return;
        m_failed = true;
        update();
    });
    m_movie->jumpToFrame(0);
    if (m_frame.isNull()) m_frame = m_movie->currentPixmap();
    if (m_shimmer && !m_frame.isNull()) {
        m_shimmer->deleteLater();
        m_shimmer = nullptr;
    }
    if (m_inView) m_movie->start();
    update();
}

void GifCell::setInView(bool inView) {
    if (m_inView == inView) return;
    m_inView = inView;
    if (!m_movie) return;
    if (inView) {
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
    if (m_frame.isNull()) return;
    // Cropped to fill the cell.
    const QSizeF source = m_frame.deviceIndependentSize();
    const double scale = qMax(width() / source.width(), height() / source.height());
    const QSizeF drawn = source * scale;
    p.drawPixmap(
        QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()),
        m_frame, QRectF(QPointF(0, 0), m_frame.size()));
}

void GifCell::mouseReleaseEvent(QMouseEvent* event) {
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
                                                                     if (self) self->_search(text);
                                                                 },
                                                             .onSubmit =
                                                                 [self](const QString&) {
                                                                     if (self) self->_load(true);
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
    new QVBoxLayout(m_state);
    column->addWidget(m_state, 1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("gifScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_scroll);
    m_canvas = new QWidget;
    m_scroll->setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &GifGrid::onScroll);
    // The grid appears after the first answer: its cells are placed once the viewport has its size.
    m_scroll->viewport()->installEventFilter(this);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kSearchDelayMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { _load(true); });

    rebuild();
    _load(true);
}

GifGrid::~GifGrid() {
    m_debounce->stop();
}

// ---------------------------------------------------------------- load

QCoro::Task<> GifGrid::_load(bool reset) {
    QPointer<GifGrid> self(this);
    if (!reset && (m_loading || !m_next)) co_return;
    const int generation = ++m_generation;
    if (reset) {
        m_items.clear();
        m_next = 0;
    }
    m_loading = true;
    m_error.reset();
    rebuild();
    const QString query = m_field->text().trimmed();
    const int offset = m_next.value_or(0);
    const auto answer = co_await attempt(Api::gifs(query, offset));
    if (!self || generation != m_generation) co_return;
    if (!answer) {
        m_error = answer.error();
        m_loading = false;
        rebuild();
        co_return;
    }
    for (const QJsonValue& value : answer->value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("url")).isString()) m_items.append(item);
    }
    const std::optional<qint64> next = apinet::wholeNumber(answer->value(QLatin1String("next")));
    m_next = next ? std::optional<int>(int(qBound(qint64(0), *next, qint64(1) << 30))) : std::nullopt;
    m_categories.clear();
    for (const QJsonValue& value : answer->value(QLatin1String("categories")).toArray())
        m_categories.append(apinet::valueText(value));
    m_loading = false;
    rebuild();
}

// ---------------------------------------------------------------- act

void GifGrid::_search(const QString&) {
    m_debounce->start();
}

void GifGrid::_pickCategory(const QString& category) {
    m_field->setText(category);
    // Writing the field started the search delay; the chip loads at once instead.
    m_debounce->stop();
    _load(true);
}

void GifGrid::onScroll() {
    updatePlaying();
    if (m_error) return;
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    if (bar->value() > bar->maximum() - kPageAheadPx) _load(false);
}

// ---------------------------------------------------------------- what shows

QString GifGrid::contentKind() const {
    if (m_error && m_items.isEmpty()) return QStringLiteral("error");
    if (m_items.isEmpty() && m_loading) return QStringLiteral("spinner");
    if (!m_items.isEmpty()) return QStringLiteral("grid");
    return QStringLiteral("nothing");
}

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
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (kind == QLatin1String("error")) {
        auto* text =
            new TextLabel(*m_error, {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
        text->setObjectName(QStringLiteral("gifError"));
        state->addWidget(text);
        auto* retry = new PrimaryButton(QStringLiteral("Повторить"), [self] {
            if (self) self->_load(true);
        });
        retry->setObjectName(QStringLiteral("gifRetry"));
        state->addWidget(retry);
    } else if (kind == QLatin1String("spinner")) {
        auto* spinner = new QWidget;
        spinner->setObjectName(QStringLiteral("gifSpinner"));
        auto* turning = new Shimmer(0, 40, 20, spinner);
        turning->setGeometry(0, 0, 200, 40);
        state->addWidget(spinner);
    } else if (kind == QLatin1String("nothing")) {
        auto* text = new TextLabel(QStringLiteral("Ничего не нашлось"),
                                   {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
        text->setObjectName(QStringLiteral("gifNothing"));
        state->addWidget(text);
    }
    m_state->setVisible(kind != QLatin1String("grid"));
    m_scroll->setVisible(kind == QLatin1String("grid"));

    // Cells: kept for items already shown, made for new ones, dropped on a reset.
    while (m_cells.size() > m_items.size())
        delete m_cells.takeLast();
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->address() != m_items[i].value(QLatin1String("url")).toString()) {
            while (m_cells.size() > i)
                delete m_cells.takeLast();
            break;
        }
    }
    for (qsizetype i = m_cells.size(); i < m_items.size(); ++i) {
        const QJsonObject item = m_items.at(i);
        const QString url = item.value(QLatin1String("url")).toString();
        const QJsonValue preview = item.value(QLatin1String("preview"));
        const QString shown = preview.isString() && !preview.toString().isEmpty() ? preview.toString() : url;
        auto* cell = new GifCell(
            shown,
            [self, url] {
                if (self && self->m_onPick) self->m_onPick(url);
            },
            m_canvas);
        // The cell shows the preview, but a pick sends the item's own address.
        cell->setProperty("itemUrl", url);
        cell->show();
        m_cells.append(cell);
    }
    layoutCells();
}

void GifGrid::layoutCells() {
    if (m_laying) return;
    m_laying = true;
    const int width = qMax(1, m_scroll->viewport()->width());
    const int columns = qMax(1, int(std::ceil(double(width + kGap) / (kMaxCellWidth + kGap))));
    const double cellWidth = double(width - kGap * (columns - 1)) / columns;
    const double cellHeight = cellWidth / kAspect;
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        const int row = int(i) / columns;
        const int col = int(i) % columns;
        m_cells[i]->setGeometry(
            QRectF(col * (cellWidth + kGap), row * (cellHeight + kGap), cellWidth, cellHeight).toRect());
    }
    const int rows = (int(m_cells.size()) + columns - 1) / columns;
    m_canvas->setFixedSize(width, qMax(0, int(std::ceil(rows * (cellHeight + kGap)))));
    m_laying = false;
    updatePlaying();
}

void GifGrid::updatePlaying() {
    const QRect view(QPoint(0, m_scroll->verticalScrollBar()->value()), m_scroll->viewport()->size());
    const bool shown = m_scroll->isVisible() && isVisible();
    for (GifCell* cell : m_cells)
        cell->setInView(shown && view.intersects(cell->geometry()));
}

bool GifGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layoutCells();
    return QWidget::eventFilter(watched, event);
}

void GifGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The viewport has its new size once the layout ran.
    QTimer::singleShot(0, this, [this] { layoutCells(); });
}
