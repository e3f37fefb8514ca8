/*
 * Draws a group's or channel's details from one JSON chat object and a separately loaded member
 * list, and runs the viewer's actions on them. The constructor builds the lasting frame, fills it
 * from the chat it was given and then starts a reload. A change to the chat goes into m_chat and
 * is followed by rebuild(), which works out rights, links and texts anew, while a new member list
 * needs only refreshMembers(). Actions are coroutines that may outlive the page, so they hold a
 * QPointer to it and test it after a wait. Leaving, deleting and a chat_deleted frame all end in
 * closeLeft().
 */
#include "chats/chat_info_screen.h"

#include "chats/chat_info_members.h"
#include "chats/chat_list_logic.h"
#include "chats/edit_chat_screen.h"
#include "chats/mute_sheet.h"
#include "chats/report_sheet.h"
#include "chats/shared_media.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/realtime.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/page_bar.h"
#include "ui/pull_to_refresh.h"
#include "ui/text_label.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>
#include <memory>

namespace {

using records::flagOf;
using records::textOf;

// A text-only button of the app bar and the cards.
QWidget* textButton(const QString& label, TextLook look, std::function<void()> onTap) {
    auto* text = new TextLabel(label, look);
    // The margins must be set before sizeHint() is read below, because the button is fixed to that
    // size and would otherwise have no room for the padding.
    text->setContentsMargins(8, 6, 8, 6);
    auto* button = new Pressable(text, std::move(onTap));
    button->setFixedSize(text->sizeHint());
    return button;
}

// Members with their names and addresses bounded: a list of hostile sizes would cost every row a layout.
QList<QJsonObject> membersOf(const QJsonArray& items) {
    QList<QJsonObject> out;
    // Entries that are not JSON objects are dropped, so the result can be shorter than the reply.
    for (const QJsonValue& item : items)
        if (item.isObject()) out.append(textbounds::boundedUser(item.toObject()));
    return out;
}

QWidget* makeSharedMediaCard(const QString& chatId, QWidget* parent) {
    return new SharedMediaCard(chatId, parent);
}

} // namespace

// ---------------------------------------------------------------- build the view

ChatInfoScreen::ChatInfoScreen(QString chatId, QJsonObject chat, QWidget* parent)
    : Page(parent)
    , m_chatId(std::move(chatId))
    , m_chat(std::move(chat)) {
    setObjectName(QStringLiteral("chatInfo"));
    // The frame has to come first: rebuild() uses the column, the edit button and the member
    // section without null checks.
    buildFrame();
    rebuild();
    QPointer<ChatInfoScreen> self(this);
    Realtime::instance().addListener(this, [self](const QJsonObject& frame) {
        if (self) self->_onEvent(frame);
    });
    // The page already shows the chat passed in by the caller; this replaces it with the server's
    // reply and then loads the members.
    fireAndForget(_reload());
}

// Creates the parts that live as long as the page: the bar, the scroll column, the pull gesture
// and the member section. Whatever depends on the chat's contents belongs in rebuild() instead.
void ChatInfoScreen::buildFrame() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QPointer<ChatInfoScreen> self(this);
    m_editButton =
        textButton(QStringLiteral("Изменить"), {.size = 15, .weight = 800, .role = TextRole::Accent}, [self] {
            if (self) fireAndForget(self->_edit());
        });
    m_editButton->setObjectName(QStringLiteral("editButton"));
    outer->addWidget(makePageBar(this, QString(), m_editButton));
    m_column = addScrollColumn(outer, QMargins(16, 4, 16, 32), &m_scroll);
    // The refresh callback needs the spinner, but the spinner is constructed with that callback.
    // The shared holder breaks the circle: it starts out null and is filled once the PullToRefresh
    // exists. The inner QPointer turns null if the widget is destroyed during a reload.
    auto puller = std::make_shared<QPointer<PullToRefresh>>();
    // The spinner goes once the reload it started has finished.
    const std::function<void()> refresh = [self, puller]() {
        // The page and the holder are passed as parameters, not captured, because a coroutine
        // copies its parameters into its own frame, while captures would die with this temporary
        // lambda at the first suspension.
        fireAndForget([](QPointer<ChatInfoScreen> page,
                         std::shared_ptr<QPointer<PullToRefresh>> spinner) -> QCoro::Task<> {
            // Only the chat request is awaited here; _reload() starts the member load without
            // waiting for it, so the spinner may go before the rows are updated.
            if (page) co_await page->_reload();
            if (*spinner) (*spinner)->finish();
        }(self, puller));
    };
    *puller = new PullToRefresh(m_scroll, refresh);

    m_membersSection = new MembersSection(
        [self] {
            if (self) fireAndForget(self->_addMembers());
        },
        [self](const QJsonObject& member) {
            if (self) fireAndForget(self->_memberSheet(member));
        },
        m_scroll->widget());
    // It has a parent but no place in the column yet, so it stays hidden until rebuild() decides
    // whether the viewer may see it.
    m_membersSection->hide();
    m_membersSection->setObjectName(QStringLiteral("membersSection"));
}

// Everything below the app bar is built again from the chat as last known; the member section
// keeps its search field and is only refreshed.
void ChatInfoScreen::rebuild() {
    // Must be read before the column is cleared, or every rebuild would count as the first and
    // replay the entrance animation after each reload or switch change.
    const bool first = m_column->count() == 0;
    // The member section is handed over as the widget to spare; it is created once in
    // buildFrame(), and m_membersSection must stay valid across rebuilds.
    clearLayout(m_column, m_membersSection);
    // The button sits in the page bar, outside the cleared column, so its visibility has to follow
    // the role explicitly.
    m_editButton->setVisible(_isAdmin());

    QWidget* header = buildHeader();
    m_column->addWidget(first ? new FadeSlideIn(header, 0, 12) : header);
    m_column->addSpacing(18);
    if (_isMember()) {
        QWidget* actions = buildActionRow();
        m_column->addWidget(first ? new FadeSlideIn(actions, 60, 12) : actions);
    } else {
        m_column->addWidget(buildJoinButton());
    }
    m_column->addSpacing(20);

    // The condition matches the two optional rows of the about card, so the card is never added
    // empty.
    if (!textOf(m_chat, "description").isEmpty() || _publicLink()) addSection(buildAboutCard());
    if (_inviteLink()) addSection(buildInviteCard());
    if (_isAdmin()) addSection(buildManageCard());
    if (_canSeeMembers()) {
        addSection(m_membersSection);
        m_membersSection->show();
    } else {
        // The section survives the clearing, so when it is left out of the column, for example
        // after an administrator of a channel becomes a plain subscriber, it must be hidden by
        // hand.
        m_membersSection->hide();
    }
    if (flagOf(m_chat, "is_member")) {
        auto* media = new QWidget;
        auto* mediaColumn = new QVBoxLayout(media);
        mediaColumn->setContentsMargins(0, 0, 0, 0);
        mediaColumn->setSpacing(8);
        mediaColumn->addWidget(new SectionLabel(QStringLiteral("Вложения")));
        mediaColumn->addWidget(makeSharedMediaCard(m_chatId, media));
        addSection(media);
    }
    addSection(buildClosingCard(), false);
    m_column->addStretch(1);
    // Comes last because the kept section still holds the state from before the rebuild, including
    // the old count and the old right to add members.
    refreshMembers();
}

void ChatInfoScreen::addSection(QWidget* section, bool gapAfter) {
    m_column->addWidget(section);
    if (gapAfter) m_column->addSpacing(16);
}

QWidget* ChatInfoScreen::buildHeader() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("infoHeader"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    const QString picture = textOf(m_chat, "avatar_url");
    // An empty address becomes nullopt, so that the avatar is told there is no picture; the icon
    // passed along depends on the chat's type.
    auto* avatar = new Avatar(_title(), 108,
                              {.picture = picture.isEmpty() ? std::nullopt : std::optional<QString>(picture),
                               .icon = _isChannel() ? bold(icons::megaphone) : bold(icons::users)});
    avatar->setObjectName(QStringLiteral("chat-avatar-") + m_chatId);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto* name = new NameBadges(_title(), {.verified = flagOf(m_chat, "is_verified"),
                                           .style = TextLook{.size = 23, .weight = 800},
                                           .maxLines = 2});
    name->setObjectName(QStringLiteral("infoTitle"));
    column->addWidget(name, 0, Qt::AlignHCenter);
    // The pointer is kept so that refreshMembers() can rewrite the line when members arrive. Each
    // rebuild replaces the label, so the pointer is valid only until the next clearing.
    m_subtitle =
        new TextLabel(subtitleText(), {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignCenter});
    m_subtitle->setObjectName(QStringLiteral("infoSubtitle"));
    column->addWidget(m_subtitle);
    return box;
}

QWidget* ChatInfoScreen::buildActionRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("actionRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QPointer<ChatInfoScreen> self(this);
    const auto add = [line](Glyph icon, const QString& label, std::function<void()> onTap,
                            const QString& name, bool danger = false) {
        auto* action = new ProfileAction(icon, label, std::move(onTap), {.danger = danger});
        action->setObjectName(name);
        line->addWidget(action, 1);
    };
    const bool muted = AppState::instance().isMuted(m_chatId);
    // The icon and label name what a tap offers, not the present state: a muted chat shows the
    // bell and "Вкл. звук", an unmuted one the crossed bell and "Без звука".
    add(
        muted ? bold(icons::bell) : bold(icons::bellSlash),
        muted ? QStringLiteral("Вкл. звук") : QStringLiteral("Без звука"),
        [self]() {
            if (!self) return;
            fireAndForget([](QPointer<ChatInfoScreen> page) -> QCoro::Task<> {
                co_await showMuteSheet(page, page->chatId());
                // The mute state is read only while the row is being built, so the row is rebuilt
                // once the sheet is done, whatever was chosen in it.
                if (page) page->rebuild();
            }(self));
        },
        QStringLiteral("action-mute"));
    if (_canAdd())
        add(
            bold(icons::userPlus), QStringLiteral("Добавить"),
            [self] {
                if (self) fireAndForget(self->_addMembers());
            },
            QStringLiteral("action-add"));
    // The invite link wins over the public handle when the chat has both. With neither, the row
    // has no link button.
    const std::optional<QString> link = _inviteLink() ? _inviteLink() : _publicLink();
    if (link)
        add(
            bold(icons::shareNetwork), QStringLiteral("Ссылка"),
            [self, link] {
                if (self) self->_copy(*link);
            },
            QStringLiteral("action-link"));
    add(
        bold(icons::signOut), QStringLiteral("Выйти"),
        [self] {
            if (self) fireAndForget(self->_leave());
        },
        QStringLiteral("action-leave"), true);
    return row;
}

QWidget* ChatInfoScreen::buildJoinButton() {
    QPointer<ChatInfoScreen> self(this);
    auto* button =
        new PrimaryButton(_isChannel() ? QStringLiteral("Подписаться") : QStringLiteral("Вступить"), [self] {
            if (self) fireAndForget(self->_join());
        });
    button->setIcon(bold(icons::userPlus));
    button->setObjectName(QStringLiteral("joinButton"));
    return button;
}

QWidget* ChatInfoScreen::buildAboutCard() {
    QPointer<ChatInfoScreen> self(this);
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("aboutCard"));
    const QString description = textOf(m_chat, "description");
    if (!description.isEmpty()) {
        auto* text = new TextLabel(description, {.size = 15, .height = 1.35});
        auto* row = new InfoTile(bold(icons::info), text, QStringLiteral("Описание"));
        row->setObjectName(QStringLiteral("descriptionRow"));
        card->addRow(row);
    }
    if (const std::optional<QString> link = _publicLink()) {
        auto* copy = new IconButton(bold(icons::copy), [self, link] {
            if (self) self->_copy(*link);
        });
        copy->setObjectName(QStringLiteral("copyPublicLink"));
        auto* row = new InfoTile(bold(icons::at), *link,
                                 QStringLiteral("Публичная ссылка — найти можно через поиск"), {}, copy);
        row->setObjectName(QStringLiteral("publicLinkRow"));
        row->setTitleFont(15.5, 700);
        card->addRow(row);
    }
    return card;
}

// Call only while _inviteLink() has a value, as rebuild() checks; the optional is dereferenced
// without a test.
QWidget* ChatInfoScreen::buildInviteCard() {
    QPointer<ChatInfoScreen> self(this);
    const QString link = *_inviteLink();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("inviteSection"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionLabel(QStringLiteral("Ссылка-приглашение")));
    // One callback serves both the row and its copy button. It holds the link's text as it was at
    // build time, which is why _regenerate() has to rebuild the page after the link changes.
    const auto copyLink = [self, link] {
        if (self) self->_copy(link);
    };
    auto* copy = new IconButton(bold(icons::copy), copyLink);
    copy->setObjectName(QStringLiteral("copyInviteLink"));
    auto* linkText = new TextLabel(link, {.size = 15.5, .weight = 600, .maxLines = 1});
    auto* row = new InfoTile(bold(icons::link), linkText, QStringLiteral("По ней можно вступить без поиска"),
                             copyLink, copy);
    row->setObjectName(QStringLiteral("inviteLinkRow"));
    auto* reset = new SettingsTile(bold(icons::arrowClockwise), QStringLiteral("Сбросить ссылку"),
                                   {.onTap =
                                        [self] {
                                            if (self) fireAndForget(self->_regenerate());
                                        },
                                    .chevron = false});
    reset->setObjectName(QStringLiteral("resetInviteLink"));
    column->addWidget(new SectionCard({row, reset}));
    return box;
}

QWidget* ChatInfoScreen::buildManageCard() {
    QPointer<ChatInfoScreen> self(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("manageSection"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionLabel(QStringLiteral("Управление")));
    auto* card = new SectionCard;
    // The two permission switches are for groups only; a channel's card holds just the ban list.
    if (!_isChannel()) {
        // Only an explicit false turns this switch off. A chat whose members_can_send is missing
        // or is not a boolean shows it on, so the negated test must not be shortened to a plain
        // flag check.
        const QJsonValue canSend = m_chat.value(QLatin1String("members_can_send"));
        auto* send =
            new SwitchTile(bold(icons::chat), QStringLiteral("Участники могут писать"),
                           QStringLiteral("Иначе — только администраторы"),
                           !(canSend.isBool() && !canSend.toBool()), [self](bool value) {
                               if (self)
                                   fireAndForget(self->_toggle(QStringLiteral("members_can_send"), value));
                           });
        send->setObjectName(QStringLiteral("switch-members_can_send"));
        card->addRow(send);
        auto* add =
            new SwitchTile(bold(icons::userPlus), QStringLiteral("Участники могут добавлять"),
                           QStringLiteral("Приглашать своих знакомых"), flagOf(m_chat, "members_can_add"),
                           [self](bool value) {
                               if (self)
                                   fireAndForget(self->_toggle(QStringLiteral("members_can_add"), value));
                           });
        add->setObjectName(QStringLiteral("switch-members_can_add"));
        card->addRow(add);
    }
    auto* bans = new SettingsTile(bold(icons::userMinus), QStringLiteral("Чёрный список"),
                                  {.subtitle = QStringLiteral("Удалённые пользователи"), .onTap = [self] {
                                       if (self) fireAndForget(self->_openBans());
                                   }});
    bans->setObjectName(QStringLiteral("bansTile"));
    card->addRow(bans);
    column->addWidget(card);
    return box;
}

// The owner gets the delete row and anyone else the report row, so the card has at least one row
// even for a viewer who has not joined.
QWidget* ChatInfoScreen::buildClosingCard() {
    QPointer<ChatInfoScreen> self(this);
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("closingCard"));
    if (_isMember()) {
        auto* leave = new SettingsTile(bold(icons::signOut),
                                       _isChannel() ? QStringLiteral("Покинуть канал")
                                                    : QStringLiteral("Покинуть группу"),
                                       {.onTap =
                                            [self] {
                                                if (self) fireAndForget(self->_leave());
                                            },
                                        .danger = true,
                                        .chevron = false});
        leave->setObjectName(QStringLiteral("leaveTile"));
        card->addRow(leave);
    }
    if (_isOwner()) {
        auto* remove = new SettingsTile(bold(icons::trash),
                                        _isChannel() ? QStringLiteral("Удалить канал")
                                                     : QStringLiteral("Удалить группу"),
                                        {.subtitle = QStringLiteral("Для всех участников"),
                                         .onTap =
                                             [self] {
                                                 if (self) fireAndForget(self->_deleteForAll());
                                             },
                                         .danger = true,
                                         .chevron = false});
        remove->setObjectName(QStringLiteral("deleteTile"));
        card->addRow(remove);
    } else {
        const QString kind = _isChannel() ? QStringLiteral("channel") : QStringLiteral("person");
        auto* report = new SettingsTile(bold(icons::flag), QStringLiteral("Пожаловаться"),
                                        {.onTap =
                                             [self, kind] {
                                                 if (self) showReportSheet(self, self->chatId(), kind);
                                             },
                                         .danger = true,
                                         .chevron = false});
        report->setObjectName(QStringLiteral("reportTile"));
        card->addRow(report);
    }
    return card;
}

// Hands the section a complete snapshot instead of single changes, so the count, the rights, the
// error and the rows cannot come from different moments. It also rewrites the subtitle, whose
// online number is derived from the same list.
void ChatInfoScreen::refreshMembers() {
    if (m_subtitle) m_subtitle->setText(subtitleText());
    MembersSection::State state;
    state.channel = _isChannel();
    state.count = _count();
    state.canAdd = _canAdd();
    state.loading = m_membersLoading;
    state.error = m_membersError;
    state.members = m_members;
    state.ownId = AppState::instance().userId().value_or(QString());
    m_membersSection->setState(std::move(state));
}

// ---------------------------------------------------------------- rights and derived values

QString ChatInfoScreen::_role() const {
    return textOf(m_chat, "my_role");
}

bool ChatInfoScreen::_isOwner() const {
    return _role() == QLatin1String("owner");
}

// The owner passes as an administrator too, so code that asks for administrator rights need not
// test for the owner separately.
bool ChatInfoScreen::_isAdmin() const {
    return _isOwner() || _role() == QLatin1String("admin");
}

bool ChatInfoScreen::_isChannel() const {
    return textOf(m_chat, "type") == QLatin1String("channel");
}

bool ChatInfoScreen::_isMember() const {
    return flagOf(m_chat, "is_member");
}

// Any member of a group sees the list, but in a channel only its administrators do. _loadMembers()
// relies on the same rule, so a list the viewer may not see is not requested either.
bool ChatInfoScreen::_canSeeMembers() const {
    return _isMember() && (!_isChannel() || _isAdmin());
}

// Administrators who are members may always add people. The members_can_add flag extends this to
// ordinary members of a group, but is ignored in a channel: a plain subscriber cannot add anyone
// even when it is set.
bool ChatInfoScreen::_canAdd() const {
    return _isMember() && (_isAdmin() || (!_isChannel() && flagOf(m_chat, "members_can_add")));
}

QString ChatInfoScreen::_title() const {
    return textOf(m_chat, "title");
}

int ChatInfoScreen::_count() const {
    const QJsonValue count = m_chat.value(QLatin1String("member_count"));
    // Without a numeric member_count the number of loaded members stands in, which is 0 until the
    // first list arrives.
    if (!count.isDouble()) return int(m_members.size());
    const double value = count.toDouble();
    // Written as a negation so that NaN ends up here along with zero and negative numbers.
    if (!(value > 0)) return 0;
    // The limit is applied before the cast, since converting a double outside the range of int is
    // undefined behaviour. For example, 3000000000 gives 2147483647, and 12.7 is cut to 12.
    return value >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

// Builds the link from the handle, so "news" gives "@news". Having a handle is also what makes
// subtitleText() call the chat public.
std::optional<QString> ChatInfoScreen::_publicLink() const {
    const QString handle = textOf(m_chat, "handle");
    if (handle.isEmpty()) return std::nullopt;
    return QStringLiteral("@") + handle;
}

std::optional<QString> ChatInfoScreen::_inviteLink() const {
    const QString link = textOf(m_chat, "invite_link");
    if (link.isEmpty()) return std::nullopt;
    return link;
}

// Counts within the loaded list only, so the result is 0 before the first load.
int ChatInfoScreen::onlineCount() const {
    int online = 0;
    for (const QJsonObject& member : m_members)
        online += flagOf(member, "online") ? 1 : 0;
    return online;
}

// Follows the count with either the online number or the kind of chat, never both. A group with
// two members online ends in ", 2 в сети"; with nobody online and no handle it ends in " · частная
// группа". Channels always show the kind, even to administrators who can see the list.
QString ChatInfoScreen::subtitleText() const {
    const int count = _count();
    const QString countText = _isChannel()
                                  ? plural(count, QStringLiteral("подписчик"), QStringLiteral("подписчика"),
                                           QStringLiteral("подписчиков"))
                                  : plural(count, QStringLiteral("участник"), QStringLiteral("участника"),
                                           QStringLiteral("участников"));
    const int online = onlineCount();
    if (_canSeeMembers() && online >= 1 && !_isChannel())
        return countText + QStringLiteral(", ") + QString::number(online) + QStringLiteral(" в сети");
    const bool open = _publicLink().has_value();
    const QString kind = _isChannel()
                             ? (open ? QStringLiteral("публичный канал") : QStringLiteral("частный канал"))
                             : (open ? QStringLiteral("публичная группа") : QStringLiteral("частная группа"));
    return countText + QStringLiteral(" · ") + kind;
}

// ---------------------------------------------------------------- load

QCoro::Task<> ChatInfoScreen::_reload() {
    // Taken before the first wait, because "this" may already be destroyed when the coroutine
    // resumes.
    QPointer<ChatInfoScreen> self(this);
    const QString chatId = m_chatId;
    try {
        const QJsonObject reply = co_await Api::chatInfo(chatId);
        if (!self) co_return;
        m_chat = textbounds::boundedChat(reply);
        rebuild();
    } catch (const QuorvaneError&) {
        // A failed reload keeps the page as it was.
    }
    if (!self) co_return;
    // Runs after the chat request so that _canSeeMembers() judges by the fresh role, and also
    // after a failed one, when the last known chat decides.
    fireAndForget(_loadMembers());
}

QCoro::Task<> ChatInfoScreen::_loadMembers() {
    QPointer<ChatInfoScreen> self(this);
    // Without the right to see the list no request is made, but the loading flag must still be
    // cleared, or the section would keep its loading state if it were shown later.
    if (!_canSeeMembers()) {
        m_membersLoading = false;
        refreshMembers();
        co_return;
    }
    const QString chatId = m_chatId;
    const auto reply = co_await attempt(Api::members(chatId));
    if (!self) co_return;
    // The flag starts out true and is not raised again by this method, so a repeated load updates
    // the rows without first going back to the loading state.
    m_membersLoading = false;
    if (!reply) {
        // The earlier members stay in m_members beside the error; only a successful load replaces
        // them and clears the error.
        m_membersError = reply.error();
    } else {
        m_members = membersOf(*reply);
        m_membersError.reset();
    }
    refreshMembers();
}

// Frames of other chats are dropped first, as the listener receives them as well. The frame types
// differ in cost: chat_updated fetches the chat and then the members, while a service message
// fetches the members alone.
void ChatInfoScreen::_onEvent(const QJsonObject& frame) {
    if (textOf(frame, "chat_id") != m_chatId) return;
    const QString type = textOf(frame, "type");
    if (type == QLatin1String("chat_updated")) fireAndForget(_reload());
    if (type == QLatin1String("chat_deleted")) closeLeft();
    if (type == QLatin1String("message") && textOf(frame, "kind") == QLatin1String("service"))
        fireAndForget(_loadMembers());
}

// ---------------------------------------------------------------- act

QCoro::Task<> ChatInfoScreen::_edit() {
    QPointer<ChatInfoScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    const QVariant result = co_await nav->pushForResult(new EditChatScreen(m_chat));
    if (!self) co_return;
    // The result's type tells a saved edit from a page closed without one: only a QJsonObject
    // replaces the chat, and anything else, such as an empty QVariant, leaves it untouched.
    if (result.metaType() == QMetaType::fromType<QJsonObject>()) {
        m_chat = result.value<QJsonObject>();
        rebuild();
    }
}

// Shows the new setting at once and asks the server afterwards. Key and value are taken by value
// because the coroutine still needs them after its caller has returned.
QCoro::Task<> ChatInfoScreen::_toggle(QString key, bool value) {
    QPointer<ChatInfoScreen> self(this);
    m_chat[key] = value;
    rebuild();
    const QString chatId = m_chatId;
    QJsonObject fields;
    fields.insert(key, value);
    const auto reply = co_await attempt(Api::editChat(chatId, fields));
    if (!self) co_return;
    if (!reply) {
        // The setting has two states, so the opposite of the requested value restores what the
        // switch showed. For a missing members_can_send, shown as on, a failed switch-off writes
        // true, which reads the same.
        m_chat[key] = !value;
        rebuild();
        toast(this, reply.error(), true);
        co_return;
    }
    // The server's reply replaces the whole chat, not just the one key, so other fields that
    // changed meanwhile come along with it.
    m_chat = textbounds::boundedChat(*reply);
    rebuild();
}

QCoro::Task<> ChatInfoScreen::_regenerate() {
    QPointer<ChatInfoScreen> self(this);
    const bool yes = co_await confirm(
        this, QStringLiteral("Сбросить"), QStringLiteral("Сбросить ссылку?"),
        QStringLiteral("Старая ссылка перестанет работать. Уже вступившие останутся."), true);
    // The page may have been closed while the question was open, so both the page and the answer
    // are checked before the request is sent.
    if (!self || !yes) co_return;
    const QString chatId = m_chatId;
    const auto reply = co_await attempt(Api::regenerateInvite(chatId));
    if (!self) co_return;
    if (!reply) co_return toast(this, reply.error(), true);
    const QJsonValue link = reply->value(QLatin1String("invite_link"));
    // Only this one field is taken from the reply; a missing, non-text or empty value leaves the
    // current link in place.
    if (link.isString() && !link.toString().isEmpty()) m_chat[QStringLiteral("invite_link")] = link;
    rebuild();
    toast(this, QStringLiteral("Создана новая ссылка"), false, bold(icons::link));
}

void ChatInfoScreen::_copy(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    toast(this, QStringLiteral("Ссылка скопирована"), false, bold(icons::copy));
}

QCoro::Task<> ChatInfoScreen::_join() {
    QPointer<ChatInfoScreen> self(this);
    const QString chatId = m_chatId;
    const auto reply = co_await attempt(Api::joinPublic(chatId));
    if (!self) co_return;
    if (!reply) co_return toast(this, reply.error(), true);
    m_chat = textbounds::boundedChat(*reply);
    rebuild();
    // Joining can open the member list to the viewer, and this must follow the new m_chat, since
    // _loadMembers() checks the rights stored there.
    fireAndForget(_loadMembers());
}

QCoro::Task<> ChatInfoScreen::_leave() {
    QPointer<ChatInfoScreen> self(this);
    const bool channel = _isChannel();
    // Only the owner gets a body text, warning that ownership passes to someone else; for other
    // members the question stands alone.
    const QString body =
        _isOwner() ? QStringLiteral(
                         "Вы владелец. Права перейдут другому администратору или самому давнему участнику.")
                   : QString();
    const bool yes = co_await confirm(
        this, QStringLiteral("Покинуть"),
        channel ? QStringLiteral("Покинуть канал?") : QStringLiteral("Покинуть группу?"), body, true);
    if (!self || !yes) co_return;
    // The id is copied out of the page because it is needed after the request, when the page and
    // its m_chatId may be gone.
    const QString chatId = m_chatId;
    const auto left = co_await attempt(Api::leaveChat(chatId));
    if (!left) {
        // A failure keeps the local marks and the page; the message is shown only if the page
        // still exists to carry it.
        if (self) toast(this, left.error(), true);
        co_return;
    }
    // The marks go even when the page closed meanwhile: a pin would hold its slot for good.
    chatlist::forgetLocalMarks(chatId);
    if (self) closeLeft();
}

QCoro::Task<> ChatInfoScreen::_deleteForAll() {
    QPointer<ChatInfoScreen> self(this);
    const bool yes = co_await confirm(
        this, QStringLiteral("Удалить навсегда"),
        _isChannel() ? QStringLiteral("Удалить канал?") : QStringLiteral("Удалить группу?"),
        QStringLiteral("Все сообщения и участники будут удалены навсегда. Это нельзя отменить."), true);
    if (!self || !yes) co_return;
    const QString chatId = m_chatId;
    const auto deleted = co_await attempt(Api::deleteChat(chatId, true));
    if (!deleted) {
        if (self) toast(this, deleted.error(), true);
        co_return;
    }
    // As in _leave(), this runs before the page is tested. A chat_deleted frame can close the page
    // while the request is still waiting, and the marks have to go in that case too.
    chatlist::forgetLocalMarks(chatId);
    if (self) closeLeft();
}

// May be called twice for one departure: deleting the chat can bring both the reply to the request
// and a chat_deleted frame. The flag lets the first call close the page and turns later ones into
// no-ops.
void ChatInfoScreen::closeLeft() {
    if (m_closing) return;
    m_closing = true;
    // The result "left" is passed to whoever opened the page, telling this ending apart from an
    // ordinary return.
    closePage(this, QStringLiteral("left"));
}
