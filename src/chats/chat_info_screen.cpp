#include "chats/chat_info_screen.h"
#include "ui/text_label.h"

#include <QVBoxLayout>

ChatInfoScreen::ChatInfoScreen(QString chatId, QJsonObject chat, QWidget* parent)
    : SectionPage(chat.value(QLatin1StringView("title")).toString(), parent)
    , m_chatId(std::move(chatId))
    , m_chat(std::move(chat)) {
    setObjectName(QStringLiteral("chatInfo"));
    addSpace(24);
    add(new TextLabel(QStringLiteral("Информация о чате скоро появится"),
                      {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignCenter}));
    column()->addStretch();
}
