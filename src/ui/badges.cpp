#include "ui/badges.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <cmath>

namespace {
constexpr QRgb kGold = 0xFFFFB020;
const QString kBotLabel = QStringLiteral("бот");
} // namespace

// ------------------------------------------------------------------ CountBadge

CountBadge::CountBadge(int count, bool muted, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_muted(muted)
    , m_scale(new AnimatedValue(this, count < 1 ? 0 : 1, 220, QEasingCurve::OutBack)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

QString CountBadge::textFor(int count) {
    return count >= 1000 ? QStringLiteral("999+") : QString::number(count);
}

QSizeF CountBadge::pillSize(const QString& text) {
    const double w = textWidth(text, uiFont(12, 800)) + 14;
    return QSizeF(std::max(22.0, std::ceil(w)), 22);
}

void CountBadge::setCount(int count) {
    if (count == m_count) return;
    m_count = count;
    updateGeometry();
    update();
    m_scale->setTarget(count < 1 ? 0 : 1);
}

void CountBadge::setMuted(bool muted) {
    m_muted = muted;
    update();
}

QSize CountBadge::sizeHint() const {
    return pillSize(textFor(m_count)).toSize();
}

void CountBadge::paint(QPainter& painter, const QRectF& pill, const QString& text, bool muted, double scale) {
    if (scale <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(pill.center());
    painter.scale(scale, scale);
    painter.translate(-pill.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(muted ? withAlpha(subtleText(), 0.60) : accentColor());
    painter.drawRoundedRect(pill, 11, 11);
    painter.setFont(uiFont(12, 800));
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, text);
    painter.restore();
}

void CountBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSizeF pill = pillSize(textFor(m_count));
    const QRectF box((width() - pill.width()) / 2, (height() - pill.height()) / 2, pill.width(),
                     pill.height());
    paint(p, box, textFor(m_count), m_muted, m_scale->value());
}

// ------------------------------------------------------------------ NameBadges

NameBadges::NameBadges(const QString& name, const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_options(options) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

void NameBadges::setName(const QString& name) {
    m_name = name;
    updateGeometry();
    update();
}

void NameBadges::setOptions(const Options& options) {
    m_options = options;
    updateGeometry();
    update();
}

TextLook NameBadges::style() const {
    return m_options.style.value_or(TextLook{.size = 16, .weight = 700});
}

QFont NameBadges::nameFont() const {
    const TextLook s = style();
    return uiFont(s.size, s.weight, s.letterSpacing);
}

double NameBadges::badgeSize() const {
    return 0.95 * style().size;
}

QFont NameBadges::statusFont() const {
    return uiFont(0.92 * badgeSize());
}

QFont NameBadges::chipFont() const {
    return uiFont(0.7 * badgeSize(), 800);
}

double NameBadges::badgesWidth() const {
    const double b = badgeSize();
    double w = 0;
    if (showsVerified()) w += 4 + b;
    if (showsEmojiStatus())
        w += 4 + std::ceil(textWidth(m_options.emojiStatus, statusFont()));
    else if (showsStar())
        w += 4 + b;
    if (showsBot()) w += 6 + std::ceil(textWidth(kBotLabel, chipFont())) + 12;
    return w;
}

double NameBadges::rowHeight(double nameWidth) const {
    const TextLook s = style();
    // One line is one line high whatever it holds: only more lines need the name laid out.
    double h = lineHeightOf(nameFont(), s.height);
    if (m_options.maxLines > 1)
        h = std::max(h, TextBox(m_name, nameFont(), nameWidth, m_options.maxLines, s.height).height());
    h = std::max(h, badgeSize());
    if (showsEmojiStatus()) h = std::max(h, lineHeightOf(statusFont(), 1.1));
    return std::ceil(h);
}

bool NameBadges::nameElided() const {
    const double nameW = std::max(0.0, width() - badgesWidth());
    return TextBox(m_name, nameFont(), nameW, std::max(1, m_options.maxLines), style().height).elided();
}

QSize NameBadges::sizeHint() const {
    const double natural = std::ceil(textWidth(m_name, nameFont())) + 1;
    return QSize(int(std::ceil(natural + badgesWidth())), int(rowHeight(natural)));
}

QSize NameBadges::minimumSizeHint() const {
    const double ellipsis = std::ceil(textWidth(QStringLiteral("A…"), nameFont()));
    return QSize(int(std::ceil(ellipsis + badgesWidth())), int(rowHeight(ellipsis)));
}

void NameBadges::paintEvent(QPaintEvent*) {
    const TextLook s = style();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double badges = badgesWidth();
    const double natural = std::ceil(textWidth(m_name, nameFont())) + 1;
    const double nameW = std::max(0.0, std::min(natural, width() - badges));
    const TextBox box(m_name, nameFont(), nameW, std::max(1, m_options.maxLines), s.height);
    const double midY = height() / 2.0;
    box.paint(p, QPointF(0, midY - box.height() / 2), s.color.value_or(roleColor(s.role)));

    const double b = badgeSize();
    double x = box.naturalWidth();
    const QColor accent = accentColor();
    if (showsVerified()) {
        x += 4;
        paintGlyph(p, QRectF(x, midY - b / 2, b, b), fill(icons::sealCheck), accent, b);
        x += b;
    }
    if (showsEmojiStatus()) {
        x += 4;
        const QFont f = statusFont();
        const double w = std::ceil(textWidth(m_options.emojiStatus, f));
        p.setFont(f);
        p.setPen(s.color.value_or(roleColor(s.role)));
        const double lh = lineHeightOf(f, 1.1);
        p.drawText(QRectF(x, midY - lh / 2, w + 1, lh), Qt::AlignLeft | Qt::AlignVCenter,
                   m_options.emojiStatus);
        x += w;
    } else if (showsStar()) {
        x += 4;
        paintGlyph(p, QRectF(x, midY - b / 2, b, b), fill(icons::star), QColor::fromRgba(kGold), b);
        x += b;
    }
    if (showsBot()) {
        x += 6;
        const QFont f = chipFont();
        const double w = std::ceil(textWidth(kBotLabel, f)) + 12;
        const double h = std::ceil(lineHeightOf(f)) + 2;
        const QRectF chip(x, midY - h / 2, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, 0.16));
        p.drawRoundedRect(chip, 6, 6);
        p.setFont(f);
        p.setPen(accent);
        p.drawText(chip, Qt::AlignCenter, kBotLabel);
    }
}
