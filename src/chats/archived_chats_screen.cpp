/*
 * Shows the archived chats in a lazy list, where a swipe, a long press or the context menu takes a
 * chat out of the archive. The screen works on its own copy of the chat list: rebuild turns m_list
 * into list items, and the bind callback fills a tile from m_list by index. unarchive changes
 * AppState, tells the owner through m_onChanged, then shortens the copy and rebuilds. Whether the
 * archive is hidden is held by AppState, and the eye button is synchronised from there.
 */
#include "chats/archived_chats_screen.h"

#include "chats/chat_tile.h"
#include "core/app_state.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// The factory picks the widget by this kind, and the bind callback casts to ChatTile on the
// strength of Row, so the two must agree. An Empty row keeps the content it was built with.
enum Kind { Row = 1, Empty };
}

ArchivedChatsScreen::ArchivedChatsScreen(QList<ChatRecord> chats,
                                         std::function<void(const ChatRecord&)> onOpen,
                                         std::function<void()> onChanged, QWidget* parent)
    : Page(parent)
    , m_list(std::move(chats))
    , m_onOpen(std::move(onOpen))
    , m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("archivedChatsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 12, 6);
    // Becomes null when the page is destroyed, so a callback that runs later does nothing.
    QPointer<ArchivedChatsScreen> self(this);
    auto* back = new IconButton(bold(icons::arrowLeft), [self] {
        if (self)
            if (Navigator* nav = Navigator::of(self)) nav->pop();
    });
    back->setToolTip(QStringLiteral("Назад"));
    barRow->addWidget(back);
    barRow->addWidget(new TextLabel(QStringLiteral("Архив"), {.size = 20, .weight = 800}), 1);
    m_hideButton = new IconButton(bold(icons::eyeSlash), [self] {
        if (self) self->toggleHidden();
    });
    barRow->addWidget(m_hideButton);
    column->addWidget(bar);

    // Shared by the tiles, so that scrolling can close whatever swipe is open. It is created
    // before the list because the factory passes it to new tiles.
    m_swipes = new SwipeGroup(this);
    m_view = new LazyList(
        [this](int kind) -> QWidget* {
            if (kind == Empty)
                return new EmptyState(
                    bold(icons::archive), QStringLiteral("Архив пуст"),
                    {.subtitle = QStringLiteral("Смахни чат вправо, чтобы убрать его сюда")});
            return new ChatTile(m_swipes);
        },
        [this](QWidget* row, const LazyList::Item& item) {
            // The index is checked against the current m_list, since an item may point past the
            // end of a list that has become shorter.
            if (item.kind != Row || item.index >= m_list.size()) return;
            auto* tile = static_cast<ChatTile*>(row);
            // The callbacks below keep this copy and the id instead of the index, because removing
            // a chat shifts the indices of those after it.
            const ChatRecord chat = m_list[item.index];
            ChatTileState state;
            state.muted = AppState::instance().isMuted(chat.id());
            tile->face()->setChat(chat, chatTileLook(chat, state), 54);
            const QString id = chat.id();
            QPointer<ArchivedChatsScreen> self(this);
            const QColor accent = accentColor();
            tile->setActions({SwipeAction{bold(icons::boxArrowUp), QStringLiteral("Вернуть"), accent.rgba(),
                                          turnHue(lighten(accent, 0.08), 24).rgba(),
                                          [self, id] {
                                              if (self) self->unarchive(id);
                                          }}},
                             {}, 0.2);
            tile->onTap = [self, chat] {
                if (self && self->m_onOpen) self->m_onOpen(chat);
            };
            tile->onLongPress = [self, id] {
                if (self) self->unarchive(id);
            };
            // The page is checked again inside each menu entry, because the choice is made after
            // this callback has opened the menu.
            tile->onContextMenu = [self, chat, id](const QPoint& at) {
                if (!self) return;
                showChatMenu(self, at,
                             {{bold(icons::chatCircle), QStringLiteral("Открыть"),
                               [self, chat] {
                                   if (self && self->m_onOpen) self->m_onOpen(chat);
                               }},
                              {bold(icons::boxArrowUp), QStringLiteral("Вернуть"), [self, id] {
                                   if (self) self->unarchive(id);
                               }}});
            };
        },
        this);
    m_view->setObjectName(QStringLiteral("archiveList"));
    connect(m_view, &LazyList::scrolled, m_swipes, &SwipeGroup::closeAll);
    column->addWidget(m_view, 1);
    // Keeps the button right when the setting changes elsewhere. The rows are not refreshed here:
    // m_list changes in unarchive alone.
    connect(&AppState::instance(), &AppState::listsChanged, this, [this] { syncHideButton(); });
    syncHideButton();
    rebuild();
}

// An empty list still gets one item, the placeholder. Chat items are keyed by chat id, so the key
// stays with the chat when its index moves.
void ArchivedChatsScreen::rebuild() {
    QList<LazyList::Item> items;
    if (m_list.isEmpty()) {
        items.append(LazyList::Item{Empty, 400, QStringLiteral("empty"), 0, true});
    } else {
        for (int i = 0; i < m_list.size(); ++i)
            items.append(
                LazyList::Item{Row, ChatTileFace::kHeight, QStringLiteral("chat:") + m_list[i].id(), i});
    }
    m_view->setItems(items);
}

// Icon and tooltip name what a press will do, not the present state: a hidden archive shows the
// open eye.
void ArchivedChatsScreen::syncHideButton() {
    const bool hidden = AppState::instance().archiveHidden();
    m_hideButton->setIcon(hidden ? bold(icons::eye) : bold(icons::eyeSlash));
    m_hideButton->setToolTip(hidden ? QStringLiteral("Показывать в списке чатов")
                                    : QStringLiteral("Скрыть из списка чатов"));
}

// The new value is computed once and also chooses the toast. The text for hiding tells the user
// how to open the archive afterwards, since it leaves the chat list.
void ArchivedChatsScreen::toggleHidden() {
    AppState& state = AppState::instance();
    const bool hidden = !state.archiveHidden();
    state.setArchiveHidden(hidden);
    syncHideButton();
    toast(this,
          hidden ? QStringLiteral("Архив скрыт. Открыть — удерживай «Quorvane» сверху")
                 : QStringLiteral("Архив снова виден в списке чатов"),
          false, bold(icons::archive));
}

// The id is often a reference to the string held in a tile's callback, and binding a tile replaces
// that callback, so chatId should not be read after rebuild. An id missing from m_list removes
// nothing, and taking out the last chat brings up the placeholder.
void ArchivedChatsScreen::unarchive(const QString& chatId) {
    AppState::instance().setArchived(chatId, false);
    if (m_onChanged) m_onChanged();
    m_list.removeIf([&](const ChatRecord& chat) { return chat.id() == chatId; });
    rebuild();
}
