/*
 * Shows a conversation's header as one of three stacked forms and keeps its texts, colours and
 * marks in step with the controller. The screen passes in its search and selection through
 * setState; that call, the constructor and the application's list changes all end in refresh,
 * which picks the form and updates it. Title taps, search edits and the menu choices handed back
 * leave as signals for the screen to act on. The coroutines at the end open other screens and
 * check a guarded pointer after each wait, because the conversation or widget may be gone by then.
 */
#include "conversation/chat_header.h"
#include "chats/chat_info_screen.h"
#include "chats/join_preview.h"
#include "chats/user_info_screen.h"
#include "conversation/chat_menu.h"
#include "conversation/conversation_controller.h"
#include "conversation/selection_bar.h"
#include "core/app_state.h"
#include "core/async.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

// ---------------------------------------------------------------- texts

const QList<TtlChoice>& ttlChoices() {
    // Built once, on first use, and shared by reference. The order here is also the order of the
    // rows in the auto-delete sheet, and 0 stands for off.
    static const QList<TtlChoice> choices{{0, QStringLiteral("Выключено")},
                                          {60, QStringLiteral("1 минута")},
                                          {3600, QStringLiteral("1 час")},
                                          {86400, QStringLiteral("1 день")},
                                          {604800, QStringLiteral("1 неделя")}};
    return choices;
}

QString ttlLabel(qint64 seconds) {
    // Only exact periods match: 3600 gives "1 час", while 7200 gives an empty string.
    for (const TtlChoice& choice : ttlChoices())
        if (choice.seconds == seconds) return choice.label;
    return {};
}

bool peerShownOnline(const ConversationController& c) {
    return c.isDirect() && c.peerOnline() && !c.isBot() && !c.isSystem();
}

QString chatSubtitle(const ConversationController& c) {
    // A reported activity wins over every other text. Below it the order decides where kinds
    // overlap: system and support chats are settled before the bot, deleted and blocked checks are
    // reached.
    if (c.peerActivity()) return *c.peerActivity();
    const ChatRecord chat(c.chat());
    // A negative count is taken as zero. A channel with zero falls back to the plain word, while a
    // group still goes through plural.
    const qint64 members = qMax<qint64>(0, chat.memberCount());
    if (c.isChannel()) {
        if (members != 0)
            return plural(members, QStringLiteral("подписчик"), QStringLiteral("подписчика"),
                          QStringLiteral("подписчиков"));
        return QStringLiteral("канал");
    }
    if (c.isGroup())
        return plural(members, QStringLiteral("участник"), QStringLiteral("участника"),
                      QStringLiteral("участников"));
    if (c.isSystem()) return QStringLiteral("служебные уведомления");
    if (c.isSupport())
        return QStringLiteral("обращение в поддержку · ") + lastSeenText(c.peerSeen(), c.peerOnline());
    if (c.isBot()) return QStringLiteral("бот");
    if (c.peerDeleted()) return QStringLiteral("аккаунт удалён");
    if (c.blockedByMe()) return QStringLiteral("заблокирован(а)");
    return lastSeenText(c.peerSeen(), c.peerOnline());
}

// ---------------------------------------------------------------- build the view

ChatHeader::ChatHeader(ConversationController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller) {
    setObjectName(QStringLiteral("chatHeader"));
    setFixedHeight(kHeight);
    // The widgets must be added in the order of ChatHeader::Form, because refresh uses the enum
    // value as the stack index: Chat is 0, Search 1 and Selection 2.
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(buildChatForm());
    m_stack->addWidget(buildSearchForm());
    m_selection = new SelectionBar(this);
    m_stack->addWidget(m_selection);
    // The muted mark is read from AppState and not from the controller, so a change there has to
    // update the header as well.
    connect(&AppState::instance(), &AppState::listsChanged, this, &ChatHeader::refresh);
    refresh();
}

QWidget* ChatHeader::buildChatForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("chatForm"));
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);

    m_back = new IconButton(
        bold(icons::arrowLeft),
        [this] {
            // The page is looked up at the tap, since the header need not be on a navigator yet
            // when the form is built. Without a page the tap does nothing.
            QWidget* own = page();
            if (Navigator* nav = own ? Navigator::of(own) : nullptr) nav->remove(own);
        },
        22, form);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setToolTip(QStringLiteral("Назад"));
    row->addWidget(m_back);

    auto* area = new QWidget;
    auto* areaRow = new QHBoxLayout(area);
    areaRow->setContentsMargins(6, 4, 6, 4);
    areaRow->setSpacing(10);
    m_avatar = new Avatar(QString(), 42, area);
    areaRow->addWidget(m_avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    m_title =
        new NameBadges(QString(), {.style = TextLook{.size = 16.5, .weight = 800, .maxLines = 1}}, area);
    titleRow->addWidget(m_title, 0);
    // The empty action makes this a mark and not a button; refreshChatForm decides whether it is
    // visible.
    m_lock = new IconButton(bold(icons::lock), {}, 14, area);
    m_lock->setObjectName(QStringLiteral("lockMark"));
    m_lock->setColor(subtleText());
    m_lock->setToolTip(QStringLiteral("Сквозное шифрование"));
    m_lock->setFixedSize(18, 18);
    titleRow->addWidget(m_lock);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_subtitle = new TextLabel(QString(), {.size = 12.5, .maxLines = 1}, area);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(m_subtitle);
    areaRow->addLayout(texts, 1);
    m_titleArea = new Pressable(area, {}, 0.98, form);
    m_titleArea->setObjectName(QStringLiteral("titleArea"));
    row->addWidget(m_titleArea, 1);

    // Appends a button to the row, so the order of the calls below is the order of the buttons. An
    // empty action makes a mark, as for the auto-delete and muted signs.
    const auto action = [&](Glyph icon, const QString& name, const QString& tip, double size,
                            std::function<void()> onTap) {
        auto* button = new IconButton(icon, std::move(onTap), size, form);
        button->setObjectName(name);
        button->setToolTip(tip);
        row->addWidget(button);
        return button;
    };
    // A local copy lets the two call buttons capture the controller instead of the header. It must
    // live as long as they can be tapped.
    ConversationController* controller = m_controller;
    m_video = action(bold(icons::videoCamera), QStringLiteral("videoButton"), QStringLiteral("Видеозвонок"),
                     20, [controller] { controller->startCall(true); });
    m_call = action(bold(icons::phone), QStringLiteral("callButton"), QStringLiteral("Позвонить"), 20,
                    [controller] { controller->startCall(false); });
    m_ttl = action(bold(icons::timer), QStringLiteral("ttlMark"), QString(), 20, {});
    m_muted = action(bold(icons::bellSlash), QStringLiteral("mutedMark"), QString(), 18, {});
    m_menu = action(bold(icons::dotsThree), QStringLiteral("menuButton"), QStringLiteral("Меню"), 22,
                    [this] { fireAndForget(openMenu()); });
    return form;
}

QWidget* ChatHeader::buildSearchForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("searchForm"));
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(6, 0, 12, 0);
    row->setSpacing(0);
    auto* back = new IconButton(
        bold(icons::arrowLeft), [this] { Q_EMIT searchClosed(); }, 22, form);
    back->setObjectName(QStringLiteral("searchBack"));
    row->addWidget(back);
    m_searchField = new AppTextField(QStringLiteral("Поиск по сообщениям"),
                                     AppTextField::Options{.onChange =
                                                               [this](const QString& text) {
                                                                   // Clearing the field on the way out is no
                                                                   // search.
                                                                   if (m_state.searching)
                                                                       Q_EMIT searchEdited(text);
                                                               }},
                                     form);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    row->addWidget(m_searchField, 1, Qt::AlignVCenter);
    return form;
}

QWidget* ChatHeader::page() const {
    const Navigator* nav = Navigator::of(this);
    if (!nav) return nullptr;
    const QList<QWidget*> pages = nav->pages();
    // The header may sit several widgets deep in its page, so the climb goes on until an ancestor
    // is found in the navigator's own list.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (pages.contains(w)) return w;
    return nullptr;
}

QCoro::Task<> ChatHeader::openMenu() {
    QPointer<ChatHeader> self(this);
    // openChatMenu carries out what it can by itself and returns just the choices that need the
    // screen. The header may be destroyed while the sheet is open, so self is tested before a
    // signal is emitted.
    const std::optional<ChatMenuEntry::Action> left = co_await openChatMenu(this, m_controller);
    if (!self || !left) co_return;
    switch (*left) {
    // One request serves both: chatMenuEntries offers Profile in direct chats and Info in the
    // others.
    case ChatMenuEntry::Info:
    case ChatMenuEntry::Profile:
        Q_EMIT infoRequested();
        break;
    case ChatMenuEntry::Search:
        Q_EMIT searchRequested();
        break;
    case ChatMenuEntry::BotCommands:
        Q_EMIT commandsRequested();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- follow the state

void ChatHeader::setState(const HeaderState& state) {
    // Stored before refresh, which reads it. The search field's onChange also looks at
    // m_state.searching, so with the old state still in place, emptying the field would go out as
    // a search.
    m_state = state;
    refresh();
}

void ChatHeader::refresh() {
    // Selection wins over search. When it ends while searching is still set, the search form is
    // entered anew and filled from the stored query.
    const Form form = m_state.selecting ? Form::Selection : m_state.searching ? Form::Search : Form::Chat;
    // True only when the form changes. It is false for the constructor's refresh, because m_form
    // starts as Chat.
    const bool entered = form != m_form;
    m_form = form;
    m_stack->setCurrentIndex(int(form));
    switch (form) {
    case Form::Selection:
        m_selection->refresh(m_state.chosen, m_state.selectedCount);
        break;
    case Form::Search:
        // Filling the field on entry only keeps a later refresh, such as one after a list change,
        // from overwriting what is being typed.
        if (entered) {
            m_searchField->setText(m_state.query);
            m_searchField->editor()->setFocus();
        }
        break;
    case Form::Chat:
        if (entered) m_searchField->setText(QString());
        refreshChatForm();
        break;
    }
}

void ChatHeader::refreshChatForm() {
    const ConversationController& c = *m_controller;
    const ChatRecord chat(c.chat());
    QWidget* own = page();
    Navigator* nav = own ? Navigator::of(own) : nullptr;
    // Index 0 is the navigator's first page, with nothing below it to go back to, so the arrow
    // shows from index 1 on. It is hidden when there is no navigator.
    m_back->setVisible(nav && nav->pages().indexOf(own) > 0);

    const QString title = c.title();
    m_avatar->setName(title);
    // Built from defaults each time, so a picture or icon that no longer applies does not carry
    // over from the last refresh.
    Avatar::Options look;
    const QString picture = chat.avatarUrl();
    if (!picture.isEmpty()) look.picture = picture;
    if (c.isSystem())
        look.icon = bold(icons::chatCircleDots);
    else if (c.isChannel())
        look.icon = bold(icons::megaphone);
    else if (c.isGroup())
        look.icon = bold(icons::usersThree);
    look.accent = c.isSystem();
    look.online = peerShownOnline(c);
    m_avatar->setOptions(look);

    m_title->setName(title);
    m_title->setOptions({.verified = chat.isVerified() || c.isSystem(),
                         .premium = chat.peerPremium(),
                         .bot = c.isBot(),
                         .style = TextLook{.size = 16.5, .weight = 800, .maxLines = 1},
                         .emojiStatus = chat.peerEmojiStatus()});
    m_lock->setVisible(c.e2eOn());

    const QString subtitle = chatSubtitle(c);
    // Refresh often finds the same text; the comparison keeps the fade for real changes.
    if (subtitle != m_subtitle->text()) {
        m_subtitle->setText(subtitle);
        fadeInChanged(m_subtitle, 200);
    }
    // Starting from the present look keeps the size and the line limit. Each branch sets both
    // colour and weight, so nothing remains of the former status.
    TextLook line = m_subtitle->look();
    if (c.peerActivity()) {
        line.color = accentColor();
        line.weight = 600;
    } else if (peerShownOnline(c)) {
        line.color = QColor::fromRgba(kOnlineGreen);
        line.weight = 600;
    } else {
        line.color = subtleText();
        line.weight = 400;
    }
    m_subtitle->setLook(line);

    // A deleted account's title leads nowhere.
    if (c.isDirect() && !c.peerId())
        m_titleArea->setTapAction({});
    else
        m_titleArea->setTapAction([this] { Q_EMIT infoRequested(); });

    const bool calls = c.canCall();
    m_video->setVisible(calls);
    m_call->setVisible(calls);
    const qint64 ttl = chat.ttlSeconds();
    // Zero means auto-delete is off and hides the mark; 86400 shows it with the tip "Автоудаление:
    // 1 день".
    m_ttl->setVisible(ttl > 0);
    m_ttl->setColor(accentColor());
    m_ttl->setToolTip(QStringLiteral("Автоудаление: ") + ttlLabel(ttl));
    // The mark is for members of groups and channels; a muted direct chat does not show it.
    m_muted->setVisible(!c.isDirect() && c.isMember() && AppState::instance().isMuted(c.chatId()));
    m_muted->setColor(subtleText());
}

// ---------------------------------------------------------------- to other screens

QCoro::Task<> openChatInfo(QWidget* context, ConversationController* c) {
    // Only the controller is guarded, as it is what gets used after the wait; the context serves
    // just to open the screen.
    QPointer<ConversationController> self(c);
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    if (c->isDirect()) {
        const std::optional<QString> peer = c->peerId();
        if (!peer) co_return;
        // Temporaries inside a co_await expression trip GCC 12: the arguments are made first.
        const QString chatId = c->chatId();
        const QString title = c->title();
        const std::optional<QString> avatar = ChatRecord(c->chat()).avatarUrl();
        const QVariant result = co_await routes::openPerson(context, *peer, chatId, title, avatar);
        if (!self) co_return;
        // The profile deleted this chat: the conversation goes too, wherever it is shown.
        if (result.toString() == QLatin1StringView("left")) {
            Q_EMIT self->closeRequested(QStringLiteral("left"));
            co_return;
        }
        // Back from a profile, only the presence is fetched again, while a group or channel
        // reloads its information below.
        co_await self->refreshPresence();
        co_return;
    }
    const QString chatId = c->chatId();
    const QJsonObject chat = c->chat();
    const QVariant result = co_await routes::openChatInfo(context, chatId, chat);
    if (!self) co_return;
    if (result.toString() == QLatin1StringView("left")) {
        Q_EMIT self->closeRequested(QStringLiteral("left"));
        co_return;
    }
    co_await self->loadInfo();
}

void openUserProfile(QWidget* context, const QString& userId, const QString& name) {
    // The screen's result is dropped, so unlike in openChatInfo a "left" from here does not close
    // a conversation.
    fireAndForget(routes::openPerson(context, userId, std::nullopt, name));
}

namespace {
JoinPreview& joinPreview() {
    // Created at the first call, so setJoinPreview works at whatever point of start-up it is
    // called. Until then showJoinPreview serves.
    static JoinPreview preview = showJoinPreview;
    return preview;
}
} // namespace

void setJoinPreview(JoinPreview preview) {
    joinPreview() = std::move(preview);
}

QCoro::Task<> openInvite(QWidget* context, QString code) {
    QPointer<QWidget> self(context);
    // A copy, so that installing another function during the wait does not destroy the one in use.
    // An empty function turns invites off.
    const JoinPreview preview = joinPreview();
    if (!preview) co_return;
    const std::optional<QJsonObject> chat = co_await preview(context, code);
    if (!self || !chat) co_return;
    co_await routes::openChat(self, *chat);
}
