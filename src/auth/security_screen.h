// The account's server sessions (this device, the others) and the recent sign-ins.
#pragma once

#include "ui/section_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>

class PullToRefresh;

class SecurityScreen : public SectionPage {
    Q_OBJECT
public:
    explicit SecurityScreen(QWidget* parent = nullptr);

    // The relative time of a server time: "только что", minutes, today, yesterday or the date.
    static QString _when(const QString& time, const QDateTime& now = QDateTime::currentDateTime());
    // The icon of a platform text.
    static char32_t _icon(const QString& platform);

    bool isLoading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    const QJsonArray& sessions() const { return m_sessions; }
    PullToRefresh* pullToRefresh() const { return m_pull; }

    // Loads sessions and sign-ins together; also the pull, F5 and "Повторить".
    QCoro::Task<> _load();

private:
    void redraw();
    void buildLoaded();
    QWidget* _sessionTile(const QJsonObject& session);
    QWidget* eventTile(const QJsonObject& event);
    QCoro::Task<> _terminate(QJsonObject session);
    QCoro::Task<> _terminateOthers();
    void startLoad();

    QJsonArray m_sessions;
    QJsonArray m_events;
    bool m_loading = true;
    bool m_reloading = false;
    bool m_ending = false;
    std::optional<QString> m_error;
    PullToRefresh* m_pull;
};
