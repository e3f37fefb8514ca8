// The full-page picker of people: recent direct contacts at once, the server's directory as the user
// types, and the chosen user maps as its result. Also the one rule for a user's display name.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class AppTextField;
class LazyList;
class QScrollArea;
class QTimer;
class TextAction;
class QWidget;

// The name shown for a user map: display and last name, else the username, else "Пользователь".
QString userName(const QJsonObject& user);

struct PickUsersOptions {
    QString action = QStringLiteral("Готово");
    bool allowEmpty = false;
    QSet<QString> exclude;
    bool includeBots = false;
    bool multi = true;
};

// Pushes the picker; the chosen users in the order chosen, or nothing when the page was left by going back.
QCoro::Task<std::optional<QList<QJsonObject>>> pickUsers(QWidget* context, QString title,
                                                         PickUsersOptions options = {});

class UserPickerScreen : public Page {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 300;
    static constexpr int kStripHeight = 88;

    UserPickerScreen(const QString& title, PickUsersOptions options, QWidget* parent = nullptr);

    // The page result: the chosen users as a QJsonArray in a QVariant.
    static QList<QJsonObject> usersOf(const QVariant& result);

    const QList<QJsonObject>& recent() const { return m_recent; }
    const QList<QJsonObject>& results() const { return m_results; }
    const QList<QJsonObject>& selection() const { return m_selection; }
    bool loading() const { return m_loading; }
    bool searching() const { return m_searching; }
    const QString& lastQuery() const { return m_lastQuery; }
    AppTextField* searchField() const { return m_field; }
    TextAction* actionButton() const { return m_action; }
    LazyList* listView() const { return m_list; }
    QWidget* strip() const;
    // The text of the action button as drawn, and whether it works.
    QString actionText() const;
    bool actionEnabled() const;
    // What the body shows: "skeleton", "list" or "empty".
    QString bodyKind() const;
    // The live row of a user, or null while it is out of view.
    QWidget* rowFor(const QString& userId) const;

    void _tap(const QJsonObject& user);
    void _done();

private:
    void buildView(const QString& title);
    QCoro::Task<> _loadRecent();
    void _onQuery(const QString& text);
    QCoro::Task<> _search(QString text);
    bool _ok(const QJsonObject& user) const;
    bool isSelected(const QString& id) const;
    const QList<QJsonObject>& shownList() const;
    bool queryTyped() const;
    void rebuild();
    void rebuildStrip();
    void finish(const QList<QJsonObject>& users);

    PickUsersOptions m_options;
    QList<QJsonObject> m_recent;
    QList<QJsonObject> m_results;
    QList<QJsonObject> m_selection;
    bool m_loading = true;
    bool m_searching = false;
    QString m_lastQuery;
    QTimer* m_debounce = nullptr;

    AppTextField* m_field = nullptr;
    TextAction* m_action = nullptr;
    QScrollArea* m_strip = nullptr;
    QWidget* m_stripRow = nullptr;
    QWidget* m_progress = nullptr;
    LazyList* m_list = nullptr;
};

// A text button of an app bar in the accent colour; drawn at 40 % while it does not work.
class TextAction : public QWidget {
    Q_OBJECT
public:
    explicit TextAction(std::function<void()> onTap, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setActive(bool active);
    bool active() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    QString m_text;
    bool m_active = true;
};
