/*
 * Lists the promotion codes as rows of one card and lets an admin create, copy and delete them.
 * fetch() supplies the codes, fillList() turns rows() into list items, and the binder set in the
 * constructor makes the widget for an item. create() repeats askTerms() and promoRequestOf() until
 * the terms can be sent, then reloads the list; deleteCode() instead takes the row out locally
 * through setRows(). Both coroutines hold a QPointer to the tab and test it after a wait, because
 * the tab can be destroyed while a dialog or a request is pending.
 */
#include "admin/promo_tab.h"

#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/overlay_host.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>
#include <memory>

namespace {

constexpr Glyph kPromoIcon = bold(icons::ticket);
constexpr QRgb kAmber = 0xFFFFB020;
constexpr QRgb kRed = 0xFFF43F5E;
constexpr double kPromoRadius = SectionCard::kRadius;
// The binder tells the two kinds apart: a code row, and the empty room that ends the list.
enum PromoRowKind { CodeKind = 0, PromoRoomKind = 1 };

// The row title, the list key and the match in deleteCode() all read the code here, so they
// compare the same text.
QString codeOf(const QJsonObject& row) {
    return admin::idOf(row, "code");
}

// The code in a monospace face.
class CodeText : public QWidget {
public:
    explicit CodeText(QString text)
        : m_text(std::move(text)) {
        setObjectName(QStringLiteral("promoCode"));
        setFixedHeight(QFontMetrics(codeFont()).height());
    }
    // Static, so the constructor can call it while the object is still being set up. Height, width
    // hint and painting all use this font; measuring with another would clip or misplace the text.
    static QFont codeFont() {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        setFontPixels(mono, 15);
        mono.setWeight(QFont::ExtraBold);
        return mono;
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(codeFont());
        return {metrics.horizontalAdvance(m_text), metrics.height()};
    }
    // A minimum width of zero lets the layout make the widget narrower than its code; paintEvent()
    // then ends the text with an ellipsis.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(codeFont());
        p.setPen(Theme::current().onSurface);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(codeFont()).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// A code row on its part of the card: the first and last round their outer corners.
class PromoRow : public QWidget {
public:
    PromoRow() {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
    }
    // Puts a freshly built row into the holder, which becomes its parent through the layout. The
    // row must be new, since the one set before is destroyed here.
    void set(ListRow* row, bool first, bool last) {
        // On the first call this deletes null, which does nothing. Later it also takes the old row
        // out of the layout, so the holder never shows two.
        delete m_row;
        m_row = row;
        m_first = first;
        m_last = last;
        layout()->addWidget(row);
        row->show(); // measured at once, not after the layout's deferred show
        Corners corners;
        // With three codes, index 0 rounds the top, index 2 the bottom and index 1 nothing; a
        // single code is both first and last and rounds all four. The row's clip has to match the
        // shape painted below.
        corners.topLeft = corners.topRight = first ? kPromoRadius : 0;
        corners.bottomLeft = corners.bottomRight = last ? kPromoRadius : 0;
        row->setClipCorners(corners);
        update();
    }
    ListRow* row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath path;
        path.addRoundedRect(r, kPromoRadius, kPromoRadius);
        // Square off the corners that join the neighbouring rows.
        if (!m_first) path.addRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2));
        if (!m_last) path.addRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2));
        // The added rectangles overlap the rounded one. Under the default odd-even rule the
        // overlap would become a hole; winding keeps it filled, and it must be set before
        // simplified() reads the path.
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path.simplified(), cardColor());
        // A row draws the divider on its own top edge, so three rows get two dividers and the
        // first has none.
        if (!m_first)
            p.fillRect(QRectF(SectionCard::kDividerInset, 0, r.width() - SectionCard::kDividerInset, 1),
                       hairline());
    }

private:
    // Becomes null by itself if the row is destroyed elsewhere, so the next set() does not delete
    // it twice.
    QPointer<ListRow> m_row;
    bool m_first = true;
    bool m_last = true;
};

// The result is always filled, which is why promoRequestOf() dereferences it without a test.
std::optional<qint64> typedWhole(const QString& text) {
    // Text that is not a whole number counts as 0.
    return admin::parseWhole(text.trimmed()).value_or(0);
}

} // namespace

// Turns typed text into numbers and refuses terms that cannot be sent. An empty days field with 50
// coins and 1 use passes as a coins-only code; 0 days and 0 coins is refused however many uses it
// has, and so is an empty uses field, which reads as 0.
std::optional<PromoRequest> promoRequestOf(const PromoTerms& terms) {
    const qint64 days = *typedWhole(terms.days);
    const qint64 coins = *typedWhole(terms.coins);
    const qint64 uses = *typedWhole(terms.uses);
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    if (days < 0 || coins < 0 || uses < 1 || (days == 0 && coins == 0)) return std::nullopt;
    // Beyond what the request can carry: refused rather than cut.
    if (days > intMax || uses > intMax) return std::nullopt;
    PromoRequest request;
    request.days = int(days);
    request.uses = int(uses);
    // Coins stay 64-bit in the request, so they need no upper limit here, unlike days and uses,
    // which are narrowed to int.
    request.coins = coins;
    const QString code = terms.code.trimmed();
    // A blank code, spaces included, leaves the field unset rather than sending an empty string;
    // that is how a generated code is asked for.
    if (!code.isEmpty()) request.code = code;
    return request;
}

// Only grants above zero are named: 0 days, 50 coins and 3 uses left read "50 коинов · осталось
// 3", without the plus sign.
QString PromoTab::subtitleOf(const QJsonObject& row) {
    QStringList grants;
    const qint64 days = admin::whole(row, "days");
    if (days > 0) grants.append(QStringLiteral("Premium ") + plural(days, "день", "дня", "дней"));
    if (admin::whole(row, "coins") > 0)
        grants.append(serverValueText(row.value(QStringLiteral("coins"))) + QStringLiteral(" коинов"));
    return grants.join(QStringLiteral(" + ")) + QStringLiteral(" · осталось ") +
           QString::number(admin::whole(row, "uses_left"));
}

PromoTab::PromoTab(QWidget* parent)
    : AdminListTab(AdminForm::Flag, parent) {
    setObjectName(QStringLiteral("promoTab"));
    // Called with a null widget to make one, or with an earlier one to fill again. The kind is
    // tested first, since the room item carries index 0 without standing for row 0.
    list()->setBinder([this](QWidget* widget, const LazyList::Item& item) -> QWidget* {
        if (item.kind == PromoRoomKind) return widget ? widget : new QWidget;
        // The cast is valid only when a widget offered for a code item was made by this same
        // branch.
        auto* holder = widget ? static_cast<PromoRow*>(widget) : new PromoRow;
        // An item whose index is past the current rows gets its holder back unfilled instead of
        // reading outside the list.
        if (item.index >= rows().size()) return holder;
        // Copied, because the delete action keeps the record and rows() can be replaced before it
        // is tapped.
        const QJsonObject data = rows().at(item.index);
        const QString code = codeOf(data);
        QPointer<PromoTab> self(this);
        // The inner row is built anew on every bind, so no action or text of the code shown before
        // survives in a reused holder.
        auto* row = new ListRow;
        row->setObjectName(QStringLiteral("promoRow-") + code);
        row->setLeading(IconPlate{.icon = kPromoIcon, .size = 38, .color = QColor::fromRgba(kAmber)});
        row->setTitleWidget(new CodeText(code));
        row->setSubtitle(subtitleOf(data));
        auto* remove = new IconButton(
            bold(icons::trash),
            [self, data] {
                if (!self) return;
                fireAndForget([self, data]() -> QCoro::Task<> {
                    if (self) co_await self->deleteCode(data);
                });
            },
            20);
        remove->setObjectName(QStringLiteral("promoDelete"));
        remove->setColor(QColor::fromRgba(kRed));
        row->setTrailing(remove);
        row->setTapAction([self, code] {
            if (self) self->copyCode(code);
        });
        holder->set(row, item.index == 0, item.index == rows().size() - 1);
        return holder;
    });

    // A child of the tab but in no layout, so placeButton() has to position it.
    m_create = new PrimaryButton(
        QStringLiteral("Промокод"),
        [this] {
            fireAndForget([self = QPointer<PromoTab>(this)]() -> QCoro::Task<> {
                if (self) co_await self->create();
            });
        },
        this);
    m_create->setObjectName(QStringLiteral("promoCreate"));
    m_create->setIcon(bold(icons::plus));
    // Hidden until viewChanged reports a view that allows creating.
    m_create->hide();
    // The loading and error views show no floating button.
    connect(this, &AdminListTab::viewChanged, this, [this] {
        m_create->setVisible(view() == AdminView::Content || view() == AdminView::Empty);
        placeButton();
    });
}

void PromoTab::resizeEvent(QResizeEvent* event) {
    AdminListTab::resizeEvent(event);
    placeButton();
}

// Keeps the button 12 pixels from the right and bottom edges: in a 400 by 700 tab a 150 by 48
// button goes to x 238, y 640. It is raised because sibling views may have been stacked above it.
void PromoTab::placeButton() {
    const QSize size = m_create->sizeHint();
    m_create->setGeometry(width() - size.width() - 12, height() - size.height() - 12, size.width(),
                          size.height());
    m_create->raise();
}

// A failure is not caught here and reaches the caller. The id field named is the one codeOf()
// reads.
QCoro::Task<QJsonArray> PromoTab::fetch() {
    co_return co_await admin::checkedIds(Api::adminPromos(), "code");
}

QAbstractScrollArea* PromoTab::makeEmptyView() {
    auto* state =
        new EmptyState(kPromoIcon, QStringLiteral("Промокодов нет"),
                       {.subtitle = QStringLiteral("Создай код — его можно ввести в разделе Premium")});
    // Both placeholders carry this name. The new one is still outside the area when findChild()
    // runs, so the search can only find the old one.
    state->setObjectName(QStringLiteral("adminEmpty"));
    auto* area = adminEmptyView(kPromoIcon, QString());
    // The shared view holds a placeholder without a subtitle: put this one in its place.
    if (auto* old = area->findChild<EmptyState*>(QStringLiteral("adminEmpty"))) {
        QWidget* body = old->parentWidget();
        if (auto* column = qobject_cast<QVBoxLayout*>(body->layout())) {
            // replaceWidget() hands back the old layout item, which the caller must delete; the
            // old widget is not part of it and is deleted separately.
            delete column->replaceWidget(old, state);
            delete old;
        }
    }
    return area;
}

void PromoTab::fillList() {
    QList<LazyList::Item> items;
    // Collects the keys already given out, so uniqueKey() can tell a repeated code from the first.
    // The "p:" prefix keeps a code spelled "room" from sharing the key of the last item.
    QSet<QString> taken;
    for (int i = 0; i < rows().size(); ++i)
        items.append({CodeKind, LazyList::kMeasured,
                      uniqueKey(taken, QStringLiteral("p:") + codeOf(rows().at(i)), i), i});
    items.append({PromoRoomKind, kBottomRoom, QStringLiteral("room"), 0});
    list()->setItems(items);
}

void PromoTab::copyCode(const QString& code) {
    QGuiApplication::clipboard()->setText(code);
    toast(this, QStringLiteral("Скопировано"), false, bold(icons::copy));
}

// Shows the dialog filled with the given terms and waits for it to close. Nothing is validated
// here: create() does that and passes the same terms back in for another try.
QCoro::Task<std::optional<PromoTerms>> PromoTab::askTerms(PromoTerms terms) {
    auto* card = new DialogCard(QStringLiteral("Новый промокод"));
    card->setObjectName(QStringLiteral("promoDialog"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto field = [column](const QString& name, const QString& label, const QString& hint,
                          const QString& value, KeyboardKind keyboard) {
        auto* caption = new TextLabel(label, {.size = 12.5, .weight = 600, .role = TextRole::Subtle});
        auto* input =
            new AppTextField(hint, AppTextField::Options{.keyboard = keyboard, .backgroundFill = true});
        input->setObjectName(name);
        input->setText(value);
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(caption);
        box->addWidget(input);
        column->addLayout(box);
        return input;
    };
    AppTextField* code = field(QStringLiteral("promoFieldCode"), QStringLiteral("Код"),
                               QStringLiteral("пусто — сгенерировать"), terms.code, KeyboardKind::Text);
    // Only a hint to on-screen keyboards; typed letters are not converted. It is added to the
    // hints already set so that none is lost.
    if (auto* edit = qobject_cast<QLineEdit*>(code->editor()))
        edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhUppercaseOnly);
    AppTextField* days =
        field(QStringLiteral("promoFieldDays"), QStringLiteral("Дней Premium (0 — без Premium)"), {},
              terms.days, KeyboardKind::Number);
    AppTextField* coins = field(QStringLiteral("promoFieldCoins"), QStringLiteral("Коинов (0 — без коинов)"),
                                {}, terms.coins, KeyboardKind::Number);
    AppTextField* uses =
        field(QStringLiteral("promoFieldUses"), QStringLiteral("Сколько раз можно применить"), {}, terms.uses,
              KeyboardKind::Number);
    card->setContent(content);

    // The texts are taken before the dialog goes, with its fields.
    auto typed = std::make_shared<std::optional<PromoTerms>>();
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(false);
    });
    // The captured field pointers are valid because the action runs while the dialog still exists.
    // The texts are stored before close(true), so a confirmed result finds them filled in.
    card->addAction(
        QStringLiteral("Создать"), TextRole::Accent,
        [card, typed, code, days, coins, uses] {
            *typed = PromoTerms{code->text(), days->text(), coins->text(), uses->text()};
            if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
        },
        800);
    OverlayEntry* entry = openDialog(this, card);
    if (!entry) co_return std::nullopt;
    const QVariant result = co_await OverlayEntry::waitClosed(entry);
    // Only an explicit true counts as confirmed; a dialog closed in another way, with no boolean
    // result, is treated as cancelled.
    if (result.typeId() != QMetaType::Bool || !result.toBool()) co_return std::nullopt;
    co_return *typed;
}

QCoro::Task<> PromoTab::create() {
    QPointer<PromoTab> self(this);
    PromoTerms terms;
    std::optional<PromoRequest> request;
    while (!request) {
        const std::optional<PromoTerms> typed = co_await askTerms(terms);
        // Besides cancelling, leaving the tab while the dialog is open ends the flow, so no new
        // dialog opens over another page.
        if (!self || !typed || !isVisible()) co_return;
        terms = *typed;
        request = promoRequestOf(terms);
        // Wrong terms: say so and ask again with what was typed, so nothing has to be typed twice.
        if (!request)
            toast(this, QStringLiteral("Укажи дни Premium и/или коины, количество — больше 0"), true);
    }
    // The loop ends only with a request set, so it can be dereferenced here.
    const auto answer =
        co_await attempt(Api::adminCreatePromo(request->days, request->uses, request->code, request->coins));
    if (!self || !isVisible()) co_return;
    if (!answer) co_return toast(this, answer.error(), true);
    // A code we would have to cut is no code to copy: it reads as a reply without one.
    const QString code = admin::idOf(*answer, "code");
    if (code.isEmpty()) {
        toast(this, userErrorText(FormatError()), true);
    } else {
        QGuiApplication::clipboard()->setText(code);
        toast(this, QStringLiteral("Код ") + code + QStringLiteral(" создан и скопирован"), false,
              kPromoIcon);
    }
    // Read again either way: a reply without its code may still stand for a code made.
    fireAndForget([self]() -> QCoro::Task<> {
        if (self) co_await self->load();
    });
}

// The record is taken by value because the coroutine goes on after the caller's copy may be gone.
QCoro::Task<> PromoTab::deleteCode(QJsonObject row) {
    QPointer<PromoTab> self(this);
    const QString code = codeOf(row);
    const bool sure = co_await confirmDanger(this, QStringLiteral("Удалить"),
                                             QStringLiteral("Удалить код ") + code + QStringLiteral("?"));
    if (!self || !sure) co_return;
    const auto deleted = co_await attempt(Api::adminDeletePromo(code));
    if (!self) co_return;
    if (!deleted) {
        // A failure is reported only while the tab is visible and leaves the list as it was; a
        // success below updates the list even when hidden.
        if (isVisible()) toast(this, deleted.error(), true);
        co_return;
    }
    // Read after the waits, so a reload that finished meanwhile is kept. The row is found by its
    // code, since its index may have moved.
    QList<QJsonObject> left = rows();
    for (int i = 0; i < left.size(); ++i) {
        if (codeOf(left.at(i)) == code) {
            left.removeAt(i);
            // Removing shifts the later indexes, so the loop stops at the first match. If the code
            // is already gone, the list is set back unchanged.
            break;
        }
    }
    setRows(left);
}
