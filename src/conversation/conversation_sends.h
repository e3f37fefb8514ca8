// What the user sends into one conversation: texts, media files, GIFs, edits and the retry of a failed
// message, each shown at once as a provisional message. Part of one ConversationController.
#pragma once

#include "conversation/conversation_controller.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class ConversationSends {
public:
    explicit ConversationSends(ConversationController& conversation)
        : m_c(conversation) {}

    using TextSend = TextSendOptions;
    QCoro::Task<bool> sendText(QString text, TextSend options);
    QCoro::Task<bool> saveEdit(QString messageId, QString text);
    QCoro::Task<> sendMedia(QString path, QString kind, std::optional<QString> fileName, QString text);
    QCoro::Task<> sendGif(QString url);
    QCoro::Task<> postAndShow(QString text, QString kind);
    QCoro::Task<> retry(QString messageId);

private:
    ConversationController& m_c;
};
