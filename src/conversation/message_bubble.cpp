/*
 * Draws one message as a row of the conversation and turns presses, drags and clicks on it into
 * callbacks. New inputs pass through setInputs, which rebuilds the child widgets only when
 * something that shapes them has changed, then lays out and repaints. Measuring, placing and
 * painting share the same paddings and gaps, so a change in one has to be made in the others. The
 * row itself paints the bubble, the selection mark and the meta row beneath its children, and
 * notes where the effect chip and the failed mark lie for the release handler to test. The body
 * passes its mouse events to the row, where a timer and a few flags tell a long press, a swipe and
 * a click apart.
 */
#include "conversation/message_bubble.h"
#include "conversation/bubble_colours.h"
#include "conversation/gift_contents.h"
#include "conversation/link_text.h"
#include "core/app_state.h"
#include "media/message_media.h"
#include "ui/avatar.h"
#include "ui/fonts.h"
#include "ui/frames.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QCache>
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace {

using bubblecolours::kFailedRed;
constexpr int kLongPressMs = 500;
// How far the pointer may wander before a press counts as movement. It both cancels the long press
// and opens the swipe.
constexpr double kDragSlop = 8;

using bubblecolours::metaColour;
using bubblecolours::onBubble;

// In selection mode it lies over the whole row: every press toggles, nothing reaches the bubble.
class SelectionShield : public QWidget {
public:
    SelectionShield(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap)) {}

protected:
    // The base handler is not called, so the event stays accepted and does not travel on to the
    // row below. The toggle happens on the press, not on the release.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && m_onTap) m_onTap();
    }
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so a
    // double click toggles once.
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void contextMenuEvent(QContextMenuEvent*) override {}

private:
    std::function<void()> m_onTap;
};

// A tappable strip above the content: forward header, reply quote, capsule header, sender name.
class HeaderStrip : public QWidget {
public:
    // What a strip shows. A gradient wins over a fill, and the presence of a bar or a gradient
    // also decides the padding; a fill alone brings none.
    struct Look {
        std::optional<Glyph> icon;
        QString title;
        QColor titleColour;
        int titleWeight = 600;
        double titleSize = 12.5;
        QString line; // second line (reply preview)
        QColor lineColour;
        std::optional<QColor> fill;
        std::optional<QList<QColor>> gradient;
        std::optional<QColor> bar;
        double radius = 0;
        // Space under the strip, added by measureBody() and place(); it is not part of the strip's
        // own height.
        double gapBelow = 4;
    };
    HeaderStrip(Look look, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_look(std::move(look))
        , m_onTap(std::move(onTap)) {
        if (m_onTap) setCursor(Qt::PointingHandCursor);
    }
    double gapBelow() const { return m_look.gapBelow; }
    QString title() const { return m_look.title; }
    QString line() const { return m_look.line; }
    // The natural width is that of the wider text plus the padding; 17 stands for the 13 wide icon
    // and a gap of 4. A quote with a bar, a title of 60 and a line of 140 asks for 140 + 11 + 8 =
    // 159.
    QSize sizeHint() const override {
        const double pad = padding().left() + padding().right();
        double w = textWidth(m_look.title, titleFont()) + (m_look.icon ? 17 : 0);
        if (!m_look.line.isEmpty()) w = qMax(w, textWidth(m_look.line, uiFont(13)));
        return QSize(int(std::ceil(w + pad)), int(std::ceil(contentHeight())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        if (m_look.gradient || m_look.fill) {
            BoxDecoration d{.fill = m_look.gradient ? *m_look.gradient : QList<QColor>{*m_look.fill},
                            .corners = Corners::all(m_look.radius)};
            paintBox(p, r, d);
        }
        // Clipped to the rounded outline, so that the straight bar follows the corners on the
        // left.
        if (m_look.bar) {
            p.save();
            p.setClipPath(roundedPath(r, Corners::all(m_look.radius)));
            p.fillRect(QRectF(0, 0, 3, r.height()), *m_look.bar);
            p.restore();
        }
        const QMarginsF pad = padding();
        double x = pad.left();
        double y = pad.top();
        if (m_look.icon) {
            paintGlyph(p, QRectF(x, y, 13, lineHeightOf(titleFont())), *m_look.icon, m_look.titleColour, 13);
            x += 17;
        }
        TextBox title(m_look.title, titleFont(), r.width() - x - pad.right(), 1);
        title.paint(p, QPointF(x, y), m_look.titleColour);
        // Without a title the line moves up to the top, just as contentHeight() counts no title
        // height then.
        if (!m_look.line.isEmpty()) {
            TextBox line(m_look.line, uiFont(13), r.width() - pad.left() - pad.right(), 1);
            line.paint(p, QPointF(pad.left(), y + (m_look.title.isEmpty() ? 0 : title.height())),
                       m_look.lineColour);
        }
    }
    // Acts on the release inside the strip: dragging the pointer off before letting go cancels the
    // tap.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onTap();
    }

private:
    QFont titleFont() const { return uiFont(m_look.titleSize, m_look.titleWeight); }
    // The left 11 leaves 8 between the 3 wide bar and the text. Plain strips, such as the sender
    // name, have no padding and line up with the content.
    QMarginsF padding() const {
        if (m_look.bar) return {11, 6, 8, 6};
        if (m_look.gradient) return {8, 5, 8, 5};
        return {};
    }
    double contentHeight() const {
        double h = m_look.title.isEmpty() ? 0 : lineHeightOf(titleFont());
        if (!m_look.line.isEmpty()) h += lineHeightOf(uiFont(13));
        return h + padding().top() + padding().bottom();
    }

    Look m_look;
    std::function<void()> m_onTap;
};

// Fades and slides a new row in from its sender's side, scaling about its bottom corner.
class AppearEffect : public QGraphicsEffect {
public:
    AppearEffect(bool mine, QObject* parent)
        : QGraphicsEffect(parent)
        , m_mine(mine) {}
    void setProgress(double v) {
        m_v = v;
        update();
    }

protected:
    // Must enclose whatever draw() paints, which starts up to 26 to the side and 18 below its
    // place; a longer slide needs wider margins here.
    QRectF boundingRectFor(const QRectF& r) const override { return r.adjusted(-30, -4, 30, 22); }
    void draw(QPainter* p) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        // Reaches full opacity at about 0.56 of the progress, while the slide is still running;
        // qMin keeps the curve's input within 1 after that.
        const double opacity = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(qMin(1.8 * m_v, 1.0));
        const double slide = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_v);
        // Grows from 0.86 to 1; the OutBack curve runs slightly past 1 before it settles.
        const double scale = 0.86 + 0.14 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(m_v);
        // The pixmap's size is in device pixels, while the pivot and the drawing use logical ones.
        const QSizeF size = pixmap.size() / pixmap.devicePixelRatio();
        // The bottom corner on the sender's side, right for own messages and left for others.
        // Moving to it, scaling and moving back keeps this point fixed.
        const QPointF pivot = offset + QPointF(m_mine ? size.width() : 0, size.height());
        p->save();
        p->setOpacity(opacity);
        p->translate((m_mine ? 26 : -26) * (1 - slide), 18 * (1 - slide));
        p->translate(pivot);
        p->scale(scale, scale);
        p->translate(-pivot);
        p->drawPixmap(offset, pixmap);
        p->restore();
    }

private:
    bool m_mine;
    double m_v = 0;
};

} // namespace

// The bubble's own area: hands its gestures to the row.
class BubbleBody : public QWidget {
public:
    explicit BubbleBody(MessageBubble* row)
        : QWidget(row)
        , m_row(row) {}
    // The parts from top to bottom. measureBody() and place() walk them in this order, and as
    // children of the body they are deleted with it.
    QList<QWidget*> items;
    QRectF markRect;   // the failed mark, in body coordinates
    QRectF effectRect; // the effect chip, in body coordinates

protected:
    void mousePressEvent(QMouseEvent* e) override { m_row->onBodyPress(e); }
    void mouseMoveEvent(QMouseEvent* e) override { m_row->onBodyMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { m_row->onBodyRelease(e); }
    // The second press of a double click arrives here and not in mousePressEvent, so it does not
    // start the long-press timer again.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && m_row->m_act.onQuickReact && !m_row->m_in.selecting)
            m_row->m_act.onQuickReact();
    }
    void contextMenuEvent(QContextMenuEvent*) override {
        if (m_row->m_act.onActions && !m_row->m_in.selecting) m_row->m_act.onActions();
    }

private:
    MessageBubble* m_row;
};

// ---------------------------------------------------------------- rules

Corners bubbleCorners(bool roundStyle, bool mine, bool first, bool last, double r) {
    // The round style ignores both the radius and the place in the run. Otherwise the sender's
    // side is tightened where a bubble meets its neighbour: an own bubble with r = 18 that opens a
    // run and is not its last gets {18, 18, 7, 18}, and a single one gets {18, 18, 5, 18}.
    if (roundStyle) return Corners::all(24);
    if (mine) return {r, first ? r : 7, last ? 5.0 : 7.0, r};
    return {first ? r : 7, r, r, last ? 5.0 : 7.0};
}

// Cuts down to the largest whole unit: 90 seconds give "1 мин" and 7199 seconds "1 ч". A time
// already past shows "0 с".
QString ttlLeft(const QDateTime& expiry, const QDateTime& now) {
    const qint64 ms = now.msecsTo(expiry);
    const qint64 s = ms / 1000;
    if (s < 60) return QString::number(qBound<qint64>(0LL, s, 59LL)) + QStringLiteral(" с");
    if (s < 3600) return QString::number(s / 60) + QStringLiteral(" мин");
    if (s < 86400) return QString::number(s / 3600) + QStringLiteral(" ч");
    return QString::number(s / 86400) + QStringLiteral(" д");
}

// The values are fill, border and count colour. A fully transparent border means none, which
// ReactionChips::paintEvent checks by its alpha.
ChipLook reactionChipLook(bool own, bool mineReaction) {
    const QColor accent = accentColor();
    if (mineReaction) {
        if (own) return {withAlpha(Qt::white, 0.32), Qt::white, Qt::white};
        return {withAlpha(accent, 0.22), accent, accent};
    }
    if (own) return {withAlpha(Qt::white, 0.14), Qt::transparent, Qt::white};
    return {withAlpha(subtleText(), 0.12), Qt::transparent, accent};
}

// The order decides: a failure hides a running upload, and both hide the read state.
DeliveryMark deliveryMark(const Message& m, bool drawnMine) {
    if (!drawnMine) return DeliveryMark::None;
    if (m.failed) return DeliveryMark::Failed;
    if (m.uploading) return DeliveryMark::Uploading;
    return m.read ? DeliveryMark::Read : DeliveryMark::Sent;
}

// ---------------------------------------------------------------- the row

MessageBubble::MessageBubble(BubbleInputs inputs, BubbleActions actions, QWidget* parent)
    : QWidget(parent) {
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    // The timer firing ends the chance of a swipe and marks the press as taken, so that the
    // release that follows does not count as a click on the content. The mark is set even when no
    // action sheet can open.
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_maybeSwipe = false;
        m_pressTaken = true;
        if (m_act.onActions && !m_in.selecting) m_act.onActions();
    });
    // There is no body yet at this point, so this first call builds the row whatever the inputs
    // are.
    setInputs(std::move(inputs), std::move(actions));
}

// In a channel no message is drawn as one's own, whoever sent it.
bool MessageBubble::mine() const {
    return !m_in.isChannel && m_in.msg.mine;
}
// A text that answers another message keeps its normal size, since it needs a bubble around the
// quote. The emoji test itself is done in setInputs() and only its result is read here.
bool MessageBubble::jumbo() const {
    return m_in.msg.kind == QLatin1StringView("text") && !m_in.msg.replyToId && m_jumboText;
}
// Such messages stand without a bubble behind them. A round video that failed is not among them:
// it goes back to a normal bubble, whose meta row can show the failed mark.
bool MessageBubble::bare() const {
    const Message& m = m_in.msg;
    return jumbo() || (m.sealed && m.openAt) || (m.isGift() && m.gift()) ||
           (m.kind == QLatin1StringView("round") && !m.failed && !m.sealed);
}
// The column is kept for each message of others in a group, though the avatar stands beside the
// last of a run only; the bubbles of a run thus share one left edge.
bool MessageBubble::hasAvatarColumn() const {
    return m_in.isGroup && !mine();
}
bool MessageBubble::showsName() const {
    return m_in.isGroup && !mine() && m_in.firstInRun && !jumbo();
}
Corners MessageBubble::corners() const {
    return bubbleCorners(appState().bubbleStyleEff() == QLatin1String("round"), mine(), m_in.firstInRun,
                         m_in.lastInRun, bubbleRadiusEff());
}

// The single source for metaSize() and paintMeta(), so that what is measured is also what is
// drawn. An effect without a known look leaves its part empty, and a sealed message hides its
// effect.
MetaParts MessageBubble::metaParts() const {
    const Message& m = m_in.msg;
    MetaParts parts;
    if (m.effect && !m.sealed) {
        if (const auto fx = media::fxOf(*m.effect)) parts.effect = fx->emoji;
    }
    if (m.expiresAt) parts.ttl = ttlLeft(*m.expiresAt);
    parts.edited = m.edited;
    parts.time = m.time;
    // A bare bubble's meta row takes a received message's colours and has no mark.
    parts.mark = deliveryMark(m, mine() && !bare());
    return parts;
}

// Compares the new state with the one held, takes it over, and rebuilds if needed. Placing and
// repainting happen in either case, because the time, the edited note or the mark can change
// without a rebuild.
void MessageBubble::setInputs(BubbleInputs inputs, BubbleActions actions) {
    // Refers into `inputs` and must not be used once that has been moved into m_in below.
    const Message& m = inputs.msg;
    // The text is read once per text, not per update or paint: it may be megabytes long.
    const bool textChanged = !m_body || (!m.text.isSharedWith(m_in.msg.text) && m.text != m_in.msg.text);
    if (textChanged) m_jumboText = isJumboEmoji(m.text);
    // Everything else a rebuild depends on; the meta row repaints without one.
    const QString signature =
        QStringList{
            m.kind,
            QString::fromUtf8(QJsonDocument(m.reactions).toJson(QJsonDocument::Compact)),
            QString::number(int(m.failed) | int(m.uploading) << 1 | int(m.sealed) << 2 | int(m.mine) << 3),
            m.replyToId.value_or(""),
            inputs.replyPreview.value_or(""),
            inputs.replyAuthor.value_or(""),
            m.forwardedFrom.value_or(""),
            m.forwardedName.value_or(""),
            m.senderName,
            QString::number(int(inputs.firstInRun) | int(inputs.lastInRun) << 1 | int(inputs.isGroup) << 2 |
                            int(inputs.isChannel) << 3),
            m.openAt ? m.openAt->toString(Qt::ISODate) : QString()}
            .join(QChar(0x1F));
    // The comparison with the old text and the signature have to be finished before this move.
    m_in = std::move(inputs);
    m_act = std::move(actions);
    // Dropped even without a rebuild: a changed meta row can widen the bubble.
    m_sized.reset();
    // The signature's parts are joined by a control character, so that "ab" next to "c" differs
    // from "a" next to "bc". The states are packed as bits: failed and own give 1 + 8 = 9. A new
    // input that changes which parts are built, or how, has to be added to it.
    if (signature != m_signature || textChanged) {
        m_signature = signature;
        rebuild();
    }
    // Made when the first selection starts, then kept and merely hidden between selections.
    if (m_in.selecting && !m_shield) {
        m_shield = new SelectionShield(
            [this] {
                if (m_act.onToggleSelect) m_act.onToggleSelect();
            },
            this);
    }
    if (m_shield) {
        m_shield->setGeometry(rect());
        m_shield->setVisible(m_in.selecting);
        m_shield->raise();
    }
    // When a reply by swipe is no longer possible, a row still shifted returns to its place
    // without animation.
    if (!m_act.onSwipeReply && m_dx != 0) setSwipe(0, false);
    place();
    update();
    if (m_body) m_body->update();
}

// Deleting the body deletes its items too, so the pointers into it are replaced here. The items
// are then made in the order they stand. The callbacks of the strips and chips look up m_act when
// tapped, so new actions reach them without a rebuild.
void MessageBubble::rebuild() {
    m_sized.reset();
    delete m_body;
    delete m_avatar;
    m_avatar = nullptr;
    m_chips = nullptr;
    m_body = new BubbleBody(this);
    // The new body was created above the shield and would otherwise receive the presses of a
    // selection.
    if (m_shield) m_shield->raise();
    const Message& m = m_in.msg;
    const bool own = mine();
    const QColor accent = accentColor();
    auto& items = m_body->items;

    if (showsName()) {
        HeaderStrip::Look look;
        look.title = m.senderName;
        look.titleColour = avatarColor(m.senderName.isEmpty() ? QStringLiteral("?") : m.senderName);
        look.titleWeight = 800;
        look.titleSize = 13.5;
        look.gapBelow = 3;
        items << new HeaderStrip(
            look,
            [this] {
                if (m_act.onSenderTap) m_act.onSenderTap();
            },
            m_body);
        items.back()->setObjectName(QStringLiteral("senderName"));
    }
    // The header depends on the source being set, not on the name; without a name it falls back to
    // the general wording.
    if (m.forwardedFrom) {
        HeaderStrip::Look look;
        look.icon = bold(icons::shareFat);
        const QString name = m.forwardedName.value_or(QString());
        look.title =
            name.isEmpty() ? QStringLiteral("Пересланное сообщение") : QStringLiteral("Переслано от ") + name;
        look.titleColour = own ? withAlpha(Qt::white, 0.7) : accent;
        look.gapBelow = 4;
        items << new HeaderStrip(look, {}, m_body);
        items.back()->setObjectName(QStringLiteral("forwardHeader"));
    }
    // Shown when the caller supplies a preview; the reply id alone makes no quote.
    if (m_in.replyPreview) {
        HeaderStrip::Look look;
        look.title = m_in.replyAuthor.value_or(QString());
        look.titleColour = own ? QColor(Qt::white) : accent;
        look.titleWeight = 700;
        look.line = *m_in.replyPreview;
        look.lineColour = metaColour(own);
        look.fill = own ? withAlpha(Qt::white, 0.16) : withAlpha(accent, 0.10);
        look.bar = own ? QColor(Qt::white) : accent;
        look.radius = 9;
        look.gapBelow = 6;
        items << new HeaderStrip(
            look,
            [this] {
                if (m_act.onReplyTap) m_act.onReplyTap();
            },
            m_body);
        items.back()->setObjectName(QStringLiteral("replyQuote"));
    }
    // Compared with the clock at build time, so the header leaves at the first rebuild after the
    // capsule's time has come.
    if (!m.sealed && m.openAt && *m.openAt > QDateTime::currentDateTime()) {
        HeaderStrip::Look look;
        look.title = QStringLiteral("📦 Капсула · откроется ") + media::_capsuleDate(*m.openAt);
        look.titleColour = own ? QColor(Qt::white) : onBubble(false);
        look.titleSize = 12;
        const double a = own ? 0.55 : 0.18;
        look.gradient = QList<QColor>{withAlpha(QColor(0xFF5B2A86), a), withAlpha(QColor(0xFFB0457A), a)};
        look.radius = 10;
        look.gapBelow = 6;
        items << new HeaderStrip(look, {}, m_body);
        items.back()->setObjectName(QStringLiteral("capsuleHeader"));
    }
    if (const std::optional<QJsonObject> story = m.story(); story && !m.sealed) {
        items << new StoryReplyChip(*story, own, m_body);
    }
    m_content = makeMessageContent(m, own, jumbo(), m_act.content, m_body);
    // A name the content gave itself is kept; "content" is the name for the rest.
    m_content->setObjectName(m_content->objectName().isEmpty() ? QStringLiteral("content")
                                                               : m_content->objectName());
    items << m_content;
    // LinkText reports when it holds a shortened text; the note then goes directly under the
    // content.
    if (const auto* text = qobject_cast<const LinkText*>(m_content); text && text->cut()) {
        auto* note = new TextLabel(QStringLiteral("Сообщение сокращено"),
                                   TextLook{.size = 12.5, .color = metaColour(own)}, m_body);
        note->setObjectName(QStringLiteral("cutNote"));
        items << note;
    }
    // Tests the filtered list and not the raw array, so that elements which are not maps do not
    // lead to an empty row of chips.
    if (!m.sealed && !reactionsOf(m.reactions).isEmpty()) {
        m_chips = new ReactionChips(
            m.reactions, own,
            [this](const QString& e) {
                if (m_act.onReact) m_act.onReact(e);
            },
            m_body);
        items << m_chips;
    }
    // A child of the row and not of the body, so it stays where it is while the bubble is swiped.
    if (hasAvatarColumn() && m_in.lastInRun) {
        auto* avatar = new Avatar(m.senderName, 32, Avatar::Options{.picture = m.senderAvatar}, this);
        avatar->setCursor(Qt::PointingHandCursor);
        m_avatar = avatar;
    }
    // place() sizes the parts; a part shown without a size would measure itself first, for nothing.
    for (QWidget* w : items) {
        // A resize to the current size changes nothing visible but marks the widget as sized
        // explicitly, which keeps show() from adjusting it.
        w->resize(w->size());
        w->show();
    }
    m_body->resize(m_body->size());
    m_body->show();
    if (m_avatar) m_avatar->show();
}

namespace {

// Shared by measuring, placing and painting, which must agree on the inner width. A normal bubble
// loses 24 in width and 15 in height to it.
QMarginsF bodyPadding(bool bare) {
    return bare ? QMarginsF(2, 2, 2, 2) : QMarginsF(12, 8, 12, 7);
}

// Wrapping parts answer for the given width; the others have one height whatever the width.
int itemHeight(QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

int itemWidth(QWidget* w, int maxWidth) {
    return qMin(maxWidth, w->sizeHint().width());
}

} // namespace

// Moves the chip from body to row coordinates. The place is known after a paint; until then, or
// without an effect, the result is a null rectangle.
QRectF MessageBubble::effectChipRect() const {
    return m_body && !m_body->effectRect.isNull() ? m_body->effectRect.translated(m_body->pos()) : QRectF();
}

// Follows paintMeta() step by step, and each advance there needs its equal here. With a time 30
// wide and an edited note 50 wide, a received message takes 80 by 16; a delivery mark adds 3 + 14
// and makes it 97.
QSizeF MessageBubble::metaSize() const {
    const MetaParts parts = metaParts();
    double w = 0;
    if (!parts.effect.isEmpty()) w += 22 + 5;
    if (!parts.ttl.isEmpty()) w += 12 + 2 + shortTextWidth(parts.ttl + "  ", uiFont(10.5, 600));
    if (parts.edited) {
        QFont italic = uiFont(10.5);
        italic.setItalic(true);
        w += shortTextWidth(QStringLiteral("изменено  "), italic);
    }
    w += shortTextWidth(parts.time, uiFont(11));
    if (parts.mark != DeliveryMark::None) w += 3 + 14;
    const double pad = bare() ? 14 : 0;
    return {w + pad, bare() ? 20.0 : 16.0};
}

// Draws from left to right, moving `x` along. The places of the effect chip and the failed mark
// are noted in the coordinates of `area`; the callers convert them.
void MessageBubble::paintMeta(QPainter& p, const QRectF& area, bool) const {
    const MetaParts parts = metaParts();
    const bool drawnMine = mine() && !bare();
    const QColor c = metaColour(drawnMine);
    QRectF r = area;
    // The pill behind a bare message's meta row takes 7 on each side, the 14 that metaSize() adds.
    if (bare()) {
        paintBox(p, r, BoxDecoration{.fill = {withAlpha(cardColor(), 0.85)}, .corners = Corners::all(10)});
        r.adjust(7, 0, -7, 0);
    }
    double x = r.left();
    const double cy = r.center().y();
    // Draws and advances by the text's width. The rectangle is one unit wider, so that rounding
    // does not clip the last glyph.
    auto textAt = [&](const QString& text, const QFont& font) {
        const double w = textWidth(text, font);
        p.setFont(font);
        p.setPen(c);
        p.drawText(QRectF(x, r.top(), w + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += w;
    };
    if (m_body) m_body->effectRect = parts.effect.isEmpty() ? QRectF() : QRectF(x, cy - 8, 22, 16);
    if (!parts.effect.isEmpty()) {
        paintBox(p, QRectF(x, cy - 8, 22, 16),
                 BoxDecoration{.fill = {withAlpha(c, 0.16)}, .corners = Corners::all(8)});
        p.setFont(uiFont(11));
        p.drawText(QRectF(x, cy - 8, 22, 16), Qt::AlignCenter, parts.effect);
        // The chip's 22 and a gap of 5, as counted in metaSize().
        x += 27;
    }
    if (!parts.ttl.isEmpty()) {
        paintGlyph(p, QRectF(x, cy - 6, 12, 12), bold(icons::timer), c, 12);
        x += 14;
        textAt(parts.ttl + QStringLiteral("  "), uiFont(10.5, 600));
    }
    if (parts.edited) {
        QFont italic = uiFont(10.5);
        italic.setItalic(true);
        textAt(QStringLiteral("изменено  "), italic);
    }
    textAt(parts.time, uiFont(11));
    if (parts.mark == DeliveryMark::None) return;
    x += 3;
    const QRectF mark(x, cy - 7, 14, 14);
    switch (parts.mark) {
    case DeliveryMark::Failed:
        // Stays red on both kinds of bubble, unlike the other marks, which take the meta row's
        // colour.
        paintGlyph(p, mark, fill(icons::warningCircle), QColor::fromRgba(kFailedRed), 14);
        break;
    case DeliveryMark::Uploading:
        paintGlyph(p, mark, bold(icons::clockCountdown), c, 12.5);
        break;
    case DeliveryMark::Read:
        paintGlyph(p, mark, bold(icons::checks), c, 14);
        break;
    case DeliveryMark::Sent:
        paintGlyph(p, mark, bold(icons::check), c, 14);
        break;
    case DeliveryMark::None:
        break;
    }
    if (m_body) m_body->markRect = parts.mark == DeliveryMark::Failed ? mark : QRectF();
}

namespace {

// A meta row drawn once: its picture and where its effect chip and failed mark stand in it.
struct MetaPicture {
    QImage image;
    // Both places are relative to the picture's top left corner; a null rectangle means that the
    // row has no such part.
    QRectF effect;
    QRectF mark;
};

// Kept by everything that shapes the picture; bounded by bytes, the least used go first.
QCache<QByteArray, MetaPicture>& metaPictures() {
    // One cache for all bubbles, with the cost of an entry being its image's bytes and 4 MiB as
    // the limit. It owns the pictures and deletes them when it makes room.
    static QCache<QByteArray, MetaPicture> pictures(4 * 1024 * 1024);
    return pictures;
}

} // namespace

// Every paint of a scrolling list repaints each bubble it moved, and the meta row's texts and glyphs were
// shaped again each time: the row is drawn once per look into a picture aligned to the device pixel grid
// (keeping its sub-pixel offset) and copied from then on.
void MessageBubble::paintMetaPicture(QPainter& p, const QRectF& area) const {
    const qreal dpr = p.device() ? std::max<qreal>(1.0, p.device()->devicePixelRatioF()) : 1.0;
    // A copied picture fits only a painter that is shifted at most. One that scales or rotates,
    // and an empty area, go through paintMeta() directly.
    if (p.worldTransform().type() > QTransform::TxTranslate || area.isEmpty()) {
        p.save();
        paintMeta(p, area, false);
        p.restore();
        return;
    }
    const QPointF device = p.worldTransform().map(area.topLeft()) * dpr;
    const QPointF fraction = device - QPointF(std::floor(device.x()), std::floor(device.y()));
    // The sub-pixel offset is kept in quarters, which limits the number of pictures per look. At a
    // ratio of 2 a left edge of 10.3 is device pixel 20.6: the fraction 0.6 becomes 0.5 inside the
    // picture, and the picture is drawn at 10.0, which is the whole pixel 20.
    const QPointF kept(std::lround(fraction.x() * 4) / 4.0, std::lround(fraction.y() * 4) / 4.0);
    const MetaParts parts = metaParts();
    const bool drawnMine = mine() && !bare();
    // Whatever changes the look of the row has to be part of the key, or a picture of another look
    // is shown. With the colours in it, a change of theme leads to new pictures by itself.
    QByteArray key =
        QStringList{parts.effect, parts.ttl, parts.time, uiFont(11).key()}.join(QChar(0x1F)).toUtf8();
    for (qint64 v :
         {qint64(parts.edited), qint64(parts.mark), qint64(bare()), qint64(drawnMine),
          qint64(metaColour(drawnMine).rgba()), qint64(bare() ? cardColor().rgba() : 0),
          qint64(std::lround(area.width() * 4)), qint64(std::lround(area.height() * 4)),
          qint64(std::lround(dpr * 4)), qint64(std::lround(kept.x() * 4)), qint64(std::lround(kept.y() * 4))})
        key.append(',').append(QByteArray::number(v));
    // Valid until the next insert, which may delete entries, so it is used at once and not kept.
    MetaPicture* picture = metaPictures().object(key);
    if (!picture) {
        // Rounded up with a pixel to spare, since the offset of up to one pixel pushes the drawing
        // to the right and down.
        QImage image(int(std::ceil(area.width() * dpr + kept.x())) + 1,
                     int(std::ceil(area.height() * dpr + kept.y())) + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Comes before the scaling because the offset is counted in device pixels.
        painter.translate(kept);
        painter.scale(dpr, dpr);
        // Cleared first: paintMeta() leaves the mark's place untouched when there is no mark, and
        // an old one would be stored with this picture.
        if (m_body) m_body->effectRect = m_body->markRect = QRectF();
        paintMeta(painter, QRectF(QPointF(0, 0), area.size()), false);
        painter.end();
        // Set after the painting. The painter was scaled by hand, and a ratio set earlier would
        // have scaled it a second time.
        image.setDevicePixelRatio(dpr);
        picture = new MetaPicture{image, m_body ? m_body->effectRect : QRectF(),
                                  m_body ? m_body->markRect : QRectF()};
        const qsizetype cost = image.sizeInBytes();
        // QCache takes ownership here and deletes the object at once if its cost exceeds the
        // limit, so the pointer is dropped on false. The local `image` still holds the pixels for
        // this paint.
        if (!metaPictures().insert(key, picture, cost)) picture = nullptr;
        if (!picture) {
            // Too large to keep: painted as made this once.
            p.drawImage(area.topLeft() - fraction / dpr, image);
            if (m_body) {
                m_body->effectRect.translate(area.topLeft());
                m_body->markRect.translate(area.topLeft());
            }
            return;
        }
    }
    // The picture's origin lands on a whole device pixel, so it is copied without resampling.
    p.drawImage(area.topLeft() - fraction / dpr, picture->image);
    if (m_body) {
        // On a cache hit paintMeta() does not run, so the places come from the picture and are
        // moved to where it was drawn.
        m_body->effectRect = picture->effect.isNull() ? QRectF() : picture->effect.translated(area.topLeft());
        m_body->markRect = picture->mark.isNull() ? QRectF() : picture->mark.translated(area.topLeft());
    }
}

// The smaller of the row's free width and a share of the window, but at least 64. A plain row of
// 600 in a window of 600 allows 480; in a window of 1000 the row's own 600 is the limit. Selection
// takes 32 for its mark.
int MessageBubble::maxBubbleWidth(int rowWidth) const {
    const QWidget* win = window();
    const int windowWidth = win && win != this ? win->width() : rowWidth;
    const double share = hasAvatarColumn() ? 0.72 : 0.80;
    int available = rowWidth - (hasAvatarColumn() ? kAvatarColumn : 0) - (m_in.selecting ? 32 : 0);
    return qMax(64, qMin(available, int(windowWidth * share)));
}

QSize MessageBubble::bodySizeFor(int rowWidth) const {
    if (!m_body) return {};
    const int maxWidth = maxBubbleWidth(rowWidth);
    // The row's width alone is not enough as a key: the maximum also follows the window's width,
    // which can change while the row keeps its own.
    if (m_sized && m_sized->rowWidth == rowWidth && m_sized->maxWidth == maxWidth) return m_sized->body;
    const QSize body = measureBody(maxWidth);
    m_sized = Sized{rowWidth, maxWidth, body};
    return body;
}

// The width comes first, from the widest part or the meta row, and the heights are then asked for
// at that final width. A meta row of 60 by 16 and a text 200 wide and 40 high make 224 by 74: 200
// + 24 across, and 40 + 15 of padding + 3 + 16 down.
QSize MessageBubble::measureBody(int maxWidth) const {
    const QMarginsF pad = bodyPadding(bare());
    const int innerMax = int(maxWidth - pad.left() - pad.right());
    const QSizeF meta = metaSize();
    double inner = meta.width();
    for (QWidget* w : m_body->items)
        inner = qMax<double>(inner, itemWidth(w, innerMax));
    // qBound needs its lower limit not to exceed the upper one, which holds because
    // maxBubbleWidth() returns at least 64.
    const int width = qBound(64, int(std::ceil(inner + pad.left() + pad.right())), maxWidth);
    const int innerWidth = int(width - pad.left() - pad.right());
    double height = pad.top() + pad.bottom();
    for (QWidget* w : m_body->items) {
        height += itemHeight(w, innerWidth);
        // A dynamic_cast, as HeaderStrip has no Q_OBJECT for qobject_cast to work with.
        if (auto* strip = dynamic_cast<HeaderStrip*>(w)) height += strip->gapBelow();
        if (w == m_chips) height += 6;
    }
    height += 3 + meta.height();
    return {width, int(std::ceil(height))};
}

// The place at rest, without the swipe. Own bubbles sit against the right edge and do not move for
// the selection mark; others stand after it and the avatar column.
QRect MessageBubble::bubbleRect() const {
    const QSize body = bodySizeFor(width());
    const int selection = m_in.selecting ? 32 : 0;
    const int top = m_in.firstInRun ? 5 : 2;
    const int x = mine() ? width() - body.width() : selection + (hasAvatarColumn() ? kAvatarColumn : 0);
    return {x, top, body.width(), body.height()};
}

// Uses the same top gap as bubbleRect() plus 2 below: a body of 74 that opens a run needs 81.
int MessageBubble::heightForWidth(int width) const {
    return bodySizeFor(width).height() + (m_in.firstInRun ? 5 : 2) + 2;
}

// Before the first layout the row has no width, and 400 stands in for it.
QSize MessageBubble::sizeHint() const {
    return {width() > 0 ? width() : 400, heightForWidth(width() > 0 ? width() : 400)};
}

void MessageBubble::resizeEvent(QResizeEvent*) {
    place();
    if (m_shield) m_shield->setGeometry(rect());
}

// Repeats the walk of measureBody() with the same heights and gaps. The meta row is no widget; its
// room is what remains at the bottom of the body.
void MessageBubble::place() {
    if (!m_body) return;
    const QRect box = bubbleRect().translated(int(std::round(m_dx)), 0);
    m_body->setGeometry(box);
    const QMarginsF pad = bodyPadding(bare());
    const int innerWidth = int(box.width() - pad.left() - pad.right());
    double y = pad.top();
    for (QWidget* w : m_body->items) {
        const int h = itemHeight(w, innerWidth);
        const int itemW = (w == m_content || w == m_chips) ? innerWidth : innerWidth;
        w->setGeometry(int(pad.left()), int(y), itemW, h);
        y += h;
        if (auto* strip = dynamic_cast<HeaderStrip*>(w)) y += strip->gapBelow();
        if (w == m_chips) y += 6;
    }
    // QRect::bottom() is the last row inside, so subtracting 31 makes the 32 high avatar end level
    // with the bubble: with a box from 2 to 51 it covers 20 to 51.
    if (m_avatar) m_avatar->setGeometry(m_in.selecting ? 32 : 0, box.bottom() - 31, 32, 32);
}

// Paints what lies beneath the child widgets, from the selection tint up to the meta row. The box
// is read from the body's geometry, so the bubble and its meta row follow a swipe.
void MessageBubble::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    if (m_in.selecting) {
        if (m_in.selected)
            paintBox(p, QRectF(rect()),
                     BoxDecoration{.fill = {withAlpha(accent, 0.12)}, .corners = Corners::all(12)});
        // Takes 4 to 26 of the 32 that selection keeps free on the left.
        const QRectF mark(4, height() / 2.0 - 11, 22, 22);
        if (m_in.selected)
            paintGlyph(p, mark, fill(icons::checkCircle), accent, 22);
        else
            paintGlyph(p, mark, bold(icons::circle), subtleText(), 22);
    }
    if (m_dx < -8) {
        // The circle grows from 27.2 to 39.1 when the swipe is armed; the term with 34 - d keeps
        // its centre 21 from the right edge at both sizes.
        const double d = 34 * (m_armed ? 1.15 : 0.8);
        const QRectF circle(width() - 4 - 34 + (34 - d) / 2, height() / 2.0 - d / 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, m_armed ? 0.9 : 0.35));
        p.drawEllipse(circle);
        paintGlyph(p, circle, bold(icons::arrowBendUpLeft), Qt::white, 18);
    }
    if (!m_body) return;
    const QRectF box(m_body->geometry());
    const Corners c = corners();
    // A bare message has no box to recolour, so a highlight is shown as a glow around its area.
    if (bare()) {
        if (m_in.highlighted)
            paintShadow(p, box, c, BoxShadow{.color = withAlpha(accent, 0.4), .blur = 16, .spread = 1});
    } else {
        const BoxDecoration decoration = mine()
                                             ? myBubbleDecoration(c, m_in.highlighted)
                                             : otherBubbleDecoration(Theme::current(), c, m_in.highlighted);
        paintBox(p, box, decoration);
        if (const std::optional<FrameLook> look = bubbleFrameLook(mine())) {
            paintFrameGlow(p, box, c, *look, glowPulse(kStillFramePhase, false));
            paintFrameFront(p, box, c, *look, kStillFramePhase);
        }
    }
    const QSizeF meta = metaSize();
    const QMarginsF pad = bodyPadding(bare());
    const QRectF metaArea(box.right() - pad.right() - meta.width(),
                          box.bottom() - pad.bottom() - meta.height(), meta.width(), meta.height());
    paintMetaPicture(p, metaArea);
    // From row to body coordinates, in which onBodyRelease() receives its positions.
    if (m_body)
        m_body->markRect = m_body->markRect.isNull() ? QRectF() : m_body->markRect.translated(-box.topLeft());
    if (m_body && !m_body->effectRect.isNull()) m_body->effectRect.translate(-box.topLeft());
}

// ---------------------------------------------------------------- gestures

void MessageBubble::onBodyPress(QMouseEvent* e) {
    // The left button starts the long-press timer and opens the chance of a swipe. The taken flag
    // is cleared here and not on the release, because the content asks for it while handling the
    // release.
    if (e->button() != Qt::LeftButton) return;
    // Global, since the body moves under the pointer during a swipe and local positions would move
    // with it.
    m_pressAt = e->globalPosition();
    m_maybeSwipe = true;
    m_pressTaken = false;
    m_longPress->start();
}

void MessageBubble::onBodyMove(QMouseEvent* e) {
    if (!m_maybeSwipe) return;
    const QPointF delta = e->globalPosition() - m_pressAt;
    // The long press is cancelled by the sum of both directions: 5 across and 4 down are enough,
    // though they do not start a swipe.
    if (!m_dragging && delta.manhattanLength() > kDragSlop) m_longPress->stop();
    // A swipe needs more than 8 across and at least as much across as down, which leaves steep
    // movements out of it.
    if (!m_dragging && (qAbs(delta.x()) <= kDragSlop || qAbs(delta.x()) < qAbs(delta.y()))) return;
    // The first step leaves out the slop, so the bubble starts without a jump: a move of -12
    // shifts it by -4. The start point is then moved along, so later steps count from the previous
    // event.
    const double step = delta.x() - (m_dragging ? 0 : (delta.x() > 0 ? kDragSlop : -kDragSlop));
    m_pressAt = e->globalPosition();
    dragUpdate(step);
}

void MessageBubble::onBodyRelease(QMouseEvent* e) {
    m_longPress->stop();
    m_maybeSwipe = false;
    // The release of a swipe ends it and does nothing else, even when it falls on the chip or the
    // mark.
    if (m_dragging) {
        dragEnd();
        return;
    }
    if (e->button() != Qt::LeftButton || !m_body) return;
    if (m_body->markRect.contains(e->position()) && m_act.onRetry) m_act.onRetry();
    // The chip replays the message's effect (a sealed capsule shows none).
    if (m_body->effectRect.adjusted(-3, -3, 3, 3).contains(e->position()) && m_act.onEffect &&
        m_in.msg.effect && !m_in.msg.sealed)
        m_act.onEffect(*m_in.msg.effect);
}

// Ignoring the event first lets it travel up to the body, whose release handler has to stop the
// long-press timer and end a swipe. The answer is true for a left release inside the content,
// unless the nearest row above has already used the press; content outside a row counts as
// clicked.
bool isContentClick(QWidget* content, QMouseEvent* event) {
    event->ignore();
    if (event->button() != Qt::LeftButton || !content->rect().contains(event->position().toPoint()))
        return false;
    for (QWidget* w = content->parentWidget(); w; w = w->parentWidget()) {
        if (auto* row = qobject_cast<MessageBubble*>(w)) return !row->pressTaken();
    }
    return true;
}

void MessageBubble::dragUpdate(double dx) {
    // Leaves m_dragging unset when a swipe is not possible, so the release is still handled as a
    // click.
    if (!m_act.onSwipeReply || m_in.selecting) return;
    m_dragging = true;
    m_pressTaken = true;
    // The shift runs from kSwipeMax, the most negative value, to 0: the bubble moves to the left
    // and not beyond its place on the right.
    setSwipe(qBound(kSwipeMax, m_dx + dx, 0.0), false);
    const bool armed = m_dx <= kSwipeArm;
    // Felt once on crossing the threshold. Pulling back disarms the swipe, and crossing again
    // gives another tick.
    if (armed && !m_armed) Haptics::light();
    m_armed = armed;
    update();
}

void MessageBubble::dragEnd() {
    if (!m_act.onSwipeReply) return;
    // Read before the flags are cleared; the callback comes last, after the row has been told to
    // return.
    const bool armed = m_armed;
    m_dragging = false;
    m_armed = false;
    setSwipe(0, true);
    if (armed) m_act.onSwipeReply();
}

void MessageBubble::setSwipe(double dx, bool animate) {
    // A spring still running would overwrite the new shift, so it is stopped first. A finished one
    // also stays in m_spring until the next call removes it.
    if (m_spring) {
        m_spring->stop();
        m_spring->deleteLater();
        m_spring = nullptr;
    }
    if (!animate || !motionEnabled() || m_dx == dx) {
        m_dx = dx;
        place();
        update();
        return;
    }
    m_spring = new QVariantAnimation(this);
    m_spring->setDuration(220);
    m_spring->setEasingCurve(QEasingCurve::OutCubic);
    m_spring->setStartValue(m_dx);
    m_spring->setEndValue(dx);
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_dx = v.toDouble();
        place();
        update();
    });
    m_dx = dx; // the state is at rest at once; the drawing catches up
    m_spring->start();
}

void MessageBubble::playAppear() {
    // Without motion the row simply stands there, and a second call during the animation does not
    // restart it.
    if (!motionEnabled() || m_appear) return;
    auto* effect = new AppearEffect(mine(), this);
    // The widget owns the effect from here on, so setting a null effect at the end deletes it. The
    // connection below names the effect as its context and ends with it.
    setGraphicsEffect(effect);
    m_appear = new QVariantAnimation(this);
    m_appear->setDuration(420);
    m_appear->setStartValue(0.0);
    m_appear->setEndValue(1.0);
    connect(m_appear, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setProgress(v.toDouble()); });
    connect(m_appear, &QVariantAnimation::finished, this, [this] {
        setGraphicsEffect(nullptr); // a still row draws without an effect
        m_appear->deleteLater();
        m_appear = nullptr;
    });
    m_appear->start();
}

bool MessageBubble::appearing() const {
    return m_appear != nullptr;
}

// ---------------------------------------------------------------- reactions

ReactionChips::ReactionChips(const QJsonArray& reactions, bool ownBubble,
                             std::function<void(const QString&)> onReact, QWidget* parent)
    : QWidget(parent)
    , m_own(ownBubble)
    , m_onReact(std::move(onReact)) {
    for (const QJsonValue& v : reactionsOf(reactions)) {
        const QJsonObject o = v.toObject();
        // A number or a non-empty text is shown as the count; a missing or other value leaves "1".
        const QJsonValue count = o.value("count");
        QString countText = QStringLiteral("1");
        if (count.isDouble())
            countText = QString::number(count.toInteger());
        else if (count.isString() && !count.toString().isEmpty())
            countText = count.toString();
        Item item{o.value("emoji").toString(), countText, o.value("mine").toBool()};
        // Measured once per chip and used by every layout: margin 10, emoji, gap 4, count, margin
        // 10. An emoji 18 wide with a count of 8 makes 50. paintEvent() places the texts by the
        // same numbers.
        item.width = 10 + shortTextWidth(item.emoji, uiFont(14.5)) + 4 +
                     shortTextWidth(item.count, uiFont(12.5, 700)) + 10;
        m_items << item;
    }
    setCursor(Qt::PointingHandCursor);
}

// Fills lines from the left with chips 28 high and gaps of 5. Three chips of 50 in a width of 120
// start at 0, at 55 and, as 110 + 50 is too much, on a second line at y = 33, for a height of 61.
QList<QRectF> ReactionChips::layoutFor(int width, int* height) const {
    QList<QRectF> rects;
    double x = 0, y = 0;
    const double h = 28;
    for (const Item& item : m_items) {
        const double w = item.width;
        // The test for x > 0 keeps a chip wider than the row on the current line instead of
        // leaving an empty line above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + 5;
        }
        rects << QRectF(x, y, w, h);
        x += w + 5;
    }
    if (height) *height = m_items.isEmpty() ? 0 : int(y + h);
    return rects;
}

QRectF ReactionChips::chipRect(int i, int width) const {
    // value() gives a null rectangle for a position outside the list.
    return layoutFor(width).value(i);
}

int ReactionChips::heightForWidth(int width) const {
    int h = 0;
    layoutFor(width, &h);
    return h;
}

QSize ReactionChips::sizeHint() const {
    // A width large enough to keep the chips on one line, so that the last right edge is the
    // natural width.
    const QList<QRectF> rects = layoutFor(100000);
    return {rects.isEmpty() ? 0 : int(std::ceil(rects.back().right())), heightForWidth(100000)};
}

void ReactionChips::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> rects = layoutFor(width());
    for (int i = 0; i < rects.size(); ++i) {
        const ChipLook look = lookAt(i);
        BoxDecoration d{.fill = {look.fill}, .corners = Corners::all(14)};
        if (look.border.alpha() > 0) {
            d.borderColor = look.border;
            d.borderWidth = 1.2;
        }
        paintBox(p, rects[i], d);
        // Text boxes keep their shaped glyphs: shaping a colour emoji decodes its picture again.
        const TextBox emoji(m_items[i].emoji, uiFont(14.5), 1e6);
        const TextBox count(m_items[i].count, uiFont(12.5, 700), 1e6);
        const double middle = rects[i].center().y();
        emoji.paint(p, QPointF(rects[i].left() + 10, middle - emoji.height() / 2),
                    Theme::current().onSurface);
        // The emoji's margin of 10 and the gap of 4, followed by the emoji's own width.
        count.paint(p, QPointF(rects[i].left() + 14 + emoji.naturalWidth(), middle - count.height() / 2),
                    look.count);
    }
}

void ReactionChips::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_onReact) return;
    // The layout the chips were painted with, so a tap meets the chip seen there; one in a gap
    // does nothing.
    const QList<QRectF> rects = layoutFor(width());
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(e->position())) {
            m_onReact(m_items[i].emoji);
            return;
        }
    }
}

QWidget* MessageBubble::body() const {
    return m_body;
}
