// "Чёрный список": the people the account has blocked, each with its way back.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

class LazyList;
class QStackedLayout;

class BlocklistScreen : public Page {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };
    static constexpr int kBarMs = 4000;

    explicit BlocklistScreen(QWidget* parent = nullptr);

    View view() const { return m_view; }
    const QList<QJsonObject>& blocked() const { return m_blocked; }
    LazyList* list() const { return m_list; }

    QCoro::Task<> load();
    // The id is taken by value because the coroutine keeps its own copy across suspension, where a
    // reference could outlive the caller's string.
    QCoro::Task<> unblock(QString userId);

private:
    void buildView();
    void refresh();
    QWidget* bindRow(int row, QWidget* existing, QWidget* parent);

    QList<QJsonObject> m_blocked;
    // Starts true, in step with m_view, so the initial state reads as Loading and not as an empty
    // list.
    bool m_loading = true;
    bool m_failed = false;
    View m_view = View::Loading;
    QStackedLayout* m_body = nullptr;
    LazyList* m_list = nullptr;
};
