// One account as the administrator sees it: picture, name and badges, counters, dates, premium, the
// signed-in devices, and the ways to end its sessions, grant premium, write to it and open its profile.
#pragma once

#include "ui/glyph.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class PullToRefresh;

class UserDetailScreen : public SectionPage {
    Q_OBJECT
public:
    explicit UserDetailScreen(QString userId, QWidget* parent = nullptr);

    QString userId() const { return m_userId; }
    const std::optional<QJsonObject>& detail() const { return m_detail; }
    const std::optional<QString>& errorText() const { return m_error; }
    // Loads that have ended, failed ones included.
    int loadsFinished() const { return m_loadsFinished; }

    QCoro::Task<> _load();
    QCoro::Task<> _logoutAll();

private:
    void redraw();
    void buildDetail(const QJsonObject& user);
    QWidget* _stat(const QString& label, const QJsonValue& value, Glyph icon);
    QWidget* sessionRow(const QJsonObject& session);
    QCoro::Task<> pullRefresh();
    QCoro::Task<> grantPremium();

    QString m_userId;
    std::optional<QJsonObject> m_detail;
    std::optional<QString> m_error;
    int m_loadsFinished = 0;
    PullToRefresh* m_pull;
};
