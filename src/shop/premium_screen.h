// The premium page: what premium gives, whether the account has it and until when, a promotion code, the
// crystal prices of the plans and the two ways of buying it (roubles through the seller, crystals in the
// wallet). The account's premium state is the server's; this page shows it and asks for changes.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class AppTextField;
class CoinAmount;
class LoopGate;
class PrimaryButton;
class QVBoxLayout;
class QVariantAnimation;
class SectionCard;
class TextLabel;

// The round premium mark on the premium gradient, breathing a gold glow while a person can see it.
class PremiumGlowBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCircle = 110;
    static constexpr int kGlowMs = 2200;

    explicit PremiumGlowBadge(QWidget* parent = nullptr);

    // The glow's value now (0..1) and whether it moves.
    double glow() const { return m_t; }
    bool glowing() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followMotionSetting();

    QVariantAnimation* m_glow = nullptr; // made the first time the badge shows with motion allowed
    LoopGate* m_gate = nullptr;
    double m_t = 0;
};

// One perk: its icon on a coloured plate, the title and the comparison line.
class PremiumPerkRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlate = 40;

    PremiumPerkRow(const QJsonObject& perk, int index, QWidget* parent = nullptr);

    Glyph icon() const { return m_icon; }
    QColor plateColour() const { return m_colour; }
    QString title() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    QColor m_colour;
    TextLabel* m_title;
    TextLabel* m_text;
};

// A plan's price in crystals: the period, its saving and the price.
class PremiumPriceRow : public QWidget {
    Q_OBJECT
public:
    explicit PremiumPriceRow(const QJsonObject& plan, QWidget* parent = nullptr);

    QString period() const { return m_period; }
    QString saving() const { return m_saving; }
    qint64 price() const { return m_price; }

private:
    QString m_period;
    QString m_saving;
    qint64 m_price;
};

class PremiumScreen : public SectionPage {
    Q_OBJECT
public:
    // A server list longer than this shows its first ones only.
    static constexpr int kMaxPerks = 50;
    static constexpr int kMaxPlans = 8;
    static constexpr int kPerkStaggerMs = 40;

    explicit PremiumScreen(QWidget* parent = nullptr);
    ~PremiumScreen() override;

    // ---- state, for the views and tests ----
    bool loading() const { return m_loading; }
    const QList<QJsonObject>& perks() const { return m_perks; }
    bool redeeming() const { return m_redeeming; }
    bool plansLoaded() const { return m_plansLoaded; }
    AppTextField* promoField() const { return m_promo; }
    PrimaryButton* applyButton() const { return m_apply; }
    PremiumGlowBadge* badge() const { return m_badge; }
    QString statusText() const;
    QList<PremiumPerkRow*> perkRows() const;
    QList<PremiumPriceRow*> priceRows() const;

    // ---- what the page does ----
    QCoro::Task<> _load();
    QCoro::Task<> _redeem();
    static Glyph _icon(const QString& key);
    // "dd.MM.yyyy" from the time's own fields.
    static QString _date(const QDateTime& time);

    // ---- the rules behind the views ----
    static const QList<QJsonObject>& builtInPerks();
    static QColor perkColour(int index);
    // "Активен до …", "Активен", or the invitation for an account without premium.
    static QString statusLine(bool premium, const std::optional<QDateTime>& until);
    // The perks of a GET /premium reply: the maps of its `perks` list, none when the list is absent.
    static QList<QJsonObject> perksOf(const QJsonObject& reply);
    // The days and crystals a redemption reply says the code gave.
    static std::optional<int> promoDays(const QJsonObject& reply);
    static qint64 promoCoins(const QJsonObject& reply);
    // Redeems a code: the account takes the server's record even when the asking page has closed
    // meanwhile. Without its days the reply cannot say what the code gave: a broken reply, not a grant.
    struct PromoGrant {
        int days = 0;
        qint64 coins = 0;
    };
    static QCoro::Task<PromoGrant> redeem(QString code);
    // The success dialog's title and text.
    static QString redeemedTitle(int days, qint64 coins);
    static QString redeemedText(int days, qint64 coins, const std::optional<QDateTime>& until);

private:
    QWidget* _perkSection();
    QWidget* _promoRow();
    QWidget* _priceCard();
    void showPerks();
    void showPlans(const QList<QJsonObject>& plans);
    void followAccount();
    void setRedeeming(bool redeeming);
    void submit();
    QCoro::Task<> loadPlans();
    QCoro::Task<> showRedeemed(int days, qint64 coins);

    bool m_loading = true;
    QList<QJsonObject> m_perks;
    bool m_redeeming = false;
    bool m_plansLoaded = false;

    PremiumGlowBadge* m_badge;
    TextLabel* m_status;
    QVBoxLayout* m_perkSlot;
    AppTextField* m_promo;
    PrimaryButton* m_apply;
    CoinAmount* m_balance;
    QVBoxLayout* m_priceSlot;
};
