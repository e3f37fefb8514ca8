// Giving premium to another person.
#pragma once

#include "ui/motion.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class AnimController;
class AppSheet;
class CoinAmount;
class PrimaryButton;
class QVBoxLayout;
class QWidget;

// True when premium was given.
QCoro::Task<bool> showPremiumGift(QWidget* context, QString recipientName, QString recipientId);

// What the give-premium sheet holds while it is open: its plans (GET /coins/shop, asked every time the
// sheet opens), a failure text, and the selected plan, the second one at first.
class PremiumGiftSheetState {
public:
    const std::optional<QList<QJsonObject>>& plans() const { return m_plans; }
    const std::optional<QString>& error() const { return m_error; }
    int selected() const { return m_selected; }
    void select(int index) { m_selected = index; }

    // Fills the plans (or the failure text) when `open` still says yes after the reply; a selection past
    // the end of the new list goes back to the first plan.
    QCoro::Task<> _load(std::function<bool()> open = {});

private:
    std::optional<QList<QJsonObject>> m_plans;
    std::optional<QString> m_error;
    int m_selected = 1;
};

// One plan of the give-premium sheet: a mark, the title, the saving and the price; selecting it tints
// it amber over 160 ms.
class PremiumPlanTile : public Pressable {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 160;

    PremiumPlanTile(const QJsonObject& plan, bool selected, std::function<void()> onTap,
                    QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    // 0 plain .. 1 amber; moves over 160 ms after a change of selection.
    double tint() const { return look(); }
    void setSelected(bool selected);
    // The saving badge ("−20%"), empty without one.
    QString badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double look() const; // 0 plain .. 1 selected

    bool m_selected;
    QString m_badge;
    AnimController* m_fade;
    QWidget* m_mark;
};

// The sheet that gives premium to another person for crystals: the plans, the giver's balance with a way
// to top it up, and the button that buys the chosen plan. Closes with true once premium is given.
class PremiumGiftSheet : public QWidget {
    Q_OBJECT
public:
    // `caller` is the page that opened the sheet: the wallet page goes on its navigator.
    PremiumGiftSheet(AppSheet* sheet, QWidget* caller, QString recipientId, QString recipientName);

    const PremiumGiftSheetState& state() const { return m_state; }
    const std::optional<QString>& busyPlanId() const { return m_busyPlanId; }

    QCoro::Task<> _buy();
    QWidget* _planTile(const QJsonObject& plan, bool selected, std::function<void()> onTap);

private:
    QCoro::Task<> load();
    QCoro::Task<> topUp();
    bool shown() const;
    void redraw();
    void select(int index);
    void syncButton();
    QWidget* header() const;

    AppSheet* m_sheet;
    QPointer<QWidget> m_caller;
    QString m_recipientId;
    QString m_recipientName;
    PremiumGiftSheetState m_state;
    std::optional<QString> m_busyPlanId;
    QVBoxLayout* m_body;
    QList<PremiumPlanTile*> m_tiles;
    CoinAmount* m_balance = nullptr;
    PrimaryButton* m_button = nullptr;
};
