// The console's support inbox: one row per conversation with the service's chat, in the server's order,
// marked while the person waits for an answer. A tap opens the conversation; closing it reads the inbox
// again.
#pragma once

#include "admin/admin_list_tab.h"
#include "ui/motion.h"

class SupportTab : public AdminListTab {
    Q_OBJECT
public:
    explicit SupportTab(QWidget* parent = nullptr);

    // The day of the last message ("05.03.2026"), empty when absent or unreadable.
    static QString dayOf(const QJsonObject& row);
    static QString nameOf(const QJsonObject& row);

protected:
    QCoro::Task<QJsonArray> fetch() override;
    QAbstractScrollArea* makeEmptyView() override;
    void fillList() override;

private:
    QCoro::Task<> open(QString chatId, QString name);
};

// One conversation of the inbox.
class SupportRow : public Pressable {
    Q_OBJECT
public:
    explicit SupportRow(QWidget* parent = nullptr);
    void setRow(const QJsonObject& row);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString day() const { return m_day; }
    bool waiting() const { return m_waiting; }
    // The letter or picture the avatar shows for the person.
    QString avatarName() const { return m_avatarName; }

private:
    QString m_title, m_subtitle, m_day, m_avatarName;
    bool m_waiting = false;
};

// The white "ждёт" chip on the accent colour.
class SupportWaitingChip : public QWidget {
    Q_OBJECT
public:
    explicit SupportWaitingChip(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
