// The information page of a group or channel. A stand-in until the chat information screen lands: it
// shows the chat's title and closes with nothing, so the conversation reloads its chat record.
#pragma once

#include "auth/section_page.h"

#include <QJsonObject>
#include <QString>

class ChatInfoScreen : public SectionPage {
    Q_OBJECT
public:
    ChatInfoScreen(QString chatId, QJsonObject chat, QWidget* parent = nullptr);

    const QString& chatId() const { return m_chatId; }

private:
    QString m_chatId;
    QJsonObject m_chat;
};
