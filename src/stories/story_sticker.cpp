/*
 * Builds a sticker's pictures once, when it is made, and afterwards places them turned and scaled
 * for a moment of the sway. The id picks the kind, and a packaged picture that can't be had
 * becomes a drawn sparkle. A clock value becomes a sine, is rounded to a step and gives pieces
 * placed round the sticker's centre, so the painter's origin has to lie there. The widget at the
 * end shows one sticker alone at a wobble set from outside.
 */
#include "stories/story_sticker.h"

#include "core/app_state.h"
#include "stories/story_text.h"
#include "ui/theme.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace {

// One cycle is wobble 0 to 1: the sway is 0 at the start, 1 at a quarter and −1 at three quarters.
double sway(double wobble) {
    return std::sin(2 * M_PI * wobble);
}

QFont stickerEmojiFont(double size) {
    return storyFont(QStringLiteral("Manrope"), Qt::white, size, 400).font;
}

} // namespace

void TailPainter::paint(QPainter& p, const QRectF& box) {
    QPainterPath tail;
    tail.moveTo(box.topLeft());
    tail.lineTo(box.topRight());
    tail.lineTo(box.left() + 0.2 * box.width(), box.bottom());
    tail.closeSubpath();
    p.fillPath(tail, Qt::white);
}

const QStringList& StickerArt::pictureIds() {
    static const QStringList ids{QStringLiteral("st_cat"),   QStringLiteral("st_heart"),
                                 QStringLiteral("st_fire"),  QStringLiteral("st_pizza"),
                                 QStringLiteral("st_panda"), QStringLiteral("st_gamer")};
    return ids;
}

// The id comes from another user's record: it only ever selects one of our own files.
QString StickerArt::picturePath(const QString& id) {
    if (!pictureIds().contains(id)) return {};
    return QStringLiteral(":/assets/stickers/") + id + QStringLiteral(".webp");
}

StickerArt::StickerArt(const QString& id, double sizeFactor, double resolution)
    : m_s(sizeFactor) {
    if (id == QLatin1String("quorvane")) {
        m_kind = Kind::Badge;
        m_picture = drawnBadge(resolution);
    } else if (id == QLatin1String("cool")) {
        m_kind = Kind::Cool;
        m_picture = drawnCool(resolution);
    } else if (id.startsWith(QLatin1String("st_"))) {
        const double side = 170 * m_s;
        m_size = QSizeF(side, side);
        QImageReader reader(picturePath(id));
        reader.setScaledSize(QSize(int(side * resolution), int(side * resolution)));
        // An unknown id has an empty path and isn't read; a file that can't be decoded gives a
        // null image too. Both end as the sparkle.
        m_picture = picturePath(id).isEmpty() ? QImage() : reader.read();
        m_kind = m_picture.isNull() ? Kind::Sparkle : Kind::Picture;
        if (m_kind == Kind::Picture) {
            m_picture.setDevicePixelRatio(resolution);
        } else {
            // The wrap width of 1e6 keeps the text on one line, and line height 0 takes the font's
            // own spacing.
            const TextBlock sparkle(QStringLiteral("✨"), stickerEmojiFont(sparkleSize()), 1e6, Qt::AlignLeft, 0);
            m_size = sparkle.size();
            m_picture = paintedPicture(m_size, 1, resolution, [&](QPainter& p) {
                sparkle.draw(p, {0, 0}, Qt::white);
            });
        }
    } else {
        // Ids that match nothing above end here too, so an unknown one shows the greeting.
        m_kind = Kind::Hello;
        makeHello(resolution);
    }
}

// In radians. The cool badge leans by −0.12 at rest and swings between −0.18 and −0.06; the
// greeting stays upright because just its hand moves.
double StickerArt::rotationAt(double wobble) const {
    const double q = sway(wobble);
    switch (m_kind) {
    case Kind::Badge:
        return 0.05 * q;
    case Kind::Cool:
        return 0.06 * q - 0.12;
    case Kind::Hello:
        return 0;
    default:
        return 0.06 * q;
    }
}

double StickerArt::scaleAt(double wobble) const {
    // The absolute value makes the sticker swell at both ends of the sway, twice a cycle, and
    // keeps the scale from falling below 1.
    const double q = std::abs(sway(wobble));
    switch (m_kind) {
    case Kind::Picture:
    case Kind::Sparkle:
        return 1 + 0.03 * q;
    case Kind::Cool:
        return 1 + 0.05 * q;
    default:
        return 1;
    }
}

double StickerArt::margin() const {
    // Room for the lean and the breathing, the glows and the waving hand.
    return 0.2 * std::max(m_size.width(), m_size.height()) + 24 * m_s;
}

QList<ArtPiece> StickerArt::pieces(double v, bool) {
    // Rounds the sway to eighths: v = 0.1 gives 0.588 or 4.7 steps, so 5/8 = 0.625.
    return piecesAtSway(std::round(kSwaySteps * sway(v)) / kSwaySteps);
}

// Walks the same 17 steps, −8/8 to 8/8, that pieces() can round to, so the transforms here match
// those it returns.
QList<ArtPiece> StickerArt::everyPiece() {
    QList<ArtPiece> result;
    for (int step = -kSwaySteps; step <= kSwaySteps; ++step)
        result += piecesAtSway(double(step) / kSwaySteps);
    return result;
}

QList<ArtPiece> StickerArt::piecesAtSway(double q) const {
    // Goes back from the sway to a wobble, as rotationAt and scaleAt take one: q = 0.5 gives 1/12.
    // The asin needs q within −1..1, and its choice of quarter doesn't matter, since both use the
    // wobble through the sine alone.
    const double wobble = std::asin(q) / (2 * M_PI);
    QTransform turn;
    turn.rotateRadians(rotationAt(wobble));
    const double scale = scaleAt(wobble);
    turn.scale(scale, scale);
    // The packaged picture is centred by its nominal size, as its pixel size was cut to whole
    // numbers; the drawn ones by their whole image, margins included.
    const QPointF topLeft = m_kind == Kind::Picture
                                ? QPointF(-m_size.width() / 2, -m_size.height() / 2)
                                : -QRectF(QPointF(), m_picture.deviceIndependentSize()).center();
    QList<ArtPiece> result{{m_picture, topLeft, turn, 1, {}}};
    if (m_kind == Kind::Hello && !m_hand.isNull()) {
        // The hand waves about its bottom-right corner.
        QTransform wave = turn;
        // Later steps of a QTransform work in the coordinates of the earlier ones, so the origin
        // moves to the corner first and the hand then turns about it, by up to 0.5 rad.
        wave.translate(m_handCorner.x(), m_handCorner.y());
        wave.rotateRadians(0.5 * q);
        const QSizeF hand = m_hand.deviceIndependentSize();
        result.append({m_hand, QPointF(-hand.width(), -hand.height()), wave, 1, {}});
    }
    return result;
}

QImage StickerArt::drawnBadge(double resolution) {
    const double s = m_s;
    const QColor accent = accentColor();
    const StoryTextStyle name = storyFont(QStringLiteral("Unbounded"), Qt::white, 20 * s, 800);
    const TextBlock word(QStringLiteral("Quorvane"), name.font, 1e6, Qt::AlignLeft, 0);
    QFont initialFont = storyFont(QStringLiteral("Manrope"), accent, 20 * s, 900).font;
    const TextBlock initial(QStringLiteral("Q"), initialFont, 1e6, Qt::AlignLeft, 0);
    const double circle = 34 * s;
    m_size = QSizeF(10 * s + circle + 8 * s + word.size().width() + 16 * s,
                    8 * s + std::max(circle, word.size().height()) + 8 * s);
    const double glow = 18 * s;
    const QImage pill = paintedPicture(m_size, glow * 1.5, resolution, [&](QPainter& p) {
        const QRectF box(QPointF(0, 0), m_size);
        QLinearGradient fill(box.topLeft(), box.topRight());
        fill.setColorAt(0, accent);
        fill.setColorAt(1, withLightness(accent, 0.72));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 22 * s, 22 * s);
        const QRectF disc(10 * s, (m_size.height() - circle) / 2, circle, circle);
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
        initial.draw(p, disc.center() - QPointF(initial.size().width() / 2, initial.size().height() / 2),
                     accent);
        word.draw(p, QPointF(disc.right() + 8 * s, (m_size.height() - word.size().height()) / 2), Qt::white);
    });
    QColor glowColor = accent;
    glowColor.setAlphaF(0.5);
    return withShadows(pill, {{glowColor, glow}});
}

QImage StickerArt::drawnCool(double resolution) {
    const double s = m_s;
    const StoryTextStyle style = storyFont(QStringLiteral("Unbounded"), Qt::black, 22 * s, 900);
    const TextBlock text(QStringLiteral("КРУТО! 🔥"), style.font, 1e6, Qt::AlignLeft, 0);
    m_size = text.size() + QSizeF(36 * s, 20 * s);
    // m_size covers the box alone; the extra 5 · s gives the hard shadow room at the right and
    // bottom.
    return paintedPicture(m_size + QSizeF(5 * s, 5 * s), 2, resolution, [&](QPainter& p) {
        const QRectF box(QPointF(0, 0), m_size);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(box.translated(5 * s, 5 * s), 8 * s, 8 * s);
        p.setBrush(QColor::fromRgba(0xFFFFE14D));
        p.setPen(QPen(Qt::black, 3 * s));
        // Half of the 3 · s pen lies outside the path, so the rect is drawn in by 1.5 · s to keep
        // the border inside the box.
        p.drawRoundedRect(box.adjusted(1.5 * s, 1.5 * s, -1.5 * s, -1.5 * s), 8 * s, 8 * s);
        text.draw(p, QPointF(18 * s, 10 * s), Qt::black);
    });
}

void StickerArt::makeHello(double resolution) {
    const double s = m_s;
    const StoryTextStyle style =
        storyFont(QStringLiteral("Caveat"), QColor::fromRgba(0xFF111111), 30 * s, 700);
    const TextBlock text(QStringLiteral("Привет!"), style.font, 1e6, Qt::AlignLeft, 0);
    const TextBlock hand(QStringLiteral("👋"), stickerEmojiFont(28 * s), 1e6, Qt::AlignLeft, 0);
    const QSizeF bubble(18 * s + text.size().width() + 6 * s + hand.size().width() + 18 * s,
                        10 * s + std::max(text.size().height(), hand.size().height()) + 10 * s);
    const QSizeF tail(18 * s, 12 * s);
    m_size = QSizeF(bubble.width(), bubble.height() + tail.height());
    const double blur = 14 * s;
    const QImage shape = paintedPicture(m_size, blur * 1.5, resolution, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(QPointF(0, 0), bubble), 22 * s, 22 * s);
        // Raised by half a unit to overlap the bubble, or a thin seam could show between the two
        // smoothed edges.
        TailPainter::paint(p, QRectF(QPointF(20 * s, bubble.height() - 0.5), tail));
        text.draw(p, QPointF(18 * s, (bubble.height() - text.size().height()) / 2), style.color);
    });
    m_picture = withShadows(shape, {{QColor(0, 0, 0, int(0.25 * 255)), blur}});
    m_hand = paintedPicture(hand.size(), 0, resolution, [&](QPainter& p) {
        hand.draw(p, {0, 0}, Qt::white);
    });
    const QPointF handTopLeft(18 * s + text.size().width() + 6 * s,
                              (bubble.height() - hand.size().height()) / 2);
    // With s = 1, a text of 80 × 38 and a hand of 34 × 38, the bubble is 156 × 58 and the whole
    // 156 × 70, so the corner lies at (104 + 34 − 78, 10 + 38 − 35) = (60, 13).
    m_handCorner = handTopLeft + QPointF(hand.size().width(), hand.size().height()) -
                   QPointF(m_size.width() / 2, m_size.height() / 2);
}

// ---------------------------------------------------------------- StorySticker

StorySticker::StorySticker(const QString& id, double wobble, double sizeFactor, QWidget* parent)
    : QWidget(parent)
    , m_art(id, sizeFactor, std::max(1.0, devicePixelRatioF()))
    , m_wobble(wobble) {
    setObjectName(QStringLiteral("storySticker"));
    setFixedSize(sizeHint());
}

void StorySticker::setWobble(double wobble) {
    m_wobble = wobble;
    update();
}

QSize StorySticker::sizeHint() const {
    const double margin = m_art.margin();
    // A 170 square at size factor 1 has margin 0.2 · 170 + 24 = 58, so the widget is 286 on a
    // side.
    return (m_art.size() + QSizeF(2 * margin, 2 * margin)).toSize();
}

void StorySticker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(QRectF(rect()).center());
    m_art.paint(p, m_wobble, false);
}
