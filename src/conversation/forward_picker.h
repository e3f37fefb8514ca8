// Forwarding: the page where the target chat is chosen, and the forward of a list of messages.
#pragma once

#include "conversation/message.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

class AppTextField;
class LazyList;
class QStackedLayout;

// A full page; closes with the chosen chat record (a QJsonObject), or nothing on the way back.
class ForwardPicker : public Page {
    Q_OBJECT
public:
    explicit ForwardPicker(QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    // The records listed for the current query.
    const QList<QJsonObject>& shown() const { return m_shown; }
    AppTextField* searchField() const { return m_search; }
    LazyList* list() const { return m_list; }
    QWidget* rowFor(const QString& chatId) const;

private:
    void buildView();
    QCoro::Task<> load();
    void rebuild();
    QWidget* bindRow(int row, QWidget* existing, QWidget* parent);
    void choose(const QJsonObject& chat);

    QList<QJsonObject> m_chats;
    QList<QJsonObject> m_shown;
    bool m_loading = true;
    AppTextField* m_search = nullptr;
    QStackedLayout* m_body = nullptr;
    QWidget* m_skeleton = nullptr;
    QWidget* m_empty = nullptr;
    LazyList* m_list = nullptr;
};

// Sends the messages that can travel to a chosen chat one after another, stopping at the first
// failure, and tells how many went.
QCoro::Task<> forwardMessages(class ChatScreen* screen, QList<Message> messages);
