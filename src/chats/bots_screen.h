// The account's own bots: the list within the account's limit, creating a bot with its one-time token
// dialog, and opening a bot's page.
#pragma once

#include "chats/column_page.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class AppTextField;
class PrimaryButton;
class PullToRefresh;

namespace bots {

constexpr int kLimit = 5;
constexpr int kPremiumLimit = 20;

// 5 without premium, 20 with it.
int limit();
// The shown name: display_name, or "Бот" when absent.
QString nameOf(const QJsonObject& bot);
// A Latin letter, 1 to 28 letters, digits or underscores, then "bot" in any case.
bool validUsername(const QString& username);

} // namespace bots

// Shows the token once, to be copied by hand; nothing keeps it. Completes when the dialog closes.
QCoro::Task<> showTokenDialog(QWidget* context, QString token, bool created = false);

class BotsScreen : public ColumnPage {
    Q_OBJECT
public:
    explicit BotsScreen(QWidget* parent = nullptr);

    const QList<QJsonObject>& bots() const { return m_bots; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_error; }
    PrimaryButton* createButton() const { return m_create; }

    QCoro::Task<> _load();
    QCoro::Task<> _create();
    void _open(const QJsonObject& bot);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    QWidget* botRow(const QJsonObject& bot);
    void placeCreateButton();
    QCoro::Task<> pullRefresh();

    QList<QJsonObject> m_bots;
    bool m_loading = true;
    std::optional<QString> m_error;
    PrimaryButton* m_create;
    PullToRefresh* m_pull;
};

// The sheet that asks for the new bot's name and user name and creates it; it closes with the new bot.
class CreateBotSheet : public QWidget {
    Q_OBJECT
public:
    explicit CreateBotSheet(std::function<void(const QJsonObject&)> done, QWidget* parent = nullptr);

    AppTextField* nameField() const { return m_name; }
    AppTextField* usernameField() const { return m_username; }
    bool busy() const { return m_busy; }

    QCoro::Task<> _go();

private:
    std::function<void(const QJsonObject&)> m_done;
    AppTextField* m_name;
    AppTextField* m_username;
    PrimaryButton* m_button;
    bool m_busy = false;
};
