/*
 * Builds a conversation's menu from what the user may do there and carries out the choices.
 * openChatMenu shows the entries on a sheet, hands the screen's own choices back to the caller and
 * passes the others on. The operations follow one pattern: copy what the request needs, ask the
 * user where that is called for, send the request through attempt, and change the controller only
 * after success, with the error shown otherwise. A wait may outlast the conversation or the
 * widget, so a Target is checked before either is used again. Leaving and deleting meet in
 * leaveWith, which asks the conversation to close.
 */
#include "conversation/chat_menu.h"
#include "chats/chat_list_logic.h"
#include "chats/mute_sheet.h"
#include "chats/report_sheet.h"
#include "conversation/chat_header.h"
#include "conversation/conversation_controller.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/attempt.h"
#include "ui/buttons.h"
#include "ui/check_row.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QRgb kDeleteRed = 0xFFF43F5E;

// Shortens the title for the check box in deleteChat: "one two" gives "one", and a title without a
// space stays whole.
QString firstWord(const QString& title) {
    const qsizetype space = title.indexOf(QLatin1Char(' '));
    return space < 0 ? title : title.left(space);
}

// The blocked flag matters for Block alone, whose icon shows what the tap will do: a check to
// unblock, a prohibition sign to block.
Glyph chatMenuIconOf(ChatMenuEntry::Action action, bool blocked) {
    switch (action) {
    case ChatMenuEntry::Info:
        return bold(icons::info);
    case ChatMenuEntry::Profile:
        return bold(icons::userCircle);
    case ChatMenuEntry::Call:
        return bold(icons::phone);
    case ChatMenuEntry::VideoCall:
        return bold(icons::videoCamera);
    case ChatMenuEntry::Search:
        return bold(icons::magnifyingGlass);
    case ChatMenuEntry::Notifications:
        return bold(icons::bellSlash);
    case ChatMenuEntry::BotCommands:
        return bold(icons::terminalWindow);
    case ChatMenuEntry::AutoDelete:
        return bold(icons::timer);
    case ChatMenuEntry::ClearHistory:
        return bold(icons::broom);
    case ChatMenuEntry::Block:
        return blocked ? fill(icons::checkCircle) : bold(icons::prohibit);
    case ChatMenuEntry::Leave:
        return bold(icons::signOut);
    case ChatMenuEntry::DeleteChat:
        return bold(icons::trash);
    case ChatMenuEntry::Report:
        return bold(icons::flag);
    }
    // The switch has no default, which lets a compiler that checks enum switches point out a newly
    // added action. This line serves a value that matches no case.
    return bold(icons::dotsThree);
}

// The conversation an operation works on and the widget its sheets and messages open from; either may
// be gone once a step has been awaited.
struct Target {
    // A QPointer turns null when its object is destroyed, so testing the target after a wait tells
    // whether both are still there.
    QPointer<QWidget> context;
    QPointer<ConversationController> controller;
    explicit operator bool() const { return context && controller; }
};

} // namespace

// ---------------------------------------------------------------- the entries

QString reportKindOf(const ConversationController& c) {
    // What is neither a channel nor a bot, groups included, is reported as "person".
    if (c.isChannel()) return QStringLiteral("channel");
    if (c.isBot()) return QStringLiteral("bot");
    return QStringLiteral("person");
}

// The order of the appends is the order on the sheet. An ordinary direct chat that allows calls
// gives Profile, Call, VideoCall, Search, Notifications, AutoDelete, ClearHistory, Block,
// DeleteChat and Report.
QList<ChatMenuEntry> chatMenuEntries(const ConversationController& c, bool muted) {
    QList<ChatMenuEntry> out;
    const bool direct = c.isDirect();
    const bool member = c.isMember();
    // A direct chat without a peer id loses Profile and Block, but can still be searched and, by a
    // member, cleared or deleted.
    const bool hasPeer = c.peerId().has_value();
    if (!direct)
        out.append(
            {ChatMenuEntry::Info, c.isChannel() ? QStringLiteral("О канале") : QStringLiteral("О группе")});
    if (direct && hasPeer) out.append({ChatMenuEntry::Profile, QStringLiteral("Профиль")});
    if (c.canCall()) {
        out.append({ChatMenuEntry::Call, QStringLiteral("Позвонить")});
        out.append({ChatMenuEntry::VideoCall, QStringLiteral("Видеозвонок")});
    }
    out.append({ChatMenuEntry::Search, QStringLiteral("Поиск по сообщениям")});
    if (member)
        out.append({ChatMenuEntry::Notifications, muted ? QStringLiteral("Включить уведомления")
                                                        : QStringLiteral("Отключить уведомления")});
    if (c.isBot() && !c.botCommands().isEmpty())
        out.append({ChatMenuEntry::BotCommands, QStringLiteral("Команды бота")});
    // In a direct chat membership is enough, while a group or channel needs an administrator. The
    // subtitle shows the present period: 3600 reads "1 час" and 0 reads "Выключено".
    if (member && (direct || c.isAdmin()) && !c.isSystem() && !c.isBot() && !c.isSupport())
        out.append({ChatMenuEntry::AutoDelete, QStringLiteral("Автоудаление"),
                    ttlLabel(ChatRecord(c.chat()).ttlSeconds())});
    if (member) out.append({ChatMenuEntry::ClearHistory, QStringLiteral("Очистить историю")});
    // Both wordings carry the same action, since toggleBlock decides by the controller's state.
    // Only blocking is marked as dangerous.
    if (direct && hasPeer && !c.isSystem()) {
        if (c.blockedByMe())
            out.append({ChatMenuEntry::Block, QStringLiteral("Разблокировать")});
        else
            out.append({ChatMenuEntry::Block,
                        c.isBot() ? QStringLiteral("Остановить и заблокировать бота")
                                  : QStringLiteral("Заблокировать"),
                        QString(), true});
    }
    if (!direct && member)
        out.append({ChatMenuEntry::Leave,
                    c.isChannel() ? QStringLiteral("Покинуть канал") : QStringLiteral("Покинуть группу"),
                    QString(), true});
    if (direct && member)
        out.append({ChatMenuEntry::DeleteChat, QStringLiteral("Удалить чат"), QString(), true});
    if (!c.isSystem()) out.append({ChatMenuEntry::Report, QStringLiteral("Пожаловаться"), QString(), true});
    return out;
}

// ---------------------------------------------------------------- the sheet

QCoro::Task<std::optional<ChatMenuEntry::Action>> openChatMenu(QWidget* context, ConversationController* c) {
    const Target self{context, c};
    // Entries and the blocked state are taken once and captured by value, so an open sheet keeps
    // its rows even if the conversation changes.
    const QList<ChatMenuEntry> entries = chatMenuEntries(*c, AppState::instance().isMuted(c->chatId()));
    const bool blocked = c->blockedByMe();
    const SheetBuilder build = [entries, blocked](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("chatMenu"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        for (const ChatMenuEntry& entry : entries) {
            // The sheet is awaited as an int, so the action travels as a plain number and is cast
            // back once the sheet closes.
            const int action = entry.action;
            auto* item = new SheetItem(
                chatMenuIconOf(entry.action, blocked), entry.title, [sheet, action] { sheet->closeWith(action); },
                entry.danger, entry.subtitle);
            item->setObjectName(QStringLiteral("menu-") + entry.title);
            column->addWidget(item);
        }
        return box;
    };
    const std::optional<int> chosen = co_await showAppSheet<int>(context, build);
    if (!self || !chosen) co_return std::nullopt;
    // Taken from the guarded pointer after the check. It holds until the next wait, and no case
    // below uses it once its own wait is over.
    ConversationController* controller = self.controller;
    const auto action = ChatMenuEntry::Action(*chosen);
    switch (action) {
    // These need the conversation's screen, so they go back to ChatHeader::openMenu, which turns
    // them into signals. All other choices are dealt with here and end in an empty result.
    case ChatMenuEntry::Info:
    case ChatMenuEntry::Profile:
    case ChatMenuEntry::Search:
    case ChatMenuEntry::BotCommands:
        co_return action;
    case ChatMenuEntry::Call:
        controller->startCall(false);
        break;
    case ChatMenuEntry::VideoCall:
        controller->startCall(true);
        break;
    case ChatMenuEntry::Notifications:
        co_await showMuteSheet(self.context, controller->chatId());
        break;
    case ChatMenuEntry::AutoDelete:
        co_await setChatTtl(self.context, controller);
        break;
    case ChatMenuEntry::ClearHistory:
        co_await clearHistory(self.context, controller);
        break;
    case ChatMenuEntry::Block:
        co_await toggleBlock(self.context, controller);
        break;
    case ChatMenuEntry::Leave:
        co_await leaveChat(self.context, controller);
        break;
    case ChatMenuEntry::DeleteChat:
        co_await deleteChat(self.context, controller);
        break;
    case ChatMenuEntry::Report: {
        // The peer is optional: a chat without one is reported by its chat id and kind alone. The
        // report sheet is not awaited, so the menu's coroutine ends while it may still be open.
        const std::optional<QString> target = controller->peerId();
        showReportSheet(self.context, controller->chatId(), reportKindOf(*controller), target);
        break;
    }
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------- operations

QCoro::Task<> toggleBlock(QWidget* context, ConversationController* c) {
    const Target self{context, c};
    // Copied before any wait, so the requests below do not depend on the controller. Without a
    // peer there is nobody to block.
    const std::optional<QString> peer = c->peerId();
    if (!peer) co_return;
    // Unblocking goes straight to the request; only blocking asks for confirmation first.
    if (c->blockedByMe()) {
        const auto unblocked = co_await attempt(Api::unblockUser(*peer));
        if (!self) co_return;
        // On failure the controller's flag stays set, so the menu goes on offering to unblock.
        if (!unblocked) co_return toast(self.context, unblocked.error(), true);
        self.controller->setBlockedByMe(false);
        toast(self.context, QStringLiteral("Пользователь разблокирован"));
        co_return;
    }
    const bool bot = c->isBot();
    // A person's name is put into the accusative, as the Russian verb requires; a bot gets a fixed
    // phrase without its name.
    const QString title = bot ? QStringLiteral("Заблокировать бота?")
                              : QStringLiteral("Заблокировать ") +
                                    nameInCase(c->title(), NameCase::Accusative) + QStringLiteral("?");
    const QString body =
        bot ? QStringLiteral("Бот больше не сможет присылать вам сообщения.")
            : QStringLiteral("Он(а) не сможет писать вам, видеть ваш статус и фото профиля.");
    const bool yes = co_await confirm(context, QStringLiteral("Заблокировать"), title, body, true);
    if (!self || !yes) co_return;
    const auto blocked = co_await attempt(Api::blockUser(*peer));
    if (!self) co_return;
    if (!blocked) co_return toast(self.context, blocked.error(), true);
    // Set only once the request has succeeded. From then on the menu offers to unblock.
    self.controller->setBlockedByMe(true);
    toast(self.context, QStringLiteral("Заблокировано"), false, bold(icons::prohibit));
}

// The chat's local marks go with it: a pin would otherwise hold a slot for a chat that is gone.
namespace {

using LeaveRequest = std::function<QCoro::Task<>()>;

// Deleting and leaving end alike: the marks go even if the conversation closed meanwhile, then it closes.
QCoro::Task<> leaveWith(Target self, QString chatId, LeaveRequest request) {
    // The request and the chat id are parameters taken by value, so they live in this coroutine
    // for the whole wait, even if the caller's conversation goes away.
    QCoro::Task<> sent = request();
    const auto left = co_await attempt(std::move(sent));
    // A failed request keeps the marks. Only the id is needed here, which is why this can come
    // ahead of the check of self.
    if (left) chatlist::forgetLocalMarks(chatId);
    if (!self) co_return;
    if (!left) co_return toast(self.context, left.error(), true);
    Q_EMIT self.controller->closeRequested(QStringLiteral("left"));
}

} // namespace

QCoro::Task<> deleteChat(QWidget* context, ConversationController* c) {
    const Target self{context, c};
    const QString chatId = c->chatId();
    const QString title = c->title();
    auto* card = new DialogCard(QStringLiteral("Удалить чат?"));
    card->setObjectName(QStringLiteral("deleteChatDialog"));
    card->setBody(QStringLiteral("Переписка с ") + title + QStringLiteral(" исчезнет из списка чатов."));
    CheckRow* both = nullptr;
    // For the system chat and for bots the box is not made, both stays null, and the answer can
    // only be to delete on this side.
    if (!c->isSystem() && !c->isBot()) {
        both = new CheckRow(QStringLiteral("Удалить и у ") + firstWord(title));
        both->setObjectName(QStringLiteral("deleteBothCheck"));
        card->setContent(both);
    }
    // The lambda of the delete button reads the box through this pointer; a box that was never
    // made or is already gone counts as unchecked.
    QPointer<CheckRow> bothBox(both);
    // Declared ahead of the buttons and captured by reference, because the entry exists only after
    // openDialog has shown the finished card. The variable stays alive in the suspended coroutine
    // while the dialog is open.
    OverlayEntry* entry = nullptr;
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [&entry] {
        if (entry) entry->close(false);
    });
    DialogAction* remove = card->addAction(
        QStringLiteral("Удалить"), TextRole::Danger,
        [&entry, bothBox] {
            // The answer is a number: 1 deletes for this user and 2 for both sides. Cancel closes
            // with false, which reads as 0 below, as does an answer without a value.
            if (entry) entry->close(QVariant(bothBox && bothBox->checked() ? 2 : 1));
        },
        800);
    Q_UNUSED(remove);
    entry = openDialog(context, card);
    if (!entry) co_return;
    const QVariant chosen = co_await OverlayEntry::waitClosed(entry);
    // The entry is finished once its closing has been awaited; with null here, a button tapped
    // late does nothing.
    entry = nullptr;
    if (!self || chosen.toInt() < 1) co_return;
    const bool forBoth = chosen.toInt() == 2;
    // Holds copies of the id and the choice. Nothing is sent until leaveWith calls it.
    const LeaveRequest request = [chatId, forBoth] { return Api::deleteChat(chatId, forBoth); };
    co_await leaveWith(self, chatId, request);
}

QCoro::Task<> leaveChat(QWidget* context, ConversationController* c) {
    const Target self{context, c};
    const QString chatId = c->chatId();
    const bool channel = c->isChannel();
    QString body;
    // Ownership is tested before the kind of chat, so the owner of a channel reads about the
    // transfer of rights and not about missed publications.
    if (c->isOwner())
        body = QStringLiteral(
            "Вы владелец. Права перейдут другому администратору или самому давнему участнику.");
    else if (channel)
        body = QStringLiteral("Вы перестанете получать публикации этого канала.");
    else
        body = QStringLiteral("Вы больше не будете получать сообщения из этой группы.");
    const bool yes = co_await confirm(
        context, QStringLiteral("Покинуть"),
        channel ? QStringLiteral("Покинуть канал?") : QStringLiteral("Покинуть группу?"), body, true);
    if (!self || !yes) co_return;
    const LeaveRequest request = [chatId] { return Api::leaveChat(chatId); };
    co_await leaveWith(self, chatId, request);
}

QCoro::Task<> clearHistory(QWidget* context, ConversationController* c) {
    const Target self{context, c};
    const QString chatId = c->chatId();
    // Clearing for everyone is offered in direct chats and to administrators elsewhere. Others see
    // the single choice of clearing for themselves, so the sheet still serves as the confirmation.
    const bool wide = c->isDirect() || c->isAdmin();
    const QString wideLabel = c->isDirect() ? QStringLiteral("Очистить у меня и у собеседника")
                                            : QStringLiteral("Очистить у всех участников");
    const SheetBuilder build = [wide, wideLabel](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("clearSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        auto* title = new TextLabel(QStringLiteral("Очистить историю?"), {.size = 17, .weight = 800});
        title->setContentsMargins(20, 4, 20, 8);
        column->addWidget(title);
        if (wide) {
            auto* all = new SheetItem(
                bold(icons::trash), wideLabel, [sheet] { sheet->closeWith(QStringLiteral("all")); }, true);
            all->setObjectName(QStringLiteral("clear-all"));
            column->addWidget(all);
        }
        auto* me = new SheetItem(bold(icons::broom), QStringLiteral("Очистить только у меня"),
                                 [sheet] { sheet->closeWith(QStringLiteral("me")); });
        me->setObjectName(QStringLiteral("clear-me"));
        column->addWidget(me);
        return box;
    };
    const std::optional<QString> choice = co_await showAppSheet<QString>(context, build);
    if (!self || !choice) co_return;
    // The rows close the sheet with "all" or "me", and only "all" widens the request beyond this
    // user.
    const bool forAll = *choice == QLatin1StringView("all");
    const auto cleared = co_await attempt(Api::clearHistory(chatId, forAll));
    if (!self) co_return;
    if (!cleared) co_return toast(self.context, cleared.error(), true);
    // Loaded messages are dropped only after the request succeeded, so a failure leaves the
    // conversation as it was on screen.
    self.controller->dropLoaded();
    toast(self.context, QStringLiteral("История очищена"));
}

QCoro::Task<> setChatTtl(QWidget* context, ConversationController* c) {
    const Target self{context, c};
    const QString chatId = c->chatId();
    // Narrowed to int to match TtlChoice::seconds. A period outside the table, such as 7200, marks
    // no row as current.
    const int current = int(ChatRecord(c->chat()).ttlSeconds());
    const SheetBuilder build = [current](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("ttlSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        auto* title = new TextLabel(QStringLiteral("Автоудаление сообщений"), {.size = 17, .weight = 800});
        title->setContentsMargins(20, 4, 20, 2);
        column->addWidget(title);
        auto* note = new TextLabel(QStringLiteral("Новые сообщения исчезнут у всех через выбранное время."),
                                   {.size = 13, .role = TextRole::Subtle});
        note->setContentsMargins(20, 0, 20, 8);
        column->addWidget(note);
        for (const TtlChoice& choice : ttlChoices()) {
            const int seconds = choice.seconds;
            const bool selected = seconds == current;
            // Only the row of the current period gets a trailing widget: with 86400 set, that is
            // "1 день".
            auto* trailing = selected ? new QWidget : nullptr;
            if (trailing) {
                trailing->setObjectName(QStringLiteral("ttlCurrent"));
                trailing->setFixedSize(22, 22);
            }
            auto* row = new SettingsTile(
                seconds == 0 ? bold(icons::prohibit) : bold(icons::timer), choice.label,
                SettingsTile::Options{.trailing = trailing,
                                      .onTap = [sheet, seconds] { sheet->closeWith(seconds); },
                                      .plateColor = selected ? accentColor() : subtleText(),
                                      .chevron = false});
            if (trailing) {
                auto* mark = new IconButton(fill(icons::checkCircle), {}, 20, trailing);
                mark->setColor(accentColor());
                // The holder has no layout, so the mark is placed by hand to fill its 22 by 22
                // pixels.
                mark->setGeometry(0, 0, 22, 22);
            }
            row->setObjectName(QStringLiteral("ttl-%1").arg(seconds));
            column->addWidget(row);
        }
        return box;
    };
    const std::optional<int> chosen = co_await showAppSheet<int>(context, build);
    // Choosing the current period again sends nothing. A chosen 0 is a real answer that turns
    // auto-delete off, unlike the empty optional, so the test is on the optional and not on its
    // number.
    if (!self || !chosen || *chosen == current) co_return;
    const auto reply = co_await attempt(Api::setChatTtl(chatId, *chosen));
    if (!self) co_return;
    if (!reply) co_return toast(self.context, reply.error(), true);
    // The reply takes the place of the controller's chat, so the period shown afterwards comes
    // from the answer and not from the tapped row.
    self.controller->replaceChat(*reply);
}
