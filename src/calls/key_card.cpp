/*
 * Draws the key card and the row of reactions and turns taps on them into callbacks. The card's
 * height calculation and its painting walk the same stack of emoji line, title and explanation, so
 * fonts, paddings and gaps must be changed in both together. The row builds one key for each entry
 * of the reaction list, spreads the keys on resize, and passes the tapped key's emoji to the
 * single callback it was given.
 */
#include "calls/key_card.h"
#include "calls/call_palette.h"

#include "calls/call_decorations.h"
#include "ui/fonts.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

constexpr int kCardPad = 20;
// The 28 of the emoji font used in painting plus 8 of room, giving a 36 px square.
constexpr int kKeySize = 28 + 8;

using callpalette::white;

} // namespace

const QStringList& callReactions() {
    static const QStringList reactions{
        QString::fromUtf8("\u2764\uFE0F"),
        QStringLiteral("😂"),
        QStringLiteral("👍"),
        QStringLiteral("🔥"),
        QStringLiteral("😮"),
        QStringLiteral("👏"),
        QStringLiteral("🎉"),
        QStringLiteral("😢"),
    };
    return reactions;
}

// ------------------------------------------------------------------ key card

KeyCard::KeyCard(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("keyCard"));
    setCursor(Qt::PointingHandCursor);
}

void KeyCard::setKey(const QStringList& emoji, const QString& peerName) {
    // An unchanged key costs no layout or repaint. Otherwise the layout is told too, since a
    // longer name can wrap the explanation onto more lines.
    if (emoji == m_emoji && peerName == m_peerName) return;
    m_emoji = emoji;
    m_peerName = peerName;
    updateGeometry();
    update();
}

QString KeyCard::explanation() const {
    return QStringLiteral("Если у ") + m_peerName +
           QStringLiteral(" на экране такие же эмодзи — никто, даже сервер Quorvane, не может подслушать "
                          "разговор.");
}

int KeyCard::heightForWidth(int width) const {
    // Padding comes off both sides, so a width of 300 leaves 260 for text; the floor of 1 keeps
    // the wrap width positive on a card of 40 px or less.
    const double inner = std::max(1, width - 2 * kCardPad);
    const TextBox title(KeyCard::title(), uiFont(16, 800), inner, 0, 0, Qt::AlignHCenter);
    const TextBox text(explanation(), uiFont(13.5), inner, 0, 0, Qt::AlignHCenter);
    // Rounded up, so a fractional text height never cuts into the bottom padding.
    return int(
        std::ceil(kCardPad + lineHeightOf(emojiFont(40)) + 12 + title.height() + 6 + text.height() + kCardPad));
}

void KeyCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlass(painter, roundedPath(QRectF(rect()), Corners::all(24)), QColor(0, 0, 0, 115));
    const double inner = std::max(1, width() - 2 * kCardPad);
    double y = kCardPad;
    const double emojiH = lineHeightOf(emojiFont(40));
    painter.setFont(emojiFont(40));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(kCardPad, y, inner, emojiH), Qt::AlignCenter, emojiLine());
    y += emojiH + 12;
    const TextBox title(KeyCard::title(), uiFont(16, 800), inner, 0, 0, Qt::AlignHCenter);
    title.paint(painter, QPointF(kCardPad, y), Qt::white);
    y += title.height() + 6;
    const TextBox text(explanation(), uiFont(13.5), inner, 0, 0, Qt::AlignHCenter);
    text.paint(painter, QPointF(kCardPad, y), white(0.75));
}

// The empty body keeps the press accepted; QWidget's own handler would ignore it and let it go on
// to the parent, and the release would not come here.
void KeyCard::mousePressEvent(QMouseEvent*) {}

void KeyCard::mouseReleaseEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) return;
    // The callback may destroy this card, so a local copy is run rather than the member.
    const std::function<void()> action = m_onTap;
    if (action) action();
}

// ------------------------------------------------------------------ reactions

ReactionKey::ReactionKey(const QString& emoji, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_emoji(emoji)
    , m_onTap(std::move(onTap))
    , m_press(new AnimatedValue(this, 1, 140, QEasingCurve::OutBack)) {
    setFixedSize(kKeySize, kKeySize);
    setCursor(Qt::PointingHandCursor);
}

double ReactionKey::pressScale() const {
    return m_press->value();
}

void ReactionKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre the emoji grows evenly around its middle; the text rectangle
    // below therefore starts at minus half the size.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(pressScale(), pressScale());
    painter.setFont(emojiFont(28));
    painter.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter, m_emoji);
}

void ReactionKey::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_press->setTarget(1.35);
}

void ReactionKey::mouseReleaseEvent(QMouseEvent* event) {
    // Comes before the checks, so the key shrinks back even when the release is outside it or from
    // another button.
    m_press->setTarget(1);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    const std::function<void()> action = m_onTap;
    if (action) action();
}

ReactionsRow::ReactionsRow(std::function<void(const QString&)> onReact, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reactionsRow"));
    // Each lambda holds its own copies of the callback and the emoji, so it does not depend on the
    // constructor's arguments; the keys are children of the row, which deletes them.
    for (const QString& emoji : callReactions())
        m_keys << new ReactionKey(
            emoji, [onReact, emoji] { onReact(emoji); }, this);
}

void ReactionsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGlass(painter, roundedPath(QRectF(rect()), Corners::all(30)), QColor(0, 0, 0, 89));
}

void ReactionsRow::resizeEvent(QResizeEvent*) {
    // One more gap than keys, so both ends get one: at 360 px, eight keys leave 72 px, or 8 px for
    // each of nine gaps. Below 288 px the gap stays 0 and the last keys run past the right edge.
    const double gap = std::max(0.0, (width() - kKeySize * double(m_keys.size())) / (m_keys.size() + 1));
    // Each position is rounded from the exact value, so rounding errors do not add up along the
    // row.
    for (int i = 0; i < m_keys.size(); ++i)
        m_keys[i]->move(int(std::round(gap + i * (kKeySize + gap))), (height() - kKeySize) / 2);
}

void ReactionsRow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
