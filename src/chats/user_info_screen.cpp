#include "chats/user_info_screen.h"
#include "ui/text_label.h"

#include <QVBoxLayout>

UserInfoScreen::UserInfoScreen(QString userId, std::optional<QString> chatId, QString name,
                               std::optional<QString> avatarUrl, QWidget* parent)
    : SectionPage(name, parent)
    , m_userId(std::move(userId))
    , m_chatId(std::move(chatId))
    , m_avatarUrl(std::move(avatarUrl)) {
    setObjectName(QStringLiteral("userInfo"));
    addSpace(24);
    add(new TextLabel(QStringLiteral("Профиль скоро появится"),
                      {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignCenter}));
    column()->addStretch();
}
