/*
 * Builds a page for the chat and shows it in the desktop pane or on a navigator, handing back that
 * page's result. The page's lifetime drives the open chat id in AppState: set on construction,
 * cleared on destruction.
 */
#include "conversation/open_chat.h"

#include "app/placeholder_page.h"
#include "chats/chat_record.h"
#include "core/app_state.h"
#include "shell/desktop_pane.h"
#include "ui/navigator.h"

namespace {

// Records the open chat while it is shown, as the conversation will.
class ChatPlaceholder : public PlaceholderPage {
public:
    explicit ChatPlaceholder(const ChatRecord& chat)
        : PlaceholderPage(chat.displayTitle(), QStringLiteral("Переписка откроется здесь"))
        , m_chatId(chat.id()) {
        setObjectName(QStringLiteral("chatScreen"));
        setProperty("chatRecord", chat.json());
        AppState::instance().setOpenChatId(m_chatId);
    }
    ~ChatPlaceholder() override {
        AppState& state = AppState::instance();
        // Another chat's page may have set its own id before this one is destroyed; that id must
        // stay.
        if (state.openChatId() == m_chatId) state.setOpenChatId(std::nullopt);
        DesktopPane::chatClosed(m_chatId);
    }

private:
    QString m_chatId;
};

} // namespace

QCoro::Task<QVariant> openChatScreen(QWidget* context, const QJsonObject& chat) {
    const ChatRecord record(chat);
    auto* page = new ChatPlaceholder(record);
    if (DesktopPane::ready()) co_return co_await DesktopPane::open(page, record.id());
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        // Nobody has taken the page yet; deleting it also clears the open chat id its constructor
        // set.
        delete page;
        co_return QVariant();
    }
    co_return co_await nav->pushForResult(page);
}
