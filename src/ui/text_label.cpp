/*
 * Paints a wrapped text block and reports its size to Qt layouts. No measurement is stored: sizes,
 * elision and painting all go through layoutFor, so the counted lines match the drawn ones at
 * equal width. Font and colour are likewise resolved at every use, so a repaint picks up the
 * current theme. The setters call updateGeometry first because a new text or look can change the
 * height.
 */
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <cmath>

QColor roleColor(TextRole role) {
    switch (role) {
    case TextRole::Subtle:
        return subtleText();
    case TextRole::Accent:
        return accentColor();
    case TextRole::Danger:
        return QColor::fromRgba(kDangerRed);
    case TextRole::White:
        return Qt::white;
    case TextRole::Main:
        break;
    }
    return Theme::current().onSurface;
}

TextLabel::TextLabel(const QString& text, const TextLook& look, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_look(look) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Qt layouts ask for heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

void TextLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
}

void TextLabel::setLook(const TextLook& look) {
    m_look = look;
    updateGeometry();
    update();
}

QFont TextLabel::font() const {
    return uiFont(m_look.size, m_look.weight, m_look.letterSpacing);
}

QColor TextLabel::color() const {
    return m_look.color.value_or(roleColor(m_look.role));
}

TextBox TextLabel::layoutFor(double width) const {
    return TextBox(m_text, font(), width, m_look.maxLines, m_look.height, m_look.align);
}

bool TextLabel::isElided() const {
    return layoutFor(width()).elided();
}

QSize TextLabel::sizeHint() const {
    const QFont f = font();
    // Rounded up plus one spare pixel, so that a fraction lost in int does not wrap the last word:
    // 57.2 becomes 59.
    const double natural = std::ceil(textWidth(m_text, f)) + 1;
    return QSize(int(natural), heightForWidth(int(natural)));
}

QSize TextLabel::minimumSizeHint() const {
    return QSize(std::min(sizeHint().width(), 24), int(std::ceil(lineHeightOf(font(), m_look.height))));
}

int TextLabel::heightForWidth(int width) const {
    const TextBox box = layoutFor(width);
    // Stays at least one line high, whatever the box reports for an empty text.
    return int(std::ceil(std::max(box.height(), lineHeightOf(font(), m_look.height))));
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextBox box = layoutFor(width());
    double y = 0;
    if (m_look.align & Qt::AlignVCenter) y = (height() - box.height()) / 2;
    box.paint(p, QPointF(0, y), color());
}
