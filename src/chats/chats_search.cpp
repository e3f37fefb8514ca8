// Search and compose on the chats tab.
#include "chats/chats_search.h"

#include "chats/chat_list_logic.h"
#include "chats/chat_tile.h"
#include "chats/chats_screen.h"
#include "chats/create_chat_form.h"
#include "chats/join_preview.h"
#include "chats/new_chat_screen.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QTimer>
#include <QVBoxLayout>

// ---------------------------------------------------------------- search

void ChatsSearch::openSearch() {
    m_s.m_searchOpen = true;
    m_s.rebuild();
}

// Stores the text as typed. Blank text empties the results at once without a request; other text
// restarts a delay, and runSearch follows only when that has run out.
void ChatsSearch::onQuery(const QString& text) {
    m_s.m_query = text;
    // The stop comes before the blank check, so a run still waiting for the previous text cannot
    // start after the results were emptied.
    if (m_s.m_searchTimer) m_s.m_searchTimer->stop();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_s.m_people.clear();
        m_s.m_publicChats.clear();
        m_s.m_searching = false;
        m_s.rebuild();
        return;
    }
    // This turns true before the delay begins, not when the requests go out, and stays true until
    // runSearch finishes for the text that is still current.
    m_s.m_searching = true;
    m_s.rebuild();
    if (!m_s.m_searchTimer) {
        // Made on the first text that is not blank and reused afterwards; as a child of the screen
        // it is deleted with it.
        m_s.m_searchTimer = new QTimer(&m_s);
        m_s.m_searchTimer->setObjectName(QStringLiteral("searchDelay")); // tests run it out by hand
        m_s.m_searchTimer->setSingleShot(true);
        m_s.m_searchTimer->setInterval(ChatsScreen::kSearchDelayMs);
        QObject::connect(m_s.m_searchTimer, &QTimer::timeout, &m_s, [this] {
            // The query is read when the delay ends and is trimmed here, because runSearch
            // compares its argument with the trimmed query and drops the results if they differ.
            const QString now = m_s.m_query.trimmed();
            fireAndForget([self = QPointer<ChatsScreen>(&m_s), now] {
                return self ? self->m_search->runSearch(now) : ChatsScreen::noTask();
            });
        });
    }
    // Starting a running timer begins its interval again, so "a", "an" and "ann" typed faster than
    // the delay lead to one run, for "ann".
    m_s.m_searchTimer->start();
}

QCoro::Task<> ChatsSearch::runSearch(QString text) {
    QPointer<ChatsScreen> self(&m_s);
    const chatlist::SearchPlan plan = chatlist::searchPlan(text);
    std::optional<QCoro::Task<QJsonArray>> peopleCall;
    std::optional<QCoro::Task<QJsonArray>> chatsCall;
    // A QCoro task starts when it is called, not when it is awaited, so the people request is
    // already on its way when the chats request is made.
    if (plan.people) peopleCall.emplace(Api::searchUsers(text));
    if (plan.publicChats) chatsCall.emplace(Api::searchPublicChats(text));
    bool ok = true;
    QJsonArray people;
    QJsonArray chats;
    // Both requests run at once; each is awaited on its own so one failure does not leave the other.
    if (peopleCall) {
        try {
            people = co_await *peopleCall;
        } catch (const QuorvaneError&) {
            ok = false;
        }
    }
    if (chatsCall) {
        try {
            chats = co_await *chatsCall;
        } catch (const QuorvaneError&) {
            ok = false;
        }
    }
    // The screen may be gone after the awaits, so from here on only self is used. An answer for
    // "an" that arrives when the query is already "ann" is dropped without touching m_searching,
    // which now belongs to the newer text.
    if (!self || self->m_query.trimmed() != text) co_return;
    // If either request failed, both lists keep what they held before, so results of two different
    // queries are not mixed.
    if (ok) {
        self->m_people.clear();
        for (const QJsonValue& value : people) {
            // Entries without a string id are left out, since openUser needs the id to create the
            // chat.
            if (value.isObject() && value.toObject().value(QLatin1String("id")).isString())
                self->m_people.append(value.toObject());
        }
        self->m_publicChats = chatlist::readChats(chats);
    }
    self->m_searching = false;
    self->rebuild();
}

void ChatsSearch::closeSearch() {
    // This stops a run that is still waiting. One whose requests are already out is dropped in
    // runSearch, because the emptied query no longer equals its text.
    if (m_s.m_searchTimer) m_s.m_searchTimer->stop();
    m_s.m_searchOpen = false;
    m_s.m_query.clear();
    m_s.m_people.clear();
    m_s.m_publicChats.clear();
    m_s.m_searching = false;
    m_s.rebuild();
}

QCoro::Task<> ChatsSearch::openUser(QJsonObject person) {
    QPointer<ChatsScreen> self(&m_s);
    const QString id = person.value(QLatin1String("id")).toString();
    // A failure while the chat is open or the list reloads after it is told here too.
    auto open = [&]() -> QCoro::Task<> {
        const QStringList members{id};
        const QJsonObject chat = co_await Api::createChat(members, QStringLiteral("direct"));
        if (self) co_await self->openChat(ChatRecord(chat));
    };
    // The lambda refers to this coroutine's locals, so it has to be awaited here, while they still
    // exist.
    const auto opened = co_await attempt(open());
    if (!opened && self) toast(self, opened.error(), true);
}

// ---------------------------------------------------------------- compose

QCoro::Task<> ChatsSearch::compose() {
    QPointer<ChatsScreen> self(&m_s);
    struct Entry {
        Glyph icon;
        QString title, subtitle;
    };
    const QList<Entry> entries{
        {bold(icons::userPlus), QStringLiteral("Новый чат"), QStringLiteral("Найти человека по юзернейму")},
        {bold(icons::usersThree), QStringLiteral("Новая группа"),
         QStringLiteral("Общение с друзьями и коллегами")},
        {bold(icons::megaphone), QStringLiteral("Новый канал"), QStringLiteral("Публикации для подписчиков")},
        {bold(icons::link), QStringLiteral("Вступить по ссылке"),
         QStringLiteral("Ссылка-приглашение в группу или канал")},
    };
    const SheetBuilder build = [entries](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("composeSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        for (int i = 0; i < entries.size(); ++i) {
            // The sheet closes with the row's index, and the code below decides by that number: 0
            // new chat, 1 group, 2 channel, 3 invite link. Reordering the entries means changing
            // those checks too.
            column->addWidget(new SheetItem(
                entries[i].icon, entries[i].title, [sheet, i] { sheet->closeWith(i); }, false,
                entries[i].subtitle));
        }
        return box;
    };
    const std::optional<int> choice = co_await showAppSheet<int>(&m_s, build);
    if (!self || !choice || *choice < 0 || *choice >= entries.size()) co_return;
    if (*choice == 3) {
        co_await self->joinByLink();
        co_return;
    }
    Navigator* nav = Navigator::of(&m_s);
    if (!nav) co_return;
    // The casts give both branches one type, which the conditional operator needs. Choice 2 makes
    // the form a channel, choice 1 a group.
    QWidget* page = *choice == 0 ? static_cast<QWidget*>(new NewChatScreen)
                                 : static_cast<QWidget*>(new CreateChatForm(*choice == 2));
    const QVariant result = co_await nav->pushForResult(page);
    if (!self) co_return;
    // The list is loaded again whatever the page returned; only a returned chat is then opened.
    co_await self->load();
    if (!self) co_return;
    const QJsonObject chat = result.toJsonObject();
    if (!chat.isEmpty()) co_await self->openChat(ChatRecord(chat));
}

QCoro::Task<> ChatsSearch::joinByLink() {
    QPointer<ChatsScreen> self(&m_s);
    AskTextOptions options;
    options.action = QStringLiteral("Открыть");
    options.hint = QStringLiteral("http://…/j/код");
    options.maxLength = 300;
    const std::optional<QString> text = co_await askText(&m_s, QStringLiteral("Ссылка-приглашение"), options);
    if (!self || !text || text->isEmpty()) co_return;
    // When no invite code is found in the text, the trimmed text itself is used as the code.
    co_await self->openInvite(Api::inviteCodeOf(*text).value_or(text->trimmed()), false);
}

QCoro::Task<> ChatsSearch::openInvite(QString code, bool fromSearch) {
    QPointer<ChatsScreen> self(&m_s);
    const std::optional<QJsonObject> chat = co_await showJoinPreview(&m_s, code);
    if (!self || !chat) co_return;
    // Search is left only once the preview has returned a chat, so dismissing the preview keeps
    // the query and its results.
    if (fromSearch) self->closeSearch();
    co_await self->load();
    if (self) co_await self->openChat(ChatRecord(*chat));
}
