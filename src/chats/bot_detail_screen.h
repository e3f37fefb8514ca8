// The page of one of the account's own bots: chat with it, its picture, name, description and commands,
// a new token, the update address, an example program, and deletion. Every edit is one PATCH of the bot
// and the page shows what the server answers.
#pragma once

#include "chats/column_page.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class BotDetailScreen : public ColumnPage {
    Q_OBJECT
public:
    explicit BotDetailScreen(QJsonObject bot, QWidget* parent = nullptr);

    const QJsonObject& bot() const { return m_b; }
    bool busy() const { return m_busy; }
    QString _id() const;
    QJsonArray _commands() const;
    // The example program for the server this client talks to.
    static QString _example();

    QCoro::Task<> _photo();
    QCoro::Task<> _rename();
    QCoro::Task<> _about();
    QCoro::Task<> _addCommand();
    QCoro::Task<> _removeCommand(QJsonObject command);
    QCoro::Task<> _edit(QJsonObject fields, QString ok = QStringLiteral("Сохранено"));
    QCoro::Task<> _newToken();
    QCoro::Task<> _delete();

private:
    void redraw();
    QWidget* buildHeader();
    QWidget* buildCommands();
    QWidget* buildExample();

    QJsonObject m_b;
    bool m_busy = false;
};
