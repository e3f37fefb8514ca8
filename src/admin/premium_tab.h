// The console's Premium tab: the active subscriptions with the date each ends, a tap to extend or revoke
// one, and a name search that grants premium to anyone found.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <optional>

class LazyList;
class PrimaryButton;
class PullToRefresh;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

class PremiumTab : public QWidget {
    Q_OBJECT
public:
    // The search sheet lists at most this many people.
    static constexpr int kFoundLimit = 30;

    explicit PremiumTab(QWidget* parent = nullptr);

    const QList<QJsonObject>& rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_error; }
    int loadsFinished() const { return m_loadsFinished; }
    PrimaryButton* grantButton() const { return m_grant; }
    // The subscribers, built only near the view.
    LazyList* list() const { return m_list; }

    QCoro::Task<> _load();
    QCoro::Task<> _grantByName();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void showState();
    QWidget* bindRow(QWidget* existing, int kind, int index);
    void placeGrantButton();
    QCoro::Task<> pullRefresh();
    QCoro::Task<> grant(QString userId, QString name, bool hasPremium);

    QList<QJsonObject> m_rows;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_loadsFinished = 0;
    QStackedLayout* m_views;
    QScrollArea* m_scroll; // the placeholder, error and empty views
    QVBoxLayout* m_column;
    LazyList* m_list;
    PrimaryButton* m_grant;
    PullToRefresh* m_pull;
    PullToRefresh* m_pullEmpty;
};
