// The frame of a console tab that shows a server list: it loads when first shown, numbers its loads so
// that only the latest applies, and shows the loading, error, empty or content view its form asks for.
// The content is one virtualised list in a pull-to-refresh control; a subclass gives the rows.
#pragma once

#include "admin/admin_common.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

class LazyList;
class PullToRefresh;
class QAbstractScrollArea;
class QVBoxLayout;

class AdminListTab : public QWidget {
    Q_OBJECT
public:
    // `buildAhead`: rows beyond the view are built while the event loop is idle (rows costly to bind).
    AdminListTab(AdminForm form, QWidget* parent = nullptr, bool buildAhead = false);

    const QList<QJsonObject>& rows() const { return m_rows; }
    const AdminTabState& state() const { return m_state; }
    AdminView view() const { return m_view; }
    LazyList* list() const { return m_list; }
    // Loads that ended, whatever their outcome (tests wait on it).
    int loadsFinished() const { return m_finished; }

    // Reads the list again; the current view stays until the answer arrives.
    QCoro::Task<> load();

Q_SIGNALS:
    void viewChanged();

protected:
    virtual QCoro::Task<QJsonArray> fetch() = 0;
    // The empty view of the tab (a scrolling placeholder).
    virtual QAbstractScrollArea* makeEmptyView() = 0;
    // Gives the content list its rows after every change of `rows()`.
    virtual void fillList() = 0;
    // A tab whose list carries more than its rows (filters over them) shows it also when it is empty.
    virtual bool listsWhenEmpty() const { return false; }

    // A row was changed or removed in place: the view follows.
    void setRows(QList<QJsonObject> rows);
    int indexOfId(const QString& id) const;
    // The list's key for a row: `key`, or with the position added when an earlier row took it (a server
    // may repeat an id or leave it out).
    static QString uniqueKey(QSet<QString>& taken, const QString& key, int index);
    // What stands above the views (the search field of a searching tab).
    QVBoxLayout* column() const { return m_column; }
    void showEvent(QShowEvent* event) override;
    void refreshView();

private:
    void startLoad();

    AdminForm m_form;
    AdminTabState m_state;
    AdminLoads m_loads;
    AdminView m_view = AdminView::Loading;
    QList<QJsonObject> m_rows;
    QVBoxLayout* m_column;
    LazyList* m_list;
    PullToRefresh* m_pull;
    QPointer<QWidget> m_other; // the loading, error or empty view while one shows
    QPointer<PullToRefresh> m_otherPull;
    bool m_started = false;
    bool m_viewBuilt = false;
    int m_finished = 0;
};
