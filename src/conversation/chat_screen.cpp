/*
 * Shows one conversation as a page: messages held by the controller become rows of a lazily built
 * list, with header, banners, composer and overlays around it. Changes from the controller,
 * search, selection and highlighting all end in `refresh`, which picks the base view (skeleton,
 * list, not found or empty hint) and rebuilds the rows that `bindRow` turns into widgets. Requests
 * run the other way: bubble callbacks emit the screen's signals, which `connectActions` and
 * `buildBottom` wire to the controller and other screens. Rows point at messages by index, so
 * `m_rows` and `m_visible` must be replaced together. The controller starts on the first show, not
 * on construction.
 */
#include "conversation/chat_screen.h"
#include "conversation/attach_sheet.h"
#include "conversation/bot_commands.h"
#include "conversation/chat_header.h"
#include "conversation/composer.h"
#include "conversation/conversation_controller.h"
#include "conversation/drop_wrap.h"
#include "conversation/forward_picker.h"
#include "conversation/message_actions.h"
#include "conversation/message_bubble.h"
#include "conversation/message_list.h"
#include "conversation/now_playing_bar.h"
#include "conversation/pinned_banner.h"
#include "conversation/round_recorder.h"
#include "conversation/selection_bar.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/text_bounds.h"
#include "gifts/gift_art.h"
#include "gifts/gift_reveal.h"
#include "gifts/gift_style.h"
#include "media/effect_layer.h"
#include "media/message_media.h"
#include "media/recording_bars.h"
#include "media/recording_controller.h"
#include "ui/anim_clock.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/chat_background.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A day label or a service notice centred in a soft pill.
class Pill : public QWidget {
public:
    Pill(const QString& text, bool service, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_service(service) {}
    void setText(const QString& text) {
        m_text = text;
        update();
    }
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same `box` that paintEvent draws, so the text wraps at the same places in
    // both. A day label gets 20 px beyond its text: 8 inside the pill and 6 of free space above
    // and below it.
    int heightForWidth(int width) const override {
        return int(std::ceil(box(width).height())) + (m_service ? 8 : 20);
    }
    QSize sizeHint() const override { return {200, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pill hugs the wrapped text, not the row: its width is the text's natural width plus
        // padding, and it is then centred in the widget.
        const TextBox text = box(width());
        const double w = text.naturalWidth() + (m_service ? 24 : 20);
        const double h = text.height() + (m_service ? 12 : 8);
        const QRectF pill((width() - w) / 2, (height() - h) / 2, w, h);
        paintBox(p, pill,
                 BoxDecoration{.fill = {withAlpha(cardColor(), 0.88)},
                               .corners = Corners::all(m_service ? 14 : 12)});
        text.paint(
            p,
            QPointF(pill.left() + (pill.width() - text.naturalWidth()) / 2, pill.top() + (m_service ? 6 : 4)),
            subtleText());
    }

private:
    // Lays the text out for a given row width. A service notice gives up 60 px of margin and the
    // 24 px of padding that paintEvent adds, so a 400 px row leaves 316 px for text; a day label
    // gets 380. The floor of 40 keeps the room positive in a very narrow row.
    TextBox box(int width) const {
        const QFont font = uiFont(12.5, m_service ? 400 : 600);
        const double room = m_service ? width - 60 - 24 : width - 20;
        return TextBox(m_text, font, qMax(40.0, room), 0, m_service ? 1.3 : 0);
    }
    QString m_text;
    bool m_service;
};

// Nine shimmering blocks on alternating sides while the history loads.
class ChatSkeleton : public QWidget {
public:
    explicit ChatSkeleton(QWidget* parent)
        : QWidget(parent) {
        for (int i = 0; i < 9; ++i)
            m_blocks << new Shimmer(0, i % 2 == 0 ? 40 : 54, 16, this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Block widths are shares of the window, not of this widget: with a 400 px window they
        // cycle through 140, 180, 220 and 260 px.
        const int windowWidth = window() ? window()->width() : width();
        double y = 14;
        for (int i = 0; i < m_blocks.size(); ++i) {
            const double w = (0.35 + 0.1 * (i % 4)) * windowWidth;
            const double h = i % 2 == 0 ? 40 : 54;
            // Blocks 1, 4 and 7 stand on the right, the others on the left. With 5 px before and
            // after each block the gaps are 10 px: the first block covers y 19 to 59 and the
            // second starts at 69.
            const double x = i % 3 == 1 ? width() - 14 - w : 14;
            y += 5;
            m_blocks[i]->setGeometry(QRectF(x, y, w, h).toRect());
            y += h + 5;
        }
    }

private:
    QList<Shimmer*> m_blocks;
};

} // namespace

// The round button that brings the list back to its end, with the count of what arrived meanwhile.
class ScrollDownButton : public Pressable {
public:
    explicit ScrollDownButton(QWidget* parent)
        : Pressable(parent) {
        setPressScale(0.96);
        // The widget is larger than its 46 px circle: 8 px at the sides and below for the shadow,
        // 20 px above for the badge. `circle` and the offsets in `placeOverlays` rely on these
        // margins.
        setFixedSize(46 + 16, 46 + 28);
        m_badge = new CountBadge(0, false, this);
    }
    // Resizes the badge to its new hint and centres it again, since more digits can make it wider.
    // The vertical terms reduce to 14 minus half its height, so its middle sits at y 14, 6 px
    // above the top of the circle.
    void setCount(int count) {
        m_badge->setCount(count);
        const QSize hint = m_badge->sizeHint();
        m_badge->setGeometry((width() - hint.width()) / 2, 14 - 6 - hint.height() / 2 + 6, hint.width(),
                             hint.height());
    }
    int count() const { return m_badge->count(); }
    QRectF circle() const { return QRectF(8, 20, 46, 46); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintShadow(p, circle(), Corners::all(23),
                    BoxShadow{.color = withAlpha(Qt::black, 0.18), .offset = {0, 4}, .blur = 12});
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor());
        p.drawEllipse(circle());
        paintGlyph(p, circle(), bold(icons::caretDown), subtleText(), 22);
    }

private:
    CountBadge* m_badge;
};

// ---------------------------------------------------------------- opening

QCoro::Task<QVariant> openChatScreen(QWidget* context, const QJsonObject& chat) {
    // A coroutine keeps a reference parameter as a reference, so the chat is copied here and
    // handed by value to the overload below, whose frame then owns it.
    return openChatScreen(context, QJsonObject(chat), std::nullopt);
}

// Builds the screen first and then finds a place for it: the desktop pane if that is ready,
// otherwise a navigator, which is `context` itself or the one found from it. The task ends with
// the value that the pane or the navigator gives back.
QCoro::Task<QVariant> openChatScreen(QWidget* context, QJsonObject chat, std::optional<QString> draft) {
    const QString id = chat.value(QLatin1StringView("id")).toString();
    auto* screen = new ChatScreen(chat, ChatRecord(chat).displayTitle(), std::move(draft));
    if (DesktopPane::ready()) co_return co_await DesktopPane::open(screen, id, context);
    Navigator* nav =
        qobject_cast<Navigator*>(context) ? qobject_cast<Navigator*>(context) : Navigator::of(context);
    if (!nav) {
        // The screen was made without a parent, so with nobody to take it over it has to be
        // deleted here.
        delete screen;
        co_return QVariant();
    }
    co_return co_await nav->pushForResult(screen);
}

// Asks the server for the direct chat with the user and opens what comes back. A failed request
// ends in an error toast and an empty QVariant.
QCoro::Task<QVariant> openDirectChat(QWidget* context, QString userId, std::optional<QString> draft) {
    QPointer<QWidget> self(context);
    // Braced lists inside a co_await expression trip GCC 12: the arguments are made first.
    QStringList members;
    members.append(userId);
    const QString direct = QString::fromLatin1("direct");
    const auto chat = co_await attempt(Api::createChat(members, direct));
    // `context` may have been destroyed while the request ran; neither a toast nor a new screen
    // has anything to attach to then.
    if (!self) co_return QVariant();
    if (!chat) {
        toast(self, chat.error(), true);
        co_return QVariant();
    }
    co_return co_await openChatScreen(self, *chat, std::move(draft));
}

// ---------------------------------------------------------------- build the view

ChatScreen::ChatScreen(QJsonObject chat, QString title, std::optional<QString> draft, QWidget* parent)
    : Page(parent)
    , m_chatId(chat.value("id").toString())
    , m_title(title.isEmpty() ? QStringLiteral("Чат") : title) {
    setObjectName(QStringLiteral("chat-") + m_chatId);
    setFocusPolicy(Qt::StrongFocus);
    // `chat` is moved away here, which works because the initialiser list has already read the id
    // from it. The controller must exist before `buildView`, whose header, composer and drop area
    // all take it.
    m_controller = new ConversationController(std::move(chat), m_title, std::move(draft), this);
    QPointer<ChatScreen> screen(this);
    m_controller->setGiftReveal([screen](QJsonObject gift, QString heading) -> QCoro::Task<> {
        if (screen) co_await showGiftReveal(screen, std::move(gift), std::move(heading));
    });
    buildView();
}

ChatScreen::~ChatScreen() {
    // The conversation ends after this screen's own part and drops its recording then: too late to
    // call back here.
    if (RecordingController* recording = m_controller->recording())
        disconnect(recording, nullptr, this, nullptr);
    // A screen that never started must not report the chat as closed: another screen may be
    // showing the same chat.
    if (!m_started) return;
    DesktopPane::chatClosed(m_chatId);
    // Cleared only while it still names this chat, so that closing an old screen doesn't wipe the
    // id of a chat opened since.
    if (appState().openChatId() == m_chatId) appState().setOpenChatId(std::nullopt);
}

// Stacks header, banner slot, playing bar, message area and composer slot in one column, with the
// message area taking all spare height. The column goes into the drop wrapper, and that into the
// background. The order of the steps matters: the slots must exist before the builders that fill
// them, and the controller's signals are connected before the bottom is built.
void ChatScreen::buildView() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new ChatHeader(m_controller, column);
    layout->addWidget(m_header);
    m_bannerSlot = new QWidget(column);
    m_bannerSlot->setObjectName(QStringLiteral("bannerSlot"));
    m_bannerSlot->hide();
    layout->addWidget(m_bannerSlot);
    buildPinnedBanner();
    layout->addWidget(new NowPlayingBar(
        m_chatId, [this](const QString& id) { jumpTo(id); }, column));
    // The message area has no layout. The base view, the scroll button and the round recorder lie
    // over one another in it and are placed by hand in `placeOverlays`.
    m_area = new QWidget(column);
    layout->addWidget(m_area, 1);
    m_bottomSlot = new QWidget(column);
    m_bottomSlot->setObjectName(QStringLiteral("bottomSlot"));
    layout->addWidget(m_bottomSlot);

    m_dropWrap = new DropWrap(column, m_controller);
    auto* background = new ChatBackground(column, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);

    m_column = new LazyList(LazyList::column(), m_area);
    m_column->hide();
    // The index in an item is its position in `m_rows`, so the binder always reads the rows of the
    // latest refresh.
    m_column->setBinder([this](QWidget* row, const LazyList::Item& item) {
        return bindRow(item.index, row, m_column->viewport());
    });
    connect(m_column, &LazyList::scrolled, this, &ChatScreen::onScroll);

    m_scrollButton = new ScrollDownButton(m_area);
    m_scrollButton->setObjectName(QStringLiteral("scrollDown"));
    m_scrollButton->setTapAction([this] { scrollToEnd(false); });
    m_scrollButton->hide();

    // Has to come after the scroll button is made: `setBase` ends in `placeOverlays`, which moves
    // the button without a null check. As the first base view it appears without a fade.
    setBase(Base::Skeleton, new ChatSkeleton(m_area));

    connect(m_controller, &ConversationController::changed, this, &ChatScreen::refresh);
    connect(m_controller, &ConversationController::toastRequested, this,
            [this](const QString& text, bool error, uint icon) {
                // An icon of 0 means that the toast carries no glyph.
                toast(this, text, error, icon ? std::optional<Glyph>(bold(icon)) : std::nullopt);
            });
    connect(m_controller, &ConversationController::closeRequested, this, [this](const QString& reason) {
        if (Navigator* nav = Navigator::of(this)) nav->remove(this, reason);
    });
    connect(m_controller, &ConversationController::scrollToEndRequested, this, &ChatScreen::scrollToEnd);
    connect(m_controller, &ConversationController::newBelow, this, &ChatScreen::onNewBelow);
    connect(m_controller, &ConversationController::effectRequested, this,
            [this](const QString& effect) { media::playEffect(this, effect); });
    connectActions();
    buildBottom();
    if (RecordingController* recording = m_controller->recording())
        connect(recording, &RecordingController::changed, this, &ChatScreen::syncRoundRecorder);
}

// While a round note records: the recorder over the message list, a shade over the header, and the
// composer white while the light is on.
void ChatScreen::syncRoundRecorder() {
    // Runs on each change of the recording, so it compares the wanted state with what exists: the
    // overlays are built once when the round note starts, removed once when it ends, and in
    // between only the light is updated.
    RecordingController* recording = m_controller->recording();
    const bool on = recording && recording->state().roundOn;
    if (on && !m_roundRecorder) {
        // Both pictures are taken before the overlays exist; later they would show the overlays
        // instead of the content underneath.
        const QImage areaGrab = m_area->grab().toImage();
        const QImage topGrab = grab(QRect(0, 0, width(), roundShadeHeight())).toImage();
        m_roundRecorder = new RoundRecorderView(recording, m_area);
        m_roundRecorder->setGeometry(m_area->rect());
        m_roundRecorder->shade()->setBackdrop(areaGrab);
        m_roundTopShade = new RoundShade(this);
        m_roundTopShade->setGeometry(0, 0, width(), roundShadeHeight());
        m_roundTopShade->setBackdrop(topGrab);
        m_roundRecorder->show();
        m_roundRecorder->raise();
        m_roundTopShade->show();
        m_roundTopShade->raise();
    } else if (!on && m_roundRecorder) {
        // The two are made and deleted together, which `placeRoundRecorder` counts on. The guarded
        // pointers become null by themselves, so the check of the top shade below skips it after
        // this.
        delete m_roundRecorder.data();
        delete m_roundTopShade.data();
    }
    // `on` is tested first because `recording` may be null. Once recording stops this is false,
    // and the calls below then take the white paint off again.
    const bool light = on && recording->state().torchOn;
    if (m_roundTopShade) m_roundTopShade->setLight(light);
    setWhitePaint(m_bottomSlot, light);
    // The recording's bars stand over the composer row in the window's overlay layer.
    if (RecordingOverlay* bars = m_composer ? m_composer->recordingOverlay() : nullptr) {
        for (QWidget* bar :
             {static_cast<QWidget*>(bars->recordingBar()), static_cast<QWidget*>(bars->lockedBar()),
              static_cast<QWidget*>(bars->lockPill())})
            if (bar) setWhitePaint(bar, light);
    }
}

// The bottom edge of the header in the screen's own coordinates. A header 56 px high at the very
// top gives 56, so the shade covers the screen from its top edge down to the message area's upper
// neighbours.
int ChatScreen::roundShadeHeight() const {
    return m_header->mapTo(this, QPoint(0, m_header->height())).y();
}

// A new size: the shades take a new picture of what they cover.
void ChatScreen::placeRoundRecorder() {
    if (!m_roundRecorder) return;
    // Hidden before the new pictures are taken, otherwise each shade would photograph its own old
    // backdrop.
    m_roundRecorder->hide();
    m_roundTopShade->hide();
    const QImage areaGrab = m_area->grab().toImage();
    const QImage topGrab = grab(QRect(0, 0, width(), roundShadeHeight())).toImage();
    m_roundRecorder->setGeometry(m_area->rect());
    m_roundRecorder->shade()->setBackdrop(areaGrab);
    m_roundTopShade->setGeometry(0, 0, width(), roundShadeHeight());
    m_roundTopShade->setBackdrop(topGrab);
    m_roundRecorder->show();
    m_roundRecorder->raise();
    m_roundTopShade->show();
    m_roundTopShade->raise();
}

void ChatScreen::buildPinnedBanner() {
    auto* slot = new QVBoxLayout(m_bannerSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    QPointer<ChatScreen> self(this);
    PinnedBanner::Actions actions;
    // The banner's callbacks ask for the pinned message when they are tapped, not when they are
    // made, because the pin can change or vanish while the banner lives.
    actions.onTap = [self] {
        if (!self) return;
        if (const Message* pinned = self->m_controller->pinnedMessage()) self->jumpTo(pinned->id);
    };
    actions.onUnpin = [self] {
        if (!self) return;
        if (const Message* pinned = self->m_controller->pinnedMessage())
            fireAndForget(self->m_controller->togglePin(pinned->id));
    };
    actions.onHide = [self] {
        if (self) self->m_controller->setPinHidden(true);
    };
    m_pinnedBanner = new PinnedBanner(std::move(actions), m_bannerSlot);
    slot->addWidget(m_pinnedBanner);
}

// The header's menu and the bubbles' requests lead to the message actions and the other screens.
void ChatScreen::connectActions() {
    // Bubbles don't open anything themselves. The callbacks made in `bindRow` emit these signals
    // of the screen, and the connections here decide what follows.
    connect(this, &ChatScreen::actionsRequested, this,
            [this](const QString& id) { fireAndForget(openMessageActions(this, id)); });
    connect(this, &ChatScreen::reactRequested, m_controller, [this](const QString& id, const QString& emoji) {
        fireAndForget(m_controller->react(id, emoji));
    });
    connect(this, &ChatScreen::userRequested, this,
            [this](const QString& userId, const QString& name) { openUserProfile(this, userId, name); });
    connect(this, &ChatScreen::inviteRequested, this,
            [this](const QString& code) { fireAndForget(openInvite(this, code)); });
    connect(this, &ChatScreen::commandsRequested, this, [this] { fireAndForget(showCommands(this)); });

    connect(m_header, &ChatHeader::infoRequested, this,
            [this] { fireAndForget(openChatInfo(this, m_controller)); });
    connect(m_header, &ChatHeader::searchRequested, this, [this] { setSearch(true); });
    // Each edit of the query goes through `setSearch`, so the list is filtered again as the user
    // types.
    connect(m_header, &ChatHeader::searchEdited, this,
            [this](const QString& query) { setSearch(true, query); });
    connect(m_header, &ChatHeader::searchClosed, this, [this] { setSearch(false); });
    connect(m_header, &ChatHeader::commandsRequested, this, &ChatScreen::commandsRequested);
    SelectionBar* selection = m_header->selectionBar();
    connect(selection, &SelectionBar::closeRequested, this, &ChatScreen::exitSelect);
    // The selection is collected at the moment of the tap, so it holds the messages chosen by
    // then.
    connect(selection, &SelectionBar::forwardRequested, this,
            [this] { fireAndForget(forwardMessages(this, selectedMessages())); });
    connect(selection, &SelectionBar::deleteRequested, this,
            [this] { fireAndForget(showDeleteSheet(this, selectedMessages())); });
}

void ChatScreen::buildBottom() {
    auto* slot = new QVBoxLayout(m_bottomSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    // The composer is the other end of two signals of the screen: a swipe on a bubble reaches it
    // as `replyRequested`, while `sendTextRequested`, used by bot commands and the empty hint's
    // buttons, goes past it straight to the controller.
    m_composer = new Composer(m_controller, this, m_bottomSlot);
    slot->addWidget(m_composer);
    connect(m_composer, &Composer::jumpRequested, this, [this](const QString& id) { jumpTo(id); });
    connect(m_composer, &Composer::attachRequested, this, [this] { fireAndForget(openAttach(this)); });
    connect(m_composer, &Composer::commandsRequested, this, [this] { fireAndForget(showCommands(this)); });
    connect(this, &ChatScreen::replyRequested, m_composer, &Composer::startReply);
    connect(this, &ChatScreen::sendTextRequested, m_controller,
            [this](const QString& text) { fireAndForget(m_controller->sendText(text)); });
}

void ChatScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // A page can be shown many times, for example after another one covered it; the flag makes the
    // conversation start on the first show alone.
    if (!m_started) start();
}

// A screen that was made but never shown (the chat was open in the pane already) leaves no trace.
void ChatScreen::start() {
    // Set before the controller starts: a `changed` signal sent during its start would otherwise
    // be dropped by the early return in `refresh`.
    m_started = true;
    m_controller->start();
    refresh();
}

void ChatScreen::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    placeOverlays();
}

void ChatScreen::themeChanged() {
    if (m_column) m_column->rebuildRows();
    update();
}

// Places by hand what lies over the message area. Called on a resize and at the end of `setBase`,
// so a new base view never ends up above the scroll button.
void ChatScreen::placeOverlays() {
    if (!m_area) return;
    const QRect r = m_area->rect();
    if (m_baseWidget) m_baseWidget->setGeometry(r);
    if (m_column) m_column->setGeometry(r);
    // The +8 cancels the button's shadow margin, so that the circle itself, not the widget, ends
    // 12 px from the edges. In an area 400 px wide the widget goes to x 333, and its circle runs
    // from 341 to 387, with the last pixel column at 399.
    m_scrollButton->move(r.right() - 12 - m_scrollButton->width() + 8,
                         r.bottom() - 12 - m_scrollButton->height() + 8);
    m_scrollButton->raise();
    placeRoundRecorder();
}

// ---------------------------------------------------------------- load

QList<const Message*> ChatScreen::visibleMessages() const {
    // Gives pointers into the controller's own list, valid only until that list changes; `refresh`
    // copies the messages at once for this reason.
    const QList<Message>& all = m_controller->messages();
    // Matching ignores case and outer spaces: " Hi " becomes "hi" and finds "This". A blank query
    // filters nothing, so opening the search leaves the whole list in place.
    const QString q = m_query.trimmed().toLower();
    QList<const Message*> out;
    out.reserve(all.size());
    for (const Message& m : all) {
        if (m_searching && !q.isEmpty()) {
            const bool textHit = m.kind == QLatin1StringView("text") && m.text.toLower().contains(q);
            const bool fileHit = m.fileName && m.fileName->toLower().contains(q);
            if (!textHit && !fileHit) continue;
        }
        out << &m;
    }
    return out;
}

void ChatScreen::refresh() {
    // The header gets its state even before the screen has started; everything after the check
    // below waits for the start.
    m_header->setState(HeaderState{.searching = m_searching,
                                   .query = m_query,
                                   .selecting = m_selecting,
                                   .chosen = m_selecting ? selectedMessages() : QList<Message>(),
                                   .selectedCount = int(m_selected.size())});
    if (!m_started) return;
    refreshPinnedBanner();
    // Arrivals already played are remembered only while the conversation still holds them.
    const QSet<QString>& arriving = m_controller->appearIds();
    m_appeared.removeIf([&arriving](const QString& id) { return !arriving.contains(id); });
    const QList<const Message*> visible = visibleMessages();
    if (m_controller->loading()) {
        // The skeleton is kept if it is already up, so repeated refreshes during loading don't
        // restart its shimmer.
        if (m_base != Base::Skeleton) setBase(Base::Skeleton, new ChatSkeleton(m_area));
    } else if (!visible.isEmpty()) {
        // A day label at the top of the view moves up when older messages of its day come in above it:
        // the message below it keeps its place instead.
        std::optional<std::pair<QString, int>> keep;
        // Needed only when the first message starts below the top of the view, with something such
        // as a day label above it. If its row is at 500 and the offset is 470, the distance kept
        // is 30; should the row move to 1700, the offset becomes 1670 and the message stays still
        // on screen. A running scroll animation is left alone.
        if (m_base == Base::List && !m_column->isAnimating()) {
            const int row = topMessageRow();
            if (row >= 0 && m_column->rowTop(row) > m_column->offset())
                keep = {m_rows.at(row).key, m_column->rowTop(row) - m_column->offset()};
        }
        // The rows work on copies, since the controller may change its list between two refreshes
        // while the list view still binds rows on demand.
        m_visible.clear();
        m_visible.reserve(visible.size());
        for (const Message* m : visible)
            m_visible << *m;
        QList<const Message*> refs;
        refs.reserve(m_visible.size());
        // Addresses are taken only after the list is complete, because an append that reallocates
        // would leave earlier ones dangling. The const view keeps the loop from detaching the
        // list.
        for (const Message& m : std::as_const(m_visible))
            refs << &m;
        m_rows = buildRows(refs);
        QList<LazyList::Item> items;
        items.reserve(m_rows.size());
        // A bubble's key is its message id: `jumpTo` and `bubbleFor` look rows up by it. `m_rows`
        // is already the new list here, so rows bound from now on read matching data.
        for (int i = 0; i < m_rows.size(); ++i)
            items.append(LazyList::Item{int(m_rows.at(i).kind), LazyList::kMeasured, m_rows.at(i).key, i});
        if (m_base != Base::List) setBase(Base::List, m_column);
        m_column->setItems(std::move(items));
        // An index of -1 means the row is gone and 0 means nothing stands above it; neither needs
        // its place restored.
        if (keep && m_column->indexOf(keep->first) > 0)
            m_column->setOffset(m_column->rowTop(m_column->indexOf(keep->first)) - keep->second);
    } else if (m_searching && !m_query.trimmed().isEmpty()) {
        if (m_base != Base::NotFound)
            setBase(Base::NotFound,
                    new EmptyState(bold(icons::magnifyingGlassMinus), QStringLiteral("Ничего не найдено"),
                                   EmptyState::Options{.mascot = QStringLiteral("empty_not_found")}, m_area));
    } else {
        // Joins the facts that `buildEmptyHint` uses, so the hint is rebuilt, and faded in, only
        // when one of them changed. A fact added there has to be added here too, or the hint would
        // go stale.
        const QString key = QStringList{m_controller->type(),
                                        m_controller->title(),
                                        QString::number(m_controller->isSystem()),
                                        QString::number(m_controller->isBot()),
                                        QString::number(m_controller->canSend()),
                                        QString::number(m_controller->blockedByMe()),
                                        m_controller->peerBio().value_or(""),
                                        QString::number(m_controller->e2eOn())}
                                .join('|');
        if (m_base != Base::Empty || key != m_emptyKey) {
            m_emptyKey = key;
            setBase(Base::Empty, buildEmptyHint());
        }
    }
    updateScrollButton();
}

// Shown above the list while a message is pinned, unless hidden or searching.
void ChatScreen::refreshPinnedBanner() {
    // There may be no pinned message at all; the preview is made only when `show` holds, which
    // includes that check.
    const Message* pinned = m_controller->pinnedMessage();
    const bool show = pinned && !m_controller->pinHidden() && !m_searching;
    if (show) m_pinnedBanner->setPinned(previewOf(*pinned), m_controller->canPin());
    m_bannerSlot->setVisible(show);
}

void ChatScreen::setBase(Base base, QWidget* widget) {
    // Swaps the view that fills the message area. The list is one lasting widget that is hidden
    // and shown again, while the other views are made anew each time and given up on the next
    // swap.
    QWidget* old = m_baseWidget;
    m_base = base;
    m_baseWidget = widget;
    if (old && old != widget) {
        // Hidden at once: the list goes under it, and a deferred delete may wait for the event loop.
        old->hide();
        if (old != m_column) old->deleteLater();
    }
    widget->setParent(m_area);
    widget->setGeometry(m_area->rect());
    widget->show();
    // Sent to the bottom so that the scroll button and a running recorder stay above it.
    widget->lower();
    // The very first view has nothing to fade from, and with motion turned off the swap is
    // immediate.
    if (motionEnabled() && old) {
        auto* effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", widget);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        QPointer<QWidget> faded(widget);
        connect(fade, &QPropertyAnimation::finished, widget, [faded] {
            // The widget owns the effect and deletes it when the null one is set. Left in place,
            // it would go on drawing the whole view through an off-screen picture.
            if (faded) faded->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    placeOverlays();
}

QWidget* ChatScreen::buildEmptyHint() {
    // Collects the facts, lets `emptyHintFor` choose text, artwork and action, and builds the
    // widgets for that action. Both the start button and the greeting chips send ordinary text
    // through `sendTextRequested`; a hint with neither action shows no button.
    EmptyHintFacts facts;
    facts.isSystem = m_controller->isSystem();
    facts.isBot = m_controller->isBot();
    facts.type = m_controller->type();
    facts.title = m_controller->title();
    facts.peerBio = m_controller->peerBio().value_or(QString());
    facts.canSend = m_controller->canSend();
    facts.blockedByMe = m_controller->blockedByMe();
    facts.e2eOn = m_controller->e2eOn();
    const EmptyHint hint = emptyHintFor(facts);
    EmptyState::Options options{.subtitle = hint.text, .mascot = hint.artwork};
    if (hint.action == EmptyHint::Action::Start) {
        auto* start = new PrimaryButton(QStringLiteral("Старт"),
                                        [this] { Q_EMIT sendTextRequested(QStringLiteral("/start")); });
        start->setIcon(fill(icons::play));
        start->setFixedWidth(200);
        start->setObjectName(QStringLiteral("startButton"));
        options.action = start;
    } else if (hint.action == EmptyHint::Action::Greetings) {
        auto* chips = new QWidget;
        chips->setObjectName(QStringLiteral("greetings"));
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // Equal stretches before and after the chips keep them centred.
        row->addStretch();
        const QColor tint = withAlpha(QColor::fromRgba(appState().accent()), 0.12);
        for (const QString& emoji : kGreetings) {
            auto* label = new TextLabel(emoji, TextLook{.size = 26, .align = Qt::AlignCenter});
            auto* chip = new Pressable(
                label, [this, emoji] { Q_EMIT sendTextRequested(emoji); }, 0.96);
            chip->setObjectName(QStringLiteral("greeting"));
            chip->setFixedSize(56, 52);
            chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;").arg(cssColor(tint)));
            // Qt doesn't paint a style sheet background on a custom QWidget subclass by itself;
            // this attribute makes it do so.
            chip->setAttribute(Qt::WA_StyledBackground);
            row->addWidget(chip);
        }
        row->addStretch();
        options.action = chips;
    }
    return new EmptyState(hint.icon, hint.title, options, m_area);
}

// ---------------------------------------------------------------- the rows

QWidget* ChatScreen::bindRow(int index, QWidget* existing, QWidget* parent) {
    // Called by the list for a row it needs, with a widget to reuse or null. A reused widget gets
    // the new data in place; if the cast fails a new one is made under `parent`.
    const MessageListRow& row = m_rows.at(index);
    if (row.kind != MessageListRow::Kind::Bubble) {
        const QString text = row.kind == MessageListRow::Kind::Day
                                 ? row.dayLabel
                                 : textbounds::bounded(m_visible.at(row.message).text, textbounds::kPreview);
        // Only the text is replaced: the service look was fixed when the pill was made, so a
        // reused pill must come from a row of the same kind. The kind is passed to the list with
        // each item.
        if (auto* pill = dynamic_cast<Pill*>(existing)) {
            pill->setText(text);
            return pill;
        }
        return new Pill(text, row.kind == MessageListRow::Kind::Service, parent);
    }
    const Message& m = m_visible.at(row.message);
    // The callbacks below copy the id and the other strings they need. `m` refers into
    // `m_visible`, which the next refresh empties, and a tap can come long after that.
    const QString id = m.id;
    BubbleInputs in;
    in.msg = m;
    in.chatId = m_chatId;
    in.isChannel = m_controller->isChannel();
    in.isGroup = m_controller->isGroup();
    in.firstInRun = row.firstInRun;
    in.lastInRun = row.lastInRun;
    in.highlighted = m_highlightId == id;
    if (m.replyToId) {
        // A reply whose target the controller can't find shows a fixed notice in place of the
        // preview, with no author.
        if (const Message* replied = m_controller->find(*m.replyToId)) {
            in.replyPreview = previewOf(*replied);
            in.replyAuthor = authorOf(*replied, in.isChannel, m_controller->title());
        } else {
            in.replyPreview = QStringLiteral("Сообщение удалено");
        }
    }
    in.selecting = m_selecting;
    in.selected = m_selected.contains(id);

    BubbleActions act;
    QPointer<ChatScreen> self(this);
    // While messages are being selected the gesture that opens the actions toggles the bubble
    // instead, and a quick reaction is ignored. The mode is read at the time of the tap.
    act.onActions = [self, id] {
        if (!self) return;
        if (self->m_selecting)
            self->toggleSelect(id);
        else
            Q_EMIT self->actionsRequested(id);
    };
    act.onQuickReact = [self, id] {
        if (self && !self->m_selecting) Q_EMIT self->reactRequested(id, QStringLiteral("❤️"));
    };
    act.onToggleSelect = [self, id] {
        if (self) self->toggleSelect(id);
    };
    const std::optional<QString> replyTo = m.replyToId;
    act.onReplyTap = [self, replyTo] {
        if (self) self->jumpTo(replyTo);
    };
    const QString senderId = m.senderId, senderName = m.senderName;
    act.onSenderTap = [self, senderId, senderName] {
        if (self) Q_EMIT self->userRequested(senderId, senderName);
    };
    act.onReact = [self, id](const QString& emoji) {
        if (self) Q_EMIT self->reactRequested(id, emoji);
    };
    act.onRetry = [self, id] {
        if (self) fireAndForget(self->m_controller->retry(id));
    };
    // Here the mode is read when the row is bound: without the right to send, during a selection,
    // or for a sealed message with an opening time, the callback stays unset. Changes of the
    // selection reach it because they go through `refresh`, which hands the list its items anew.
    if (m_controller->canSend() && !m_selecting && !(m.sealed && m.openAt))
        act.onSwipeReply = [self, id] {
            if (self) Q_EMIT self->replyRequested(id);
        };
    act.onEffect = [self](const QString& effect) {
        if (self) media::playEffect(self, effect);
    };
    if (m_controller->isBot() && m_controller->canSend())
        act.content.onCommand = [self](const QString& command) {
            if (self) Q_EMIT self->sendTextRequested(command);
        };
    act.content.onInvite = [self](const QString& code) {
        if (self) Q_EMIT self->inviteRequested(code);
    };
    act.content.chatId = m_chatId;
    act.content.onRefresh = [self] {
        if (self) fireAndForget(self->m_controller->refresh());
    };
    act.content.onCapsuleOpen = [self](const QString& messageId) {
        // Each message asks for a refresh once. A bubble that is rebuilt and reports its opening
        // again would otherwise set off one refresh after another.
        if (!self || self->m_openedCapsules.contains(messageId)) return;
        self->m_openedCapsules.insert(messageId);
        fireAndForget(self->m_controller->refresh());
    };
    act.content.onOpenUser = [self](const QString& userId, const QString& name) {
        if (self) Q_EMIT self->userRequested(userId, name);
    };
    if (m_controller->canCall())
        act.content.onCall = [self](bool video) {
            if (self) self->m_controller->startCall(video);
        };

    if (auto* bubble = dynamic_cast<MessageBubble*>(existing)) {
        bubble->setInputs(std::move(in), std::move(act));
        return bubble;
    }
    auto* bubble = new MessageBubble(std::move(in), std::move(act), parent);
    // The entrance plays once for each arrival, and only on a newly made bubble. Without
    // `m_appeared` it would play again when the row is scrolled out of the built range and made
    // anew.
    if (m_controller->appearIds().contains(id) && !m_appeared.contains(id)) {
        m_appeared.insert(id);
        bubble->playAppear();
    }
    return bubble;
}

// Null when the row isn't built at the moment or isn't a bubble, so callers have to check.
MessageBubble* ChatScreen::bubbleFor(const QString& id) const {
    return dynamic_cast<MessageBubble*>(m_column->widgetFor(id));
}

QWidget* ChatScreen::scrollDownButton() const {
    return m_scrollButton;
}

// ---------------------------------------------------------------- scrolling

void ChatScreen::onScroll() {
    // The list can still report scrolling while another view covers the area; its position means
    // nothing then.
    if (m_base != Base::List) return;
    followView();
    const bool atEnd = m_column->distanceToEnd() < kAtEndPx;
    // The button and the count change only when the end is reached or left, not on each step of a
    // scroll.
    if (atEnd == m_atBottom) return;
    m_atBottom = atEnd;
    if (atEnd) m_newBelow = 0;
    updateScrollButton();
}

// The conversation keeps what is in view, and brings back older messages it let go when the user reaches
// the top of the held ones.
void ChatScreen::followView() {
    const int row = topMessageRow();
    if (row >= 0) m_controller->setViewTop(m_visible.at(m_rows.at(row).message).dt);
    const int top = m_column->offset();
    // Two thresholds keep a single visit to the top from asking repeatedly. Were `kOlderAtPx` 500,
    // older messages would be asked for below 500, and the next request would be possible only
    // after the offset had gone above 1000.
    if (top > 2 * kOlderAtPx) {
        m_olderAsked = false;
    } else if (top < kOlderAtPx && !m_olderAsked && m_controller->hasOlder()) {
        m_olderAsked = true;
        fireAndForget(m_controller->loadOlder());
    }
}

// The row of the first message at the top of the view or just below it, or -1.
int ChatScreen::topMessageRow() const {
    const int top = m_column->offset();
    // The list and `m_rows` may differ in length for a moment, so the search stays within the
    // shorter one.
    const int count = std::min(m_column->rowCount(), int(m_rows.size()));
    int row = 0;
    // Finds the last row that starts at or above the top by halving steps, which relies on row
    // tops growing with the index. With ten rows of 100 px and an offset of 430 the steps are 10,
    // 5, 2 and 1: 10 and 5 overshoot, 2 leads to row 2 and then 4, and 1 would reach 500, so row 4
    // remains.
    for (int step = count; step > 0; step /= 2) {
        while (row + step < count && m_column->rowTop(row + step) <= top)
            row += step;
    }
    // Walks down past rows without a message, such as day labels. An empty list, or one with no
    // message from here on, ends in -1.
    for (; row < count; ++row) {
        const int message = m_rows.at(row).message;
        if (message >= 0 && message < m_visible.size()) return row;
    }
    return -1;
}

void ChatScreen::onNewBelow(int count) {
    // A user who is at the end follows new messages; one who is reading further up keeps the place
    // and sees the count grow on the button.
    if (m_atBottom) {
        scrollToEnd(false);
        return;
    }
    m_newBelow += count;
    updateScrollButton();
}

void ChatScreen::scrollToEnd(bool jump) {
    QPointer<ChatScreen> self(this);
    // Waits for the event loop, so that the caller's own changes to the rows are finished, and
    // then lays the list out, because the end offset depends on the rows' heights.
    QTimer::singleShot(0, this, [self, jump] {
        if (!self) return;
        LazyList* column = self->m_column;
        column->relayout();
        if (!jump && motionEnabled()) {
            column->scrollTo(column->maxOffset(), 280);
            return;
        }
        column->scrollTo(column->maxOffset());
        // Rows laid out meanwhile may have made the list longer. On the shared clock, which a test moves.
        AnimClock::instance().after(120, self, [self] {
            if (self) self->m_column->scrollTo(self->m_column->maxOffset());
        });
    });
    // The count is cleared right away rather than when the scroll arrives, so the badge doesn't
    // linger during the animation.
    if (m_newBelow != 0) {
        m_newBelow = 0;
        updateScrollButton();
    }
}

void ChatScreen::updateScrollButton() {
    // The button makes sense only over a loaded list that isn't at its end.
    const bool show = !m_atBottom && !m_controller->loading() && m_base == Base::List;
    m_scrollButton->setCount(m_newBelow);
    m_scrollButton->setVisible(show);
    if (show) m_scrollButton->raise();
}

void ChatScreen::jumpTo(const std::optional<QString>& id) {
    if (!id) return;
    // The controller may not hold the message, because it was deleted or is too old; a toast says
    // so and the view stays where it is.
    if (!m_controller->find(*id)) {
        toast(this, QStringLiteral("Сообщение удалено или слишком старое"), false, bold(kGoneIcon));
        return;
    }
    // The search filter could hide the target. Ending it refreshes the rows at once, so the lookup
    // below already sees the full list.
    if (m_searching) setSearch(false);
    const int row = m_column->indexOf(*id);
    if (row < 0) return;
    if (m_column->widgetFor(*id)) {
        showRowHighlighted(*id);
        return;
    }
    const QList<Message>& all = m_controller->messages();
    qsizetype position = 0;
    for (; position < all.size() && all.at(position).id != *id; ++position) {
    }
    // Guesses the offset from the message's place among all of them, as unbuilt rows have no
    // measured height: index 50 of 201 gives 0.25, which with an end offset of 8000 is 2000. The
    // lower bound of 1 avoids dividing by zero for a single message.
    const double share = double(position) / double(qMax<qsizetype>(all.size() - 1, 1));
    m_column->setOffset(int(share * m_column->maxOffset()));
    // The estimate brings the row into the built range; two frames later it is measured.
    QPointer<ChatScreen> self(this);
    // `id` is a reference that may be gone when the timers fire, so they carry a copy.
    const QString target = *id;
    QTimer::singleShot(16, this, [self, target] {
        if (!self) return;
        QTimer::singleShot(16, self, [self, target] {
            if (self) self->showRowHighlighted(target);
        });
    });
}

void ChatScreen::showRowHighlighted(const QString& id) {
    const int row = m_column->indexOf(id);
    if (row < 0) return;
    m_column->showRow(row, 0.4, 350);
    // The mark is only state; the refresh below passes it to the bubble through `bindRow`.
    m_highlightId = id;
    // Tells repeated highlights of the same message apart. If it is marked twice, the first timer
    // carries 1, finds 2 and leaves, so the second highlight lasts its full time.
    const int generation = ++m_highlightGeneration;
    refresh();
    QPointer<ChatScreen> self(this);
    AnimClock::instance().after(kHighlightMs, this, [self, generation, id] {
        if (!self || self->m_highlightGeneration != generation || self->m_highlightId != id) return;
        self->m_highlightId.reset();
        self->refresh();
    });
}

// ---------------------------------------------------------------- search, selection, back

void ChatScreen::setSearch(bool on, const QString& query) {
    // Turning the search off also drops the query, so the next search starts empty.
    m_searching = on;
    m_query = on ? query : QString();
    refresh();
}

void ChatScreen::enterSelect(const QString& id) {
    Haptics::selection();
    m_selecting = true;
    // Starts afresh with this one message; an earlier selection is replaced, not extended.
    m_selected = {id};
    refresh();
}

void ChatScreen::toggleSelect(const QString& id) {
    const Message* m = m_controller->find(id);
    // Service notices can't be chosen. An id the controller no longer holds still passes, so it
    // can be taken out of the selection.
    if (m && m->isService()) return;
    if (m_selected.contains(id))
        m_selected.remove(id);
    else
        m_selected.insert(id);
    // The mode follows the set: the first chosen message switches it on and removing the last one
    // switches it off.
    m_selecting = !m_selected.isEmpty();
    refresh();
}

void ChatScreen::exitSelect() {
    if (!m_selecting) return;
    m_selecting = false;
    m_selected.clear();
    refresh();
}

// Returns copies in the order of the conversation, not of the taps. Chosen ids that the controller
// no longer holds are left out.
QList<Message> ChatScreen::selectedMessages() const {
    QList<Message> out;
    for (const Message& m : m_controller->messages())
        if (m_selected.contains(m.id)) out << m;
    return out;
}

// Undoes one layer per call: the emoji panel first, then the selection, then the search. False
// means nothing was open here and the caller may go on with its own way back.
bool ChatScreen::handleBack() {
    if (m_composer->emojiOpen()) {
        m_composer->_toggleEmoji();
        return true;
    }
    if (m_selecting) {
        exitSelect();
        return true;
    }
    if (m_searching) {
        setSearch(false);
        return true;
    }
    return false;
}

void ChatScreen::keyPressEvent(QKeyEvent* event) {
    // Escape works like the back action; when there is nothing to close, the key goes on to the
    // page.
    if (event->key() == Qt::Key_Escape && handleBack()) {
        event->accept();
        return;
    }
    Page::keyPressEvent(event);
}
