/*
 * Draws the small controls and rows around the chat list. The setters reduce records or JSON to a
 * few strings, counts and flags and request a repaint; the paint handlers then work from those
 * values and the theme and accent current at that moment. The buttons instead take their look and
 * tap action at construction. Rows are laid out from both ends: the picture fixes the left edge of
 * the text, and whatever stands at the right end narrows the room left for it.
 */
#include "chats/chat_list_widgets.h"

#include "chats/chat_tile.h"
#include "core/app_state.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QPainter>

namespace {

// The fill of the compose button: the accent and a slightly lighter shade with its hue turned by
// 24. It is computed at each call, so a changed accent shows at the next paint.
QList<QColor> accentPair() {
    const QColor accent = accentColor();
    return {accent, turnHue(lighten(accent, 0.08), 24)};
}

} // namespace

CircleButton::CircleButton(Glyph icon, const QString& tooltip, std::function<void()> onTap, bool story,
                           QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_story(story) {
    setFixedSize(44, 44);
    setToolTip(tooltip);
    setPressScale(0.9);
    // The callback is moved into the tap action, which lives on after the constructor returns. An
    // empty callback is allowed: the tap then gives the haptic tick and nothing more.
    setTapAction([onTap = std::move(onTap)] {
        Haptics::light();
        if (onTap) onTap();
    });
    followLook(this);
}

void CircleButton::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle leaves 2 px free on each side of the 44 px widget, so its border is not cut off
    // at the edge. The corner radius of 20 below is half its side, which makes the box round.
    const QRectF circle(2, 2, 40, 40);
    const QColor accent = accentColor();
    BoxDecoration look;
    look.fill = {withAlpha(cardColor(theme), theme.isDark() ? 0.75 : 0.88)};
    look.corners = Corners::all(20);
    look.borderColor = m_story ? withAlpha(accent, 0.35) : hairline(theme);
    look.borderWidth = m_story ? 1.2 : 0.8;
    paintBox(p, circle, look);
    paintGlyph(p, circle, m_icon, m_story ? accent : theme.onSurface, 20);
    if (m_story) {
        // The plus badge sits to the lower right of the centre. With the centre at (22, 22) it
        // starts at (27, 26) and its own centre is (31.5, 30.5); the arms reach 2.5 px each way,
        // inside the 9 px disc.
        const QRectF badge(circle.center().x() + 5, circle.center().y() + 4, 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(badge);
        p.setPen(QPen(Qt::white, 1.4));
        p.drawLine(QPointF(badge.center().x() - 2.5, badge.center().y()),
                   QPointF(badge.center().x() + 2.5, badge.center().y()));
        p.drawLine(QPointF(badge.center().x(), badge.center().y() - 2.5),
                   QPointF(badge.center().x(), badge.center().y() + 2.5));
    }
}

ComposeButton::ComposeButton(std::function<void()> onTap, QWidget* parent)
    : Pressable(parent) {
    setObjectName(QStringLiteral("composeButton"));
    // The 58 px box at (21, 14) leaves 21 px at both sides, 14 above and 32 below. The larger part
    // is below because the shadow is shifted down by 8. Changing the size, the box offsets or the
    // shadow means checking the others, since painting is clipped to the widget.
    setFixedSize(100, 104); // room for the shadow
    setToolTip(QStringLiteral("Новый чат"));
    setPressScale(0.92);
    setTapAction([onTap = std::move(onTap)] {
        Haptics::light();
        if (onTap) onTap();
    });
    followLook(this);
}

void ComposeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(kBoxLeft, kBoxTop, 58, 58);
    BoxDecoration look;
    look.fill = accentPair();
    look.corners = Corners::all(20);
    look.shadows = {BoxShadow{withAlpha(accentColor(), 0.45), QPointF(0, 8), 20, 0}};
    paintBox(p, box, look);
    paintGlyph(p, box, bold(icons::notePencil), Qt::white, 26);
}

ArchiveRow::ArchiveRow(QWidget* parent)
    : Pressable(parent) {
    setObjectName(QStringLiteral("archiveRow"));
    setPressScale(0.99);
    followLook(this);
}

void ArchiveRow::setChats(const QList<ChatRecord>& archived) {
    QStringList titles;
    qint64 unread = 0;
    for (const ChatRecord& chat : archived) {
        // The first three titles in the given order make the subtitle, so the caller's order
        // decides which chats are named.
        if (titles.size() < 3) titles.append(chat.title());
        // Negative counts add nothing. The sum is kept in 64 bits and cut to the int range only
        // when stored. Muted chats count here, unlike in chatlist::unreadTotal.
        unread += qMax<qint64>(0, chat.unreadCount());
    }
    m_subtitle = titles.join(QStringLiteral(", "));
    m_unread = int(qMin<qint64>(unread, std::numeric_limits<int>::max()));
    m_count = int(archived.size());
    update();
}

void ArchiveRow::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(14, (height() - 50) / 2.0, 50, 50);
    BoxDecoration look;
    look.fill = {QColor::fromRgba(0xFF64748B), QColor::fromRgba(0xFF94A3B8)};
    look.corners = Corners::all(25);
    paintBox(p, circle, look);
    paintGlyph(p, circle, bold(icons::archive), Qt::white, 22);
    const double left = circle.right() + 12;
    // The right limit of the text. The pill or the number drawn at the end moves it left by its
    // own width plus 8: in a 300 px row it starts at 286, and a 24 px pill brings it to 254.
    double right = width() - 14;
    if (m_unread > 0) {
        const QString text = CountBadge::textFor(m_unread);
        const QSizeF pill = CountBadge::pillSize(text);
        const QRectF box(right - pill.width(), (height() - pill.height()) / 2, pill.width(), pill.height());
        // The fourth argument asks for the grey form, the same place where ChatTileFace passes its
        // greyCounter flag.
        CountBadge::paint(p, box, text, true, 1);
        right = box.left() - 8;
    } else {
        // With nothing unread, the number of archived chats takes the place of the pill as plain
        // text.
        const QFont font = uiFont(13, 600);
        const QString text = QString::number(m_count);
        p.setFont(font);
        p.setPen(subtleText(theme));
        p.drawText(QRectF(right - 40, 0, 40, height()), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= textWidth(text, font) + 8;
    }
    p.setFont(uiFont(16, 700));
    p.setPen(theme.onSurface);
    p.drawText(QRectF(left, height() / 2.0 - 22, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Архив"));
    const QFont sub = uiFont(14);
    p.setFont(sub);
    p.setPen(subtleText(theme));
    p.drawText(QRectF(left, height() / 2.0 + 1, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(sub).elidedText(m_subtitle, Qt::ElideRight, std::max(0.0, right - left)));
}

ResultRow::ResultRow(QWidget* parent)
    : Pressable(parent)
    , m_avatar(new Avatar(QString(), 48, this)) {
    setPressScale(0.99);
    // Presses on the avatar must reach the row, which handles the tap for its whole area.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

// Sets all the shown values, as setPublicChat does, so one row can be reused for either kind of
// result without keeping anything of the previous one.
void ResultRow::setPerson(const QJsonObject& person) {
    const auto text = [&](const char* key) { return records::textOf(person, key); };
    m_title = records::nameOf(person);
    const QString handle = text("handle");
    m_subtitle = handle.isEmpty() ? QString() : QStringLiteral("@") + handle;
    m_verified = person.value(QLatin1String("is_verified")).toBool();
    m_premium = person.value(QLatin1String("is_premium")).toBool();
    m_bot = person.value(QLatin1String("is_bot")).toBool();
    // Starting from fresh options clears the picture or robot icon that an earlier person left on
    // the avatar.
    Avatar::Options options;
    if (!text("avatar_url").isEmpty()) options.picture = text("avatar_url");
    if (m_bot) options.icon = bold(icons::robot);
    m_avatar->setName(m_title);
    m_avatar->setOptions(options);
    update();
}

void ResultRow::setPublicChat(const ChatRecord& chat) {
    m_title = chat.title();
    // plural gets the three Russian noun forms, for counts such as 1, 2 and 5. Channels have
    // subscribers, other chats have members.
    const QString count = chat.isChannel()
                              ? plural(chat.memberCount(), QStringLiteral("подписчик"),
                                       QStringLiteral("подписчика"), QStringLiteral("подписчиков"))
                              : plural(chat.memberCount(), QStringLiteral("участник"),
                                       QStringLiteral("участника"), QStringLiteral("участников"));
    m_subtitle = QStringLiteral("@") + chat.handle() + QStringLiteral(" · ") + count;
    m_verified = chat.isVerified();
    // A chat carries neither of these badges, and the row may have shown a person before.
    m_premium = false;
    m_bot = false;
    applyAvatarOf(m_avatar, chat, 48);
    update();
}

void ResultRow::resizeEvent(QResizeEvent*) {
    // The avatar is a child widget and not part of the painting, so it is placed here. In a row of
    // kHeight its top is at (66 - 48) / 2 = 9.
    m_avatar->setGeometry(14, (height() - 48) / 2, 48, 48);
}

void ResultRow::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) p.fillRect(rect(), withAlpha(theme.onSurface, 0.04));
    const double left = 14 + 48 + 12;
    const double right = width() - 14;
    const QFont name = uiFont(16, 600);
    const bool twoLines = !m_subtitle.isEmpty();
    // With a subtitle the title takes the 22 px band that starts 21 px above the middle, and the
    // subtitle follows just below it. Without one the title is centred in the full height.
    const QRectF titleRect(left, twoLines ? height() / 2.0 - 21 : 0, right - left, twoLines ? 22 : height());
    p.setFont(name);
    p.setPen(theme.onSurface);
    // The 60 px held back are for up to three badges at 20 px steps. The lower bound of zero
    // covers a row too narrow for them.
    const QString shown =
        QFontMetricsF(name).elidedText(m_title, Qt::ElideRight, std::max(0.0, right - left - 60));
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Measured on the shortened text in the font it was drawn with, so the badges follow what is
    // visible. Each badge drawn moves x on, and an absent one leaves no gap.
    double x = left + textWidth(shown, name) + 4;
    if (m_verified) {
        paintGlyph(p, QRectF(x, titleRect.top(), 18, titleRect.height()), fill(icons::sealCheck),
                   accentColor(), 15);
        x += 20;
    }
    if (m_premium) {
        paintGlyph(p, QRectF(x, titleRect.top(), 18, titleRect.height()), fill(icons::star), accentColor(),
                   15);
        x += 20;
    }
    if (m_bot)
        paintGlyph(p, QRectF(x, titleRect.top(), 18, titleRect.height()), bold(icons::robot),
                   subtleText(theme), 15);
    if (twoLines) {
        const QFont sub = uiFont(13.5);
        p.setFont(sub);
        p.setPen(subtleText(theme));
        p.drawText(QRectF(left, height() / 2.0 + 1, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sub).elidedText(m_subtitle, Qt::ElideRight, right - left));
    }
}

SectionCaption::SectionCaption(QWidget* parent)
    : QWidget(parent) {
    followLook(this);
}

void SectionCaption::setText(const QString& text) {
    m_text = text;
    update();
}

void SectionCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(uiFont(12, 800, 0.6));
    p.setPen(subtleText());
    // The text stands at the bottom, 4 px above the edge, close to the rows it heads.
    p.drawText(rect().adjusted(18, 0, -18, -4), Qt::AlignLeft | Qt::AlignBottom, m_text);
}
