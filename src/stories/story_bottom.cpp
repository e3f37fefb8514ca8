/*
 * Draws and drives the controls at the bottom of a story and carries out the actions they start.
 * Taps in StoryBottomBar call GroupPlayer coroutines through fireAndForget; these change the
 * StoryItem in the player's group or send a request, then call refresh(), which derives every
 * control's visibility from the current story and the reply field. Visibility has to be settled
 * before layout, because preferredHeight(), relayout() and the caption painting all read it.
 * Coroutines that touch the player after a co_await first check a QPointer to it. The last part
 * shows an own story's viewers in a sheet that rebuilds itself when its request ends.
 */
#include "stories/story_bottom.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "shop/premium_gate.h"
#include "stories/group_player.h"
#include "stories/stories_store.h"
#include "stories/story_page.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kSide = 12;
constexpr int kFieldHeight = 46;
constexpr int kStripHeight = 40;

// The UI family stays first, so ordinary characters keep the usual look and only glyphs it lacks
// come from the emoji font.
QFont emojiFont(double px) {
    QFont font = uiFont(px);
    font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
    return font;
}

void openProfile(QWidget* context, const QString& userId, const QString& name,
                 const std::optional<QString>& avatar) {
    fireAndForget(routes::openPerson(context, userId, std::nullopt, name, avatar));
}

} // namespace

// ------------------------------------------------------------------ emoji button

EmojiButton::EmojiButton(const QString& emoji, double size, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_emoji(emoji)
    , m_size(size) {
    setTapAction(std::move(onTap));
    setPressScale(0.8);
}

// The box is 1.4 times the glyph size, cut to whole pixels, which leaves room around the emoji: a
// 30 px emoji asks for 42 by 42.
QSize EmojiButton::sizeHint() const {
    return QSize(int(m_size * 1.4), int(m_size * 1.4));
}

// Paints the emoji scaled about the centre of the box. The press scale is multiplied by 1.12 while
// the dynamic property "reacted" is set; StoryBottomBar::refresh() sets it on the heart.
void EmojiButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const double scale = visualScale() * (property("reacted").toBool() ? 1.12 : 1.0);
    // Moving the origin to the centre and back makes the scaling grow and shrink in place instead
    // of towards the top left corner.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    // An empty emoji stands for "no reaction yet" and draws the plain heart glyph, so clearing a
    // reaction needs only setEmoji(QString()).
    if (m_emoji.isEmpty()) {
        paintGlyph(p, box, fill(icons::heart), Qt::white, 30);
        return;
    }
    p.setFont(emojiFont(m_size));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, m_emoji);
}

// ------------------------------------------------------------------ bottom bar

StoryBottomBar::StoryBottomBar(GroupPlayer* player)
    : QWidget(player)
    , m_player(player)
    , m_badge(new MusicBadge(QString(), this)) {
    // Callbacks hold a QPointer instead of the raw player, so one that fires after the player is
    // gone does nothing.
    QPointer<GroupPlayer> owner(player);
    m_views = new Pressable(this);
    m_views->setTapAction([owner] {
        if (owner) fireAndForget(owner->_openViewers());
    });
    m_views->setPressScale(0.96);
    // The pill has no painting class of its own: eventFilter() catches its paint events and draws
    // the eye and the counts.
    m_views->installEventFilter(this);
    m_pin = new StoryRoundBtn(
        bold(icons::pushPin),
        [owner] {
            if (owner) fireAndForget(owner->_togglePin());
        },
        true, false, this);
    m_delete = new StoryRoundBtn(
        bold(icons::trash),
        [owner] {
            if (owner) fireAndForget(owner->_delete());
        },
        true, false, this);

    m_strip = new QWidget(this);
    auto* strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(0, 0, 0, 0);
    for (const char* emoji : kReactionEmoji) {
        const QString text = QString::fromUtf8(emoji);
        // Focus is released before reacting. The resulting FocusOut is handled by a queued call,
        // so the strip is laid out again only after this handler has returned.
        auto* button = new EmojiButton(text, 30, [this, owner, text] {
            if (!owner) return;
            owner->releaseReplyFocus();
            fireAndForget(owner->_react(text));
        });
        m_reactions.append(button);
        // Equal stretch shares the strip's width evenly among the emoji, whatever their size hints
        // say.
        strip->addWidget(button, 1);
    }

    m_reply = new QLineEdit(this);
    m_reply->setPlaceholderText(QStringLiteral("Ответить…"));
    m_reply->setMaxLength(GroupPlayer::kReplyMax);
    m_reply->setFont(uiFont(15));
    // The 23 px radius is half of kFieldHeight (46), which gives the field fully round ends;
    // change the two together.
    m_reply->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(255,255,255,31); border: 1px solid rgba(255,255,255,56);"
                       " border-radius: 23px; color: white; padding: 0 16px; selection-background-color: "
                       "rgba(255,255,255,80); }"));
    QPalette palette = m_reply->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 150));
    m_reply->setPalette(palette);
    m_reply->installEventFilter(this);
    // Each edit goes through refresh(), since the first visible character swaps the heart for the
    // send button and removing the last one swaps them back.
    connect(m_reply, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_reply, &QLineEdit::returnPressed, this, [owner] {
        if (owner) fireAndForget(owner->_sendReply());
    });
    m_send = new StoryRoundBtn(
        fill(icons::paperPlaneRight),
        [owner] {
            if (owner) fireAndForget(owner->_sendReply());
        },
        true, true, this);
    // Created without an emoji, so it shows the outlined state from paintEvent() until refresh()
    // hands it the viewer's own reaction. A tap sends the red heart.
    m_heart = new EmojiButton(
        QString(), 28,
        [owner] {
            if (owner) fireAndForget(owner->_react(QStringLiteral("❤️")));
        },
        this);
    m_heart->setPressScale(0.88);
    m_heart->setFixedSize(48, 48);
    // A long press is a second way into the reply field; the focus change then brings up the
    // reaction strip through eventFilter().
    m_heart->setLongPressAction([this] { m_reply->setFocus(Qt::OtherFocusReason); });
}

// Trimmed, so a caption of nothing but spaces counts as no caption in measuring, layout and
// painting alike.
QString StoryBottomBar::caption() const {
    return m_player->hasStory() ? m_player->_story().caption().trimmed() : QString();
}

// Used both to measure the pill in refresh() and to paint it in eventFilter(), so the two must
// share this one text. Twelve views and three reactions give "12  ❤️ 3"; with no reactions only
// "12" remains.
QString StoryBottomBar::viewsText() const {
    if (!m_player->hasStory()) return {};
    const StoryItem& story = m_player->_story();
    QString text = QString::number(story.viewsCount());
    if (story.reactionsCount() > 0)
        text += QStringLiteral("  ❤️ ") + QString::number(story.reactionsCount());
    return text;
}

// Brings every control in line with the current story, the reply field and the player's state.
// Call it after any of these changes. Without a story it returns at once and leaves the controls
// as they were.
void StoryBottomBar::refresh() {
    if (!m_player->hasStory()) return;
    const StoryItem& story = m_player->_story();
    const bool mine = m_player->_mine();
    m_views->setVisible(mine);
    m_pin->setVisible(mine);
    m_delete->setVisible(mine);
    m_pin->setIcon(story.pinned() ? bold(icons::pushPinSlash) : bold(icons::pushPin));
    // The two flags differ on purpose: focus or any text, even spaces, opens the strip, but
    // sending needs a visible character. A field holding two spaces therefore shows the strip and
    // still the heart, not the send button.
    const bool typing = !m_reply->text().isEmpty() || m_reply->hasFocus();
    const bool canSend = !m_reply->text().trimmed().isEmpty();
    m_strip->setVisible(!mine && typing);
    m_reply->setVisible(!mine);
    m_send->setVisible(!mine && canSend);
    m_heart->setVisible(!mine && !canSend);
    m_heart->setEmoji(story.myReaction().value_or(QString()));
    // Read by EmojiButton::paintEvent(). A dynamic property causes no repaint by itself, hence the
    // update() that follows.
    m_heart->setProperty("reacted", story.myReaction().has_value());
    m_heart->update();
    // A title alone is not enough: the badge appears only when the player's music belongs to this
    // very story. The check also guards the dereference of the optional title below.
    const bool music = story.musicTitle() && m_player->musicFor() == story.id();
    m_badge->setVisible(music);
    if (music) m_badge->setTitle(*story.musicTitle());
    m_badge->setPlaying(!m_player->held());
    QFontMetrics metrics(uiFont(14, 800));
    // Padding 16, eye 19, gap 6, text, padding 16, so a 30 px text makes an 87 px pill. The eye
    // and the gap must match the offsets used when eventFilter() paints it.
    m_views->setFixedSize(16 + 19 + 6 + metrics.horizontalAdvance(viewsText()) + 16, 40);
    // Has to follow the visibility and size changes above, because relayout() places things by
    // asking which children are visible.
    relayout();
    update();
}

// Gives the caption's width and wrapped height with the top at 0; paintEvent() moves it into
// place. An empty caption gives a null rectangle, which callers take as "reserve nothing".
QRectF StoryBottomBar::captionRect() const {
    const QString text = caption();
    if (text.isEmpty()) return {};
    QFontMetricsF metrics(uiFont(15.5));
    // The height of 10000 is only a bound that lets the text wrap freely.
    const QRectF bound =
        metrics.boundingRect(QRectF(0, 0, width() - 2 * kSide, 10000), Qt::TextWordWrap, text);
    // A tenth more than the measured height is reserved and rounded up: a text measured at 42 px
    // gets 47.
    return QRectF(kSide, 0, width() - 2 * kSide, std::ceil(bound.height() * 1.1));
}

// Sums the rows that relayout() and paintEvent() place from the bottom edge upwards, so a changed
// gap or height has to be changed in all three. An own story with no caption or music needs 28 +
// 48 + 12 = 88; another's with strip and badge but no caption needs 28 + 38 + 50 + 60 = 176.
int StoryBottomBar::preferredHeight() const {
    int h = 28;
    // isVisibleTo(this) tells whether the child would show once the bar does, so the height is
    // right even while the bar itself is hidden.
    if (m_badge->isVisibleTo(this)) h += 30 + 8;
    const QRectF caption = captionRect();
    if (!caption.isEmpty()) h += int(caption.height()) + 10;
    if (m_player->_mine()) return h + 48 + kSide;
    if (m_strip->isVisibleTo(this)) h += kStripHeight + 10;
    return h + 48 + kSide;
}

// Stacks the rows upwards from the bottom margin: controls, strip, caption, badge. At a height of
// 176 with strip and badge but no caption, y goes 164, 116 for the controls, 66 for the strip and
// 28 for the badge.
void StoryBottomBar::relayout() {
    const int w = width();
    int y = height() - kSide;
    if (m_player->_mine()) {
        y -= 46;
        m_delete->move(w - kSide - 46, y);
        m_pin->move(w - kSide - 46 - 8 - 46, y);
        // The 40 px pill sits 3 px lower, which centres it on the row of 46.
        m_views->move(kSide, y + 3);
    } else {
        y -= 48;
        m_heart->move(w - kSide - 48, y);
        m_send->move(w - kSide - 47, y + 1);
        // The width leaves room for the 48 px heart and a gap of 8. In a bar 360 wide the field
        // runs from 12 to 292 and the heart starts at 300. The extra pixel in y centres the 46 px
        // field on the heart.
        m_reply->setGeometry(kSide, y + 1, w - 2 * kSide - 48 - 8, kFieldHeight);
        if (m_strip->isVisibleTo(this)) {
            y -= kStripHeight + 10;
            m_strip->setGeometry(kSide, y, w - 2 * kSide, kStripHeight);
        }
    }
    const QRectF caption = captionRect();
    // The caption is painted, not a widget, so only its space is skipped here to put the badge
    // above it.
    if (!caption.isEmpty()) y -= int(caption.height()) + 10;
    if (m_badge->isVisibleTo(this)) {
        y -= 30 + 8;
        m_badge->setGeometry(kSide, y, m_badge->sizeHint().width(), 30);
    }
}

void StoryBottomBar::resizeEvent(QResizeEvent*) {
    relayout();
}

// An accepted press stops here. Otherwise Qt would pass it on to the parent, and a touch between
// the controls would reach the player.
void StoryBottomBar::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

// Watches two children: focus changes of the reply field, which still reach the field, and paint
// events of the views pill, which are replaced entirely.
bool StoryBottomBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_reply && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        QPointer<GroupPlayer> owner(m_player);
        // The field's focus is settled once the event is through.
        QMetaObject::invokeMethod(
            this,
            [owner] {
                if (!owner) return;
                owner->_syncPlay();
                // The bar is refreshed before the player lays itself out, since the strip's
                // visibility changes preferredHeight().
                owner->bottomBar()->refresh();
                owner->relayout();
            },
            Qt::QueuedConnection);
    }
    if (watched == m_views && event->type() == QEvent::Paint) {
        QPainter p(m_views);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = m_views->rect();
        p.translate(box.center());
        p.scale(m_views->visualScale(), m_views->visualScale());
        p.translate(-box.center());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 41));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // The eye starts at 14 and the text at 14 + 19 + 6 = 39, which in the width set by
        // refresh() leaves 18 px after the text.
        paintGlyph(p, QRectF(14, 0, 19, box.height()), bold(icons::eye), Qt::white, 19);
        p.setFont(uiFont(14, 800));
        QFont font = p.font();
        font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(14 + 19 + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, viewsText());
        // Returning true keeps the event from the pill's own paintEvent(), which would otherwise
        // draw after this.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void StoryBottomBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_shade.at(size(), devicePixelRatioF()));
    const QString text = caption();
    if (text.isEmpty()) return;
    QRectF box = captionRect();
    // Mirrors relayout(): bottom margin, 48 px control row, then the caption with its gap of 10,
    // and the strip's space on top when it shows.
    int y = height() - kSide - 48 - int(box.height()) - 10;
    if (!m_player->_mine() && m_strip->isVisibleTo(this)) y -= kStripHeight + 10;
    box.moveTop(y);
    p.setFont(uiFont(15.5));
    // The text is drawn twice, first in translucent black one pixel lower, so that white letters
    // stay readable over a bright picture.
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(box.translated(0, 1), Qt::TextWordWrap, text);
    p.setPen(Qt::white);
    p.drawText(box, Qt::TextWordWrap, text);
}

// ------------------------------------------------------------------ actions

namespace {

// Reactions reach the server one at a time, in the order they were made: two requests in flight at once
// can arrive the other way round and leave the reaction the user took back. The queue outlives the viewer,
// so a reaction made just before it closes is still sent.
struct QueuedReaction {
    // Kept by value, because the story may be deleted or the group gone by the time its turn
    // comes.
    QString storyId;
    std::optional<QString> emoji;
    QPointer<QWidget> from; // where a failure is told, while it is open
};

// State shared by all players. While sending is true one coroutine is emptying the list, and
// others may only append to it.
struct ReactionQueue {
    QList<QueuedReaction> waiting;
    bool sending = false;
};

// A function-local static: built on first use and alive until the program ends, which lets a
// running coroutine hold a reference to it across its waits.
ReactionQueue& reactionQueue() {
    static ReactionQueue queue;
    return queue;
}

// Empties the queue, waiting for each answer before sending the next. Start it only while sending
// is false; a second run would put two requests in flight.
QCoro::Task<> sendQueuedReactions() {
    ReactionQueue& queue = reactionQueue();
    queue.sending = true;
    // Clears the flag on every way out, an exception included. A flag left set would keep later
    // reactions waiting for good.
    const auto idle = qScopeGuard([&queue] { queue.sending = false; });
    // The condition is read again after each answer, so reactions added during the wait are sent
    // by this same run.
    while (!queue.waiting.isEmpty()) {
        const QueuedReaction next = queue.waiting.takeFirst();
        // attempt() turns a failure into a value, so one failed reaction does not stop those
        // behind it.
        const auto reacted = co_await attempt(Api::reactStory(next.storyId, next.emoji));
        if (!reacted && next.from) toast(next.from, reacted.error(), true);
    }
}

} // namespace

// Toggles the viewer's reaction: the emoji already set is taken back, a different one replaces it.
// With 🔥 set, another 🔥 queues std::nullopt and 👍 queues 👍. The screen changes at once, before the
// request is answered.
QCoro::Task<> GroupPlayer::_react(QString emoji) {
    if (!hasStory()) co_return;
    Haptics::medium();
    // A reference into the list, used only before the wait below; afterwards the list may have
    // changed and the reference could dangle.
    StoryItem& story = (*m_group.stories)[_i];
    const QString storyId = story.id();
    const bool repeat = story.myReaction() == emoji;
    const std::optional<QString> sent = repeat ? std::nullopt : std::optional<QString>(emoji);
    story.setMyReaction(sent);
    _burst = sent;
    if (!repeat) _heart->start();
    m_bottom->refresh();
    update();
    reactionQueue().waiting.append({storyId, sent, this});
    // Only the first of several quick taps runs the queue; the others append and finish, and the
    // first one's loop sends their entries. Nothing here touches the player after the wait, so it
    // may close meanwhile.
    if (!reactionQueue().sending) co_await sendQueuedReactions();
}

// Empties the field at once and sends in the background, so a second Return finds no text and does
// nothing. The text is put back if the request fails.
QCoro::Task<> GroupPlayer::_sendReply() {
    QPointer<GroupPlayer> self(this);
    // The text as typed is kept beside the trimmed one: the trimmed one is sent, the typed one is
    // restored after a failure.
    const QString typed = replyField()->text();
    const QString text = typed.trimmed();
    if (text.isEmpty() || !hasStory()) co_return;
    // The ids are copied now because the shown story may change, or the player close, while the
    // requests run.
    const QString storyId = _story().id();
    const QString authorId = m_group.id;
    replyField()->clear();
    releaseReplyFocus();
    // The answer goes to the direct chat with the author, found or made first.
    auto send = [&]() -> QCoro::Task<> {
        const QStringList members{authorId};
        const QJsonObject chat = co_await Api::createChat(members, QStringLiteral("direct"));
        const QJsonValue chatId = chat.value(QLatin1String("id"));
        // Without an id there is nowhere to send the message. The exception ends the lambda and
        // reaches the user by the same path as a failed request.
        if (!chatId.isString()) throw FormatError(QStringLiteral("chat without an id"));
        Api::Send options;
        options.storyId = storyId;
        co_await Api::sendMessage(chatId.toString(), text, options);
    };
    // The lambda captures locals by reference, which holds because this coroutine's frame keeps
    // them alive until the awaited send ends.
    const auto sent = co_await attempt(send());
    if (!self) co_return;
    if (sent) {
        toast(this, QStringLiteral("Ответ отправлен"), false, fill(icons::paperPlaneRight));
        co_return;
    }
    toast(this, sent.error(), true);
    // Up to a thousand characters must not vanish with a failed send; a new text typed meanwhile wins.
    if (replyField()->text().isEmpty()) replyField()->setText(typed);
}

// Asks for the opposite of the present pin state, then stores what the reply says. The story is
// looked up by id afterwards, since _i may have moved.
QCoro::Task<> GroupPlayer::_togglePin() {
    QPointer<GroupPlayer> self(this);
    if (!hasStory()) co_return;
    const QString storyId = _story().id();
    const bool want = !_story().pinned();
    // This handle to the list lets the loop below update the item even when the player has closed
    // during the request, which is why the loop comes before the self check.
    StoryList list = m_group.stories;
    const auto reply = co_await attempt(Api::pinStory(storyId, want));
    if (!reply) {
        if (self) toast(self, reply.error(), true);
        co_return;
    }
    // The reply decides, not the wish: a "pinned" that is missing or not exactly true counts as
    // not pinned, and icon and toast follow it.
    const bool pinned = reply->value(QLatin1String("pinned")) == QJsonValue(true);
    for (StoryItem& item : *list) {
        if (item.id() == storyId) item.setPinned(pinned);
    }
    if (!self) co_return;
    refresh();
    toast(this, pinned ? QStringLiteral("История добавлена в профиль") : QStringLiteral("Убрана из профиля"),
          false, bold(icons::pushPin));
}

// Confirms, deletes by id, then removes the story from the list and repairs _i. The player is
// checked after each wait before its members are used.
QCoro::Task<> GroupPlayer::_delete() {
    QPointer<GroupPlayer> self(this);
    if (!hasStory()) co_return;
    // The story shown when the deletion was chosen; taps during the request may move _i.
    const QString storyId = _story().id();
    // Pauses before the dialog opens, so the story does not run on to the next one behind the
    // question.
    _pauseFor(true);
    const bool confirmed =
        co_await confirm(this, QStringLiteral("Удалить"), QStringLiteral("Удалить историю?"),
                         QStringLiteral("Она пропадёт у всех, в том числе из профиля."), true);
    if (!self) co_return;
    // The depth is lowered directly, never below zero, and playback is not resumed yet;
    // _syncPlay() follows when the user declines or the request fails.
    _sheetDepth = qMax(0, _sheetDepth - 1);
    if (!confirmed) {
        _syncPlay();
        co_return;
    }
    const auto deleted = co_await attempt(Api::deleteStory(storyId));
    if (!deleted) {
        if (!self) co_return;
        toast(this, deleted.error(), true);
        _syncPlay();
        co_return;
    }
    // Comes before the self check: the story is gone on the server, so the store has to reload
    // even if the player has closed.
    stories().refreshSoon();
    if (!self) co_return;
    const auto& list = *m_group.stories;
    // Searched again by id, because the list may have changed during the request. If the story is
    // no longer there, nothing is left to remove.
    const auto found =
        std::find_if(list.begin(), list.end(), [&storyId](const StoryItem& s) { return s.id() == storyId; });
    if (found == list.end()) co_return;
    const int removed = int(found - list.begin());
    m_group.stories->removeAt(removed);
    // With no story left there is no valid _i, so the owner is told and nothing below may run.
    if (m_group.stories->isEmpty()) {
        if (m_cb.onEmpty) m_cb.onEmpty();
        co_return;
    }
    // Must be compared before _i is adjusted. Of four stories with _i at 2, removing index 1 makes
    // _i 1, still the same story. With _i at 3, removing index 3 leaves three stories and _i falls
    // back to 2.
    const bool wasShown = removed == _i;
    if (removed < _i) --_i;
    if (_i > m_group.stories->size() - 1) _i = int(m_group.stories->size()) - 1;
    // Only when the shown story itself went does another take its place and need loading;
    // otherwise the current one stays on screen.
    if (wasShown) {
        refresh();
        fireAndForget(_load());
    } else {
        refresh();
    }
    toast(this, QStringLiteral("История удалена"), false, bold(icons::trash));
}

// Keeps the player paused while a sheet is open. Each _pauseFor(true) is paired with a
// _pauseFor(false) after the sheet closes, unless the player has gone by then. The sheet's result
// is returned either way.
QCoro::Task<QVariant> GroupPlayer::_sheet(std::function<QWidget*(AppSheet*)> build, bool scrollable) {
    QPointer<GroupPlayer> self(this);
    _pauseFor(true);
    const QVariant result = co_await showAppSheetValue(this, std::move(build), scrollable);
    if (self) _pauseFor(false);
    co_return result;
}

// Works on a copy of the story, so the sheet keeps its subject when the player moves on or closes.
QCoro::Task<> GroupPlayer::_openViewers() {
    if (!hasStory()) co_return;
    const StoryItem story = _story();
    QPointer<GroupPlayer> self(this);
    // At most 62 % of the window's height; the list scrolls inside.
    const int maxHeight = int(window()->height() * 0.62);
    const std::function<QWidget*(AppSheet*)> build = [story, self, maxHeight](AppSheet* sheet) -> QWidget* {
        auto* viewers = new ViewersSheet(story, sheet, [self](const QString& userId, const QString& name) {
            if (self) openProfile(self, userId, name, std::nullopt);
        });
        viewers->setMaximumHeight(maxHeight);
        return viewers;
    };
    co_await _sheet(build, true);
}

// Shows the menu for the current story, with one set of entries for the author and another for
// everyone else. Counts and labels come from a copy taken at opening and do not follow later
// changes.
QCoro::Task<> GroupPlayer::_more() {
    if (!hasStory()) co_return;
    QPointer<GroupPlayer> self(this);
    const StoryItem story = _story();
    const bool mine = _mine();
    const std::function<QWidget*(AppSheet*)> build = [self, story, mine](AppSheet* sheet) -> QWidget* {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 8);
        layout->setSpacing(0);
        QPointer<AppSheet> host(sheet);
        // Each item opens what follows before the sheet closes, so playback stays paused in between.
        auto item = [host](std::function<void()> action) {
            return [host, action] {
                action();
                if (host) host->closeWith(QVariant());
            };
        };
        if (mine) {
            const QString counts = QString::number(story.viewsCount()) + QStringLiteral(" · реакций ") +
                                   QString::number(story.reactionsCount());
            layout->addWidget(new SheetItem(bold(icons::eye), QStringLiteral("Просмотры"), item([self] {
                                                if (self) fireAndForget(self->_openViewers());
                                            }),
                                            false, counts));
            layout->addWidget(new SheetItem(bold(icons::pushPin),
                                            story.pinned() ? QStringLiteral("Убрать из профиля")
                                                           : QStringLiteral("Показывать в профиле"),
                                            item([self] {
                                                if (self) fireAndForget(self->_togglePin());
                                            })));
            layout->addWidget(new SheetItem(bold(icons::trash), QStringLiteral("Удалить историю"),
                                            item([self] {
                                                if (self) fireAndForget(self->_delete());
                                            }),
                                            true));
        } else {
            layout->addWidget(
                new SheetItem(bold(icons::user), QStringLiteral("Открыть профиль"), item([self] {
                                  if (self) self->_openProfile();
                              })));
            layout->addWidget(
                new SheetItem(bold(icons::detective),
                              stories().incognito() ? QStringLiteral("Выключить инкогнито")
                                                    : QStringLiteral("Режим инкогнито"),
                              item([self] {
                                  if (!self) return;
                                  // Without Premium the tap opens the gate and returns, so the
                                  // setting is changed only for subscribers.
                                  if (!AppState::instance().isPremium()) {
                                      premiumGate(self, QStringLiteral("Режим инкогнито"));
                                      return;
                                  }
                                  stories().setIncognito(!stories().incognito());
                                  toast(self,
                                        stories().incognito() ? QStringLiteral("Инкогнито включён")
                                                              : QStringLiteral("Инкогнито выключен"),
                                        false, bold(icons::detective));
                              }),
                              false, QStringLiteral("Смотреть истории так, чтобы автор не узнал · Premium")));
        }
        return column;
    };
    co_await _sheet(build, false);
}

void GroupPlayer::_openProfile() {
    openProfile(this, m_group.id, m_group.displayName, m_group.avatarUrl);
}

// ------------------------------------------------------------------ viewers sheet

namespace {

// One viewer: avatar, name with marks, when, and the reaction at the right.
class ViewerRow : public Pressable {
public:
    // Builds the row from one entry that has passed wellFormed(). Fields that are missing or of
    // the wrong type fall back or are left out, so incomplete data still gives a usable row.
    ViewerRow(const QJsonObject& entry, std::function<void()> onTap) {
        setTapAction(std::move(onTap));
        setPressScale(0.98);
        const QJsonObject user = entry.value(QLatin1String("user")).toObject();
        const QString shown = records::textOf(user, "display_name", textbounds::kName);
        const QJsonValue avatar = user.value(QLatin1String("avatar_url"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(12);
        // An empty name becomes "?" for the avatar only; the name label beside it stays empty.
        row->addWidget(new Avatar(shown.isEmpty() ? QStringLiteral("?") : shown, 42,
                                  Avatar::Options{.picture = avatar.isString()
                                                                 ? std::optional<QString>(avatar.toString())
                                                                 : std::nullopt}));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new NameBadges(
            shown,
            NameBadges::Options{.verified = user.value(QLatin1String("is_verified")) == QJsonValue(true),
                                .premium = user.value(QLatin1String("is_premium")) == QJsonValue(true),
                                .style = TextLook{.size = 15, .weight = 700}}));
        const QDateTime at =
            QDateTime::fromString(entry.value(QLatin1String("viewed_at")).toString(), Qt::ISODate);
        // A missing or unreadable date leaves the line out instead of showing a wrong age.
        if (at.isValid())
            texts->addWidget(new TextLabel(storyAgo(at), TextLook{.size = 13, .role = TextRole::Subtle}));
        row->addLayout(texts, 1);
        const QJsonValue reaction = entry.value(QLatin1String("reaction"));
        if (reaction.isString() && !reaction.toString().isEmpty()) {
            auto* emoji = new TextLabel(records::textOf(reaction, textbounds::kName), TextLook{.size = 24});
            row->addWidget(emoji);
        }
    }
};

// Entries whose user map and id are there; anything else is left out.
QJsonArray wellFormed(const QJsonArray& list) {
    QJsonArray out;
    for (const QJsonValue& value : list) {
        const QJsonObject user = value.toObject().value(QLatin1String("user")).toObject();
        if (!value.isObject() || !user.value(QLatin1String("id")).isString()) continue;
        // The viewer with names and addresses bounded: the list is kept while the sheet is open.
        QJsonObject entry = value.toObject();
        entry.insert(QStringLiteral("user"), textbounds::boundedUser(user));
        out.append(entry);
    }
    return out;
}

} // namespace

// Shows the waiting state first and then starts the request; rebuild() has to run once before
// load() so that there is something to see meanwhile.
ViewersSheet::ViewersSheet(StoryItem story, AppSheet* sheet, OpenUser openUser, QWidget* parent)
    : QWidget(parent)
    , m_story(std::move(story))
    , m_sheet(sheet)
    , m_openUser(std::move(openUser))
    , m_column(new QVBoxLayout(this))
    , m_header(new TextLabel(QString(), TextLook{.size = 17, .weight = 800})) {
    m_column->setContentsMargins(0, 4, 0, 8);
    m_column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 0);
    head->setSpacing(12);
    head->addWidget(new IconTile(IconPlate{.icon = bold(icons::eye), .size = 34}));
    head->addWidget(m_header, 1);
    m_column->addLayout(head);
    rebuild();
    fireAndForget(load());
}

// Delays the entry of each row a little more than the one before, up to a limit: row 3 waits 75
// ms, row 12 and all after it 300 ms, so a long list does not crawl in.
int ViewersSheet::rowDelayMs(int index) {
    return kRowDelayMs * qMin(index, kMaxDelayIndex);
}

// The count is added only once a list has arrived; while loading and after a failure the title
// stands alone.
QString ViewersSheet::headerText() const {
    if (!m_viewers) return QStringLiteral("Просмотры");
    return QStringLiteral("Просмотры · ") + QString::number(m_viewers->size());
}

QString ViewersSheet::emptyText() const {
    return QStringLiteral(
        "Пока никто не посмотрел.\nЗагляни чуть позже 🙂");
}

QCoro::Task<> ViewersSheet::load() {
    QPointer<ViewersSheet> self(this);
    const auto list = co_await attempt(Api::storyViewers(m_story.id()));
    if (!self) co_return;
    // Exactly one of m_viewers and m_error is set after this, which ends loading() and picks the
    // branch in rebuild().
    m_viewers = list ? std::optional<QJsonArray>(wellFormed(*list)) : std::nullopt;
    m_error = list ? std::nullopt : std::optional<QString>(list.error());
    rebuild();
}

// Replaces the part below the header according to the state, tested in this order: failure, still
// loading, nobody yet, list.
void ViewersSheet::rebuild() {
    m_header->setText(headerText());
    if (m_body) {
        // Deleted later, not at once, so that a widget still handling an event is not destroyed
        // under it.
        m_body->deleteLater();
        m_body = nullptr;
    }
    // These pointers refer to rows inside the old body and must not outlive it.
    m_rows.clear();
    if (m_error) {
        m_body = new TextLabel(*m_error, TextLook{.size = 14, .align = Qt::AlignCenter});
    } else if (!m_viewers) {
        m_body = new TextLabel(QStringLiteral("…"),
                               TextLook{.size = 20, .role = TextRole::Subtle, .align = Qt::AlignCenter});
    } else if (m_viewers->isEmpty()) {
        m_body = new TextLabel(emptyText(),
                               TextLook{.size = 14, .role = TextRole::Subtle, .align = Qt::AlignCenter});
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (int i = 0; i < m_viewers->size(); ++i) {
            const QJsonObject entry = m_viewers->at(i).toObject();
            const QJsonObject user = entry.value(QLatin1String("user")).toObject();
            const QString userId = user.value(QLatin1String("id")).toString();
            const QString name = records::textOf(user, "display_name", textbounds::kName);
            QPointer<AppSheet> sheet = m_sheet;
            OpenUser open = m_openUser;
            // The callback captures copies rather than this sheet's members, so it does not depend
            // on the ViewersSheet while closing. The sheet is dismissed first, then the profile
            // opens.
            auto* row = new ViewerRow(entry, [sheet, open, userId, name] {
                if (sheet) sheet->dismiss();
                if (open) open(userId, name);
            });
            // Keeps the row itself, not the FadeSlideIn around it, so row() returns the widget
            // that takes the tap.
            m_rows.append(row);
            rows->addWidget(new FadeSlideIn(row, rowDelayMs(i), 12));
        }
        scroll->setWidget(list);
        m_body = scroll;
    }
    m_column->addWidget(m_body, 1);
}
