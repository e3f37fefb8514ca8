// The console's People tab: search the accounts, see each one's state at a glance and act on one through
// its sheet. Answers of actions patch or remove the row with the same id wherever it stands by then.
#pragma once

#include "admin/admin_common.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class AppTextField;
class LazyList;
class PullToRefresh;
class QScrollArea;
class QStackedLayout;

// One account as the people search lists it.
class AdminUserRow {
public:
    explicit AdminUserRow(QJsonObject map)
        : m_map(std::move(map)) {}

    const QJsonObject& json() const { return m_map; }
    QString id() const;
    // display_name, else username, else empty.
    QString name() const;
    QString displayName() const; // empty when absent
    QString email() const;       // empty when absent
    QString handle() const;      // empty when absent
    std::optional<QString> picture() const;
    // "@handle · email", each part only when present.
    QString secondLine() const;
    qint64 coins() const;
    bool online() const { return admin::flag(m_map, "online"); }
    bool premium() const { return admin::flag(m_map, "is_premium"); }
    bool verified() const { return admin::flag(m_map, "is_verified"); }
    bool bot() const { return admin::flag(m_map, "is_bot"); }
    bool isAdmin() const { return admin::flag(m_map, "is_admin"); }
    bool banned() const { return admin::flag(m_map, "banned"); }

private:
    QJsonObject m_map;
};

class AdminUsersTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;

    explicit AdminUsersTab(QWidget* parent = nullptr);

    const QList<QJsonObject>& rows() const { return m_rows; }
    bool loading() const { return m_state.loading; }
    const std::optional<QString>& errorText() const { return m_state.error; }
    AppTextField* searchField() const { return m_search; }
    LazyList* list() const { return m_list; }
    // The view shown below the field.
    AdminView view() const { return m_view; }

    QCoro::Task<> _load();
    void _sheet(const QJsonObject& row);
    QCoro::Task<> _delete(QJsonObject row);
    QCoro::Task<> _ban(QJsonObject row);
    QCoro::Task<> _premium(QJsonObject row);
    QCoro::Task<> _verify(QJsonObject row);
    QCoro::Task<> _coins(QJsonObject row);
    QCoro::Task<> _detail(QString userId);
    // Merges the patch into the row with this id, wherever it stands now; nothing when it is gone.
    void _replace(const QString& id, const QJsonObject& patch);
    void _remove(const QString& id);

private:
    void redraw();
    void showRows();
    QWidget* buildSheet(const QJsonObject& row, class AppSheet* sheet);
    QCoro::Task<> pullRefresh();
    qsizetype indexOfId(const QString& id) const;

    AppTextField* m_search;
    QStackedLayout* m_stack;
    LazyList* m_list;
    PullToRefresh* m_pull;
    QPointer<QScrollArea> m_other; // the loading or error view while it shows
    QPointer<PullToRefresh> m_otherPull;
    std::optional<QString> m_shownError; // the reason the error view shows
    QList<QJsonObject> m_rows;
    AdminTabState m_state;
    AdminLoads m_loads;
    AdminView m_view = AdminView::Loading;
};
