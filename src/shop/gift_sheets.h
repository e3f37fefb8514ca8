// Giving a gift or premium to another person. Until the catalogue lands these are plain sheets that say
// so; they never report a gift as sent.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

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
