// Starting a conversation that does not exist yet: find a person or a built-in bot and open the direct
// chat, or go on to create a group or a channel. Closes with the chat map the server returned.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

class QStackedLayout;
class QVBoxLayout;

class NewChatScreen : public Page {
    Q_OBJECT
public:
    explicit NewChatScreen(QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    const QJsonArray& bots() const { return m_bots; }

    QCoro::Task<> _pick();
    QCoro::Task<> _openBot(QJsonObject bot);
    QCoro::Task<> _create(bool channel);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildView();
    QCoro::Task<> _loadBots();
    QCoro::Task<> _openDirect(QString userId);
    void setBusy(bool busy);
    void rebuildList();

    bool m_busy = false;
    bool m_pickedOnce = false;
    QJsonArray m_bots;
    QStackedLayout* m_stack = nullptr;
    QVBoxLayout* m_column = nullptr;
};
