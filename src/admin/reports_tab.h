// The console's reports: what people reported, when and why, with the way to the reported profile.
// The tab only reads.
#pragma once

#include "admin/admin_list_tab.h"

class ReportsTab : public AdminListTab {
    Q_OBJECT
public:
    explicit ReportsTab(QWidget* parent = nullptr);

    // The reported target's name: its name, else the chat's title, else empty.
    static QString targetOf(const QJsonObject& report);
    static QString reasonOf(const QJsonObject& report);
    static QString timeOf(const QJsonObject& report);

protected:
    QCoro::Task<QJsonArray> fetch() override;
    QAbstractScrollArea* makeEmptyView() override;
    void fillList() override;
};

// One report on the card colour.
class AdminReportCard : public QWidget {
    Q_OBJECT
public:
    explicit AdminReportCard(QWidget* parent = nullptr);
    void setReport(const QJsonObject& report);

    QString title() const;
    QString time() const;
    QString reason() const;
    // The profile button, null without a target id.
    QWidget* profileButton() const { return m_profile; }
    // The chat's button of a report about a chat rather than a person, else null.
    QWidget* chatButton() const { return m_chat; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class TextLabel* m_title;
    TextLabel* m_time;
    TextLabel* m_reason;
    QWidget* m_profile = nullptr;
    QWidget* m_chat = nullptr;
    class QHBoxLayout* m_actions;
};
