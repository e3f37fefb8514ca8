/*
 * Builds a page of wallpaper tiles in two grids and keeps their marks in step with the application
 * state. A tap on an unlocked tile stores its number through AppState, while a locked one shows a
 * toast and opens the premium screen. No tile is marked by the tap itself: refresh() sets the
 * marks, at construction and on each lookChanged. Tile widgets are larger than the box they show
 * by kBleed on each side, so layout, painting and hit testing must all take off the same margin.
 * Thumbnails are decoded aside once a tile is visible and has a size, then painted from m_thumb.
 */
#include "settings/wallpaper_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "ui/chat_background.h"
#include "ui/dialogs.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_cache.h"
#include "ui/image_wallpapers.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {

constexpr int kColumns = 3;
// Kept equal to kBleed: a tile's margin then ends where its neighbour's box begins. With a bleed
// wider than the gap, the tile on top would cover part of the next box and take its presses.
constexpr double kGap = 12;
// Tiles reach this far past their box so that the selected glow is not cut at the tile's edge.
constexpr double kBleed = 12;
constexpr double kGlowBlur = 12;
constexpr double kMaxGridWidth = 600;
constexpr double kBadge = 24;
constexpr QRgb kCrownGold = 0xFFFFB020;
constexpr int kSelectMs = 200;

// Linear in each channel, alpha included. t is not clamped, so it must come from a curve that
// stays within 0..1, as the tile's OutCubic does.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto ch = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                            ch(a.alphaF(), b.alphaF()));
}

// The part of a row the sections take: all of it, up to a width past which the tiles stop growing and
// the sections stay centred.
double sectionsWidth(int width) {
    // The cap counts the bleed on both outer sides: a row 1000 wide gives 624, which leaves 600
    // for the boxes and their gaps.
    return std::min<double>(width, kMaxGridWidth + 2 * kBleed);
}

// Zero until the row is wider than 624; at 1000 it is (1000 - 624) / 2 = 188. The headings use it
// too, which keeps them aligned with the tiles.
double sectionsLeft(int width) {
    return (width - sectionsWidth(width)) / 2;
}

// Three columns of upright tiles, 12 px apart; every tile reaches kBleed past its box on each side.
class TileGrid : public QWidget {
public:
    explicit TileGrid(const QList<WallpaperTile*>& tiles)
        : m_tiles(tiles) {
        // The tiles arrive without a parent, so this is where the grid takes ownership of them.
        // Their list order becomes the reading order, row by row.
        for (WallpaperTile* tile : tiles)
            tile->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The tiles keep their aspect, so the height follows from the width and the layout has to
        // ask heightForWidth() for it.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Rounds up: 12 tiles give 14 / 3 = 4 rows, 13 give 15 / 3 = 5.
        const int rows = int((m_tiles.size() + kColumns - 1) / kColumns);
        const double tileHeight = tileWidth(width) / WallpaperTile::kAspect;
        // At width 360 a tile box is 104 by 179.3, so four rows need 717.2 + 36 for gaps + 24 for
        // bleed, rounded up to 778. The max keeps an empty grid from counting a negative gap.
        return int(std::ceil(rows * tileHeight + std::max(0, rows - 1) * kGap + 2 * kBleed));
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }
    QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const double w = tileWidth(width());
        const double h = w / WallpaperTile::kAspect;
        const double left = sectionsLeft(width());
        for (int i = 0; i < m_tiles.size(); ++i) {
            const double x = left + kBleed + (i % kColumns) * (w + kGap);
            const double y = kBleed + (i / kColumns) * (h + kGap);
            // The widget is the box grown by kBleed, so neighbouring widgets overlap. At width 360
            // the first spans 0 to 128 and the second starts at 116, though their boxes are 12
            // apart.
            m_tiles[i]->setGeometry(QRectF(x - kBleed, y - kBleed, w + 2 * kBleed, h + 2 * kBleed).toRect());
        }
    }

private:
    static double tileWidth(int width) {
        // Takes off the outer bleed and the two gaps before dividing. The floor of 1 keeps the
        // size positive while the grid is still too narrow for its gaps.
        return std::max(1.0, (sectionsWidth(width) - 2 * kBleed - (kColumns - 1) * kGap) / kColumns);
    }
    QList<WallpaperTile*> m_tiles;
};

// A section label lined up with the tiles' boxes.
class SectionHeading : public QWidget {
public:
    explicit SectionHeading(const QString& text)
        : m_label(new SectionLabel(text, this)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return m_label->sizeHint() + QSize(int(2 * kBleed), 0); }
    QSize minimumSizeHint() const override { return {int(2 * kBleed) + 40, m_label->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Starts where the first tile's box does, past the centring offset and the bleed.
        m_label->setGeometry(
            QRectF(sectionsLeft(width()) + kBleed, 0, sectionsWidth(width()) - 2 * kBleed, height())
                .toRect());
    }

private:
    SectionLabel* m_label;
};

} // namespace

// ---------------------------------------------------------------- tile

WallpaperTile::WallpaperTile(int number, QWidget* parent)
    : Pressable(parent)
    , m_number(number)
    , m_picture(imageWallpaperFor(number))
    , m_premiumOnly(wallpaperNeedsPremium(number))
    , m_selection(new AnimatedValue(this, 0, kSelectMs, QEasingCurve::OutCubic)) {
    setObjectName(QStringLiteral("wallpaper%1").arg(number));
    followLook(this);
}

// Gradients have no name and give an empty string.
QString WallpaperTile::title() const {
    if (m_picture) return m_picture->title;
    return m_number < 0 ? QStringLiteral("Без обоев") : QString();
}

void WallpaperTile::setMarks(bool selected, bool locked) {
    if (selected == m_selected && locked == m_locked) return;
    m_selected = selected;
    m_locked = locked;
    // The lock switches at once, while the selection runs through m_selection, which paintEvent
    // reads as its 0..1 progress.
    m_selection->setTarget(selected ? 1 : 0);
    update();
}

void WallpaperTile::mousePressEvent(QMouseEvent* event) {
    // The glow's room around the box belongs to the gap between tiles.
    if (!QRectF(rect()).adjusted(kBleed, kBleed, -kBleed, -kBleed).contains(event->position())) {
        // An ignored press goes on to the parent grid and does not reach Pressable.
        event->ignore();
        return;
    }
    Pressable::mousePressEvent(event);
}

void WallpaperTile::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    decodeThumb();
}

// Either the size or the visibility can come last, so both events try to decode and decodeThumb()
// returns early until both are there.
void WallpaperTile::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    decodeThumb();
}

void WallpaperTile::decodeThumb() {
    if (!m_picture || !isVisible()) return;
    const double boxWidth = width() - 2 * kBleed;
    if (boxWidth < 8) return;
    const int pixels = decodeWidthFor(boxWidth, devicePixelRatioF(), 48, 720);
    // Resizes that lead to the same decode width cost nothing, whether that picture is already
    // held or still on its way.
    if (pixels == m_thumbWidth || pixels == m_pendingWidth) return;
    m_pendingWidth = pixels;
    // Decoded aside, then taken from the cache: the page never decodes on the UI thread.
    QPointer<WallpaperTile> self(this);
    const QString path = QStringLiteral(":/") + m_picture->thumb();
    fireAndForget([self, path, pixels]() -> QCoro::Task<> {
        co_await preparePicture(path, pixels);
        // The tile may have been destroyed during the wait, or resized so that a newer request
        // replaced this one; only the latest width may set the thumbnail.
        if (!self || self->m_pendingWidth != pixels) co_return;
        // Cleared before the null check, so that after a failed decode the next resize or show can
        // try again.
        self->m_pendingWidth = 0;
        const QPixmap thumb = cachedPicture(path, pixels);
        if (thumb.isNull()) co_return; // a missing asset keeps the plain face
        self->m_thumb = thumb;
        self->m_thumbWidth = pixels;
        self->update();
    });
}

void WallpaperTile::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kBleed, kBleed, -kBleed, -kBleed);
    const Corners corners = Corners::all(kRadius);
    const double t = m_selection->value();
    const QColor accent = accentColor();

    // Drawn before the clip is set, because the glow lies outside the box.
    if (t > 0) paintShadow(p, box, corners, BoxShadow{withAlpha(accent, 0.35 * t), QPointF(), kGlowBlur, 0});

    p.save();
    p.setClipPath(roundedPath(box, corners));
    paintFace(p, box);
    // The "none" tile gets no check mark, as its own icon already fills the centre; its glow and
    // border still show the selection.
    if (m_number >= 0 && t > 0) {
        // 40 px on boxes wider than about 95, less on narrower ones: a box of 80 gives 33.6.
        const double side = std::min(40.0, box.width() * 0.42);
        paintGlyph(p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                   bold(icons::check), withAlpha(Qt::white, t), side);
    }
    if (m_premiumOnly) paintBadge(p, box);
    p.restore();

    // Grows from 1 to 3 px. The path is inset by half of that, and its radius reduced to match, so
    // the outer edge stays on the box: at 3 px the inset is 1.5 and the radius 16.5.
    const double border = 1 + 2 * t;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mix(hairline(theme), accent, t), border));
    const QRectF inner = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.drawPath(roundedPath(inner, Corners::all(kRadius - border / 2)));
}

void WallpaperTile::paintFace(QPainter& p, const QRectF& box) {
    if (m_number < 0) {
        p.fillRect(box, cardColor());
        const QColor subtle = subtleText();
        const double icon = 28;
        const QFont font = uiFont(12.5, 600);
        const TextBox text(title(), font, box.width() - 12, 2, 0, Qt::AlignHCenter);
        // Centres the icon, the 8 px gap and the text as one block.
        const double top = box.center().y() - (icon + 8 + text.height()) / 2;
        paintGlyph(p, QRectF(box.center().x() - icon / 2, top, icon, icon), bold(icons::prohibit), subtle,
                   icon);
        text.paint(p, QPointF(box.left() + 6, top + icon + 8), subtle);
        return;
    }
    if (!m_picture) {
        // A number outside the list falls back to plain black instead of failing.
        const WallpaperGradient& g =
            wallpaperGradients.value(m_number, WallpaperGradient{0xFF000000, 0xFF000000});
        QLinearGradient fill(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        fill.setColorAt(0, QColor::fromRgba(g.top));
        fill.setColorAt(1, QColor::fromRgba(g.bottom));
        p.fillRect(box, fill);
        return;
    }
    if (m_thumb.isNull()) {
        p.fillRect(box, cardColor());
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        paintCover(p, box, m_thumb);
    }
    const QFont font = uiFont(11.5, 700);
    const TextBox text(m_picture->title, font, box.width() - 16, 1);
    // The text height plus the 8 px below it and 14 px above, over which the shade fades in to
    // keep the white title readable.
    const double band = text.height() + 22;
    QLinearGradient shade(QPointF(0, box.bottom() - band), QPointF(0, box.bottom()));
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 138));
    p.fillRect(QRectF(box.left(), box.bottom() - band, box.width(), band), shade);
    text.paint(p, QPointF(box.left() + 8, box.bottom() - 8 - text.height()), Qt::white);
}

void WallpaperTile::paintBadge(QPainter& p, const QRectF& box) {
    const QRectF badge(box.right() - 8 - kBadge, box.top() + 8, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawEllipse(badge);
    // Premium tiles keep a badge even for a premium account; only the lock gives way to the crown.
    if (m_locked)
        paintGlyph(p, badge, fill(icons::lock), Qt::white, 13);
    else
        paintGlyph(p, badge, fill(icons::crown), QColor::fromRgba(kCrownGold), 13);
}

// ---------------------------------------------------------------- page

WallpaperScreen::WallpaperScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Обои"), parent) {
    setObjectName(QStringLiteral("wallpaperScreen"));
    build();
    refresh();
    connect(&AppState::instance(), &AppState::lookChanged, this, &WallpaperScreen::refresh);
}

void WallpaperScreen::build() {
    // The tiles' own bleed adds the other 12 px, so their boxes start 16 px from the edge.
    setColumnMargins(int(16 - kBleed), 4, 40);
    auto makeTile = [this](int number) {
        auto* tile = new WallpaperTile(number);
        // The lock is read at the time of the tap, so a change in premium status needs no new
        // action.
        tile->setTapAction([this, tile] { pick(tile->number(), tile->isLocked()); });
        m_tiles.append(tile);
        return tile;
    };

    QList<WallpaperTile*> pictures{makeTile(-1)};
    for (int i = 0; i < imageWallpapers.size(); ++i)
        pictures.append(makeTile(kFirstImageWallpaper + i));
    add(new SectionHeading(QStringLiteral("Картинки")));
    add(new TileGrid(pictures));

    addSpace(10);
    QList<WallpaperTile*> gradients;
    for (int i = 0; i < wallpaperGradients.size(); ++i)
        gradients.append(makeTile(i));
    add(new SectionHeading(QStringLiteral("Градиенты")));
    add(new TileGrid(gradients));
    column()->addStretch(1);
}

WallpaperTile* WallpaperScreen::tile(int number) const {
    for (WallpaperTile* t : m_tiles)
        if (t->number() == number) return t;
    return nullptr;
}

void WallpaperScreen::refresh() {
    const AppState& s = AppState::instance();
    // The stored number, not the one in effect: a premium wallpaper kept after premium ended stays
    // marked, with its lock.
    for (WallpaperTile* t : m_tiles)
        t->setMarks(t->number() == s.wallpaper(), t->isPremiumOnly() && !s.isPremium());
}

void WallpaperScreen::pick(int number, bool locked) {
    if (locked) {
        toast(this, QStringLiteral("Эти обои доступны с Premium"), false, fill(icons::crown));
        // The page may be gone by the time the coroutine runs, hence the guarded pointer.
        QPointer<WallpaperScreen> self(this);
        fireAndForget([self]() -> QCoro::Task<> {
            if (self) co_await routes::open(self, routes::Screen::Premium);
        });
        return;
    }
    AppState::instance().setWallpaper(number);
}
