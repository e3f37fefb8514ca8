/*
 * Draws the overlays of a story: a record reads one JSON map with fallbacks and limits, artFor
 * turns it into an art that delivers pieces (pictures with a place, turn, opacity and perhaps a
 * gradient), and a view paints those pieces. To keep frames cheap, the view caches each picture
 * already rotated and scaled to device pixels and then copies it. A clock advances the value from
 * 0 to 1 and asks for repaints while the overlay moves and the settings allow it. The layer makes
 * one view per overlay and places it over the media.
 */
#include "stories/story_overlay.h"
#include "ui/painting.h"

#include "core/app_state.h"
#include "stories/story_chips.h"
#include "stories/story_sticker.h"
#include "stories/story_text.h"
#include "ui/fonts.h"
#include "ui/ui_common.h"

#include <QJsonValue>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVariantAnimation>
#include <cmath>

// ---------------------------------------------------------------- record

StoryOverlayRecord::StoryOverlayRecord(QJsonObject map)
    : m_map(std::move(map)) {}

// A missing key or a value of another type reads as empty, which the getters below turn into their
// own fallback. The cut bounds the text that later gets laid out.
QString StoryOverlayRecord::textOf(const char* key) const {
    const QJsonValue value = m_map.value(QLatin1String(key));
    return value.isString() ? firstClusters(value.toString(), kMaxTextClusters) : QString();
}

// The finite check has to come before the callers' clamps: std::clamp hands a NaN straight
// through, and it would then spread into the geometry.
double StoryOverlayRecord::numberOf(const char* key, double fallback) const {
    const QJsonValue value = m_map.value(QLatin1String(key));
    if (!value.isDouble()) return fallback;
    const double number = value.toDouble();
    return std::isfinite(number) ? number : fallback;
}

QString StoryOverlayRecord::type() const {
    return textOf("type");
}
double StoryOverlayRecord::x() const {
    return std::clamp(numberOf("x", 0.5), 0.0, 1.0);
}
double StoryOverlayRecord::y() const {
    return std::clamp(numberOf("y", 0.5), 0.0, 1.0);
}
double StoryOverlayRecord::scale() const {
    return std::clamp(numberOf("scale", 1.0), kMinScale, kMaxScale);
}
// The result lies between minus pi and pi: 7.0 becomes about 0.717 and 4.0 about -2.283, the same
// directions as before.
double StoryOverlayRecord::rot() const {
    // Any finite angle is one turn or less away from a sane one.
    return std::remainder(numberOf("rot", 0.0), 2 * M_PI);
}
QString StoryOverlayRecord::text() const {
    const QJsonValue value = m_map.value(QLatin1String("text"));
    if (!value.isString()) return {};
    // Cut before trimming would be cheaper, but a long run of leading spaces must not eat the text.
    return firstClusters(value.toString().trimmed(), kMaxTextClusters);
}
QString StoryOverlayRecord::style() const {
    const QString value = textOf("style");
    return value.isEmpty() ? QStringLiteral("plain") : value;
}
QString StoryOverlayRecord::font() const {
    const QString value = textOf("font");
    return value.isEmpty() ? QStringLiteral("Manrope") : value;
}
QColor StoryOverlayRecord::color() const {
    return _hex(textOf("color"));
}
QString StoryOverlayRecord::stickerId() const {
    const QString value = textOf("id");
    return value.isEmpty() ? QStringLiteral("hello") : value;
}
// Trimmed before the test, so a text of spaces also gives the fallback. At most 8 clusters remain,
// however many code units they take.
QString StoryOverlayRecord::emoji(const QString& fallback) const {
    const QString value = textOf("emoji").trimmed();
    return value.isEmpty() ? fallback : firstClusters(value, 8);
}
// The default number format drops needless decimals: 21.0 gives "21" and 21.5 gives "21.5". A
// missing temperature reads as "0".
QString StoryOverlayRecord::temp() const {
    return QString::number(numberOf("temp", 0.0));
}
QString StoryOverlayRecord::city() const {
    return textOf("city").trimmed();
}
// Reads the same key as style() but with another fallback, so a chip without a style is glass
// where a text is plain.
QString StoryOverlayRecord::chipStyle() const {
    const QString value = textOf("style");
    return value.isEmpty() ? QStringLiteral("glass") : value;
}
QString StoryOverlayRecord::time() const {
    return textOf("time");
}
QString StoryOverlayRecord::date() const {
    return textOf("date");
}

// Stickers always move, texts just in the styles listed; a style added with motion must be entered
// here or its clock does not start.
bool StoryOverlayRecord::needsAnimation() const {
    const QString kind = type();
    if (kind == QLatin1String("sticker")) return true;
    if (kind != QLatin1String("text")) return false;
    static const QStringList moving{QStringLiteral("neon"), QStringLiteral("gradient"),
                                    QStringLiteral("wave"), QStringLiteral("typewriter")};
    return moving.contains(style());
}

// ---------------------------------------------------------------- colours, fonts, clusters

QColor _hex(const QString& text) {
    // Six digits get an opaque alpha in front: "#FF8000" becomes FFFF8000. Eight digits are read
    // as alpha first, then red, green and blue. Empty, too long or non-hexadecimal text gives
    // white.
    QString digits = text;
    digits.remove(QLatin1Char('#'));
    if (digits.isEmpty()) return Qt::white;
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    if (digits.size() > 8) return Qt::white;
    bool ok = false;
    const quint32 argb = digits.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : QColor(Qt::white);
}

QString colorHex(const QColor& color) {
    // Alpha is dropped, and the padding to six digits keeps leading zeros: pure blue gives
    // "#0000FF", not "#FF".
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

StoryTextStyle storyFont(const QString& family, QColor color, double size, int weight) {
    const QString wanted = family.isEmpty() ? QStringLiteral("Manrope") : family;
    QFont font;
    // An unavailable family is not set at all, which leaves the application's default font. The
    // second family supplies emoji the first one lacks.
    if (fontFamilyAvailable(wanted)) font.setFamilies({wanted, QStringLiteral("Noto Color Emoji")});
    // QFont accepts no pixel size below 1, so a tiny size is raised to it.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return {font, color, 1.15};
}

// The parts joined in order give the text again; an empty text gives an empty list.
QStringList graphemeClusters(const QString& text) {
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

// Cuts at a cluster boundary, so a surrogate pair or a joined emoji is not split. Three family
// emoji of 11 code units each with max 8 make 33 units and take the walk, but it runs out of
// boundaries after three and the whole text is returned.
QString firstClusters(const QString& text, int max) {
    // Only long texts need the walk; a cluster is at least one code unit.
    if (text.size() <= max) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < max; ++i) {
        if (finder.toNextBoundary() == -1) return text;
    }
    return text.left(finder.position());
}

// Media of 1600 x 900 in a box of 400 x 800 becomes 400 x 225, centred with 287.5 above and below.
// With an empty size there is no ratio to keep, so the box itself is returned.
QRectF fittedRect(const QSizeF& media, const QRectF& box) {
    if (media.isEmpty() || box.isEmpty()) return box;
    const QSizeF fitted = media.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

// ---------------------------------------------------------------- pieces

namespace {

// The gradient's brush through the picture's shape; `toScratch` maps the gradient's coordinates to the
// scratch picture's.
void fillShape(QImage& scratch, const QImage& shape, const QLinearGradient& tint,
               const QTransform& toScratch) {
    // The scratch is reused while size and pixel ratio match, so an animated tint needs no new
    // memory in each frame.
    if (scratch.size() != shape.size() || scratch.devicePixelRatio() != shape.devicePixelRatio()) {
        scratch = QImage(shape.size(), QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(shape.devicePixelRatio());
    }
    QPainter q(&scratch);
    // Source mode overwrites what the last use left behind, transparent pixels included, so the
    // scratch needs no clearing.
    q.setCompositionMode(QPainter::CompositionMode_Source);
    q.drawImage(QPointF(0, 0), shape);
    // SourceIn keeps the gradient just where the shape has alpha, so the soft edges of the shape
    // survive.
    q.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QBrush brush(tint);
    brush.setTransform(toScratch);
    // Large pictures are made in bands of rows, away from Qt's thread pool.
    const QRectF all(QPointF(0, 0), scratch.deviceIndependentSize());
    paintInBands(q, all, [&] { q.fillRect(all, brush); });
}

// Each piece's turn is applied before its topLeft, so it turns about the painter's origin and not
// about the picture's corner. save and restore keep one piece's turn from adding to the next.
// Opacities multiply: 0.5 on the painter and 0.5 on the piece give 0.25.
void drawPieces(QPainter& p, const QList<ArtPiece>& pieces) {
    const double opacity = p.opacity();
    QImage scratch;
    for (const ArtPiece& piece : pieces) {
        p.save();
        p.setTransform(piece.turn, true);
        p.setOpacity(opacity * piece.opacity);
        if (piece.tint) {
            fillShape(scratch, piece.picture, *piece.tint,
                      QTransform::fromTranslate(-piece.topLeft.x(), -piece.topLeft.y()));
            p.drawImage(piece.topLeft, scratch);
        } else {
            p.drawImage(piece.topLeft, piece.picture);
        }
        p.restore();
    }
}

// Without the shift, a piece that merely moves keeps its matrix and so its cached picture.
QTransform linearPart(const QTransform& t) {
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
}

} // namespace

void OverlayArt::paint(QPainter& p, double v, bool running) {
    drawPieces(p, pieces(v, running));
}

void TurnedPictures::setPlacing(const QTransform& placing, double dpr) {
    // The cached pictures have the placing and pixel ratio baked in, so a change of either makes
    // them all useless.
    if (placing == m_placing && dpr == m_dpr) return;
    m_placing = placing;
    m_dpr = dpr;
    m_turned.clear();
}

// Returns the piece's picture with rotation and scale applied, made at the first request. The key
// holds the picture's cacheKey, which copies of a QImage share, so an art has to hand out the same
// picture again to profit. setPlacing and endFrame can remove entries; don't keep the reference
// past them.
const TurnedPictures::Turned& TurnedPictures::turned(const ArtPiece& piece) {
    const QTransform linear = linearPart(piece.turn * m_placing);
    // Matrix values are compared in steps of 1/4096, so rounding noise does not count as a new
    // turn; 0.5 becomes 2048.
    const auto fixed = [](double x) { return qint32(std::lround(x * 4096)); };
    const Key key{piece.picture.cacheKey(), fixed(linear.m11()), fixed(linear.m12()), fixed(linear.m21()),
                  fixed(linear.m22())};
    auto it = m_turned.find(key);
    if (it == m_turned.end()) {
        const QRectF bounds = linear.mapRect(QRectF(QPointF(0, 0), piece.picture.deviceIndependentSize()));
        // One pixel more on each side leaves room for smoothed edges. A 100 x 40 picture at scale
        // 2 covers 200 x 80, so the image is 202 x 82 with its corner at (-1, -1), and toImage
        // shifts by (1, 1) to make up for it.
        const QRect pixels = bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
        QImage image(pixels.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        const QTransform toImage = linear * QTransform::fromTranslate(-pixels.left(), -pixels.top());
        paintInBands(q, QRectF(image.rect()), [&] {
            q.setTransform(toImage);
            q.drawImage(QPointF(0, 0), piece.picture);
        });
        q.end();
        // Set after painting: the matrix already includes the ratio, and a painter on an image
        // with a ratio would apply it a second time.
        image.setDevicePixelRatio(m_dpr);
        it = m_turned.insert(key, {std::move(image), QPointF(pixels.topLeft())});
    }
    it->lastUse = m_frame;
    return *it;
}

// Removes pictures not used lately, looking every 32 frames. One last used in frame 100 stays at
// 320, as 340 is not below it, and goes at 352. The sum is compared because m_frame - 240 would
// wrap around in the first frames.
void TurnedPictures::endFrame() {
    constexpr quint64 kKeepFrames = 240; // more than a cycle at 60 frames a second
    ++m_frame;
    if (m_frame % 32 != 0) return;
    for (auto it = m_turned.begin(); it != m_turned.end();)
        it = it->lastUse + kKeepFrames < m_frame ? m_turned.erase(it) : std::next(it);
}

// ---------------------------------------------------------------- one overlay

namespace {

// The emoji overlay: the emoji at 72 px with a soft shadow.
class EmojiArt : public OverlayArt {
public:
    // The huge width keeps the emoji on one line; the art is a single still piece, whatever the
    // value.
    EmojiArt(const QString& emoji, double resolution)
        : m_text(TextBlock(emoji, storyFont(QStringLiteral("Manrope"), Qt::white, 72, 400).font, 1e6,
                           Qt::AlignHCenter, 0),
                 {{QColor::fromRgba(0x55000000), 12}}, resolution) {}
    QSizeF size() const override { return m_text.size(); }
    double margin() const override { return m_text.margin(); }
    QList<ArtPiece> pieces(double, bool) override { return {m_text.centredPiece()}; }

private:
    ShadowedText m_text;
};

// An unknown type gives null. The view then has size 0 x 0, starts no clock and paints nothing.
// Texts alone take the width limit.
std::unique_ptr<OverlayArt> artFor(const StoryOverlayRecord& record, double maxWidth, double resolution) {
    const QString type = record.type();
    if (type == QLatin1String("text")) return makeTextArt(record, maxWidth, resolution);
    if (type == QLatin1String("sticker"))
        return std::make_unique<StickerArt>(record.stickerId(), 1, resolution);
    if (type == QLatin1String("emoji"))
        return std::make_unique<EmojiArt>(record.emoji(QStringLiteral("✨")), resolution);
    if (type == QLatin1String("weather")) return std::make_unique<WeatherArt>(record, resolution);
    if (type == QLatin1String("time")) return std::make_unique<TimeArt>(record, resolution);
    return nullptr;
}

} // namespace

StoryOverlayView::StoryOverlayView(const QJsonObject& data, double maxWidth, QWidget* parent)
    : QWidget(parent)
    , m_record(data)
    , m_maxWidth(std::max(40.0, maxWidth)) {
    setObjectName(QStringLiteral("storyOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Pictures are made at the resolution they are shown at, so a scaled-up text stays sharp.
    const double resolution = std::clamp(m_record.scale() * devicePixelRatioF(), 1.0, 4.0);
    // The art comes first, since placedSize and sync both depend on it. Scale 1.5 on a screen of
    // ratio 2 asks for resolution 3; the limits keep small overlays at 1 and hold large ones at 4,
    // which bounds the memory.
    m_art = artFor(m_record, m_maxWidth, resolution);
    resize(placedSize());
    sync();
    // The still frame's pictures are turned now, with the rest of the overlay's making, not in a frame.
    if (m_art) {
        // The placing has to be set before the first turned() call. If painting later meets
        // another pixel ratio, paintTurned sets it again and the pictures are remade.
        m_turned.setPlacing(placingFor(devicePixelRatioF()), devicePixelRatioF());
        for (const ArtPiece& piece : m_art->pieces(m_value, running())) {
            const TurnedPictures::Turned& turned = m_turned.turned(piece);
            // So is the scratch a tinted piece is painted through: new memory costs its first frame.
            if (piece.tint) fillShape(m_tinted, turned.image, *piece.tint, QTransform());
        }
        // Moving overlays also turn what everyPiece returns, so those pictures are ready before
        // the clock reaches them.
        if (m_record.needsAnimation()) {
            for (const ArtPiece& piece : m_art->everyPiece())
                m_turned.turned(piece);
        }
    }
}

// Qt applies the last call first: a point is scaled by the record, then rotated, then brought to
// device pixels. There is no shift here; paintTurned adds the origin itself.
QTransform StoryOverlayView::placingFor(double dpr) const {
    QTransform placing;
    placing.scale(dpr, dpr);
    placing.rotateRadians(m_record.rot());
    placing.scale(m_record.scale(), m_record.scale());
    return placing;
}

StoryOverlayView::~StoryOverlayView() = default;

// Takes the bounds of the scaled and rotated box, margin included, since a widget clips what is
// painted outside it. An art of 100 x 40 with margin 10 is 120 x 60; at scale 1.5 without rotation
// that is 180 x 90, and two spare pixels make it 182 x 92.
QSize StoryOverlayView::placedSize() const {
    if (!m_art) return {0, 0};
    const double margin = m_art->margin();
    const QRectF box(QPointF(0, 0), m_art->size() + QSizeF(2 * margin, 2 * margin));
    QTransform transform;
    transform.rotateRadians(m_record.rot());
    transform.scale(m_record.scale(), m_record.scale());
    const QRectF bounds = transform.mapRect(box.translated(-box.center()));
    return QSize(int(std::ceil(bounds.width())) + 2, int(std::ceil(bounds.height())) + 2);
}

void StoryOverlayView::setValue(double v) {
    m_value = v;
    update();
}

bool StoryOverlayView::running() const {
    return m_clock && m_clock->state() == QAbstractAnimation::Running;
}

// Brings the clock in line with the record and the settings, and does nothing if they already
// agree. The settings are read at the call, so a change takes effect at the next call.
void StoryOverlayView::sync() {
    const AppState& state = AppState::instance();
    const bool move = m_art && m_record.needsAnimation() && state.animations() && !state.energySaving();
    if (move == running()) return;
    if (!move) {
        // m_clock cannot be null here: getting this far without move means running() was true.
        m_clock->stop(); // the value stays where it was
        return;
    }
    if (!m_clock) {
        m_clock = new QVariantAnimation(this);
        m_clock->setStartValue(0.0);
        m_clock->setEndValue(1.0);
        m_clock->setDuration(kCycleMs);
        m_clock->setLoopCount(-1);
        connect(m_clock, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setValue(v.toDouble()); });
    }
    // A stopped animation starts from its beginning, so the value goes back to 0.
    m_clock->start();
}

void StoryOverlayView::paintEvent(QPaintEvent*) {
    if (!m_art) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QList<ArtPiece> pieces = m_art->pieces(m_value, running());
    // The fast way refuses before it touches the painter, so the slower drawing below starts from
    // an unchanged state.
    if (paintTurned(p, pieces)) return;
    p.translate(anchor());
    p.rotate(qRadiansToDegrees(m_record.rot()));
    p.scale(m_record.scale(), m_record.scale());
    drawPieces(p, pieces);
}

// Copies the cached pictures to whole device pixels. It works when the painter has at most a
// shift, because the cache knows nothing of a further scale or rotation; otherwise it returns
// false. On success the painter keeps the changed transform, hints and opacity.
bool StoryOverlayView::paintTurned(QPainter& p, const QList<ArtPiece>& pieces) {
    const QTransform world = p.worldTransform();
    if (world.type() > QTransform::TxTranslate) return false;
    const double dpr = p.device()->devicePixelRatio();
    const QTransform placing = placingFor(dpr);
    m_turned.setPlacing(placing, dpr);
    const QPointF origin = (anchor() + QPointF(world.dx(), world.dy())) * dpr;
    const double opacity = p.opacity();
    p.resetTransform();
    // With these hints Qt's raster engine blends even an untransformed picture span by span, across its
    // thread pool; at whole pixels they change nothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const ArtPiece& piece : pieces) {
        const TurnedPictures::Turned& turned = m_turned.turned(piece);
        const QTransform full = piece.turn * placing;
        // With ratio 2, anchor (50, 50), topLeft (-20, -10) and no turn or scaling, the origin is
        // (100, 100), the mapped corner (-40, -20) and the picture's own (-1, -1), so it lands at
        // pixel (59, 79), drawn at (29.5, 39.5).
        const QPointF corner = origin + full.map(piece.topLeft) + turned.corner;
        // Whole device pixels keep the blend a plain copy.
        const QPointF at = QPointF(corner.toPoint()) / dpr;
        p.setOpacity(opacity * piece.opacity);
        if (piece.tint) {
            // The gradient is given in the overlay's coordinates, so it gets the same matrix as
            // the picture, less the picture's corner. The origin is left out because the scratch
            // has its own. Dividing by the ratio is needed since the scratch is painted in logical
            // units.
            const QPointF shift = full.map(piece.topLeft) + turned.corner;
            const QTransform toScratch = full * QTransform::fromTranslate(-shift.x(), -shift.y()) *
                                         QTransform::fromScale(1 / dpr, 1 / dpr);
            fillShape(m_tinted, turned.image, *piece.tint, toScratch);
            p.drawImage(at, m_tinted);
        } else {
            p.drawImage(at, turned.image);
        }
    }
    // Comes after the loop, as it may remove pictures.
    m_turned.endFrame();
    return true;
}

// Centres the view on the record's share of the media. For media of 400 x 800 at (0, 0), x 0.5 and
// y 0.25 give (200, 200), and a view of 100 x 60 starts at (150, 170).
void placeOverlay(const StoryOverlayRecord& record, const QRectF& media, StoryOverlayView* view) {
    const QPointF point(media.left() + record.x() * media.width(), media.top() + record.y() * media.height());
    const QSize size = view->placedSize();
    view->setGeometry(
        QRectF(point - QPointF(size.width() / 2.0, size.height() / 2.0), QSizeF(size)).toRect());
}

// ---------------------------------------------------------------- the layer

StoryOverlayLayer::StoryOverlayLayer(const QList<QJsonObject>& overlays, QWidget* parent)
    : QWidget(parent)
    , m_overlays(overlays) {
    setObjectName(QStringLiteral("storyOverlayLayer"));
    // Presses go through to what lies below the layer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StoryOverlayLayer::setMediaRect(const QRectF& media) {
    m_media = media;
    rebuild();
}

// Until a media rectangle is set, the layer's whole area stands in for it.
QRectF StoryOverlayLayer::mediaRect() const {
    return m_media.value_or(QRectF(rect()));
}

void StoryOverlayLayer::resizeEvent(QResizeEvent*) {
    rebuild();
}

// Texts wrap at a share of the media's width, so the views are made again when that width changes.
void StoryOverlayLayer::rebuild() {
    const QRectF media = mediaRect();
    if (m_overlays.isEmpty() || media.isEmpty()) return;
    // A change of height or position keeps the views and their cached pictures and just places
    // them again.
    if (media.width() != m_builtWidth) {
        qDeleteAll(m_views);
        m_views.clear();
        m_builtWidth = media.width();
        for (const QJsonObject& overlay : std::as_const(m_overlays)) {
            auto* view = new StoryOverlayView(overlay, kMaxWidthShare * media.width(), this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            // Later overlays are made later and so lie on top.
            view->show();
            m_views.append(view);
        }
    }
    for (StoryOverlayView* view : std::as_const(m_views))
        placeOverlay(view->record(), media, view);
}
