/*
 * Supplies the fixed list of quick emoji and draws a single one as a pressable button. The
 * button's selected state is set at construction and has no setter, so showing another choice
 * takes a new button.
 */
#include "conversation/reactions.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>

const QStringList& quickReactions() {
    static const QStringList list{QStringLiteral("❤️"), QStringLiteral("👍"), QStringLiteral("😂"),
                                  QStringLiteral("🔥"),      QStringLiteral("😮"), QStringLiteral("😢"),
                                  QStringLiteral("👎"),      QStringLiteral("🎉")};
    return list;
}

ReactionPick::ReactionPick(const QString& emoji, bool selected, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_emoji(emoji)
    , m_selected(selected) {
    setTapAction(std::move(onTap));
    setPressScale(0.8);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(emoji);
}

void ReactionPick::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2, 6, 48, 48);
    const double s = visualScale();
    // Scales around the circle's centre at (26, 30), so a pressed emoji shrinks in place instead
    // of drifting towards the top left corner.
    p.translate(circle.center());
    p.scale(s, s);
    p.translate(-circle.center());
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accentColor(), 0.2));
        p.drawEllipse(circle);
    }
    QFont font = uiFont(27);
    // The interface font stays first and the emoji family serves as fallback for glyphs it lacks.
    font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
    p.setFont(font);
    p.setPen(Theme::current().onSurface);
    p.drawText(circle, Qt::AlignCenter, m_emoji);
}
