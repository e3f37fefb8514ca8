// A person's profile page. A stand-in until the profile screen lands: it shows the name and closes
// with nothing.
#pragma once

#include "auth/section_page.h"

#include <QString>
#include <optional>

class UserInfoScreen : public SectionPage {
    Q_OBJECT
public:
    UserInfoScreen(QString userId, std::optional<QString> chatId, QString name,
                   std::optional<QString> avatarUrl, QWidget* parent = nullptr);

    const QString& userId() const { return m_userId; }
    const std::optional<QString>& chatId() const { return m_chatId; }

private:
    QString m_userId;
    std::optional<QString> m_chatId;
    std::optional<QString> m_avatarUrl;
};
