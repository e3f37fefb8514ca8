// What the chats tab does to chats without opening them: selection, pins, archive, mutes, the chat
// menu, deletion and the bulk actions; then opening chats and the archive, search and compose.
#include "chats/archived_chats_screen.h"
#include "chats/chat_icons.h"
#include "chats/chat_list_logic.h"
#include "chats/chat_tile.h"
#include "chats/chats_screen.h"
#include "chats/create_chat_form.h"
#include "chats/join_preview.h"
#include "chats/mute_sheet.h"
#include "chats/new_chat_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/avatar.h"
#include "ui/dialogs.h"
#include "ui/haptics.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/placeholder_page.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

// ---------------------------------------------------------------- selection

void ChatsScreen::toggleSel(const QString& chatId) {
    Haptics::selection();
    if (!m_selected.remove(chatId)) m_selected.insert(chatId);
    m_swipes->closeAll();
    rebuild();
}

void ChatsScreen::clearSel() {
    m_selected.clear();
    rebuild();
}

QList<ChatRecord> ChatsScreen::selChats() const {
    QList<ChatRecord> chosen;
    for (const ChatRecord& chat : m_chats) {
        if (m_selected.contains(chat.id())) chosen.append(chat);
    }
    return chosen;
}

// ---------------------------------------------------------------- one chat

void ChatsScreen::togglePin(const QString& chatId) {
    AppState& state = AppState::instance();
    if (state.togglePin(chatId)) return;
    toast(this,
          state.isPremium() ? QStringLiteral("Можно закрепить до 10 чатов")
                            : QStringLiteral("Можно закрепить до 5 чатов. С Premium — до 10"),
          true, chaticon::pin);
}

void ChatsScreen::toggleArchive(const QString& chatId) {
    AppState& state = AppState::instance();
    state.setArchived(chatId, !state.isArchived(chatId));
}

QCoro::Task<> ChatsScreen::toggleMuteFromList(QString chatId) {
    if (AppState::instance().isMuted(chatId)) {
        AppState::instance().unmute(chatId);
        co_return;
    }
    co_await showMuteSheet(this, chatId);
}

QCoro::Task<> ChatsScreen::chatMenu(ChatRecord chat) {
    QPointer<ChatsScreen> self(this);
    AppState& state = AppState::instance();
    const QString id = chat.id();
    const bool pinned = state.isPinned(id);
    const bool muted = state.isMuted(id);
    const bool archived = state.isArchived(id);
    enum Choice { Pin = 1, Read, Mute, Archive, Block, Delete };
    QString lastTitle;
    Glyph lastIcon = chaticon::leave;
    if (chat.isDirect()) {
        lastTitle = QStringLiteral("Удалить чат");
        lastIcon = chaticon::trash;
    } else if (chat.isOwner()) {
        lastTitle = QStringLiteral("Удалить или покинуть");
    } else {
        lastTitle = chat.isChannel() ? QStringLiteral("Отписаться") : QStringLiteral("Покинуть группу");
    }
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
        const auto item = [&](Glyph icon, const QString& title, int choice, bool danger = false) {
            column->addWidget(new SheetItem(
                icon, title, [sheet, choice] { sheet->closeWith(choice); }, danger));
        };
        item(chaticon::pin, pinned ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"), Pin);
        if (chat.unreadCount() >= 1) item(chaticon::read, QStringLiteral("Отметить прочитанным"), Read);
        item(muted ? chaticon::sound : chaticon::mute,
             muted ? QStringLiteral("Включить звук") : QStringLiteral("Без звука"), Mute);
        item(archived ? chaticon::unarchive : chaticon::archive,
             archived ? QStringLiteral("Убрать из архива") : QStringLiteral("В архив"), Archive);
        if (canBlock) item(chaticon::block, QStringLiteral("Заблокировать"), Block, true);
        item(lastIcon, lastTitle, Delete, true);
        return box;
    };
    const std::optional<int> choice = co_await showAppSheet<int>(this, build);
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
        state.setArchived(id, !archived);
        break;
    case Block: {
        const bool yes = co_await confirm(
            this, QStringLiteral("Заблокировать"),
            QStringLiteral("Заблокировать ") + chat.displayTitle() + QStringLiteral("?"),
            QStringLiteral("Пользователь не сможет писать тебе и не увидит твой профиль."), true);
        if (!self || !yes) co_return;
        const auto blocked = co_await attempt(Api::blockUser(chat.peerId()));
        if (!self) co_return;
        if (blocked)
            toast(self, QStringLiteral("Пользователь заблокирован"), false, chaticon::block);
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

QCoro::Task<> ChatsScreen::deleteChat(ChatRecord chat) {
    QPointer<ChatsScreen> self(this);
    const QString id = chat.id();
    QString title;
    QString body;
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
    entry = openDialog(this, card);
    if (!entry) co_return;
    const QVariant chosen = co_await OverlayEntry::waitClosed(entry);
    entry = nullptr;
    if (!self || !chosen.isValid()) co_return;
    const bool both = chosen.toString() == QLatin1String("both");

    m_chats.removeIf([&](const ChatRecord& c) { return c.id() == id; });
    rebuild();
    const auto deleted = co_await attempt(Api::deleteChat(id, both));
    if (deleted) {
        AppState& state = AppState::instance();
        state.setArchived(id, false);
        if (state.isPinned(id)) state.togglePin(id);
    } else if (self) {
        toast(self, deleted.error(), true);
    }
    if (self) co_await self->load();
}

// ---------------------------------------------------------------- bulk actions

QCoro::Task<> ChatsScreen::bulkRead() {
    QPointer<ChatsScreen> self(this);
    const QList<QString> ids(m_selected.begin(), m_selected.end());
    clearSel();
    // All at once: every request starts before the first is awaited.
    std::vector<QCoro::Task<>> calls;
    for (const QString& id : ids)
        calls.push_back(Api::markRead(id));
    for (QCoro::Task<>& call : calls) {
        try {
            co_await call;
        } catch (...) {
        }
    }
    if (self) co_await self->load();
}

void ChatsScreen::bulkMute() {
    AppState& state = AppState::instance();
    const QList<ChatRecord> chosen = selChats();
    bool allMuted = true;
    for (const ChatRecord& chat : chosen)
        allMuted = allMuted && state.isMuted(chat.id());
    for (const ChatRecord& chat : chosen) {
        if (allMuted)
            state.unmute(chat.id());
        else if (!state.isMuted(chat.id()))
            state.muteFor(chat.id(), std::nullopt);
    }
    if (allMuted)
        toast(this, QStringLiteral("Звук включён"), false, chaticon::sound);
    else
        toast(this, QStringLiteral("Без звука: %1").arg(chosen.size()), false, chaticon::mute);
    clearSel();
}

void ChatsScreen::bulkArchive() {
    AppState& state = AppState::instance();
    const QList<ChatRecord> chosen = selChats();
    bool allArchived = true;
    for (const ChatRecord& chat : chosen)
        allArchived = allArchived && state.isArchived(chat.id());
    for (const ChatRecord& chat : chosen)
        state.setArchived(chat.id(), !allArchived);
    toast(this,
          allArchived ? QStringLiteral("Вернули из архива")
                      : QStringLiteral("В архиве: %1").arg(chosen.size()),
          false, chaticon::archive);
    clearSel();
}

QCoro::Task<> ChatsScreen::bulkDelete() {
    QPointer<ChatsScreen> self(this);
    const QList<ChatRecord> chosen = selChats();
    if (chosen.isEmpty()) co_return;
    const bool yes = co_await confirm(
        this, QStringLiteral("Удалить"),
        QStringLiteral("Удалить ") +
            plural(chosen.size(), QStringLiteral("чат"), QStringLiteral("чата"), QStringLiteral("чатов")) +
            QStringLiteral("?"),
        QStringLiteral("Личные переписки удалятся у тебя, из групп и каналов ты выйдешь."), true);
    if (!self || !yes) co_return;
    const QSet<QString> ids = chatlist::idsOf(chosen);
    m_chats.removeIf([&](const ChatRecord& c) { return ids.contains(c.id()); });
    m_selected.clear();
    rebuild();
    // Counted by what the server accepted: a refused deletion comes back with the reload.
    int deleted = 0;
    for (const ChatRecord& chat : chosen) {
        try {
            co_await Api::deleteChat(chat.id(), false);
            ++deleted;
            AppState& state = AppState::instance();
            state.setArchived(chat.id(), false);
            if (state.isPinned(chat.id())) state.togglePin(chat.id());
        } catch (...) {
        }
    }
    if (!self) co_return;
    toast(self, QStringLiteral("Удалено: %1").arg(deleted), false, chaticon::trash);
    co_await self->load();
}

// ---------------------------------------------------------------- opening

QCoro::Task<> ChatsScreen::openChat(ChatRecord chat) {
    QPointer<ChatsScreen> self(this);
    co_await routes::openChat(this, chat.json());
    if (self) co_await self->load();
}

QCoro::Task<> ChatsScreen::openArchive() {
    QPointer<ChatsScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    Haptics::medium();
    auto* page = new ArchivedChatsScreen(
        archivedList(),
        [self](const ChatRecord& chat) {
            if (self) fireAndForget([self, chat] { return self ? self->openChat(chat) : noTask(); });
        },
        [self] {
            if (self) self->rebuild();
        });
    co_await nav->pushForResult(page);
    if (self) co_await self->load();
}

QCoro::Task<> ChatsScreen::archiveMenu() {
    QPointer<ChatsScreen> self(this);
    const SheetBuilder build = [](AppSheet* sheet) -> QWidget* {
        auto* item =
            new SheetItem(chaticon::hide, QStringLiteral("Скрыть архив"), [sheet] { sheet->closeWith(1); });
        item->setObjectName(QStringLiteral("hideArchive"));
        return item;
    };
    const std::optional<int> choice = co_await showAppSheet<int>(this, build);
    if (!self || !choice) co_return;
    AppState::instance().setArchiveHidden(true);
    toast(self, QStringLiteral("Архив скрыт. Чтобы открыть — удерживай «Quorvane» сверху"), false,
          chaticon::archive);
}

// ---------------------------------------------------------------- search

void ChatsScreen::openSearch() {
    m_searchOpen = true;
    rebuild();
}

void ChatsScreen::onQuery(const QString& text) {
    m_query = text;
    if (m_searchTimer) m_searchTimer->stop();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_people.clear();
        m_publicChats.clear();
        m_searching = false;
        rebuild();
        return;
    }
    m_searching = true;
    rebuild();
    if (!m_searchTimer) {
        m_searchTimer = new QTimer(this);
        m_searchTimer->setSingleShot(true);
        m_searchTimer->setInterval(kSearchDelayMs);
        connect(m_searchTimer, &QTimer::timeout, this, [this] {
            const QString now = m_query.trimmed();
            fireAndForget(
                [self = QPointer<ChatsScreen>(this), now] { return self ? self->runSearch(now) : noTask(); });
        });
    }
    m_searchTimer->start();
}

QCoro::Task<> ChatsScreen::runSearch(QString text) {
    QPointer<ChatsScreen> self(this);
    const chatlist::SearchPlan plan = chatlist::searchPlan(text);
    std::optional<QCoro::Task<QJsonArray>> peopleCall;
    std::optional<QCoro::Task<QJsonArray>> chatsCall;
    if (plan.people) peopleCall.emplace(Api::searchUsers(text));
    if (plan.publicChats) chatsCall.emplace(Api::searchPublicChats(text));
    bool ok = true;
    QJsonArray people;
    QJsonArray chats;
    // Both requests run at once; each is awaited on its own so one failure does not leave the other.
    if (peopleCall) {
        try {
            people = co_await *peopleCall;
        } catch (...) {
            ok = false;
        }
    }
    if (chatsCall) {
        try {
            chats = co_await *chatsCall;
        } catch (...) {
            ok = false;
        }
    }
    if (!self || self->m_query.trimmed() != text) co_return;
    if (ok) {
        self->m_people.clear();
        for (const QJsonValue& value : people) {
            if (value.isObject() && value.toObject().value(QLatin1String("id")).isString())
                self->m_people.append(value.toObject());
        }
        self->m_publicChats = chatlist::readChats(chats);
    }
    self->m_searching = false;
    self->rebuild();
}

void ChatsScreen::closeSearch() {
    if (m_searchTimer) m_searchTimer->stop();
    m_searchOpen = false;
    m_query.clear();
    m_people.clear();
    m_publicChats.clear();
    m_searching = false;
    rebuild();
}

QCoro::Task<> ChatsScreen::openUser(QJsonObject person) {
    QPointer<ChatsScreen> self(this);
    const QString id = person.value(QLatin1String("id")).toString();
    // A failure while the chat is open or the list reloads after it is told here too.
    auto open = [&]() -> QCoro::Task<> {
        const QStringList members{id};
        const QJsonObject chat = co_await Api::createChat(members, QStringLiteral("direct"));
        if (self) co_await self->openChat(ChatRecord(chat));
    };
    const auto opened = co_await attempt(open());
    if (!opened && self) toast(self, opened.error(), true);
}

// ---------------------------------------------------------------- compose

QCoro::Task<> ChatsScreen::compose() {
    QPointer<ChatsScreen> self(this);
    struct Entry {
        Glyph icon;
        QString title, subtitle;
    };
    const QList<Entry> entries{
        {chaticon::newChat, QStringLiteral("Новый чат"), QStringLiteral("Найти человека по юзернейму")},
        {chaticon::group, QStringLiteral("Новая группа"), QStringLiteral("Общение с друзьями и коллегами")},
        {chaticon::channel, QStringLiteral("Новый канал"), QStringLiteral("Публикации для подписчиков")},
        {chaticon::link, QStringLiteral("Вступить по ссылке"),
         QStringLiteral("Ссылка-приглашение в группу или канал")},
    };
    const SheetBuilder build = [entries](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("composeSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        for (int i = 0; i < entries.size(); ++i) {
            column->addWidget(new SheetItem(
                entries[i].icon, entries[i].title, [sheet, i] { sheet->closeWith(i); }, false,
                entries[i].subtitle));
        }
        return box;
    };
    const std::optional<int> choice = co_await showAppSheet<int>(this, build);
    if (!self || !choice || *choice < 0 || *choice >= entries.size()) co_return;
    if (*choice == 3) {
        co_await self->joinByLink();
        co_return;
    }
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    QWidget* page = *choice == 0 ? static_cast<QWidget*>(new NewChatScreen)
                                 : static_cast<QWidget*>(new CreateChatForm(*choice == 2));
    const QVariant result = co_await nav->pushForResult(page);
    if (!self) co_return;
    co_await self->load();
    if (!self) co_return;
    const QJsonObject chat = result.toJsonObject();
    if (!chat.isEmpty()) co_await self->openChat(ChatRecord(chat));
}

QCoro::Task<> ChatsScreen::joinByLink() {
    QPointer<ChatsScreen> self(this);
    AskTextOptions options;
    options.action = QStringLiteral("Открыть");
    options.hint = QStringLiteral("http://…/j/код");
    options.maxLength = 300;
    const std::optional<QString> text = co_await askText(this, QStringLiteral("Ссылка-приглашение"), options);
    if (!self || !text || text->isEmpty()) co_return;
    co_await self->openInvite(Api::inviteCodeOf(*text).value_or(text->trimmed()), false);
}

QCoro::Task<> ChatsScreen::openInvite(QString code, bool fromSearch) {
    QPointer<ChatsScreen> self(this);
    const std::optional<QJsonObject> chat = co_await showJoinPreview(this, code);
    if (!self || !chat) co_return;
    if (fromSearch) self->closeSearch();
    co_await self->load();
    if (self) co_await self->openChat(ChatRecord(*chat));
}
