// The crystal wallet: the balance, the daily bonus, buying crystal packages and premium plans, and the
// history of crystal movements. A payment made on an outside page is checked when the window comes back
// to the front.
#pragma once

#include "shop/wallet_hero.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class IconButton;
class PrimaryButton;
class PullToRefresh;

// One day of the bonus cycle: a circle with a check when done, else "+reward"; the day under it.
class WalletDayDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTodayDiameter = 38;
    static constexpr int kDiameter = 32;

    WalletDayDot(int day, qint64 reward, bool done, bool today, QWidget* parent = nullptr);

    int day() const { return m_day; }
    qint64 reward() const { return m_reward; }
    bool done() const { return m_done; }
    bool today() const { return m_today; }
    int diameter() const { return m_today ? kTodayDiameter : kDiameter; }
    // "7 🔥" for day 7, otherwise the number.
    QString label() const;
    QColor colour() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_day;
    qint64 m_reward;
    bool m_done;
    bool m_today;
};

namespace wallet {

// The status line of the daily card: the streak with its plural form and the premium doubling.
QString streakLine(const QJsonObject& daily);
// The history row's time: "dd.MM · HH:mm" in local time; empty when absent or unreadable.
QString historyTime(const QJsonValue& createdAt);
// The history row's amount: "+1 500" for a credit, "−150" or "0" otherwise.
QString historyAmount(qint64 amount);
// How many crystals the package card at `index` shows: one for the first two, two for the next two, three
// from the fifth on.
int packageCrystals(int index);
// The daily rewards as whole numbers, each cut toward zero; anything that is no number counts as 0.
QList<qint64> dailyRewards(const QJsonObject& daily);
// What a redeemed code gave, as the message says it: "+50 коинов и Premium на 7 дн.".
QString promoMessage(qint64 coins, qint64 days);
// A payment page goes outside only when it is an http or https address with a host.
bool acceptablePaymentPage(const QString& address);

} // namespace wallet

class WalletScreen : public SectionPage {
    Q_OBJECT
public:
    static constexpr int kHistoryRows = 40;
    static constexpr int kPaymentChecks = 10;
    static constexpr int kPaymentPauseMs = 3000;

    explicit WalletScreen(QWidget* parent = nullptr);

    // ---- state, for the views and tests ----
    const std::optional<QJsonObject>& walletReply() const { return m_wallet; }
    const std::optional<QJsonArray>& history() const { return m_history; }
    const std::optional<QString>& errorText() const { return m_error; }
    const std::optional<QString>& pendingPaymentId() const { return m_pendingPaymentId; }
    bool claiming() const { return m_claiming; }
    bool purchasing() const { return m_purchasing; }
    bool checkingPayment() const { return m_checking; }
    int loadsFinished() const { return m_loadsFinished; }
    // The pause between two payment checks (tests shorten it).
    void setPaymentPauseMs(int ms) { m_pauseMs = ms; }
    int paymentPauseMs() const { return m_pauseMs; }

    // ---- what the screen does ----
    QCoro::Task<> _load();
    qint64 _balance() const;
    QCoro::Task<> _claim();
    QCoro::Task<> _buy(QJsonObject package);
    QCoro::Task<> _contact(QJsonObject package);
    QCoro::Task<> _checkPayment();
    QCoro::Task<> _premium(QJsonObject plan, bool gift);
    QCoro::Task<> _promo();
    // The plan's menu: "me", "gift" or "rub".
    QCoro::Task<> _planMenu(QJsonObject plan);
    // The window came to the front (or left it).
    void didChangeAppLifecycleState(Qt::ApplicationState state);

private:
    bool isOpen() const;
    void redraw();
    QWidget* _hero();
    QWidget* _daily();
    QWidget* _packages();
    QWidget* _premiumPlans();
    QWidget* _tips();
    QWidget* _historyList();
    QCoro::Task<> pullRefresh();
    QCoro::Task<> buyPackage(QJsonObject package);
    QCoro::Task<> buyPremium(QJsonObject plan, bool gift);
    std::optional<QJsonObject> seller() const;

private:
    QString m_accountId; // whose wallet this is: a reply for another account is not kept as the balance
    std::optional<QJsonObject> m_wallet;
    std::optional<QJsonArray> m_history;
    std::optional<QString> m_error;
    std::optional<QString> m_pendingPaymentId;
    bool m_claiming = false;
    bool m_purchasing = false; // a package or premium purchase runs: the cards ignore taps
    bool m_checking = false;   // a payment check runs: a second activation joins it
    int m_loadsFinished = 0;
    int m_pauseMs = kPaymentPauseMs;
    IconButton* m_promoButton;
    PullToRefresh* m_pull;
    WalletFigure* m_heroAmount = nullptr;
    WalletBalanceCount* m_heroCount; // lives with the screen: a new balance counts on from the shown one
    PrimaryButton* m_claimButton = nullptr;
};
