/*
 * Runs the chat list page: it keeps the loaded chats, turns them and the local state into rows,
 * and shows a normal, search or selection header. Chats come from the cache, from a request made
 * ahead of the screen, from polling and from reloads asked for by realtime frames. Server answers
 * enter through takeAnswer, which drops those of another account. State changes end in rebuild,
 * which works out the shown lists and gives keyed items to the LazyList; makeRow and bindRow then
 * create and fill the widgets. Actions and search live in ChatsActions and ChatsSearch, which work
 * on this screen's state.
 */
#include "chats/chats_screen.h"
#include "chats/chats_actions.h"
#include "chats/chats_search.h"

#include "chats/chat_list_logic.h"
#include "chats/chat_list_widgets.h"
#include "chats/chat_tile.h"
#include "chats/chat_time.h"
#include "chats/mute_sheet.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/cache.h"
#include "core/e2e.h"
#include "core/realtime.h"
#include "stories/stories_bar.h"
#include "stories/stories_store.h"
#include "stories/story_views.h"
#include "ui/buttons.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pull_to_refresh.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// rebuildHeader compares the form with the one it built last, to tell whether the bar has to be
// made again.
enum HeaderForm { NormalHeader, SearchHeader, SelectionHeader };

constexpr int kChatRowHeight = ChatTileFace::kHeight;

} // namespace

// ---------------------------------------------------------------- build the view

std::shared_ptr<ChatListPrefetch> ChatListPrefetch::start() {
    std::shared_ptr<ChatListPrefetch> ahead(new ChatListPrefetch);
    // Noted before the request goes out, so a screen that starts under another account can tell
    // that the answer is not its own.
    ahead->m_account = AppState::instance().userId();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    ahead->m_done = done->future();
    // The closure holds both shared pointers, so the object and its promise outlive a caller that
    // drops the prefetch before the answer arrives.
    fireAndForget([ahead, done]() -> QCoro::Task<> {
        auto answer = co_await attempt(Api::chats());
        if (answer)
            ahead->m_answer = answer.take();
        else
            ahead->m_failure = answer.failure();
        // Finished only after the answer or the failure has been stored, so whoever waits on
        // m_done finds one of the two set.
        done->finish();
    });
    return ahead;
}

QCoro::Task<QJsonArray> ChatListPrefetch::reply() {
    // The coroutine holds its own reference, because the caller may let go of the prefetch while
    // the answer is still out.
    const std::shared_ptr<ChatListPrefetch> keep = shared_from_this();
    co_await m_done;
    // Throws the stored failure again, so that a caller sees the same behaviour as from a direct
    // Api::chats() call.
    if (m_failure) std::rethrow_exception(m_failure);
    co_return m_answer.value_or(QJsonArray());
}

ChatsScreen::ChatsScreen(QWidget* parent)
    : ChatsScreen(nullptr, parent) {}

ChatsScreen::ChatsScreen(std::shared_ptr<ChatListPrefetch> ahead, QWidget* parent)
    : Page(parent)
    , m_actions(std::make_unique<ChatsActions>(*this))
    , m_search(std::make_unique<ChatsSearch>(*this)) {
    setObjectName(QStringLiteral("chatsScreen"));
    // The widgets must exist before the signals below are connected, since their handlers end in
    // rebuild and rebuildHeader, which use the list and the header.
    buildView();

    AppState& state = AppState::instance();
    Realtime::instance().addListener(this, [this](const QJsonObject& frame) { onMessage(frame); });
    connect(&state, &AppState::changed, this, [this] { onAccountMaybeChanged(); });
    connect(&Realtime::instance(), &Realtime::connectedChanged, this, [this] { rebuildHeader(); });
    connect(&StoriesStore::instance(), &StoriesStore::changed, this, [this] { rebuild(); });
    connect(&DesktopPane::instance(), &DesktopPane::currentChatIdChanged, this, [this] { rebuild(); });

    // Has to be set before the comparison with the prefetch's account and before takeAnswer, which
    // ignores an answer when the screen holds another account.
    m_accountId = state.userId();
    // A failed request made ahead is asked again; one of another account is not ours.
    if (ahead && ahead->account() == m_accountId && !ahead->failed()) m_ahead = std::move(ahead);
    if (m_ahead && m_ahead->answer()) {
        // In before the screen: its first picture shows the rows, and the cache has nothing newer.
        const QJsonArray answer = *std::exchange(m_ahead, nullptr)->answer();
        // The std::exchange above has emptied m_ahead, so the next load() sends a request of its
        // own instead of taking this used answer again.
        takeAnswer(this, m_accountId, answer);
    } else {
        // The cache and the server are asked at the same time. If the server is first, loadCache
        // finds chats already there and leaves them alone.
        fireAndForget([self = QPointer<ChatsScreen>(this)] { return self ? self->loadCache() : noTask(); });
        fireAndForget([self = QPointer<ChatsScreen>(this)] { return self ? self->load() : noTask(); });
    }
    fireAndForget([] { return stories().refresh(); });

    // The period is fixed when the screen starts.
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(state.energySaving() ? kPollSavingMs : kPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, [this] { fireAndForget([this] { return load(); }); });
    m_pollTimer->start();
    rebuild();
}

ChatsScreen::~ChatsScreen() {
    // The timers are children of the screen and are deleted only later, in the QObject destructor.
    // Stopping them here means none is running while the members go.
    for (QTimer* timer : std::as_const(m_activityTimers))
        timer->stop();
}

void ChatsScreen::buildView() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("chatsHeader"));
    m_header->setFixedHeight(kHeaderHeight);
    new QHBoxLayout(m_header);
    // The layout starts empty; rebuildHeader fills it and replaces its contents whenever the form
    // changes.
    m_header->layout()->setContentsMargins(8, 6, 12, 6);
    column->addWidget(m_header);

    // All chat tiles are created with this one group, so a single closeAll reaches each of them,
    // for example when the list scrolls.
    m_swipes = new SwipeGroup(this);
    // makeRow is told only the kind, so whatever depends on the item's index or key has to be set
    // in bindRow.
    m_list = new LazyList(
        [this](int kind) { return makeRow(kind); },
        [this](QWidget* row, const LazyList::Item& item) { bindRow(row, item.kind, item.index, item.key); },
        this);
    m_list->setObjectName(QStringLiteral("chatList"));
    column->addWidget(m_list, 1);
    connect(m_list, &LazyList::scrolled, m_swipes, &SwipeGroup::closeAll);

    m_pull = new PullToRefresh(m_list, [this] {
        // The indicator is finished only after refresh() has ended, which covers both the chats
        // and the stories.
        fireAndForget([self = QPointer<ChatsScreen>(this)]() -> QCoro::Task<> {
            if (!self) co_return;
            co_await self->refresh();
            if (self) self->m_pull->finish();
        });
    });
    connect(m_list, &LazyList::pulledAtTop, this, [this] { m_pull->trigger(); });

    // The button floats over the list and is in no layout, so placeCompose has to position it
    // after each resize.
    m_compose = new ComposeButton([this] { fireAndForget([this] { return compose(); }); }, this);
    m_compose->raise();
    setFocusPolicy(Qt::StrongFocus);
}

void ChatsScreen::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    placeCompose();
}

// kBoxLeft and kBoxTop are where the 58 px square begins inside the button widget, so they are
// subtracted. On a page 400 px wide the square spans from 400 - 16 - 58 = 326 to 384.
void ChatsScreen::placeCompose() {
    // The square's right edge 16 px in, its bottom 82 px above the page's bottom.
    m_compose->move(width() - 16 - ComposeButton::kBoxLeft - 58, height() - 82 - ComposeButton::kBoxTop - 58);
    m_compose->raise();
}

void ChatsScreen::themeChanged() {
    rebuild();
}

// Filters by the query first, then drops archived chats, then sorts with the pins. A search
// therefore does not list archived chats among the main rows either.
QList<ChatRecord> ChatsScreen::mainList() const {
    QList<ChatRecord> shown = chatlist::filterChats(m_chats, m_query);
    QList<ChatRecord> unarchived;
    AppState& state = AppState::instance();
    for (const ChatRecord& chat : shown) {
        if (!state.isArchived(chat.id())) unarchived.append(chat);
    }
    return chatlist::sortedChats(unarchived, state.pinned());
}

QList<ChatRecord> ChatsScreen::archivedList() const {
    QList<ChatRecord> archived;
    for (const ChatRecord& chat : chatlist::filterChats(m_chats, m_query)) {
        if (AppState::instance().isArchived(chat.id())) archived.append(chat);
    }
    return archived;
}

// Leaves out found people who already have a chat in the list. A person whose id is not a string
// cannot be compared and is kept.
QList<QJsonObject> ChatsScreen::shownPeople() const {
    QSet<QString> peers;
    for (const ChatRecord& chat : m_chats)
        peers.insert(chat.peerId());
    QList<QJsonObject> shown;
    for (const QJsonObject& person : m_people) {
        const QJsonValue id = person.value(QLatin1String("id"));
        if (id.isString() && peers.contains(id.toString())) continue;
        shown.append(person);
    }
    return shown;
}

// Chats the user already has are dropped, so the same one does not appear both among the own chats
// and under the global results.
QList<ChatRecord> ChatsScreen::shownPublicChats() const {
    const QSet<QString> mine = chatlist::idsOf(m_chats);
    QList<ChatRecord> shown;
    for (const ChatRecord& chat : m_publicChats) {
        if (!mine.contains(chat.id())) shown.append(chat);
    }
    return shown;
}

ChatTile* ChatsScreen::tileFor(const QString& chatId) const {
    // The key must be built exactly as rebuild() builds it for chat rows. The result is null when
    // the widget found is not a chat tile, so callers have to test it.
    return qobject_cast<ChatTile*>(m_list->widgetFor(QStringLiteral("chat:") + chatId));
}

// Recomputes everything from the current state and may be called as often as needed. The shown
// lists come first, because the items refer to them by index and bindRow reads them.
void ChatsScreen::rebuild() {
    m_main = mainList();
    m_archived = archivedList();
    m_shownPeople = shownPeople();
    m_shownPublic = shownPublicChats();
    m_inviteCode = m_query.isEmpty() ? std::nullopt : Api::inviteCodeOf(m_query);

    // Armed once, when the first chats appear. m_entranceDone follows 900 ms later, and later
    // rebuilds do not start the timer again.
    if (!m_chats.isEmpty() && !m_entranceArmed) {
        m_entranceArmed = true;
        QTimer::singleShot(900, this, [this] { m_entranceDone = true; });
    }

    QList<LazyList::Item> items;
    const auto add = [&](int kind, int height, const QString& key, int index = 0, bool fill = false) {
        items.append(LazyList::Item{kind, height, key, index, fill});
    };
    // The skeleton needs both loading and an empty list, so rows from the cache stay visible
    // during a load. Its height is 7 * 72 + 8 = 512 px.
    if (m_loading && m_chats.isEmpty()) {
        add(SkeletonRow, 7 * 72 + 8, QStringLiteral("skeleton"));
    } else {
        // Shown only above chats that were kept. Without chats, one of the empty states further
        // down takes its place.
        if (!m_refused.isEmpty() && !m_chats.isEmpty()) add(RefusedRow, 56, QStringLiteral("refused"));
        if (m_query.isEmpty() && showsStoriesBar())
            add(StoriesRow, StoriesBar::kHeight, QStringLiteral("stories"));
        if (m_inviteCode) add(InviteRow, 84, QStringLiteral("invite"));
        if (!m_archived.isEmpty() && m_query.isEmpty() && !AppState::instance().archiveHidden())
            add(ArchiveRowKind, ArchiveRow::kHeight, QStringLiteral("archive"));
        // A search that matches no chat also enters this branch and adds nothing. That keeps the
        // "no connection" and "no chats" states out of a search; the "nothing found" row is
        // decided at the end.
        if (!m_main.isEmpty() || !m_query.isEmpty()) {
            if (!m_query.isEmpty() && !m_main.isEmpty()) add(CaptionRow, 34, QStringLiteral("caption:chats"));
            for (int i = 0; i < m_main.size(); ++i)
                add(ChatRow, kChatRowHeight, QStringLiteral("chat:") + m_main[i].id(), i);
        } else if (m_failed && m_chats.isEmpty()) {
            add(NoConnectionRow, 420, QStringLiteral("empty:noconnection"), 0, true);
        } else {
            add(NoChatsRow, 420, QStringLiteral("empty:nochats"), 0, true);
        }
        // These rows are keyed by position, not by id, since shownPeople lets through people
        // without a string id.
        if (!m_query.isEmpty() && !m_shownPeople.isEmpty()) {
            add(CaptionRow, 34, QStringLiteral("caption:people"));
            for (int i = 0; i < m_shownPeople.size(); ++i)
                add(PersonRow, ResultRow::kHeight, QStringLiteral("person:%1").arg(i), i);
        }
        if (!m_query.isEmpty() && !m_shownPublic.isEmpty()) {
            add(CaptionRow, 34, QStringLiteral("caption:public"));
            for (int i = 0; i < m_shownPublic.size(); ++i)
                add(PublicChatRow, ResultRow::kHeight, QStringLiteral("public:") + m_shownPublic[i].id(), i);
        }
        // The spinner and "nothing found" exclude each other: while the search runs, empty results
        // are not final. An invite code counts as a result of its own.
        if (!m_query.isEmpty() && m_searching)
            add(SpinnerRow, 80, QStringLiteral("spinner"));
        else if (!m_query.isEmpty() && m_main.isEmpty() && m_shownPeople.isEmpty() &&
                 m_shownPublic.isEmpty() && !m_inviteCode)
            add(NotFoundRow, 360, QStringLiteral("empty:notfound"), 0, true);
    }
    add(SpacerRow, 110, QStringLiteral("spacer"));
    m_list->setItems(items);
    m_compose->setVisible(!selecting());
    // Cheap to call on each rebuild, because it returns early when the header would look the same.
    rebuildHeader();
    publishUnread();
}

// Once the feed is in, and only when there is something to show besides the own bubble's composer.
bool ChatsScreen::showsStoriesBar() const {
    const StoriesStore& store = stories();
    // Before the feed has loaded, an empty store says nothing about whether there are stories, so
    // the row waits.
    if (!store.loaded()) return false;
    if (store.mine()) return true;
    for (const StoryGroup& group : store.others()) {
        if (!group.stories->isEmpty()) return true;
    }
    return false;
}

void ChatsScreen::publishUnread() {
    const int total = chatlist::unreadTotal(m_chats);
    // A change of AppState leads back through rebuild to this method, so equal totals must end the
    // round here.
    if (total == AppState::instance().unread()) return;
    // Put off to the next turn of the event loop, so AppState does not change in the middle of a
    // rebuild. The total is counted again then, as the chats may have changed by that time.
    QTimer::singleShot(0, this, [this] { AppState::instance().setUnread(chatlist::unreadTotal(m_chats)); });
}

// Creates an empty row of a kind. The class returned for each kind must be the one bindRow casts
// to, as those casts are not checked at run time.
QWidget* ChatsScreen::makeRow(int kind) {
    switch (kind) {
    case SkeletonRow:
        return new ListSkeleton(7);
    case InviteRow: {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(12, 6, 12, 6);
        auto* row = new SettingsTile(
            bold(icons::link), QStringLiteral("Открыть приглашение"),
            {.subtitle = QStringLiteral("Посмотреть группу или канал по ссылке"), .onTap = [this] {
                 // Reads m_inviteCode when tapped, not when the row is made, so a row that stays
                 // while the query changes opens the current code.
                 if (m_inviteCode) fireAndForget([this] { return openInvite(*m_inviteCode, true); });
             }});
        row->setObjectName(QStringLiteral("inviteShortcut"));
        layout->addWidget(new SectionCard({row}));
        return box;
    }
    case ArchiveRowKind: {
        auto* row = new ArchiveRow;
        row->setTapAction([this] { fireAndForget([this] { return openArchive(); }); });
        row->setLongPressAction([this] { fireAndForget([this] { return archiveMenu(); }); });
        return row;
    }
    case CaptionRow:
        return new SectionCaption;
    case ChatRow:
        return new ChatTile(m_swipes);
    case PersonRow:
    case PublicChatRow:
        return new ResultRow;
    case NoConnectionRow: {
        // With m_loading set and no chats, the rebuild swaps this state for the skeleton until the
        // load has an answer or fails again.
        auto* retry = new PrimaryButton(QStringLiteral("Повторить"), [this] {
            m_loading = true;
            rebuild();
            fireAndForget([this] { return load(); });
        });
        auto* state = new EmptyState(
            bold(icons::wifiSlash), QStringLiteral("Нет соединения"),
            {.subtitle = QStringLiteral("Проверь интернет — чаты появятся, как только связь вернётся"),
             .action = retry,
             .mascot = QStringLiteral("empty_no_internet")});
        state->setObjectName(QStringLiteral("noConnection"));
        return state;
    }
    case NoChatsRow: {
        auto* start = new PrimaryButton(QStringLiteral("Начать"),
                                        [this] { fireAndForget([this] { return compose(); }); });
        auto* state =
            new EmptyState(bold(icons::notePencil), QStringLiteral("Пока нет чатов"),
                           {.subtitle = QStringLiteral("Найди друзей по юзернейму или создай группу"),
                            .action = start,
                            .mascot = QStringLiteral("empty_no_chats")});
        state->setObjectName(QStringLiteral("noChats"));
        return state;
    }
    case NotFoundRow: {
        auto* state =
            new EmptyState(bold(icons::magnifyingGlass), QStringLiteral("Ничего не нашлось"),
                           {.subtitle = QStringLiteral("Проверь юзернейм или вставь ссылку-приглашение"),
                            .mascot = QStringLiteral("empty_not_found")});
        state->setObjectName(QStringLiteral("notFound"));
        return state;
    }
    case RefusedRow: {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("refusedLine"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 4, 8, 4);
        line->addWidget(
            new TextLabel(m_refused, TextLook{.size = 13.5, .role = TextRole::Danger, .maxLines = 2}), 1,
            Qt::AlignVCenter);
        line->addWidget(new DialogAction(
            QStringLiteral("Повторить"), TextRole::Accent,
            [this] { fireAndForget([this] { return load(); }); }, 700));
        return row;
    }
    case SpinnerRow:
        return new Spinner({.size = 28, .lineWidth = 2.5});
    case StoriesRow:
        return new StoriesBar;
    // The spacer row ends up here: an empty widget whose height comes from its item.
    default:
        return new QWidget;
    }
}

void ChatsScreen::bindRow(QWidget* row, int kind, int index, const QString& key) {
    switch (kind) {
    case ArchiveRowKind:
        static_cast<ArchiveRow*>(row)->setChats(m_archived);
        break;
    case CaptionRow: {
        const QString text = key == QLatin1String("caption:chats")    ? QStringLiteral("ЧАТЫ")
                             : key == QLatin1String("caption:people") ? QStringLiteral("ЛЮДИ")
                                                                      : QStringLiteral("ГЛОБАЛЬНЫЙ ПОИСК");
        static_cast<SectionCaption*>(row)->setText(text);
        break;
    }
    case ChatRow:
        // rebuild() replaces m_main before it hands over the new items, so an index from the old
        // items may lie past the end.
        if (index < m_main.size()) bindChatTile(static_cast<ChatTile*>(row), m_main[index]);
        break;
    case PersonRow: {
        auto* result = static_cast<ResultRow*>(row);
        // value() gives an empty object for an index out of range, where operator[] would be an
        // error.
        const QJsonObject person = m_shownPeople.value(index);
        result->setPerson(person);
        // Set on each bind with a copy of the person, so the tap opens whoever the row shows now.
        result->setTapAction([this, person] { fireAndForget([this, person] { return openUser(person); }); });
        break;
    }
    case PublicChatRow: {
        auto* result = static_cast<ResultRow*>(row);
        const ChatRecord chat = m_shownPublic.value(index);
        result->setPublicChat(chat);
        // An is_member flag that is already a bool is kept as it is; a missing one, or one of
        // another type, becomes false.
        result->setTapAction([this, chat] {
            // A found public chat is one the user is not in: it opens as such until its record loads.
            QJsonObject record = chat.json();
            if (!record.value(QLatin1String("is_member")).isBool())
                record.insert(QStringLiteral("is_member"), false);
            fireAndForget([this, record] { return openChat(ChatRecord(record)); });
        });
        break;
    }
    default:
        break;
    }
}

// Binds one tile to one chat. All callbacks are replaced with ones that copy this chat's id or
// record, so nothing on the tile still acts on a chat it showed before.
void ChatsScreen::bindChatTile(ChatTile* tile, const ChatRecord& chat) {
    AppState& state = AppState::instance();
    const QString id = chat.id();
    ChatTileState tileState;
    tileState.activity = m_activity.value(id);
    tileState.time = chatTimeText(chat.lastTime());
    tileState.muted = state.isMuted(id);
    tileState.pinned = state.isPinned(id);
    tileState.selecting = selecting();
    tileState.selected = m_selected.contains(id);
    // The row is marked as the open one only while the wide desktop layout is active; the current
    // chat id alone is not enough.
    tileState.active = DesktopPane::wideActive && DesktopPane::currentChatId() == id;
    // The peer's stories come from the store, which rebuilds the list whenever it changes.
    const QString peer = chat.hasPeer() ? chat.peerId() : QString();
    if (!peer.isEmpty()) {
        const std::optional<StoryGroup> group = stories().groupOf(peer);
        tileState.hasStories = group && !group->stories->isEmpty();
        // The && keeps group from being read when it is empty, since hasStories is true only if a
        // group was found.
        tileState.storiesUnseen = tileState.hasStories && group->hasUnseen();
    }
    tile->face()->setChat(chat, chatTileLook(chat, tileState));

    const bool archived = state.isArchived(id);
    QPointer<ChatsScreen> self(this);
    const QColor accent = accentColor();
    const QColor accentTo = turnHue(lighten(accent, 0.08), 24);
    // The order counts: showContextMenu lists the start actions and then the end actions, and
    // paints the last one as dangerous. Deletion therefore has to stay the last of the second
    // list.
    tile->setActions(
        {SwipeAction{archived ? bold(icons::boxArrowUp) : bold(icons::archive),
                     archived ? QStringLiteral("Вернуть") : QStringLiteral("Архив"), 0xFF64748B, 0xFF94A3B8,
                     [self, id] {
                         if (self) self->toggleArchive(id);
                     }},
         SwipeAction{
             tileState.muted ? bold(icons::bell) : bold(icons::bellSlash),
             tileState.muted ? QStringLiteral("Звук") : QStringLiteral("Тихо"), 0xFFF59E0B, 0xFFFBBF24,
             [self, id] {
                 if (self)
                     fireAndForget([self, id] { return self ? self->toggleMuteFromList(id) : noTask(); });
             }}},
        {SwipeAction{bold(icons::pushPin),
                     tileState.pinned ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"),
                     accent.rgba(), accentTo.rgba(),
                     [self, id] {
                         if (self) self->togglePin(id);
                     }},
         SwipeAction{bold(icons::trash), QStringLiteral("Удалить"), 0xFFE11D48, 0xFFFB7185, [self, chat] {
                         if (self)
                             fireAndForget([self, chat] { return self ? self->deleteChat(chat) : noTask(); });
                     }}});
    // During a selection a row responds to taps only, so a sideways drag cannot archive or delete
    // a chat by accident.
    tile->setSwipeEnabled(!selecting());
    // While something is selected a tap adds or removes the chat; otherwise it opens it. The ring
    // tap and the secondary click below follow the same rule.
    tile->onTap = [self, chat] {
        if (!self) return;
        if (self->selecting())
            self->toggleSel(chat.id());
        else
            fireAndForget([self, chat] { return self ? self->openChat(chat) : noTask(); });
    };
    tile->onRingTap = [self, id, peer] {
        if (!self) return;
        if (self->selecting())
            self->toggleSel(id);
        else
            fireAndForget([self, peer] { return self ? openStoriesOf(self.data(), peer) : noTask(); });
    };
    tile->onLongPress = [self, id] {
        if (self) self->toggleSel(id);
    };
    tile->onContextMenu = [self, id](const QPoint& pos) {
        if (!self) return;
        if (self->selecting())
            self->toggleSel(id);
        else
            self->showContextMenu(id, pos);
    };
}

void ChatsScreen::showContextMenu(const QString& chatId, const QPoint& globalPos) {
    // The menu takes its entries from the tile's swipe actions, so labels such as mute or unmute
    // agree with what a swipe shows. Without a tile there is nothing to build it from.
    ChatTile* tile = tileFor(chatId);
    if (!tile) return;
    QPointer<ChatsScreen> self(this);
    QList<ChatRowMenuEntry> entries{{bold(icons::check), QStringLiteral("Выбрать"), [self, chatId] {
                                         if (self) self->toggleSel(chatId);
                                     }}};
    const QList<SwipeAction> actions = tile->startActions() + tile->endActions();
    // With archive, mute, pin and delete there are four actions, and i == 3, the deletion, gets
    // the danger look. "Select" stands before them and "Refresh" after.
    for (int i = 0; i < actions.size(); ++i)
        entries.append({actions[i].icon, actions[i].label, actions[i].onTap, i == actions.size() - 1});
    // The desktop's pull-to-refresh, next to F5 and the pull at the top.
    entries.append({bold(icons::arrowsClockwise), QStringLiteral("Обновить"), [self] {
                        if (self) self->m_pull->trigger();
                    }});
    showChatMenu(this, globalPos, entries);
}

// ---------------------------------------------------------------- header

QString ChatsScreen::headerTitle() const {
    // Empty while the search header is up, because that form has a text field and no title.
    return m_headerTitle ? m_headerTitle->text() : QString();
}

void ChatsScreen::rebuildHeader() {
    // Selection comes before search, so selecting a found chat replaces the field. Once the
    // selection is cleared the search header returns, as m_searchOpen is still set.
    const int form = selecting() ? SelectionHeader : m_searchOpen ? SearchHeader : NormalHeader;
    // Loading counts as connected, so the "connecting" title does not appear while the list is
    // still being fetched.
    const bool connected = Realtime::instance().connected() || m_loading;
    const int count = int(m_selected.size());
    // Returns when nothing visible would change. Without this, each keystroke in the search would
    // rebuild the list and with it replace the field being typed in. The connection matters only
    // to the normal form, and the count only to the selection form.
    if (form == m_headerForm && (form != NormalHeader || connected == m_headerConnected) &&
        (form != SelectionHeader || count == m_headerCount))
        return;
    m_headerForm = form;
    m_headerConnected = connected;
    m_headerCount = count;
    auto* row = static_cast<QHBoxLayout*>(m_header->layout());
    // takeAt passes ownership of the layout item to the caller, so the item is deleted by hand.
    // The widget gets deleteLater, because the click being handled may have come from that very
    // button.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // Both pointed into the widgets just given up. The branch below sets the one that its form
    // has.
    m_headerTitle = nullptr;
    m_searchField = nullptr;
    QPointer<ChatsScreen> self(this);

    if (form == SearchHeader) {
        m_searchField = new AppTextField(QStringLiteral("Люди, чаты, каналы, ссылка"),
                                         {.autofocus = true, .onChange = [self](const QString& text) {
                                              if (self) self->onQuery(text);
                                          }});
        m_searchField->setObjectName(QStringLiteral("chatSearchField"));
        // Puts the current query back, which is needed when the search header returns after a
        // selection.
        m_searchField->setText(m_query);
        row->addWidget(m_searchField, 1);
        row->addWidget(new CircleButton(bold(icons::x), QStringLiteral("Закрыть поиск"), [self] {
            if (self) self->closeSearch();
        }));
        // Focus is set a turn later, once the field is in the header. With the field as context,
        // the call is dropped if the field has been deleted by then.
        QTimer::singleShot(0, m_searchField, [field = QPointer<AppTextField>(m_searchField)] {
            if (field && field->editor()) field->editor()->setFocus();
        });
        return;
    }
    if (form == SelectionHeader) {
        auto* close = new IconButton(bold(icons::x), [self] {
            if (self) self->clearSel();
        });
        close->setToolTip(QStringLiteral("Отменить выбор"));
        row->addWidget(close);
        m_headerTitle = new TextLabel(QStringLiteral("Выбрано: %1").arg(count), {.size = 18, .weight = 800});
        row->addWidget(m_headerTitle, 1);
        // The object name is made from the tooltip, so changing a tooltip also changes the name
        // the button is found by.
        const auto action = [&](Glyph icon, const QString& tip, std::function<void()> run,
                                std::optional<QColor> color = {}) {
            auto* button = new IconButton(icon, std::move(run));
            button->setToolTip(tip);
            button->setObjectName(QStringLiteral("bulk:") + tip);
            if (color) button->setColor(*color);
            row->addWidget(button);
        };
        action(bold(icons::envelopeSimpleOpen), QStringLiteral("Прочитать"), [self] {
            if (self) fireAndForget([self] { return self ? self->bulkRead() : noTask(); });
        });
        action(bold(icons::bellSlash), QStringLiteral("Звук"), [self] {
            if (self) self->bulkMute();
        });
        action(bold(icons::archive), QStringLiteral("Архив"), [self] {
            if (self) self->bulkArchive();
        });
        action(
            bold(icons::trash), QStringLiteral("Удалить"),
            [self] {
                if (self) fireAndForget([self] { return self ? self->bulkDelete() : noTask(); });
            },
            QColor::fromRgba(kDangerRed));
        // The menu button belongs to a single chat. A change of the count rebuilds this header, so
        // the button comes and goes as the selection passes through one.
        if (count == 1) {
            action(bold(icons::dotsThree), QStringLiteral("Ещё"), [self] {
                if (!self) return;
                const QList<ChatRecord> chosen = self->selChats();
                if (chosen.isEmpty()) return;
                // Copied before clearSel, which empties the selection and replaces the header this
                // button sits in.
                const ChatRecord chat = chosen.first();
                self->clearSel();
                fireAndForget([self, chat] { return self ? self->chatMenu(chat) : noTask(); });
            });
        }
        return;
    }
    if (connected) {
        m_headerTitle = new TextLabel(QStringLiteral("Quorvane"), {.size = 24, .weight = 800});
        auto* title = new Pressable(m_headerTitle, {}, 1.0);
        title->setObjectName(QStringLiteral("productTitle"));
        // Opens the archive whether or not its row is shown, which makes it the way in after the
        // row has been hidden.
        title->setLongPressAction([self] {
            if (self) fireAndForget([self] { return self ? self->openArchive() : noTask(); });
        });
        row->addSpacing(10);
        row->addWidget(title, 1);
    } else {
        auto* spinner = new Spinner({.size = 16, .lineWidth = 2.5});
        spinner->setFixedSize(20, 20);
        row->addSpacing(10);
        row->addWidget(spinner);
        row->addSpacing(10);
        m_headerTitle = new TextLabel(QStringLiteral("Соединение…"), {.size = 18, .weight = 700});
        row->addWidget(m_headerTitle, 1);
    }
    row->addWidget(new CircleButton(
        bold(icons::aperture), QStringLiteral("Опубликовать историю"),
        [self] {
            if (self) fireAndForget([self] { return self ? routes::composeStory(self) : noTask(); });
        },
        true));
    row->addWidget(new CircleButton(bold(icons::magnifyingGlass), QStringLiteral("Поиск"), [self] {
        if (self) self->openSearch();
    }));
}

void ChatsScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        // F5 goes through the pull control, so it runs the same refresh as a pull at the top of
        // the list.
        m_pull->trigger();
        return;
    }
    // Escape is used up only while something is selected; otherwise the page gets it.
    if (event->key() == Qt::Key_Escape && selecting()) {
        clearSel();
        return;
    }
    Page::keyPressEvent(event);
}

// ---------------------------------------------------------------- load

QCoro::Task<> ChatsScreen::load() {
    QPointer<ChatsScreen> self(this);
    // The answer belongs to the account asked for; after a switch it is dropped whole.
    const std::optional<QString> account = AppState::instance().userId();
    // The first load takes the request made ahead of the screen when it is still out.
    const std::shared_ptr<ChatListPrefetch> ahead = std::exchange(m_ahead, nullptr);
    // A prefetch is used at most once, since m_ahead has just been emptied, and only for the same
    // account. In any other case a new request goes out.
    QCoro::Task<QJsonArray> request = ahead && ahead->account() == account ? ahead->reply() : Api::chats();
    const auto reply = co_await attempt(std::move(request));
    // Called even when the screen is gone: the answer can still be stored in the cache and the
    // mutes brought up to date.
    takeAnswer(self, account, reply ? std::optional(*reply) : std::nullopt);
    if (!self || self->m_accountId != account) co_return;
    // A list too large to read is refused on every reload: said over the chats kept, with a retry.
    const QString refused = !reply && failureOf<ReplyTooLarge>(reply.failure()) ? reply.error() : QString();
    // Polling repeats the same result, so the list is rebuilt only when the text changes. A good
    // answer, or a failure of another kind, gives an empty text and removes the line.
    if (refused == self->m_refused) co_return;
    self->m_refused = refused;
    self->rebuild();
}

// Takes one answer for the given account. self may be null, and no reply stands for a failed
// request. What belongs to the account is updated first, and the screen after it.
void ChatsScreen::takeAnswer(QPointer<ChatsScreen> self, const std::optional<QString>& account,
                             const std::optional<QJsonArray>& reply) {
    QList<ChatRecord> chats = reply ? chatlist::readChats(*reply) : QList<ChatRecord>();
    // A list none of whose chats reads is as broken as no answer: what is shown and cached stays.
    if (!reply || (chats.isEmpty() && !reply->isEmpty())) {
        if (!self || AppState::instance().userId() != account || self->m_accountId != account) return;
        self->m_loading = false;
        // With chats in the list this changes nothing the user sees; the "no connection" state
        // needs an empty list as well.
        self->m_failed = true;
        self->rebuild();
        return;
    }
    const QJsonArray list = *reply;
    AppState& state = AppState::instance();
    // Has to come before the cache and the mutes are written, or the old account's chats would be
    // stored while another account is signed in.
    if (state.userId() != account) return;
    fireAndForget([list] { return Cache::saveChats(list); });
    state.syncMutes(list);
    const bool held = self && self->m_accountId == account;
    const QSet<QString> listed = chatlist::idsOf(chats);
    // Chats seen so far, by this screen and in its current list. Without a screen of this account
    // the set is empty, so no chat counts as known before.
    QSet<QString> known = held ? self->m_knownChats + chatlist::idsOf(self->m_chats) : QSet<QString>();
    const bool forgot = chatlist::forgetMissingMarks(known, listed);
    // With a and b known and b and c listed, the set becomes b and c if marks were forgotten.
    // Otherwise it grows to a, b and c, so that a is still known at the next answer.
    if (held) self->m_knownChats = forgot ? listed : known.unite(listed);
    if (!self || self->m_accountId != account) return;
    for (ChatRecord& chat : chats) {
        // A sealed message whose text has been opened before gets it right away, so a reload does
        // not put the sealed preview back on the row.
        if (!chat.lastIsSealed()) continue;
        if (const std::optional<QString> text = E2E::cachedEnv(chat.lastEnc())) {
            QJsonObject json = chat.json();
            json.insert(QStringLiteral("last_message"), *text);
            chat = ChatRecord(json);
        }
    }
    self->m_chats = chats;
    self->m_loading = false;
    self->m_failed = false;
    self->rebuild();
    // Messages not opened yet are decrypted after the rows are up, so the list does not wait for
    // them.
    fireAndForget([self, chats] { return self ? self->decryptPreviews(chats) : noTask(); });
}

QCoro::Task<> ChatsScreen::loadCache() {
    QPointer<ChatsScreen> self(this);
    const std::optional<QString> account = AppState::instance().userId();
    m_accountId = account;
    const std::optional<QJsonArray> cached = co_await Cache::loadChats();
    // The cache gives way to anything newer: chats already in the list, or another account since
    // the read began.
    if (!self || !cached || self->m_accountId != account || !self->m_chats.isEmpty()) co_return;
    self->m_chats = chatlist::readChats(*cached);
    // Ends the skeleton as soon as cached rows exist, though the server's answer may still be on
    // its way.
    self->m_loading = false;
    self->rebuild();
    const QList<ChatRecord> chats = self->m_chats;
    fireAndForget([self, chats] { return self ? self->decryptPreviews(chats) : noTask(); });
}

QCoro::Task<> ChatsScreen::decryptPreviews(QList<ChatRecord> chats) {
    QPointer<ChatsScreen> self(this);
    // Keyed by the sealed text and not by the chat id. If a newer message arrives during
    // decryption, its sealed text differs and the older preview is not put on it.
    QHash<QString, QString> opened;
    for (const ChatRecord& chat : chats) {
        if (!chat.lastIsSealed()) continue;
        if (E2E::cachedEnv(chat.lastEnc())) continue;
        // The user's own last message was sealed by this account, any other by the peer, and
        // E2E::open is told which of the two.
        const QString sender =
            chat.lastMine() ? AppState::instance().userId().value_or(QString()) : chat.peerId();
        std::optional<QString> text;
        // A message that cannot be opened is passed over and the rest still get their turn.
        try {
            text = co_await E2E::open(chat.lastEnc(), chat.id(), sender);
        } catch (const QuorvaneError&) {
        }
        // Tested after each message, since the screen can close during any of the waits.
        if (!self) co_return;
        if (text) opened.insert(chat.lastEnc(), *text);
    }
    if (!self || opened.isEmpty()) co_return;
    // Goes over the list held now, not the copy passed in, because a reload may have replaced it
    // meanwhile. One rebuild then shows all opened texts together.
    for (ChatRecord& chat : self->m_chats) {
        const auto it = opened.constFind(chat.lastEnc());
        if (it == opened.constEnd() || chat.lastEnc().isEmpty()) continue;
        QJsonObject json = chat.json();
        json.insert(QStringLiteral("last_message"), *it);
        chat = ChatRecord(json);
    }
    self->rebuild();
}

QCoro::Task<> ChatsScreen::refresh() {
    QPointer<ChatsScreen> self(this);
    co_await load();
    if (!self) co_return;
    // Awaited after the chats, so the pull indicator stays until both are done.
    co_await stories().refresh();
}

static double g_reloadTimeScale = 1.0;

void ChatsScreen::setTimeScaleForTests(double scale) {
    // A scale of zero or below falls back to 1.0. The scale is read when the reload timer is first
    // created, so it has to be set before that.
    g_reloadTimeScale = scale > 0 ? scale : 1.0;
}

void ChatsScreen::reloadSoon() {
    if (!m_reloadTimer) {
        m_reloadTimer = new QTimer(this);
        m_reloadTimer->setSingleShot(true);
        // The lower bound of 1 ms covers small scales, whose product would round to 0.
        m_reloadTimer->setInterval(std::max(1, int(std::lround(kReloadDelayMs * g_reloadTimeScale))));
        connect(m_reloadTimer, &QTimer::timeout, this, [this] { fireAndForget([this] { return load(); }); });
    }
    // start() begins the wait anew on a running timer, so a burst of frames leads to one load,
    // kReloadDelayMs after the last of them.
    m_reloadTimer->start();
}

void ChatsScreen::onMessage(const QJsonObject& frame) {
    const QString type = frame.value(QLatin1String("type")).toString();
    if (type == QLatin1String("message")) {
        const QJsonValue chatId = frame.value(QLatin1String("chat_id"));
        // A message that has arrived ends the typing line of its chat at once, without waiting for
        // the timer.
        if (chatId.isString()) clearActivity(chatId.toString());
        reloadSoon();
    } else if (type == QLatin1String("chat_deleted")) {
        // A chat reported gone frees its pin and archive place, whatever a load listed.
        const QJsonValue chatId = frame.value(QLatin1String("chat_id"));
        if (chatId.isString()) {
            // Taken out of the known chats as well, as its marks are dropped right here and need
            // no further comparison with a later list.
            m_knownChats.remove(chatId.toString());
            chatlist::forgetLocalMarks(chatId.toString());
        }
        reloadSoon();
    } else if (type == QLatin1String("cleared") || type == QLatin1String("chat_added") ||
               type == QLatin1String("chat_updated") || type == QLatin1String("read") ||
               type == QLatin1String("msg_deleted")) {
        reloadSoon();
    } else if (type == QLatin1String("typing")) {
        const std::optional<chatlist::TypingLine> line =
            chatlist::typingLine(frame, m_chats, AppState::instance().userId());
        if (!line) return;
        // An empty text means the activity has stopped, so the line goes before its time is up.
        if (line->text.isEmpty()) return clearActivity(line->chatId);
        m_activity.insert(line->chatId, line->text);
        // A reference into the hash, so the timer created below is stored for this chat and found
        // again at the next typing frame.
        QTimer*& timer = m_activityTimers[line->chatId];
        if (!timer) {
            timer = new QTimer(this);
            timer->setSingleShot(true);
            const QString chatId = line->chatId;
            connect(timer, &QTimer::timeout, this, [this, chatId] { clearActivity(chatId); });
        }
        // Each further typing frame starts the wait again, so the line lasts kActivityMs after the
        // latest one.
        timer->start(kActivityMs);
        rebuild();
    }
}

void ChatsScreen::clearActivity(const QString& chatId) {
    // take() removes the timer from the hash before it is given up. It is deleted later, not at
    // once, because this method also runs from that timer's own timeout.
    if (QTimer* timer = m_activityTimers.take(chatId)) {
        timer->stop();
        timer->deleteLater();
    }
    // Messages come for chats without an activity line too, and those need no rebuild here.
    if (m_activity.remove(chatId) > 0) rebuild();
}

void ChatsScreen::onAccountMaybeChanged() {
    const std::optional<QString> now = AppState::instance().userId();
    // The signal reports any change of AppState, such as a pin or a mute. For the same account it
    // is enough to work out the rows again.
    if (now == m_accountId) return rebuild();
    // Set first, so that answers still out for the former account no longer match and are dropped
    // when they arrive.
    m_accountId = now;
    m_chats.clear();
    m_knownChats.clear();
    m_selected.clear();
    // With the chats cleared, this brings back the skeleton until the cache or the server has
    // delivered the new account's list.
    m_loading = true;
    m_failed = false;
    rebuild();
    fireAndForget([self = QPointer<ChatsScreen>(this)] { return self ? self->loadCache() : noTask(); });
    fireAndForget([self = QPointer<ChatsScreen>(this)] { return self ? self->load() : noTask(); });
    fireAndForget([] { return stories().refresh(); });
}

// ---------------------------------------------------------------- actions, search and compose

void ChatsScreen::toggleSel(const QString& chatId) {
    // This and the methods below only pass the call on, so that rows, header and menus deal with
    // the screen alone while the work stays in ChatsActions and ChatsSearch.
    m_actions->toggleSel(chatId);
}

void ChatsScreen::clearSel() {
    m_actions->clearSel();
}

QList<ChatRecord> ChatsScreen::selChats() const {
    return m_actions->selChats();
}

void ChatsScreen::togglePin(const QString& chatId) {
    m_actions->togglePin(chatId);
}

void ChatsScreen::toggleArchive(const QString& chatId) {
    m_actions->toggleArchive(chatId);
}

QCoro::Task<> ChatsScreen::toggleMuteFromList(QString chatId) {
    // Not a coroutine itself: it returns the task of ChatsActions. The argument is moved into that
    // coroutine's by-value parameter, so it lasts as long as the task does.
    return m_actions->toggleMuteFromList(std::move(chatId));
}

QCoro::Task<> ChatsScreen::chatMenu(ChatRecord chat) {
    return m_actions->chatMenu(std::move(chat));
}

QCoro::Task<> ChatsScreen::deleteChat(ChatRecord chat) {
    return m_actions->deleteChat(std::move(chat));
}

QCoro::Task<> ChatsScreen::bulkRead() {
    return m_actions->bulkRead();
}

void ChatsScreen::bulkMute() {
    m_actions->bulkMute();
}

void ChatsScreen::bulkArchive() {
    m_actions->bulkArchive();
}

QCoro::Task<> ChatsScreen::bulkDelete() {
    return m_actions->bulkDelete();
}

QCoro::Task<> ChatsScreen::openChat(ChatRecord chat) {
    // Rows, found public chats and the archive page all open a chat through here, so each of them
    // gets the reload that follows.
    return m_actions->openChat(std::move(chat));
}

QCoro::Task<> ChatsScreen::openArchive() {
    return m_actions->openArchive();
}

QCoro::Task<> ChatsScreen::archiveMenu() {
    return m_actions->archiveMenu();
}

void ChatsScreen::openSearch() {
    m_search->openSearch();
}

void ChatsScreen::onQuery(const QString& text) {
    m_search->onQuery(text);
}

void ChatsScreen::closeSearch() {
    m_search->closeSearch();
}

QCoro::Task<> ChatsScreen::openUser(QJsonObject person) {
    return m_search->openUser(std::move(person));
}

QCoro::Task<> ChatsScreen::compose() {
    return m_search->compose();
}

QCoro::Task<> ChatsScreen::joinByLink() {
    return m_search->joinByLink();
}

QCoro::Task<> ChatsScreen::openInvite(QString code, bool fromSearch) {
    // fromSearch is passed on unchanged; the invite row in the search results calls this with
    // true.
    return m_search->openInvite(std::move(code), fromSearch);
}
