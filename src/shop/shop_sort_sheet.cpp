/*
 * Builds the sheet's rows and chips and carries the user's tap back to the item list. A tap closes
 * the sheet with a string; shopSortSheet() waits for that string and passes it to
 * applySortChoice(), where the "r:" prefix tells a rarity from an order. The content is built from
 * one order and one rarity fixed at opening, so a choice takes effect by closing the sheet, not by
 * redrawing it.
 */
#include "shop/shop_sort_sheet.h"

#include "shop/shop_card.h"
#include "shop/shop_controls.h"
#include "shop/shop_models.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/wrap_row.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// One order: its label, and the check in the accent colour on the current one.
class SortOrderRow : public Pressable {
public:
    SortOrderRow(const shop::Choice& order, bool current, std::function<void()> onTap)
        : m_label(order.label)
        , m_current(current) {
        setObjectName(QStringLiteral("sortOrder_") + order.key);
        setTapAction(std::move(onTap));
        // A scale of 1 keeps the row's size under the finger; paintEvent() shows the press by a
        // darker background instead.
        setPressScale(1.0);
        setFixedHeight(46);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered() || isPressed()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(theme.onSurface, isPressed() ? 0.08 : 0.04));
            p.drawRoundedRect(QRectF(rect()).adjusted(-8, 2, 8, -2), 12, 12);
        }
        p.setFont(uiFont(15, m_current ? 700 : 500));
        p.setPen(theme.onSurface);
        // The label stops 36 px before the right edge: 24 for the check and 12 of gap, kept free
        // on unchecked rows too.
        p.drawText(QRectF(0, 0, width() - 36, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        if (m_current)
            paintGlyph(p, QRectF(width() - 24, (height() - 24) / 2.0, 24, 24), bold(icons::check),
                       accentColor(), 20);
    }

private:
    QString m_label;
    bool m_current;
};

TextLabel* heading(const QString& text) {
    return new TextLabel(text, {.size = 17, .weight = 800});
}

} // namespace

QWidget* buildShopSortSheet(AppSheet* sheet, const QString& sort, const QString& rarity) {
    // The tap callbacks live in the widgets and hold the sheet weakly, so a tap handled after the
    // sheet is gone does nothing.
    QPointer<AppSheet> owner(sheet);
    const auto closeWith = [owner](const QString& value) {
        return [owner, value] {
            if (owner) owner->closeWith(value);
        };
    };
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("shopSortSheet"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 4, 20, 18);
    column->setSpacing(0);
    column->addWidget(heading(QStringLiteral("Сортировка")));
    column->addSpacing(6);
    for (const shop::Choice& order : shop::sortOrders())
        column->addWidget(new SortOrderRow(order, order.key == sort, closeWith(order.key)));
    column->addSpacing(14);
    column->addWidget(heading(QStringLiteral("Редкость")));
    column->addSpacing(10);
    const auto chip = [&](const QString& key, const QString& label, std::optional<QColor> dot) {
        // An empty key equals an empty rarity, so the "any" chip is the selected one while no
        // rarity is set.
        auto* chip =
            new shop::Chip(label, key == rarity, closeWith(QStringLiteral("r:") + key), std::nullopt, dot);
        chip->setObjectName(QStringLiteral("rarityChip_") + (key.isEmpty() ? QStringLiteral("any") : key));
        chip->resize(chip->sizeHint());
        return chip;
    };
    QList<QWidget*> chips{chip({}, QStringLiteral("Любая"), std::nullopt)};
    for (const shop::Choice& choice : shop::rarities())
        chips.append(chip(choice.key, choice.label, shop::shopRarityColour(choice.key)));
    auto* row = new WrapRow(chips, 8, nullptr, WrapRow::Align::Start);
    row->setObjectName(QStringLiteral("rarityChips"));
    column->addWidget(row);
    return box;
}

QCoro::Task<> shopSortSheet(QWidget* page, StoreListModel* model) {
    // The list may be destroyed while the sheet is open. It is held weakly across the wait, and
    // the builder gets copies of the order and rarity so that it does not reach into the model.
    QPointer<StoreListModel> list(model);
    const QString sort = model->sort();
    const QString rarity = model->rarity();
    const SheetBuilder build = [sort, rarity](AppSheet* sheet) {
        return buildShopSortSheet(sheet, sort, rarity);
    };
    const std::optional<QString> choice = co_await showAppSheet<QString>(page, build, true);
    if (list) list->applySortChoice(choice);
}
