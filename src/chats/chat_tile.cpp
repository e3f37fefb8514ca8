/*
 * Builds and draws one row of the chat list. chatTileLook makes the decisions, turning a record
 * and the row's state into a flat look; ChatTileFace takes that look through setChat and draws it
 * once into a pixmap that later paints copy. ChatTile puts the face into a frame inside a
 * swipeable row, follows changes of the frame look and sends taps on the story ring to their own
 * handler. The avatar rules are shared with other views through applyAvatarOf, and the row's menu
 * opens as a popup on the overlay host.
 */
#include "chats/chat_tile.h"

#include "core/app_state.h"
#include "core/message_preview.h"
#include "stories/story_ring.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/fonts.h"
#include "ui/frames.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <QVBoxLayout>

// Every choice that depends on several facts is made here, so that the face only has to draw. A
// rule about when something is shown belongs here, one about where it goes belongs in paintFace.
ChatTileLook chatTileLook(const ChatRecord& chat, const ChatTileState& state) {
    ChatTileLook look;
    look.title = chat.displayTitle();
    look.time = state.time;
    look.activity = state.activity;
    look.groupGlyph = chat.isGroup();
    look.channelGlyph = chat.isChannel();
    look.support = chat.isSupport();
    look.muted = state.muted;
    look.pinned = state.pinned;
    look.unread = int(qMin<qint64>(chat.unreadCount(), std::numeric_limits<int>::max()));
    // The pin and the counter share the right end of the preview row, so the pin shows only when
    // nothing is unread.
    look.pinGlyph = state.pinned && look.unread == 0;
    look.greyCounter = state.muted;
    // A muted chat with unread messages keeps a quiet time and a grey counter, but its title still
    // turns bold.
    look.accentTime = look.unread > 0 && !state.muted;
    look.boldTitle = look.unread > 0;
    const bool service = chat.lastIsService();
    // Ticks tell whether the user's own last message was read. Service lines and channel posts get
    // none.
    if (chat.lastMine() && !service && !chat.isChannel())
        look.ticks = chat.lastRead() ? ChatTileLook::Ticks::Two : ChatTileLook::Ticks::One;
    if (!chat.lastSender().isEmpty() && !service) look.senderLabel = chat.lastSender() + QStringLiteral(": ");
    // The server's text of a media message is its payload (a waveform, a duration): show what the
    // conversation shows for that kind instead.
    const QString kind = chat.lastKind();
    QString preview = hasKindPreview(kind) ? messagePreview({.kind = kind, .mine = chat.lastMine()})
                                           : chat.lastMessagePreview();
    // The pair goes first so that a Windows line end becomes one space: "a\r\nb" gives "a b",
    // while replacing the single characters first would give two.
    preview.replace(QLatin1String("\r\n"), QLatin1String(" "));
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    preview.replace(QLatin1Char('\r'), QLatin1Char(' '));
    look.preview = preview;
    look.previewItalic = service;
    look.verified = chat.isVerified();
    look.premium = chat.peerPremium();
    look.botBadge = chat.peerIsBot() && !chat.isSystem();
    look.emojiStatus = chat.peerEmojiStatus();
    look.selecting = state.selecting;
    look.selected = state.selected;
    look.active = state.active;
    look.storyRing = state.hasStories;
    // Unseen stories count only together with a ring, so the look cannot ask for the unseen state
    // without one.
    look.storyUnseen = state.hasStories && state.storiesUnseen;
    return look;
}

// Gives an existing avatar the name, size and options of a chat. The options are built from
// defaults each time, so nothing of a chat shown before remains when a view is reused.
void applyAvatarOf(Avatar* avatar, const ChatRecord& chat, double size) {
    Avatar::Options options;
    const QString picture = chat.avatarUrl();
    if (!picture.isEmpty()) options.picture = picture;
    // Chats that are not direct get a rounded square whose corner grows with the size: 50 px gives
    // a radius of 16.5.
    if (!chat.isDirect()) options.cornerRadius = 0.33 * size;
    if (chat.isGroup())
        options.icon = bold(icons::usersThree);
    else if (chat.isChannel())
        options.icon = bold(icons::megaphone);
    else if (chat.isSystem())
        options.icon = bold(icons::chatCircleDots);
    // This comes after the chain above so that the robot replaces any icon chosen there. System
    // chats are left out and keep their own icon.
    if (chat.peerIsBot() && !chat.isSystem()) options.icon = bold(icons::robot);
    options.online = chat.peerOnline();
    options.accent = chat.isGroup() || chat.isChannel() || chat.isSystem();
    avatar->setName(chat.displayTitle());
    avatar->setSize(size);
    avatar->setOptions(options);
}

Avatar* avatarOf(const ChatRecord& chat, double size, QWidget* parent) {
    auto* avatar = new Avatar(chat.displayTitle(), size, parent);
    applyAvatarOf(avatar, chat, size);
    return avatar;
}

// ---------------------------------------------------------------- face

ChatTileFace::ChatTileFace(QWidget* parent)
    : QWidget(parent)
    , m_avatar(new Avatar(QString(), 50))
    , m_ring(new StoryRing(m_avatar, false, false, kRingWidth, kRingGap, this)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Ring and avatar let the mouse through, so a tap on them arrives at the row, which compares
    // its position with ringRect.
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

void ChatTileFace::setChat(const ChatRecord& chat, const ChatTileLook& look, double avatarSize) {
    // This must be worked out before the members below are overwritten, since it compares the old
    // chat with the new one. It spares the avatar an update when only texts or counters changed.
    const bool avatarChanged = m_chat.avatarUrl() != chat.avatarUrl() || m_chat.title() != chat.title() ||
                               m_chat.type() != chat.type() || m_avatarSize != avatarSize ||
                               m_chat.peerOnline() != chat.peerOnline() || m_chat.id() != chat.id() ||
                               m_look.storyRing != look.storyRing;
    m_chat = chat;
    m_look = look;
    m_avatarSize = avatarSize;
    // The cache key in paintEvent does not cover the chat or its look, so the drawn face has to be
    // dropped here or the old content would stay on screen.
    m_face = QPixmap();
    // With a ring the avatar shrinks so that ring and gap fill the same room (50 gives 41.6).
    if (avatarChanged)
        applyAvatarOf(m_avatar, chat, look.storyRing ? avatarSize - 2 * (kRingWidth + kRingGap) : avatarSize);
    // The order matters: the ring gets its state, then its size from the hint, and the layout step
    // below reads the resulting width.
    m_ring->setState(look.storyRing, look.storyUnseen);
    m_ring->setFixedSize(m_ring->sizeHint());
    // Called directly because new content does not change the size of the face, so Qt would send
    // no resize event. The handler never looks at its argument, which is why null will do.
    resizeEvent(nullptr);
    update();
}

void ChatTileFace::setFramed(bool framed) {
    if (framed == m_framed) return;
    m_framed = framed;
    m_face = QPixmap();
    update();
}

// In the coordinates of the face. Without stories the rectangle is empty and contains no point, so
// taps fall through to the row.
QRect ChatTileFace::ringRect() const {
    return m_look.storyRing ? m_ring->geometry() : QRect();
}

void ChatTileFace::resizeEvent(QResizeEvent*) {
    const int side = m_ring->width();
    // Centres the ring in the room of the avatar, which begins 14 px from the left: a 46 px ring
    // in a 50 px room lands at 16.
    m_ring->move(14 + int(std::lround((m_avatarSize - side) / 2)), (height() - side) / 2);
}

// A scrolling list moves its rows and so repaints them whole at every step; the face is laid out and
// drawn once per look, size and theme, and copied from then on.
void ChatTileFace::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    const qreal ratio = devicePixelRatioF();
    // The key holds what can change without a call to setChat: size, pixel ratio, colours and the
    // framed flag. Anything new that paintFace reads must either join the key or clear m_face when
    // it changes.
    const QString key = QStringLiteral("%1x%2@%3|%4|%5|%6|%7")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(theme.background.rgba())
                            .arg(theme.onSurface.rgba())
                            .arg(accentColor().rgba())
                            .arg(m_framed);
    if (m_face.isNull() || key != m_faceKey) {
        // The pixmap is sized in device pixels and rounded up, so that a fractional ratio leaves
        // no uncovered edge: 301 px at 1.5 is 451.5 and becomes 452.
        m_face = QPixmap(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))));
        // Setting the ratio before the painter opens lets paintFace work in the same logical
        // coordinates as the widget.
        m_face.setDevicePixelRatio(ratio);
        m_face.fill(Qt::transparent);
        QPainter face(&m_face);
        paintFace(face);
        m_faceKey = key;
    }
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), m_face);
}

void ChatTileFace::paintFace(QPainter& p) {
    const Theme& theme = Theme::current();
    const ChatTileLook& l = m_look;
    p.setRenderHint(QPainter::Antialiasing);
    // Without a frame the row is filled with a solid colour mixed from background and accent. The
    // first state that applies wins, in the order active, selected, pinned; an active row takes 18
    // percent of the accent, so a channel at 1.0 over an accent at 0 becomes 0.82.
    QColor back = theme.background;
    const QColor accent = accentColor();
    if (m_framed) {
        // Inside a frame the tint lies over whatever the frame shows behind the row.
        const double tint = l.active ? 0.20 : l.selected ? 0.14 : l.pinned ? 0.06 : 0;
        if (tint > 0) p.fillRect(rect(), withAlpha(accent, tint));
    } else if (l.active)
        back = QColor::fromRgbF(back.redF() * 0.82 + accent.redF() * 0.18,
                                back.greenF() * 0.82 + accent.greenF() * 0.18,
                                back.blueF() * 0.82 + accent.blueF() * 0.18);
    else if (l.selected)
        back = QColor::fromRgbF(back.redF() * 0.88 + accent.redF() * 0.12,
                                back.greenF() * 0.88 + accent.greenF() * 0.12,
                                back.blueF() * 0.88 + accent.blueF() * 0.12);
    else if (l.pinned)
        back = QColor::fromRgbF(back.redF() * 0.95 + accent.redF() * 0.05,
                                back.greenF() * 0.95 + accent.greenF() * 0.05,
                                back.blueF() * 0.95 + accent.blueF() * 0.05);
    if (!m_framed) p.fillRect(rect(), back);

    const double left = 14 + m_avatarSize + 12;
    const double right = width() - 14;
    const QColor subtle = subtleText(theme);

    // Selection mark on the avatar's lower right corner.
    if (l.selecting) {
        // The empty mark is drawn at 18.7 px and grows to 22 when the row is selected. Both share
        // one centre, so the mark does not jump.
        const double size = l.selected ? 22 : 22 * 0.85;
        const QPointF centre(14 + m_avatarSize - 6, (height() + m_avatarSize) / 2 - 6);
        const QRectF mark(centre.x() - size / 2, centre.y() - size / 2, size, size);
        p.setPen(l.selected ? Qt::NoPen : QPen(subtle, 2));
        p.setBrush(l.selected ? accent : theme.background);
        p.drawEllipse(mark);
        if (l.selected) paintGlyph(p, mark, bold(icons::check), Qt::white, 13);
    }

    // Title row: glyph, name with badges, support chip, mute glyph, ticks, time.
    const double titleTop = height() / 2.0 - 22;
    const QFont timeFont = uiFont(12, l.unread > 0 ? 700 : 500);
    const double timeWidth = textWidth(l.time, timeFont);
    double x = left;
    // Everything that stands to the right of the name is subtracted before the name is shortened.
    // In a 360 px row with a 30 px time the title ends at 310; ticks bring that to 290, and the
    // mute glyph to 272. A changed width further down has to be changed here too.
    double titleRight = right - timeWidth - 6;
    if (l.ticks != ChatTileLook::Ticks::None) titleRight -= 20;
    if (l.muted) titleRight -= 18;
    if (l.support) titleRight -= 86;
    if (l.groupGlyph || l.channelGlyph) {
        paintGlyph(p, QRectF(x, titleTop, 16, 22),
                   l.groupGlyph ? bold(icons::usersThree) : bold(icons::megaphone), theme.onSurface, 15);
        x += 20;
    }
    const QFont nameFont = uiFont(16, l.boldTitle ? 700 : 600);
    // Another 40 px are kept free for badges after the name, and the lower bound of zero covers a
    // very narrow row.
    QString name =
        QFontMetricsF(nameFont).elidedText(l.title, Qt::ElideRight, std::max(0.0, titleRight - x - 40));
    p.setFont(nameFont);
    p.setPen(theme.onSurface);
    const QRectF nameRect(x, titleTop, titleRight - x, 22);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    // From here x is a running position: each badge or chip is drawn at it and moves it on, so
    // absent ones leave no gap.
    x += textWidth(name, nameFont) + 4;
    const auto badge = [&](Glyph glyph, QColor color) {
        paintGlyph(p, QRectF(x, titleTop, 18, 22), glyph, color, 15);
        x += 20;
    };
    if (l.verified) badge(fill(icons::sealCheck), accent);
    // An emoji status takes the place of the premium star, so the two are never drawn together.
    if (!l.emojiStatus.isEmpty()) {
        p.setFont(uiFont(14));
        p.drawText(QRectF(x, titleTop, 22, 22), Qt::AlignCenter, l.emojiStatus);
        x += 22;
    } else if (l.premium) {
        badge(fill(icons::star), accent);
    }
    if (l.botBadge) badge(bold(icons::robot), subtle);
    if (l.support) {
        const QFont chipFont = uiFont(10.5, 800);
        const QString chip = QStringLiteral("поддержка");
        // The 28 px beyond the text hold the glyph, which takes 4 to 18 px from the left edge, and
        // the text inset of 20 px, with the rest as padding on the right.
        const QRectF box(x + 2, titleTop + 2, textWidth(chip, chipFont) + 28, 18);
        p.setPen(QPen(withAlpha(accent, 0.5), 1));
        p.setBrush(withAlpha(accent, 0.12));
        p.drawRoundedRect(box, 8, 8);
        paintGlyph(p, QRectF(box.left() + 4, box.top(), 14, box.height()), bold(icons::lifebuoy), accent, 11);
        p.setFont(chipFont);
        p.setPen(accent);
        p.drawText(box.adjusted(20, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, chip);
        x = box.right() + 4;
    }
    if (l.muted) badge(bold(icons::bellSlash), subtle);
    double timeLeft = right - timeWidth;
    if (l.ticks != ChatTileLook::Ticks::None) {
        // The ticks stand in the 20 px before the time that were taken from the title above.
        paintGlyph(p, QRectF(timeLeft - 20, titleTop, 18, 22),
                   l.ticks == ChatTileLook::Ticks::Two ? bold(icons::checks) : bold(icons::check), accent,
                   15);
    }
    p.setFont(timeFont);
    p.setPen(l.accentTime ? accent : subtle);
    p.drawText(QRectF(timeLeft, titleTop, timeWidth + 1, 22), Qt::AlignRight | Qt::AlignVCenter, l.time);

    // Preview row, and the counter or pin mark at its right end.
    const double previewTop = height() / 2.0 + 2;
    // The right limit of the preview. The counter or the pin moves it to 8 px before its own left
    // edge.
    double previewRight = right;
    if (l.unread > 0) {
        const QString text = CountBadge::textFor(l.unread);
        const QSizeF pill = CountBadge::pillSize(text);
        const QRectF box(right - pill.width(), previewTop + (20 - pill.height()) / 2, pill.width(),
                         pill.height());
        CountBadge::paint(p, box, text, l.greyCounter, 1);
        previewRight = box.left() - 8;
    } else if (l.pinGlyph) {
        // The rotation must not reach the preview text drawn afterwards, hence save and restore.
        // Moving the origin to the centre of the box first makes the pin turn in place, by 0.6
        // radians or about 34 degrees, which is also why its rectangle starts at (-9, -10).
        p.save();
        const QRectF box(right - 18, previewTop, 18, 20);
        p.translate(box.center());
        p.rotate(0.6 * 180 / M_PI);
        paintGlyph(p, QRectF(-9, -10, 18, 20), fill(icons::pushPin), subtle, 15);
        p.restore();
        previewRight = box.left() - 8;
    }
    const QRectF line(left, previewTop, previewRight - left, 20);
    // While somebody is typing or recording, the activity line replaces both the sender label and
    // the preview.
    if (!l.activity.isEmpty()) {
        QFont font = uiFont(14.5, 500);
        font.setItalic(true);
        p.setFont(font);
        p.setPen(accent);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(l.activity, Qt::ElideRight, line.width()));
    } else {
        double px = line.left();
        if (!l.senderLabel.isEmpty()) {
            const QFont senderFont = uiFont(14.5, 600);
            // The sender may take at most half the line, so a long name cannot push the message
            // out. On a 240 px line a 60 px label leaves 180 px for the preview.
            const QString label =
                QFontMetricsF(senderFont).elidedText(l.senderLabel, Qt::ElideRight, line.width() / 2);
            p.setFont(senderFont);
            p.setPen(theme.onSurface);
            p.drawText(QRectF(px, line.top(), line.width(), line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       label);
            px += textWidth(label, senderFont);
        }
        QFont font = uiFont(14.5);
        font.setItalic(l.previewItalic);
        p.setFont(font);
        p.setPen(subtle);
        const double room = std::max(0.0, line.right() - px);
        p.drawText(QRectF(px, line.top(), room, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(l.preview, Qt::ElideRight, room));
    }

    // Hairline divider under the text: the bottom pixel row at the coverage a 0.8 px line would give,
    // filled as a rectangle (an anti-aliased stroke costs far more per row of a scrolling list).
    if (m_framed) return;
    QColor divider = hairline(theme);
    divider.setAlphaF(divider.alphaF() * 0.8);
    // The divider starts at the text, not under the avatar, and runs to the right edge of the row.
    p.fillRect(QRectF(left, height() - 1, width() - left, 1), divider);
}

// ---------------------------------------------------------------- menu

void showChatMenu(QWidget* from, const QPoint& globalPos, const QList<ChatRowMenuEntry>& entries) {
    // Without an overlay host there is nothing to show the menu on, and the call does nothing.
    OverlayHost* host = OverlayHost::of(from);
    if (!host) return;
    auto* menu = new QWidget;
    menu->setObjectName(QStringLiteral("chatContextMenu"));
    menu->setMinimumWidth(220);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    for (const ChatRowMenuEntry& entry : entries) {
        // Each item copies its action, so the list of entries need not outlive this call although
        // the menu does.
        auto* item = new SheetItem(
            entry.icon, entry.title,
            [menu, run = entry.run] {
                // The menu is asked to close before the action runs, so the action does not start
                // with the menu still to be dismissed. An entry without an action just closes it.
                if (OverlayEntry* e = OverlayEntry::of(menu)) e->close(QVariant());
                if (run) run();
            },
            entry.danger);
        column->addWidget(item);
    }
    host->showPopup(menu, host->mapFromGlobal(globalPos));
}

// ---------------------------------------------------------------- row

ChatTile::ChatTile(SwipeGroup* group, QWidget* parent)
    : SwipeRow(group, parent)
    , m_holder(new QWidget)
    , m_face(new ChatTileFace) {
    setObjectName(QStringLiteral("chatTile"));
    m_frame = FramedBox::forChatTile(m_face);
    m_frame->setObjectName(QStringLiteral("chatTileFrame"));
    auto* layout = new QVBoxLayout(m_holder);
    layout->setSpacing(0);
    layout->addWidget(m_frame);
    setContent(m_holder);
    // Applies the current look once at the start; the connection below repeats it for later
    // changes. The holder's layout must already exist, as followFrame sets its margins.
    followFrame();
    connect(&AppState::instance(), &AppState::lookChanged, this, &ChatTile::followFrame);
    onTapAt = [this](const QPoint& at) {
        // The tap arrives in row coordinates and is mapped to those of the face, where ringRect is
        // given. Returning true tells that the ring took the tap; false is returned when no ring
        // handler is set or the tap lies elsewhere.
        if (!onRingTap || !m_face->ringRect().contains(m_face->mapFrom(this, at))) return false;
        onRingTap();
        return true;
    };
}

// With a frame look the row stands inside it, 10 px in from the sides and 3 px from top and bottom.
void ChatTile::followFrame() {
    const bool framed = chatFrameLook().has_value();
    m_holder->layout()->setContentsMargins(framed ? QMargins(10, 3, 10, 3) : QMargins());
    // The face has to know about the frame as well: it then lays only a tint over what is behind
    // it and leaves out the divider.
    m_face->setFramed(framed);
}
