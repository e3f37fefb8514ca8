#include "shop/shop_sort_sheet.h"

#include "shop/shop_models.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/wrap_row.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace {

// One order: its label, and the check in the accent colour on the current one.
class SortOrderRow : public Pressable {
public:
    SortOrderRow(const shop::Choice& order, bool current, std::function<void()> onTap)
        : m_label(order.label)
        , m_current(current) {
        setObjectName(QStringLiteral("sortOrder_") + order.key);
        setTapAction(std::move(onTap));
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
        p.drawText(QRectF(0, 0, width() - 36, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        if (m_current)
            paintGlyph(p, QRectF(width() - 24, (height() - 24) / 2.0, 24, 24), bold(icons::check),
                       accentColor(), 20);
    }

private:
    QString m_label;
    bool m_current;
};

// A rarity chip: a dot in the rarity's colour (none for "any") and the bold label; filled with the accent
// when chosen.
class RarityChip : public Pressable {
public:
    RarityChip(const QString& key, const QString& label, std::optional<QColor> dot, bool selected,
               std::function<void()> onTap)
        : m_label(label)
        , m_dot(dot)
        , m_selected(selected) {
        setObjectName(QStringLiteral("rarityChip_") + (key.isEmpty() ? QStringLiteral("any") : key));
        setTapAction(std::move(onTap));
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF metrics(uiFont(13.5, 700));
        const double text = metrics.horizontalAdvance(m_label);
        setFixedSize(int(std::ceil(14 + (m_dot ? 14 : 0) + text + 14)), 36);
    }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = accentColor();
        p.setPen(QPen(m_selected ? accent : hairline(theme), 1));
        p.setBrush(m_selected ? accent : cardColor(theme));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        double x = 14;
        if (m_dot) {
            // On the accent fill the dot keeps a white rim, so a purple rarity stays visible.
            p.setPen(m_selected ? QPen(Qt::white, 1.5) : QPen(Qt::NoPen));
            p.setBrush(*m_dot);
            p.drawEllipse(QPointF(x + 4, height() / 2.0), 4, 4);
            x += 14;
        }
        p.setFont(uiFont(13.5, 700));
        p.setPen(m_selected ? QColor(Qt::white) : theme.onSurface);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    QString m_label;
    std::optional<QColor> m_dot;
    bool m_selected;
};

TextLabel* heading(const QString& text) {
    return new TextLabel(text, {.size = 17, .weight = 800});
}

} // namespace

QWidget* buildShopSortSheet(AppSheet* sheet, const QString& sort, const QString& rarity) {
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
    QList<QWidget*> chips;
    chips.append(new RarityChip({}, QStringLiteral("Любая"), std::nullopt, rarity.isEmpty(),
                                closeWith(QStringLiteral("r:"))));
    for (const shop::Choice& choice : shop::rarities())
        chips.append(new RarityChip(choice.key, choice.label, QColor::fromRgba(shop::rarityColor(choice.key)),
                                    choice.key == rarity, closeWith(QStringLiteral("r:") + choice.key)));
    auto* row = new WrapRow(chips, 8, nullptr, WrapRow::Align::Start);
    row->setObjectName(QStringLiteral("rarityChips"));
    column->addWidget(row);
    return box;
}

QCoro::Task<> shopSortSheet(QWidget* page, StoreListModel* model) {
    QPointer<StoreListModel> list(model);
    const QString sort = model->sort();
    const QString rarity = model->rarity();
    const SheetBuilder build = [sort, rarity](AppSheet* sheet) {
        return buildShopSortSheet(sheet, sort, rarity);
    };
    const std::optional<QString> choice = co_await showAppSheet<QString>(page, build, true);
    if (list) list->applySortChoice(choice);
}
