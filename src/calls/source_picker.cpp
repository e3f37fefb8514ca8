/*
 * Draws the picker of shared sources as a heading over a scrolling grid of tiles. Each listing
 * step enters through setSources(), which keeps tile i paired with source i: it refreshes existing
 * tiles in place, appends missing ones and drops surplus ones from the end. The panel's height
 * follows from its width through columnsFor(), tileWidth() and gridHeight(), and layoutTiles()
 * uses the same three, so the requested and the laid out sizes agree. A tap runs from the tile's
 * release handler to the picker's callback, which receives a copy of the source.
 */
#include "calls/source_picker.h"

#include "calls/device_panel.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <cmath>

namespace {

constexpr int kMargin = 12;
constexpr double kAspect = 1.35;
constexpr int kSearchingH = 40;

QFont sourceLabelFont() {
    return uiFont(12.5, 600);
}

} // namespace

// ------------------------------------------------------------------ tile

SourceTile::SourceTile(const ScreenSource& source, const QString& label, std::function<void()> onTap,
                       QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("sourceTile"));
    setCursor(Qt::PointingHandCursor);
    setSource(source, label);
}

void SourceTile::setSource(const ScreenSource& source, const QString& label) {
    // The list is handed over again at every step of the listing: only a tile that changed is decoded
    // and painted again.
    const bool newPicture = source.thumbnailPng != m_thumbnailPng;
    if (label == m_label && !newPicture) return;
    m_label = label;
    // The encoded bytes are kept beside the decoded picture, because the next step is compared by
    // bytes.
    if (newPicture) {
        m_thumbnailPng = source.thumbnailPng;
        // A broken picture counts as none.
        m_thumbnail = m_thumbnailPng.isEmpty() ? QImage() : QImage::fromData(m_thumbnailPng);
    }
    update();
}

// Must add up what paintEvent() draws: the picture, a gap of 5 and one label line. A width of 200
// gives a picture of 148, since 200 / 1.35 is 148.1.
int SourceTile::heightFor(int width) {
    return int(std::round(width / kAspect)) + 5 + int(std::ceil(lineHeightOf(sourceLabelFont())));
}

void SourceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture(0, 0, width(), std::round(width() / kAspect));
    const QPainterPath shape = roundedPath(picture, Corners::all(10));
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(picture, QColor(0, 0, 0, 97));
    if (!m_thumbnail.isNull()) {
        // The whole thumbnail is shown, centred: 320×180 in a 200×148 picture becomes 200×112.5,
        // with the dark fill showing above and below.
        const QSizeF fitted = QSizeF(m_thumbnail.size()).scaled(picture.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(picture.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted),
                          m_thumbnail);
    } else {
        paintGlyph(painter, QRectF(picture.center() - QPointF(18, 18), QSizeF(36, 36)), bold(icons::desktop),
                   QColor(255, 255, 255, 138), 36);
    }
    // Lifts the rounded clip, which would otherwise cut away the label drawn below the picture.
    painter.restore();
    painter.setFont(sourceLabelFont());
    painter.setPen(Qt::white);
    const QRectF line(0, picture.bottom() + 5, width(), lineHeightOf(sourceLabelFont()));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetricsF(sourceLabelFont()).elidedText(m_label, Qt::ElideRight, width()));
}

// The empty body leaves the press accepted, so the tile gets the matching release and the panel
// does not see the press.
void SourceTile::mousePressEvent(QMouseEvent*) {}

void SourceTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // A copy is called, because the action may lead to this tile, and m_onTap with it, being
    // destroyed.
    const std::function<void()> action = m_onTap;
    if (action) action();
}

// ------------------------------------------------------------------ picker

QString SourcePicker::labelOf(const QList<ScreenSource>& sources, int index) {
    const ScreenSource& source = sources.at(index);
    if (source.kind != QLatin1String("screen")) return source.name;
    // Counted over the whole list, so the first screen's label changes from "Весь экран" to "Весь
    // экран 1" once a second one is listed. The number is the list index plus one, which relies on
    // screens coming before windows.
    const auto screens = std::count_if(sources.cbegin(), sources.cend(), [](const ScreenSource& s) {
        return s.kind == QLatin1String("screen");
    });
    const QString whole = QStringLiteral("Весь экран");
    return screens < 2 ? whole : whole + QLatin1Char(' ') + QString::number(index + 1);
}

SourcePicker::SourcePicker(std::function<void(const ScreenSource&)> onPick, QWidget* parent)
    : QWidget(parent)
    , m_onPick(std::move(onPick)) {
    setObjectName(QStringLiteral("sourcePicker"));
    m_grid = new QWidget;
    m_scroll = addGlassScroll(this, m_grid);
}

void SourcePicker::setSources(const QList<ScreenSource>& sources, bool listing) {
    // Taken before the members are overwritten. A new thumbnail or title alone repaints its tile
    // and needs no new layout, since tile sizes depend on the width alone.
    const bool changed = m_listing != listing || m_tiles.size() != sources.size();
    m_sources = sources;
    m_listing = listing;
    while (m_tiles.size() > m_sources.size()) {
        SourceTile* gone = m_tiles.takeLast();
        gone->hide();
        // Deferred, so that a tile whose own handler led here is not destroyed in the middle of
        // it.
        gone->deleteLater();
    }
    for (int i = 0; i < m_sources.size(); ++i) {
        if (i < m_tiles.size()) {
            m_tiles[i]->setSource(m_sources[i], labelOf(m_sources, i));
            continue;
        }
        auto* tile = new SourceTile(
            m_sources[i], labelOf(m_sources, i),
            [this, i] {
                // The index stays right because tiles leave and join at the end only. Callback and
                // source are both copied, since the callback may replace the list or close the
                // picker.
                const std::function<void(const ScreenSource&)> pick = m_onPick;
                if (!pick || i >= m_sources.size()) return;
                const ScreenSource chosen = m_sources[i];
                pick(chosen);
            },
            m_grid);
        tile->show();
        m_tiles << tile;
    }
    if (!changed) return;
    updateGeometry();
    layoutTiles();
    update();
}

int SourcePicker::columnsFor(int width) {
    const int room = std::max(1, width - 2 * kMargin);
    // Adds a column once tiles at full width would leave more than a gap unused: a room of 420
    // still gives 2 columns, 421 gives 3.
    return std::max(1, (room + kGap + kMaxTileW - 1) / (kMaxTileW + kGap));
}

int SourcePicker::tileWidth(int width) {
    const int room = std::max(1, width - 2 * kMargin);
    const int columns = columnsFor(width);
    // The cap matters just before a new column: a room of 420 with 2 columns would give 205 and is
    // held at 200, while 421 with 3 columns gives 133.
    return std::min(kMaxTileW, (room - kGap * (columns - 1)) / columns);
}

int SourcePicker::gridHeight(int width) const {
    if (searching()) return kSearchingH;
    if (m_tiles.isEmpty()) return 0;
    const int columns = columnsFor(width);
    // Rounds up: 5 tiles in 2 columns make 3 rows, with 2 gaps between them.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return rows * SourceTile::heightFor(tileWidth(width)) + (rows - 1) * kGap;
}

int SourcePicker::headingHeight() const {
    return int(std::ceil(lineHeightOf(uiFont(15, 800)))) + 10;
}

int SourcePicker::heightForWidth(int width) const {
    // Past kMaxGridH the panel stops growing and the grid scrolls inside it.
    return kMargin + headingHeight() + std::min(kMaxGridH, gridHeight(width)) + kMargin;
}

void SourcePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlassPanel(painter, QRectF(rect()));
    painter.setFont(uiFont(15, 800));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(kMargin, kMargin, width() - 2 * kMargin, headingHeight() - 10),
                     Qt::AlignLeft | Qt::AlignVCenter, heading());
    if (!searching()) return;
    painter.setFont(uiFont(13, 500));
    painter.setPen(QColor(255, 255, 255, 150));
    painter.drawText(QRectF(kMargin, kMargin + headingHeight(), width() - 2 * kMargin, kSearchingH),
                     Qt::AlignLeft | Qt::AlignVCenter, searchingText());
}

void SourcePicker::resizeEvent(QResizeEvent*) {
    layoutTiles();
}

void SourcePicker::layoutTiles() {
    const int w = width();
    const int top = kMargin + headingHeight();
    m_scroll->setGeometry(kMargin, top, std::max(0, w - 2 * kMargin), std::max(0, height() - top - kMargin));
    const int columns = columnsFor(w);
    const int tw = tileWidth(w);
    const int th = SourceTile::heightFor(tw);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry((i % columns) * (tw + kGap), (i / columns) * (th + kGap), tw, th);
    m_grid->resize(std::max(0, w - 2 * kMargin), gridHeight(w));
}

void SourcePicker::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
