/*
 * Renders the weather and time chips of a story as pictures and offers small widgets that show
 * them. _chipDeco() turns the style name into colours, which both arts use for the background and
 * the text. Each art measures its texts first, derives its size and margin from them, and paints
 * once in its constructor; pieces() then hands out that finished picture. WeatherChip and TimeChip
 * wrap an art in a widget sized to include the margin.
 */
#include "stories/story_chips.h"

#include "stories/story_text.h"

#include <QPainter>

// Chooses fill, border, radius and text colour by name. "solid" is white with dark text, "minimal"
// has no plate and is the one style passing true for shadows, and any other name, an empty one
// too, gets the translucent dark plate with alpha int(0.35 * 255) = 89.
ChipDeco _chipDeco(const QString& look) {
    if (look == QLatin1String("solid"))
        return {QColor(Qt::white), std::nullopt, 18, QColor::fromRgba(0xFF111111)};
    if (look == QLatin1String("minimal")) return {std::nullopt, std::nullopt, 18, QColor(Qt::white), true};
    return {QColor(0, 0, 0, int(0.35 * 255)), QColor(255, 255, 255, int(0.45 * 255)), 18, QColor(Qt::white)};
}

namespace {

// Without a fill nothing is drawn, not even a border.
void paintDeco(QPainter& p, const ChipDeco& deco, const QSizeF& size) {
    if (!deco.fill) return;
    p.setBrush(*deco.fill);
    p.setPen(deco.border ? QPen(*deco.border, 1) : Qt::NoPen);
    // Insetting by half a pixel keeps the whole 1 px border inside the given size, with its edges
    // on pixel boundaries.
    p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), deco.radius, deco.radius);
}

// Multiplies the present alpha instead of replacing it, so a colour that is already translucent
// gets fainter still.
QColor faded(QColor color) {
    color.setAlphaF(color.alphaF() * 0.85);
    return color;
}

QList<TextShadow> shadowIf(bool on, double blur) {
    return on ? QList<TextShadow>{{Qt::black, blur}} : QList<TextShadow>{};
}

} // namespace

// ---------------------------------------------------------------- weather

WeatherArt::WeatherArt(const StoryOverlayRecord& record, double resolution)
    : m_temperature(record.temp() + QStringLiteral("°"))
    , m_deco(_chipDeco(record.chipStyle())) {
    const QString city = record.city();
    const QJsonValue condition = record.json().value(QLatin1String("text"));
    const QString conditionText =
        condition.isString() ? firstClusters(condition.toString().trimmed(), 200) : QString();
    // The second line is the city, or the condition text when there is no city. With neither, the
    // line is dropped and the temperature is centred alone.
    m_second = !city.isEmpty() ? city : conditionText;

    // The huge width limit keeps the emoji on one line.
    const TextBlock emoji(record.emoji(QStringLiteral("🌡")),
                          storyFont(QStringLiteral("Manrope"), Qt::white, 34, 400).font, 1e6, Qt::AlignLeft,
                          0);
    const ShadowedText temperature(
        TextBlock(m_temperature, storyFont(QStringLiteral("Unbounded"), m_deco.foreground, 26, 800).font, 600,
                  Qt::AlignLeft, 0),
        shadowIf(m_deco.shadows, 10), resolution, m_deco.foreground);
    std::optional<ShadowedText> second;
    if (!m_second.isEmpty())
        second.emplace(TextBlock(m_second,
                                 storyFont(QStringLiteral("Manrope"), m_deco.foreground, 13, 700).font, 400,
                                 Qt::AlignLeft, 0),
                       shadowIf(m_deco.shadows, 8), resolution, faded(m_deco.foreground));
    const double columnWidth = std::max(temperature.size().width(), second ? second->size().width() : 0.0);
    const double columnHeight = temperature.size().height() + (second ? second->size().height() : 0.0);
    const double inner = std::max(emoji.size().height(), columnHeight);
    // Padding, emoji, gap of 8, text column, padding: an emoji 40 wide and a column of 60 give 16
    // + 40 + 8 + 60 + 16 = 140. The height follows the taller of the two.
    m_size = QSizeF(16 + emoji.size().width() + 8 + columnWidth + 16, 10 + inner + 10);
    // Shadows reach beyond the chip, so their margin is added around the picture; without them one
    // pixel is enough.
    m_margin = m_deco.shadows ? temperature.margin() : 1;
    // The blocks are painted inside this call, so size and margin must be final before it.
    m_picture = paintedPicture(m_size, m_margin, resolution, [&](QPainter& p) {
        paintDeco(p, m_deco, m_size);
        emoji.draw(p, QPointF(16, (m_size.height() - emoji.size().height()) / 2), Qt::white);
        const QPointF column(16 + emoji.size().width() + 8, (m_size.height() - columnHeight) / 2);
        temperature.paintAt(p, column);
        if (second) second->paintAt(p, column + QPointF(0, temperature.size().height()));
    });
}

// Both arguments are ignored because the picture never changes after construction.
QList<ArtPiece> WeatherArt::pieces(double, bool) {
    return {centredPiece(m_picture)};
}

// ---------------------------------------------------------------- time

TimeArt::TimeArt(const StoryOverlayRecord& record, double resolution)
    : m_deco(_chipDeco(record.chipStyle())) {
    const ShadowedText time(TextBlock(record.time(),
                                      storyFont(QStringLiteral("Unbounded"), m_deco.foreground, 32, 800).font,
                                      600, Qt::AlignHCenter, 0),
                            shadowIf(m_deco.shadows, 10), resolution, m_deco.foreground);
    std::optional<TextBlock> date;
    if (!record.date().isEmpty())
        date.emplace(record.date(), storyFont(QStringLiteral("Manrope"), m_deco.foreground, 13, 700).font,
                     600, Qt::AlignHCenter, 0);
    // The wider line sets the width and both are centred in it. A time of 90 by 40 over a date of
    // 60 by 16 makes a chip of 122 by 72, with the date at x 31 and y 48.
    const double width = std::max(time.size().width(), date ? date->size().width() : 0.0);
    m_size = QSizeF(16 + width + 16, 8 + time.size().height() + (date ? date->size().height() : 0.0) + 8);
    m_margin = m_deco.shadows ? time.margin() : 1;
    m_picture = paintedPicture(m_size, m_margin, resolution, [&](QPainter& p) {
        paintDeco(p, m_deco, m_size);
        time.paintAt(p, QPointF((m_size.width() - time.size().width()) / 2, 8));
        if (date)
            date->draw(p, QPointF((m_size.width() - date->size().width()) / 2, 8 + time.size().height()),
                       faded(m_deco.foreground));
    });
}

QList<ArtPiece> TimeArt::pieces(double, bool) {
    return {centredPiece(m_picture)};
}

// ---------------------------------------------------------------- widgets

WeatherChip::WeatherChip(const QJsonObject& data, QWidget* parent)
    : QWidget(parent)
    , m_art(StoryOverlayRecord(data), std::max(1.0, devicePixelRatioF())) {
    setObjectName(QStringLiteral("weatherChip"));
    // Possible only here, since sizeHint() reads the art that the initialiser list has just built.
    setFixedSize(sizeHint());
}

// The margin counts on both sides: an art of 140 by 60 with margin 1 needs 142 by 62. Without it
// the shadows would be cut off at the widget's edge.
QSize WeatherChip::sizeHint() const {
    return (m_art.size() + QSizeF(2 * m_art.margin(), 2 * m_art.margin())).toSize();
}

void WeatherChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The art's piece is centred on the origin, so the origin is moved to the middle of the
    // widget.
    p.translate(QRectF(rect()).center());
    m_art.paint(p, 0, false);
}

TimeChip::TimeChip(const QJsonObject& data, QWidget* parent)
    : QWidget(parent)
    , m_art(StoryOverlayRecord(data), std::max(1.0, devicePixelRatioF())) {
    setObjectName(QStringLiteral("timeChip"));
    setFixedSize(sizeHint());
}

// Includes the margin on both sides, as for the weather chip, to leave room for the shadows of the
// "minimal" style.
QSize TimeChip::sizeHint() const {
    return (m_art.size() + QSizeF(2 * m_art.margin(), 2 * m_art.margin())).toSize();
}

void TimeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.translate(QRectF(rect()).center());
    m_art.paint(p, 0, false);
}
