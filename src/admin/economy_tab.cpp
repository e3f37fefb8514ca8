/*
 * Shows the coin economy as one scrolling list: four totals, then the gifts, the richest holders
 * and the latest operations. The first show or a pull starts load(), which stores the report in
 * m_load; refreshView() then picks the loading, error or content view. For content, fillList()
 * lays out keys, kinds and indexes, and bindRow() reads the report again at those indexes to build
 * each widget. The order in fillList() and the meaning of an index in bindRow() must therefore
 * stay in step.
 */
#include "admin/economy_tab.h"

#include "admin/admin_pages.h"
#include "core/api.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/text_bounds.h"
#include "gifts/gift_art.h"
#include "ui/avatar.h"
#include "ui/coins.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/painting.h"
#include "ui/pull_to_refresh.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr double kEconomyRadius = 20;

// A key that is missing or holds no array gives an empty list, so callers need no check of their
// own.
QJsonArray economyList(const QJsonObject& report, const char* key) {
    return report.value(QLatin1String(key)).toArray();
}

// A short text of the server, or a number as digits; empty for anything else.
QString economyText(const QJsonObject& map, const char* key) {
    return admin::textOrNumber(map.value(QLatin1String(key)), textbounds::kName);
}

// One piece of a card cut into rows: the card colour, rounded at the card's ends only.
class EconomyCardRow : public QWidget {
public:
    // The outer ends get 12 pixels of padding and the inner edges 8: a middle row has 8 and 8, and
    // a card of a single row has 12 and 12.
    EconomyCardRow(bool first, bool last, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_first(first)
        , m_last(last) {
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(14, first ? 12 : 8, 14, last ? 12 : 8);
        m_row->setSpacing(12);
    }
    QHBoxLayout* row() const { return m_row; }
    // The hand cursor comes with the action, so a row without one does not look clickable.
    void setOnTap(std::function<void()> tap) {
        m_tap = std::move(tap);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The middle one of three rows has no round corners, so rows laid without a gap read as one
    // card. Each row but the first draws the dividing line at its own top, inset by 14 to line up
    // with the content.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double top = m_first ? kEconomyRadius : 0, bottom = m_last ? kEconomyRadius : 0;
        p.fillPath(roundedPath(QRectF(rect()), {top, top, bottom, bottom}), cardColor());
        if (!m_first) p.fillRect(QRectF(14, 0, width() - 28, 0.5), hairline());
    }
    // Without an action the press is ignored and goes on to the parent widget. With one it is
    // accepted, which makes Qt send the matching release here.
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(bool(m_tap)); }
    // Acts on release and only inside the row, so a press can be called off by dragging away.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_tap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_tap();
    }

private:
    bool m_first, m_last;
    QHBoxLayout* m_row;
    std::function<void()> m_tap;
};

// A figure card: the icon plate, the grouped value and the label.
QWidget* economyFigureCard(const QString& label, qint64 value, Glyph icon, QRgb color) {
    auto* card = new EconomyCardRow(true, true);
    card->setObjectName(QStringLiteral("economyFigure"));
    card->setProperty("label", label);
    // Outside the class this name is not EconomyTab::amountText(), so the totals do not get the
    // plus sign that operations carry.
    card->setProperty("value", amountText(value));
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new IconTile({.icon = icon, .size = 34, .color = QColor::fromRgba(color)}), 0,
                      Qt::AlignLeft);
    column->addWidget(new TextLabel(amountText(value), {.size = 22, .weight = 900, .maxLines = 1}));
    column->addWidget(
        new TextLabel(label, {.size = 12.5, .weight = 600, .role = TextRole::Subtle, .maxLines = 1}));
    card->row()->addLayout(column, 1);
    return card;
}

// An empty line gets no label at all, so the title stands without the spacing below it.
QWidget* economyTextColumn(const QString& title, const QString& line, int titleLines = 2) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* head = new TextLabel(title, {.size = 14.5, .weight = 700, .maxLines = titleLines});
    head->setObjectName(QStringLiteral("economyTitle"));
    auto* sub = new TextLabel(line, {.size = 12.5, .role = TextRole::Subtle, .maxLines = 2});
    sub->setObjectName(QStringLiteral("economyLine"));
    column->addWidget(head);
    if (!line.isEmpty())
        column->addWidget(sub);
    else
        delete sub;
    return box;
}

} // namespace

EconomyTab::EconomyTab(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("economyTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    LazyList::Options options;
    options.margins = QMargins(16, 12, 16, 24);
    // Rows are not handed on to other items, as the kinds build quite different widgets and
    // bindRow() creates each one from scratch.
    options.reuse = false;
    m_list = new LazyList(options, this);
    m_list->setObjectName(QStringLiteral("economyList"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        // Keys carry the load they came from, so a kept row still shows its own content.
        return row ? row : bindRow(item.key, item.kind, item.index);
    });
    // Hidden until refreshView() has content to show.
    m_list->hide();
    m_column->addWidget(m_list, 1);
    m_pull = new PullToRefresh(m_list, [this] { startLoad(); });
    connect(m_list, &LazyList::pulledAtTop, m_pull, &PullToRefresh::trigger);
}

// The report's own total is not used; the sum comes from the gift list. An entry that is not an
// object is read as an empty one, and an empty list gives 0.
qint64 EconomyTab::revenueOf(const QJsonObject& report) {
    qint64 sum = 0;
    for (const QJsonValue& row : economyList(report, "gifts"))
        sum += admin::whole(row.toObject(), "revenue");
    return sum;
}

// Gives "+5" for 5, "0" for 0 and "-5" for -5, where the minus comes from the number itself.
QString EconomyTab::amountText(qint64 amount) {
    return amount >= 1 ? QStringLiteral("+") + QString::number(amount) : QString::number(amount);
}

// Splits at the same point as amountText(), so green and plus go together; zero takes the loss
// colour.
QColor EconomyTab::amountColor(qint64 amount) {
    return QColor::fromRgba(amount >= 1 ? kGain : kLoss);
}

// With 3 sold of 10, 1 converted and 0 upgraded it reads "куплено 3 из 10 · обменяли 1 · улучшили
// 0". A missing or null supply leaves out the "из" part.
QString EconomyTab::giftLine(const QJsonObject& gift) {
    QString line = QStringLiteral("куплено ") + economyText(gift, "sold");
    const QJsonValue supply = gift.value(QStringLiteral("supply"));
    if (!supply.isUndefined() && !supply.isNull())
        line += QStringLiteral(" из ") + economyText(gift, "supply");
    line += QStringLiteral(" · обменяли ") + economyText(gift, "converted");
    line += QStringLiteral(" · улучшили ") + economyText(gift, "upgraded");
    return line;
}

// Loading waits for the first show, so a tab never opened sends no request. The view is refreshed
// first, to have something on screen until the answer comes. Later shows, or a load started
// earlier, find m_started set and do nothing more.
void EconomyTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    refreshView();
    startLoad();
}

// The common entry for the first show, the pull and the retry of the body view. The task may
// outlive the tab, hence the guarded pointer.
void EconomyTab::startLoad() {
    m_started = true;
    fireAndForget([self = QPointer<EconomyTab>(this)]() -> QCoro::Task<> {
        if (self) co_await self->load();
    });
}

QCoro::Task<> EconomyTab::load() {
    m_started = true;
    QPointer<EconomyTab> self(this);
    const bool applied = co_await m_load.run(this, Api::adminEconomy());
    if (!self) co_return;
    // Ends the pull indicator before the result is checked, so it also stops when the answer was
    // not applied.
    m_pull->finish();
    if (!applied) co_return;
    refreshView();
}

// fillList() reads the report without a check, so it runs only when the content view was chosen.
// The signal is sent on each call, even if the view stays the same.
void EconomyTab::refreshView() {
    if (m_body.show(m_load.report().has_value(), m_load.error(), m_list, m_column, [this] { startLoad(); }) ==
        AdminView::Content) {
        fillList();
        m_list->show();
    }
    Q_EMIT viewChanged();
}

void EconomyTab::fillList() {
    // Each fill gets its own number in the keys: "1:gift0" becomes "2:gift0" after a reload. The
    // binder returns an existing row unchanged, so with equal keys it would keep showing the old
    // report.
    ++m_generation;
    const QString tag = QString::number(m_generation) + QLatin1Char(':');
    QList<LazyList::Item> items;
    auto add = [&](int kind, const QString& key, int index) {
        items.append({kind, LazyList::kMeasured, tag + key, index});
    };
    // The two rows of totals are there even when all the lists are empty.
    add(FiguresKind, QStringLiteral("figures0"), 0);
    add(FiguresKind, QStringLiteral("figures1"), 1);
    add(LabelKind, QStringLiteral("label0"), 0);
    const int gifts = int(economyList(*m_load.report(), "gifts").size());
    // For labels and notes the index names the section: 0 for gifts, 1 for holders, 2 for
    // operations.
    if (gifts == 0) add(NoteKind, QStringLiteral("gifts-empty"), 0);
    // Here the index is the place in the report's array, which bindRow() uses to find the entry
    // again.
    for (int i = 0; i < gifts; ++i)
        add(GiftKind, QStringLiteral("gift") + QString::number(i), i);
    add(LabelKind, QStringLiteral("label1"), 1);
    const int top = int(economyList(*m_load.report(), "top").size());
    if (top == 0) add(NoteKind, QStringLiteral("top-empty"), 1);
    for (int i = 0; i < top; ++i)
        add(HolderKind, QStringLiteral("holder") + QString::number(i), i);
    add(LabelKind, QStringLiteral("label2"), 2);
    const int operations = int(economyList(*m_load.report(), "transactions").size());
    if (operations == 0) add(NoteKind, QStringLiteral("operations-empty"), 2);
    for (int i = 0; i < operations; ++i)
        add(OperationKind, QStringLiteral("operation") + QString::number(i), i);
    m_list->setItems(items);
}

// Relies on a report being present, which holds because fillList() creates the items from one.
// Kind and index decide the content; the key plays no part.
QWidget* EconomyTab::bindRow(const QString& key, int kind, int index) {
    const QJsonObject& report = *m_load.report();
    switch (kind) {
    case FiguresKind: {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("economyFigures"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 10);
        line->setSpacing(10);
        // Each row holds two cards with equal stretch, so they share the width evenly.
        if (index == 0) {
            line->addWidget(economyFigureCard(QStringLiteral("коинов выдано"),
                                              admin::whole(report, "coins_issued"), fill(icons::sparkle),
                                              0xFFFFB020),
                            1);
            line->addWidget(economyFigureCard(QStringLiteral("коинов потрачено"),
                                              admin::whole(report, "coins_spent"),
                                              bold(icons::arrowsLeftRight), 0xFFF43F5E),
                            1);
        } else {
            line->addWidget(economyFigureCard(QStringLiteral("подарков всего"),
                                              admin::whole(report, "gifts_total"), bold(icons::gift),
                                              0xFFEC4899),
                            1);
            // Computed from the gift list, unlike the other three totals, which are read from the
            // report directly.
            line->addWidget(economyFigureCard(QStringLiteral("выручка подарков"), revenueOf(report),
                                              bold(icons::trophy), 0xFF22C55E),
                            1);
        }
        return row;
    }
    case LabelKind: {
        // The order must match the label indexes given in fillList(); an index outside the list
        // gives an empty text.
        static const QStringList labels{QStringLiteral("Подарки"), QStringLiteral("Самые богатые"),
                                        QStringLiteral("Последние операции")};
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 10, 0, 6);
        column->addWidget(new SectionLabel(labels.value(index)));
        return box;
    }
    case NoteKind: {
        auto* card = new EconomyCardRow(true, true);
        card->setObjectName(QStringLiteral("economyNote"));
        // Only the holders say that the list is empty; the other cards stay empty.
        if (index == 1)
            card->row()->addWidget(new TextLabel(QStringLiteral("Пока ни у кого нет коинов"),
                                                 {.size = 14, .role = TextRole::Subtle}));
        else
            card->setMinimumHeight(16);
        return card;
    }
    case GiftKind: {
        const QJsonArray gifts = economyList(report, "gifts");
        const QJsonObject gift = gifts.at(index).toObject();
        // Of three gifts, index 0 is rounded at the top and index 2 at the bottom; a single gift
        // is both first and last.
        auto* card = new EconomyCardRow(index == 0, index == gifts.size() - 1);
        card->setObjectName(QStringLiteral("economyGift"));
        card->row()->addWidget(new GiftArt(gift, 44, false));
        card->row()->addWidget(economyTextColumn(economyText(gift, "title"), giftLine(gift)), 1);
        card->row()->addWidget(new CoinAmount(admin::whole(gift, "price"), 14));
        return card;
    }
    case HolderKind: {
        const QJsonArray top = economyList(report, "top");
        const QJsonObject holder = top.at(index).toObject();
        auto* card = new EconomyCardRow(index == 0, index == top.size() - 1);
        card->setObjectName(QStringLiteral("economyHolder"));
        QString name = economyText(holder, "display_name");
        // An empty name gives the avatar a "?", while the title beside it shows just the rank.
        const QString avatarName = name.isEmpty() ? QStringLiteral("?") : name;
        Avatar::Options look;
        look.picture = admin::pictureOf(holder);
        card->row()->addWidget(new Avatar(avatarName, 40, look));
        // The rank is the place in the server's list plus one, so index 0 shows "1."; nothing is
        // sorted here.
        card->row()->addWidget(
            economyTextColumn(QString::number(index + 1) + QStringLiteral(". ") + name, {}, 1), 1);
        card->row()->addWidget(new CoinAmount(admin::whole(holder, "coins"), 14));
        const QString id = admin::idOf(holder);
        QPointer<EconomyTab> self(this);
        // The id is copied, so the tap does not depend on the report still being the same. Without
        // an id there is no account to open and the tap does nothing.
        card->setOnTap([self, id] {
            if (!self || id.isEmpty()) return;
            fireAndForget([self, id]() -> QCoro::Task<> {
                if (self) co_await openAdminUserDetail(self, id);
            });
        });
        return card;
    }
    case OperationKind: {
        const QJsonArray operations = economyList(report, "transactions");
        const QJsonObject operation = operations.at(index).toObject();
        auto* card = new EconomyCardRow(index == 0, index == operations.size() - 1);
        card->setObjectName(QStringLiteral("economyOperation"));
        const QString line = economyText(operation, "name") + QStringLiteral(" · ") +
                             adminDate(operation.value(QStringLiteral("created_at")));
        card->row()->addWidget(economyTextColumn(economyText(operation, "title"), line, 1), 1);
        const qint64 amount = admin::whole(operation, "amount");
        // Inside the class the name means EconomyTab::amountText(), so an income carries its plus,
        // and the colour is taken from the same amount.
        auto* value =
            new TextLabel(amountText(amount), {.size = 15, .weight = 900, .color = amountColor(amount)});
        value->setObjectName(QStringLiteral("economyAmount"));
        card->row()->addWidget(value);
        return card;
    }
    default:
        break;
    }
    Q_UNUSED(key);
    // An unknown kind still gives the list a widget, an empty one, instead of null.
    return new QWidget;
}
