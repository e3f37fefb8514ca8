// What the chats tab does to chats without opening them: selection, pins, archive, mutes, the chat
// menu, deletion and the bulk actions; then opening chats and the archive.
#include "chats/chats_actions.h"

#include "chats/archived_chats_screen.h"
#include "chats/chat_list_logic.h"
#include "chats/chat_tile.h"
#include "chats/chats_screen.h"
#include "chats/mute_sheet.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/avatar.h"
#include "ui/dialogs.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

// ---------------------------------------------------------------- selection

void ChatsActions::toggleSel(const QString& chatId) {
    Haptics::selection();
    // remove() reports whether the id was there, so one call both tests and deselects, and an id
    // that was absent is inserted instead.
    if (!m_s.m_selected.remove(chatId)) m_s.m_selected.insert(chatId);
    // A row left open by a swipe has to close here, because the rebuild below binds the rows again
    // with swiping off for as long as something is selected.
    m_s.m_swipes->closeAll();
    m_s.rebuild();
}

void ChatsActions::clearSel() {
    m_s.m_selected.clear();
    m_s.rebuild();
}

QList<ChatRecord> ChatsActions::selChats() const {
    QList<ChatRecord> chosen;
    // Walking the chat list instead of the selected set gives the result in list order and drops
    // selected ids that no longer have a chat.
    for (const ChatRecord& chat : m_s.m_chats) {
        if (m_s.m_selected.contains(chat.id())) chosen.append(chat);
    }
    return chosen;
}

// ---------------------------------------------------------------- one chat

void ChatsActions::togglePin(const QString& chatId) {
    AppState& state = AppState::instance();
    // A false answer is taken as the pin limit being reached, and the toast then names the limit
    // that fits the account: 10 with Premium, 5 without.
    if (state.togglePin(chatId)) return;
    toast(&m_s,
          state.isPremium() ? QStringLiteral("Можно закрепить до 10 чатов")
                            : QStringLiteral("Можно закрепить до 5 чатов. С Premium — до 10"),
          true, bold(icons::pushPin));
}

void ChatsActions::toggleArchive(const QString& chatId) {
    AppState& state = AppState::instance();
    state.setArchived(chatId, !state.isArchived(chatId));
}

QCoro::Task<> ChatsActions::toggleMuteFromList(QString chatId) {
    // A muted chat gets its sound back at once. Only the way into a mute goes through the sheet.
    if (AppState::instance().isMuted(chatId)) {
        AppState::instance().unmute(chatId);
        co_return;
    }
    co_await showMuteSheet(&m_s, chatId);
}

QCoro::Task<> ChatsActions::chatMenu(ChatRecord chat) {
    // ChatsScreen owns this object, so once the screen is destroyed neither m_s nor any member may
    // be touched. The other coroutines here keep the same kind of pointer and test it after a
    // co_await.
    QPointer<ChatsScreen> self(&m_s);
    AppState& state = AppState::instance();
    const QString id = chat.id();
    const bool pinned = state.isPinned(id);
    const bool muted = state.isMuted(id);
    const bool archived = state.isArchived(id);
    // The values travel as plain ints: an item closes the sheet with its number, showAppSheet<int>
    // hands that number back, and the switch below reads it. A new entry needs both an item and a
    // case.
    enum Choice { Pin = 1, Read, Mute, Archive, Block, Delete };
    QString lastTitle;
    Glyph lastIcon = bold(icons::signOut);
    if (chat.isDirect()) {
        lastTitle = QStringLiteral("Удалить чат");
        lastIcon = bold(icons::trash);
    } else if (chat.isOwner()) {
        lastTitle = QStringLiteral("Удалить или покинуть");
    } else {
        lastTitle = chat.isChannel() ? QStringLiteral("Отписаться") : QStringLiteral("Покинуть группу");
    }
    // Blocking needs a user to block, so a chat without a peer id gets no such item, and neither
    // does a system chat.
    const bool canBlock = !chat.peerId().isEmpty() && !chat.isSystem();
    const SheetBuilder build = [chat, pinned, muted, archived, canBlock, lastTitle,
                                lastIcon](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("chatMenu"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        auto* heading = new QWidget;
        auto* headRow = new QHBoxLayout(heading);
        headRow->setContentsMargins(18, 6, 18, 10);
        headRow->addWidget(avatarOf(chat, 44));
        headRow->addWidget(new TextLabel(chat.displayTitle(), {.size = 17, .weight = 800, .maxLines = 1}), 1);
        column->addWidget(heading);
        // The helper captures by reference because it runs only while the sheet is being built.
        // The tap closure inside it runs later and so copies the sheet pointer and the choice.
        const auto item = [&](Glyph icon, const QString& title, int choice, bool danger = false) {
            column->addWidget(new SheetItem(
                icon, title, [sheet, choice] { sheet->closeWith(choice); }, danger));
        };
        item(bold(icons::pushPin), pinned ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"), Pin);
        if (chat.unreadCount() >= 1)
            item(bold(icons::envelopeSimpleOpen), QStringLiteral("Отметить прочитанным"), Read);
        item(muted ? bold(icons::bell) : bold(icons::bellSlash),
             muted ? QStringLiteral("Включить звук") : QStringLiteral("Без звука"), Mute);
        item(archived ? bold(icons::boxArrowUp) : bold(icons::archive),
             archived ? QStringLiteral("Убрать из архива") : QStringLiteral("В архив"), Archive);
        if (canBlock) item(bold(icons::prohibit), QStringLiteral("Заблокировать"), Block, true);
        item(lastIcon, lastTitle, Delete, true);
        return box;
    };
    const std::optional<int> choice = co_await showAppSheet<int>(&m_s, build);
    // No value means the sheet was closed without picking an item.
    if (!self || !choice) co_return;
    switch (*choice) {
    case Pin:
        togglePin(id);
        break;
    case Read:
        co_await Api::markRead(id);
        if (self) co_await self->load();
        break;
    case Mute:
        co_await toggleMuteFromList(id);
        break;
    case Archive:
        // Uses the value read when the menu was built, so the result matches the label that was
        // tapped even if the archive mark changed while the sheet was open.
        state.setArchived(id, !archived);
        break;
    case Block: {
        const bool yes = co_await confirm(
            &m_s, QStringLiteral("Заблокировать"),
            QStringLiteral("Заблокировать ") + nameInCase(chat.displayTitle(), NameCase::Accusative) +
                QStringLiteral("?"),
            QStringLiteral("Пользователь не сможет писать тебе и не увидит твой профиль."), true);
        if (!self || !yes) co_return;
        // attempt() turns a thrown failure into a value, so the server's refusal can be shown as a
        // toast instead of ending the coroutine.
        const auto blocked = co_await attempt(Api::blockUser(chat.peerId()));
        if (!self) co_return;
        if (blocked)
            toast(self, QStringLiteral("Пользователь заблокирован"), false, bold(icons::prohibit));
        else
            toast(self, blocked.error(), true);
        break;
    }
    case Delete:
        co_await deleteChat(chat);
        break;
    default:
        break;
    }
}

QCoro::Task<> ChatsActions::deleteChat(ChatRecord chat) {
    QPointer<ChatsScreen> self(&m_s);
    const QString id = chat.id();
    QString title;
    QString body;
    // The answer is the value the dialog closes with: "me" acts for this user alone, "both" for
    // everybody. A member who does not own the group or channel is offered "me" only.
    QList<QPair<QString, QString>> answers; // label, answer
    if (chat.isDirect()) {
        title = QStringLiteral("Удалить чат?");
        body = QStringLiteral("Удалить переписку с ") +
               (chat.title().isEmpty() ? QStringLiteral("собеседником") : chat.title()) +
               QStringLiteral(" только у себя или у обоих?");
        answers = {{QStringLiteral("У себя"), QStringLiteral("me")},
                   {QStringLiteral("У обоих"), QStringLiteral("both")}};
    } else {
        const QString noun = chat.isChannel() ? QStringLiteral("канал") : QStringLiteral("группу");
        if (chat.isOwner()) {
            title = QStringLiteral("Удалить ") + noun + QStringLiteral("?");
            body = QStringLiteral("Можно просто выйти (права перейдут админу) или удалить ") + noun +
                   QStringLiteral(" для всех.");
            answers = {{QStringLiteral("Выйти"), QStringLiteral("me")},
                       {QStringLiteral("Удалить для всех"), QStringLiteral("both")}};
        } else {
            title = QStringLiteral("Покинуть ") + noun + QStringLiteral("?");
            body = QStringLiteral("Ты больше не будешь получать сообщения.");
            answers = {{QStringLiteral("Выйти"), QStringLiteral("me")}};
        }
    }
    auto* card = new DialogCard(title);
    card->setObjectName(QStringLiteral("deleteChatDialog"));
    card->setBody(body);
    // The buttons are made before openDialog returns the entry, so their closures hold a reference
    // to this variable and read it when tapped. It lives in the coroutine's frame, which stays in
    // place while the dialog is awaited.
    OverlayEntry* entry = nullptr;
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [&entry] {
        if (entry) entry->dismiss();
    });
    for (const auto& [label, answer] : answers) {
        const QString value = answer;
        card->addAction(label, answer == QLatin1String("both") ? TextRole::Danger : TextRole::Accent,
                        [&entry, value] {
                            if (entry) entry->close(value);
                        });
    }
    entry = openDialog(&m_s, card);
    if (!entry) co_return;
    const QVariant chosen = co_await OverlayEntry::waitClosed(entry);
    // Clears the pointer the button closures share, so a tap that still arrives finds null and
    // does nothing.
    entry = nullptr;
    // Cancel dismisses the dialog without a value, which arrives as an invalid QVariant and leaves
    // the chat alone.
    if (!self || !chosen.isValid()) co_return;
    const bool both = chosen.toString() == QLatin1String("both");

    // The row goes before the server has answered. The load at the end reads the list again, so a
    // refused deletion brings the chat back.
    m_s.m_chats.removeIf([&](const ChatRecord& c) { return c.id() == id; });
    m_s.rebuild();
    const auto deleted = co_await attempt(Api::deleteChat(id, both));
    if (deleted) {
        AppState& state = AppState::instance();
        // The local marks are dropped only after the server has accepted. AppState is not part of
        // the screen, so this runs even when the screen has been closed meanwhile.
        state.setArchived(id, false);
        // togglePin would pin a chat that is not pinned, hence the test first.
        if (state.isPinned(id)) state.togglePin(id);
    } else if (self) {
        toast(self, deleted.error(), true);
    }
    if (self) co_await self->load();
}

// ---------------------------------------------------------------- bulk actions

QCoro::Task<> ChatsActions::bulkRead() {
    QPointer<ChatsScreen> self(&m_s);
    // The ids are copied out before clearSel empties the set they come from.
    const QList<QString> ids(m_s.m_selected.begin(), m_s.m_selected.end());
    clearSel();
    // All at once: every request starts before the first is awaited.
    std::vector<QCoro::Task<>> calls;
    for (const QString& id : ids)
        calls.push_back(Api::markRead(id));
    // Each call has its own try, so one chat that cannot be marked does not keep the rest from
    // being awaited.
    for (QCoro::Task<>& call : calls) {
        try {
            co_await call;
        } catch (const QuorvaneError&) {
        }
    }
    if (self) co_await self->load();
}

void ChatsActions::bulkMute() {
    AppState& state = AppState::instance();
    const QList<ChatRecord> chosen = selChats();
    // One chat with sound is enough to make the action a mute. With three chosen and two muted,
    // the third is muted too; with all three muted, all get their sound back.
    bool allMuted = true;
    for (const ChatRecord& chat : chosen)
        allMuted = allMuted && state.isMuted(chat.id());
    // When muting, chats that are already muted are passed over and keep the mute they have. The
    // toast still counts the whole selection.
    for (const ChatRecord& chat : chosen) {
        if (allMuted)
            state.unmute(chat.id());
        else if (!state.isMuted(chat.id()))
            state.muteFor(chat.id(), std::nullopt);
    }
    if (allMuted)
        toast(&m_s, QStringLiteral("Звук включён"), false, bold(icons::bell));
    else
        toast(&m_s, QStringLiteral("Без звука: %1").arg(chosen.size()), false, bold(icons::bellSlash));
    clearSel();
}

void ChatsActions::bulkArchive() {
    AppState& state = AppState::instance();
    const QList<ChatRecord> chosen = selChats();
    // Works like the bulk mute: chats go back from the archive only when all the chosen ones are
    // in it, otherwise all of them end up archived.
    bool allArchived = true;
    for (const ChatRecord& chat : chosen)
        allArchived = allArchived && state.isArchived(chat.id());
    for (const ChatRecord& chat : chosen)
        state.setArchived(chat.id(), !allArchived);
    toast(&m_s,
          allArchived ? QStringLiteral("Вернули из архива")
                      : QStringLiteral("В архиве: %1").arg(chosen.size()),
          false, bold(icons::archive));
    clearSel();
}

QCoro::Task<> ChatsActions::bulkDelete() {
    QPointer<ChatsScreen> self(&m_s);
    const QList<ChatRecord> chosen = selChats();
    if (chosen.isEmpty()) co_return;
    const bool yes = co_await confirm(
        &m_s, QStringLiteral("Удалить"),
        QStringLiteral("Удалить ") +
            plural(chosen.size(), QStringLiteral("чат"), QStringLiteral("чата"), QStringLiteral("чатов")) +
            QStringLiteral("?"),
        QStringLiteral("Личные переписки удалятся у тебя, из групп и каналов ты выйдешь."), true);
    if (!self || !yes) co_return;
    // Built from the list taken before the question was asked, so exactly the chats counted in the
    // dialog are removed, whatever was selected since.
    const QSet<QString> ids = chatlist::idsOf(chosen);
    m_s.m_chats.removeIf([&](const ChatRecord& c) { return ids.contains(c.id()); });
    m_s.m_selected.clear();
    m_s.rebuild();
    // Counted by what the server accepted: a refused deletion comes back with the reload.
    int deleted = 0;
    // The deletions run one after another, and the loop uses only its own copy and AppState, so it
    // goes on to the end even if the screen closes. The false argument is the same "only for me"
    // answer that deleteChat passes.
    for (const ChatRecord& chat : chosen) {
        try {
            co_await Api::deleteChat(chat.id(), false);
            ++deleted;
            AppState& state = AppState::instance();
            state.setArchived(chat.id(), false);
            if (state.isPinned(chat.id())) state.togglePin(chat.id());
        } catch (const QuorvaneError&) {
        }
    }
    // From here on the screen itself is needed, for the toast and for the reload.
    if (!self) co_return;
    toast(self, QStringLiteral("Удалено: %1").arg(deleted), false, bold(icons::trash));
    co_await self->load();
}

// ---------------------------------------------------------------- opening

QCoro::Task<> ChatsActions::openChat(ChatRecord chat) {
    QPointer<ChatsScreen> self(&m_s);
    co_await routes::openChat(&m_s, chat.json());
    // The list is read again after the chat route ends.
    if (self) co_await self->load();
}

QCoro::Task<> ChatsActions::openArchive() {
    QPointer<ChatsScreen> self(&m_s);
    Navigator* nav = Navigator::of(&m_s);
    // Without a navigator there is nowhere to push the page, so nothing happens, not even the
    // haptic tick.
    if (!nav) co_return;
    Haptics::medium();
    // The page gets the archived list as it stands now, plus two callbacks into this screen: one
    // opens a chat, the other rebuilds the list behind it. Both test self, since the page does not
    // keep the screen alive.
    auto* page = new ArchivedChatsScreen(
        m_s.archivedList(),
        [self](const ChatRecord& chat) {
            if (self)
                fireAndForget([self, chat] { return self ? self->openChat(chat) : ChatsScreen::noTask(); });
        },
        [self] {
            if (self) self->rebuild();
        });
    // Waits for the page to be closed, then reloads the list if the screen is still there.
    co_await nav->pushForResult(page);
    if (self) co_await self->load();
}

QCoro::Task<> ChatsActions::archiveMenu() {
    QPointer<ChatsScreen> self(&m_s);
    const SheetBuilder build = [](AppSheet* sheet) -> QWidget* {
        auto* item = new SheetItem(bold(icons::eyeSlash), QStringLiteral("Скрыть архив"),
                                   [sheet] { sheet->closeWith(1); });
        item->setObjectName(QStringLiteral("hideArchive"));
        return item;
    };
    // The sheet has a single item, so any value means "hide" and the number itself is not looked
    // at.
    const std::optional<int> choice = co_await showAppSheet<int>(&m_s, build);
    if (!self || !choice) co_return;
    // While this flag is set, rebuild() leaves out the archive row. A long press on the product
    // title in the header still opens the archive, as the toast says.
    AppState::instance().setArchiveHidden(true);
    toast(self, QStringLiteral("Архив скрыт. Чтобы открыть — удерживай «Quorvane» сверху"), false,
          bold(icons::archive));
}
