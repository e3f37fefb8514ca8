/*
 * Shows who has Premium now and lets an administrator grant it or act on an existing subscription.
 * The tab stacks two pages: a lazy list for subscribers and a scroll area for the loading, error
 * and empty states. _load fills the rows or the error and calls redraw, which chooses the page and
 * puts the floating button back on top. A tap on a subscriber and the button's search by name both
 * end in grant, which loads the list again once its flow gives an answer. The steps are
 * coroutines, so each checks after a wait that the tab still exists.
 */
#include "admin/premium_tab.h"

#include "admin/admin_common.h"
#include "admin/admin_flows.h"
#include "admin/sheet_list.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/pull_to_refresh.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using records::flagOf;
using records::textOf;

namespace {

constexpr Glyph kPremiumStar = fill(icons::star);
constexpr int kPremiumSide = 16;

// A person in a list: picture, name line and a small line under it, with a chevron when asked.
class PersonRow : public Pressable {
public:
    PersonRow(QWidget* name, const QString& caption, const QJsonObject& person, double avatarSize,
              bool chevron, std::function<void()> onTap, QWidget* parent = nullptr)
        : Pressable(parent)
        , m_chevron(chevron) {
        setTapAction(std::move(onTap));
        setPressScale(1.0);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        // With a chevron the right margin grows from 14 to 40: the glyph's box starts 34 from the
        // right edge, which leaves 6 between it and the texts.
        row->setContentsMargins(14, 9, chevron ? 40 : 14, 9);
        row->setSpacing(12);
        row->addWidget(new Avatar(textOf(person, "display_name", textbounds::kName), avatarSize,
                                  {.picture = admin::pictureOf(person)}));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(name);
        auto* second = new TextLabel(caption, {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
        second->setObjectName(QStringLiteral("personCaption"));
        texts->addWidget(second);
        row->addLayout(texts, 1);
    }

    // Drawn as one piece of a card: rounded at the ends of the run, a hairline above every row but the first.
    void setCardPiece(bool first, bool last) {
        // Without this call the row paints no background of its own, as with the people found by
        // search, who lie on a sheet.
        m_card = true;
        m_first = first;
        m_last = last;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_card) {
            const double r = SectionCard::kRadius;
            // The first row rounds its top corners and the last its bottom ones; a single
            // subscriber is both and gets all four.
            p.fillPath(roundedPath(QRectF(rect()),
                                   {m_first ? r : 0, m_first ? r : 0, m_last ? r : 0, m_last ? r : 0}),
                       cardColor());
            if (!m_first)
                p.fillRect(QRectF(SectionCard::kDividerInset, 0, width() - SectionCard::kDividerInset, 1),
                           hairline());
        }
        // Ended before the base class paints, since a widget can have only one active painter at a
        // time. The chevron then gets a painter of its own and lies above whatever the base drew.
        p.end();
        Pressable::paintEvent(event);
        if (!m_chevron) return;
        QPainter c(this);
        c.setRenderHint(QPainter::Antialiasing);
        paintGlyph(c, QRectF(width() - 34, (height() - 20) / 2.0, 20, 20), bold(icons::caretRight),
                   subtleText(), 18);
    }

private:
    bool m_chevron;
    bool m_card = false;
    bool m_first = false;
    bool m_last = false;
};

enum PremiumRowKind { SubscriberKind = 0, HeadingKind = 1, RoomKind = 2 };

} // namespace

PremiumTab::PremiumTab(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("premiumTab"));
    m_views = new QStackedLayout(this);
    // This page holds the loading, error and empty views; m_column is emptied and filled again by
    // showState.
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_scroll);
    auto* body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(kPremiumSide, 12, kPremiumSide, 12);
    m_column->setSpacing(0);
    m_scroll->setWidget(body);
    m_scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    m_views->addWidget(m_scroll);
    LazyList::Options options = LazyList::column();
    options.margins = QMargins(kPremiumSide, 12, kPremiumSide, 0);
    m_list = new LazyList(options);
    m_list->setObjectName(QStringLiteral("premiumList"));
    m_list->setBinder(
        [this](QWidget* row, const LazyList::Item& item) { return bindRow(row, item.kind, item.index); });
    m_views->addWidget(m_list);
    // A child of the tab but not of the stacked layout, so it floats over both pages and has to be
    // positioned by hand.
    m_grant = new PrimaryButton(
        QStringLiteral("Выдать Premium"), [this] { fireAndForget(_grantByName()); }, this);
    m_grant->setObjectName(QStringLiteral("grantPremium"));
    m_grant->setIcon(kPremiumStar);
    m_grant->setFixedWidth(220);
    // Each page needs its own pull control, because either can be the visible one when the user
    // pulls.
    m_pull = new PullToRefresh(m_list, [this] { fireAndForget(pullRefresh()); });
    m_pullEmpty = new PullToRefresh(m_scroll, [this] { fireAndForget(pullRefresh()); });
    // Draws the starting state first, so the tab isn't blank while the request runs.
    redraw();
    fireAndForget(_load());
}

void PremiumTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeGrantButton();
}

void PremiumTab::placeGrantButton() {
    const QSize size = m_grant->sizeHint();
    // The width is the fixed 220, only the height comes from the size hint. In a tab 400 wide the
    // button starts at 400 - 220 - 16 = 164.
    m_grant->setGeometry(width() - m_grant->width() - 16, height() - size.height() - 20, m_grant->width(),
                         size.height());
    m_grant->raise();
}

// ---------------------------------------------------------------- build the view

void PremiumTab::redraw() {
    // No granting while the list is loading or failed to load; the empty state keeps the button,
    // as its text points to it.
    m_grant->setVisible(!m_loading && !m_error);
    showState();
    // The stack raises the view it switches to: the button goes back on top of it, or no press reaches it.
    placeGrantButton();
}

void PremiumTab::showState() {
    // Runs for every state, so nothing of an earlier loading, error or empty view is left in the
    // column when it is shown next.
    clearLayout(m_column);
    // Rows are shown only without an error. After a failed reload the old m_rows are still there,
    // but the error view takes their place.
    if (!m_loading && !m_error && !m_rows.isEmpty()) {
        // Keys carry the place and the count, so the rows at the ends of the card are drawn again.
        QList<LazyList::Item> items;
        items.append({.kind = HeadingKind, .key = QStringLiteral("heading#%1").arg(m_rows.size())});
        for (int i = 0; i < m_rows.size(); ++i) {
            items.append({.kind = SubscriberKind,
                          .key = admin::idOf(m_rows[i]) + QStringLiteral("#%1/%2").arg(i).arg(m_rows.size()),
                          .index = i});
        }
        items.append(
            {.kind = RoomKind, .height = 96, .key = QStringLiteral("room")}); // the button covers no line
        m_list->setItems(items);
        m_views->setCurrentWidget(m_list);
        return;
    }
    m_views->setCurrentWidget(m_scroll);
    if (m_loading) {
        m_column->addWidget(adminLoadingView(), 1);
        return;
    }
    if (m_error) {
        // The retry doesn't set m_loading, so this error stays on screen until the new reply
        // arrives.
        m_column->addWidget(adminErrorView(*m_error, [this] { fireAndForget(_load()); }), 1);
        return;
    }
    m_column->addSpacing(60);
    EmptyState::Options options;
    options.subtitle = QStringLiteral("Выдай подписку кнопкой ниже — хоть себе");
    auto* empty = new EmptyState(kPremiumStar, QStringLiteral("Пока ни у кого нет Premium"), options);
    empty->setObjectName(QStringLiteral("premiumEmpty"));
    m_column->addWidget(empty);
    // The same 96 as the room item under the list, to keep the text clear of the floating button.
    m_column->addSpacing(96);
    m_column->addStretch();
}

QWidget* PremiumTab::bindRow(QWidget* existing, int kind, int index) {
    if (existing) return existing; // a key names one row's content and place
    QWidget* parent = m_list->viewport();
    if (kind == HeadingKind) {
        auto* label =
            new SectionLabel(QStringLiteral("Активных подписок · ") + QString::number(m_rows.size()), parent);
        label->setObjectName(QStringLiteral("premiumLabel"));
        return label;
    }
    if (kind == RoomKind) return new QWidget(parent);
    // An index past the end gives an empty object here, not a crash.
    const QJsonObject row = m_rows.value(index);
    const QString id = admin::idOf(row);
    auto* name = new NameBadges(textOf(row, "display_name", textbounds::kName),
                                {.premium = true,
                                 .style = TextLook{.size = 15, .weight = 700},
                                 .emojiStatus = textOf(row, "emoji_status", textbounds::kName)});
    const QString until = QStringLiteral("до ") + adminDate(row.value(QLatin1StringView("premium_until")));
    // Everyone in this list has a subscription, so the flow is told true without looking at the
    // record. The row is copied into the action and stays valid when m_rows is replaced.
    auto* line = new PersonRow(
        name, until, row, 42, true,
        [this, id, row] { fireAndForget(grant(id, textOf(row, "display_name", textbounds::kName), true)); },
        parent);
    line->setCardPiece(index == 0, index == m_rows.size() - 1);
    line->setObjectName(QStringLiteral("subscriber-") + id);
    return line;
}

// ---------------------------------------------------------------- load

QCoro::Task<> PremiumTab::_load() {
    // The tab can be closed while the request runs. The guarded pointer is checked before the
    // first member is written, and the reply is dropped if the tab is gone.
    QPointer<PremiumTab> self(this);
    auto reply = co_await attempt(admin::checkedIds(Api::adminPremiumUsers()));
    if (!self) co_return;
    // Counts failed loads as well as successful ones.
    ++m_loadsFinished;
    m_loading = false;
    if (reply) {
        m_rows.clear();
        // Entries that aren't objects are left out, so the heading counts just the rows that can
        // be shown.
        for (const QJsonValue& value : *reply)
            if (value.isObject()) m_rows.append(value.toObject());
        m_error.reset();
    } else {
        // m_rows is not cleared on failure; the next successful load replaces it and resets the
        // error.
        m_error = reply.error();
    }
    redraw();
}

QCoro::Task<> PremiumTab::pullRefresh() {
    QPointer<PremiumTab> self(this);
    co_await _load();
    if (!self) co_return;
    // Both are finished, since the load may have switched pages: a pull on the empty page can end
    // with the list showing, and the control that was pulled must still stop.
    m_pull->finish();
    m_pullEmpty->finish();
}

// ---------------------------------------------------------------- act

QCoro::Task<> PremiumTab::grant(QString userId, QString name, bool hasPremium) {
    QPointer<PremiumTab> self(this);
    const std::optional<QJsonObject> answer = co_await grantPremiumFlow(this, userId, name, hasPremium);
    // Without an answer nothing is read again. With one, the whole list is loaded rather than
    // patched, so the server decides who is in it and in what order.
    if (self && answer) co_await self->_load();
}

QCoro::Task<> PremiumTab::_grantByName() {
    QPointer<PremiumTab> self(this);
    AskTextOptions options;
    options.action = QStringLiteral("Найти");
    options.hint = QStringLiteral("Имя, @юзернейм или почта");
    const std::optional<QString> text =
        co_await askText(this, QStringLiteral("Кому выдать Premium?"), options);
    // Ends quietly when the question was cancelled or left empty, or when the tab was hidden
    // meanwhile, so no later dialog opens over another page. The same visibility test follows each
    // wait up to the grant.
    if (!self || !text || text->isEmpty() || !isVisible()) co_return;
    auto found = co_await attempt(admin::checkedIds(Api::adminUsers(*text)));
    if (!self || !isVisible()) co_return;
    if (!found) co_return toast(this, found.error(), true);
    QList<QJsonObject> people;
    for (const QJsonValue& value : *found) {
        const QJsonObject person = records::mapOf(value);
        // Bots can't be picked here, so they are dropped before counting; one person and two bots
        // count as a single match.
        if (!value.isObject() || flagOf(person, "is_bot")) continue;
        people.append(person);
    }
    if (people.isEmpty()) co_return toast(this, QStringLiteral("Никого не нашли"), true);
    std::optional<QJsonObject> chosen;
    // A single match skips the sheet and goes straight to the grant flow.
    if (people.size() == 1) {
        chosen = people.first();
    } else {
        // Only the first kFoundLimit matches are offered; the others need a narrower search text.
        const QList<QJsonObject> offered = people.mid(0, kFoundLimit);
        const SheetBuilder build = [offered](AppSheet* sheet) -> QWidget* {
            auto* body = new SheetList(QString(), 0.8);
            body->setObjectName(QStringLiteral("foundPeopleSheet"));
            // The sheet may be gone when a row's action runs, so it is held by a guarded pointer
            // and closing it is skipped then.
            QPointer<AppSheet> target(sheet);
            for (const QJsonObject& person : offered) {
                auto* name = new TextLabel(textOf(person, "display_name", textbounds::kName),
                                           {.size = 15, .weight = 700, .maxLines = 1});
                auto* row = new PersonRow(name, textOf(person, "email", textbounds::kName), person, 40, false,
                                          [target, person] {
                                              if (target) target->closeWith(QVariant(person));
                                          });
                row->setObjectName(QStringLiteral("found-") + admin::idOf(person));
                body->addRow(row);
            }
            return body;
        };
        // Gives the person whose row closed the sheet, or none when it was dismissed, which ends
        // the grant below.
        chosen = co_await showAppSheet<QJsonObject>(this, build, true);
    }
    if (!self || !chosen || !isVisible()) co_return;
    // A person found by search may or may not have Premium, so the flag comes from the record,
    // unlike for the rows of the list.
    co_await grant(admin::idOf(*chosen), textOf(*chosen, "display_name", textbounds::kName),
                   flagOf(*chosen, "is_premium"));
}
