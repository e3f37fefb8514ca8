// Buying through the seller: when crystals or premium are not paid through the server, a person arranges
// the purchase by hand. The sheets explain the steps, hold a ready order message and lead to the seller,
// inside the service or on the outside messenger (its name, link and default seller are build settings).
#pragma once

#include "ui/motion.h"

#include "core/outside_messenger.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;

// GET /coins/shop, asked once per process: the first good reply is kept; a failure gives nothing and the
// next call asks again. Calls made while one request runs share it.
QCoro::Task<std::optional<QJsonObject>> loadShop();

// The seller-contact sheet for one purchase; completes when it has closed. Without a seller record the
// shop's is used, else the built-in default seller.
QCoro::Task<> showBuyContact(QWidget* context, QString what, QString price,
                             std::optional<QJsonObject> seller = std::nullopt, bool premium = false);

// Picks a premium plan to buy for roubles, then opens the seller-contact sheet for it.
QCoro::Task<> showPremiumRubPicker(QWidget* context);

// ---- the pieces behind them ----

// The order message: what is bought and for how much, the signed-in account (handle or user name, the
// display name in brackets) and its id ("—" when unknown).
QString _orderText(const QString& what, const QString& price);

// The seller's user name on the outside messenger: the record's without its at signs. It goes into an
// address, so anything but Latin letters, digits and "_" (or nothing) gives the default seller instead.
QString messengerUserName(const QJsonObject& seller);
// The conversation with the user there, the text prefilled (encoded as one address component).
QUrl messengerChatAddress(const QString& userName, const QString& text);

// Forgets the kept shop reply, so that each test starts as a new process does.
void resetShopCacheForTests();

// ---- views ----

// One premium plan for roubles: the mark, the title with its saving, the price and a chevron. The yearly
// plan ("p12") is outlined in gold with a glow.
class _PlanTile : public Pressable {
    Q_OBJECT
public:
    _PlanTile(QJsonObject plan, std::function<void()> onTap, QWidget* parent = nullptr);

    const QJsonObject& plan() const { return m_plan; }
    bool highlighted() const;
    QString title() const;
    QString priceText() const;
    // "выгода N%", or empty when the plan saves nothing.
    QString savingText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject m_plan;
};

// The round badge on top of the seller sheet: the premium mark on the premium gradient, else the crystal,
// in a soft glow.
class _Badge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 78;
    explicit _Badge(bool premium, QWidget* parent = nullptr);
    bool premium() const { return m_premium; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_premium;
};

// One numbered step: the number on a light accent disc, the text beside it.
class _Step : public QWidget {
    Q_OBJECT
public:
    _Step(int number, const QString& text, QWidget* parent = nullptr);
    int number() const { return m_number; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
    QWidget* m_text;
};

// The order text, selectable, with a button that copies it.
class _OrderBox : public QWidget {
    Q_OBJECT
public:
    explicit _OrderBox(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    // What the copy button does.
    void copy();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QLabel* m_label;
};
