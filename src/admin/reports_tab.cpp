/*
 * Lists the complaints sent to the administrators, one card for each. fetch supplies the array,
 * fillList makes one list item per row, and the binder fills a card from the row at the item's
 * index. The card takes its texts from the static readers of ReportsTab, which settle the
 * fallbacks between fields, and offers at most one button, leading to the reported person or chat.
 * Cards are recycled, so setReport must replace everything the previous report left.
 */
#include "admin/reports_tab.h"

#include "core/api.h"
#include "core/async.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/dialogs.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Glyph kReportIcon = bold(icons::flag);
constexpr QRgb kReportRed = 0xFFF43F5E;
constexpr int kReportGap = 10;
constexpr double kReportRadius = 18;

} // namespace

// The person's name wins over the chat's title. The result may be empty: setReport then shows a
// placeholder as the heading but passes the empty text on to the button's action.
QString ReportsTab::targetOf(const QJsonObject& report) {
    const QString name = records::textOf(report, "target_name", textbounds::kName);
    if (!name.isEmpty()) return name;
    return records::textOf(report, "chat_title", textbounds::kName);
}

QString ReportsTab::reasonOf(const QJsonObject& report) {
    const QString reason = records::textOf(report, "reason", textbounds::kBody);
    // A reason made only of spaces counts as missing; any other is shown with its spaces kept.
    return reason.trimmed().isEmpty() ? QStringLiteral("Причина не указана") : reason;
}

QString ReportsTab::timeOf(const QJsonObject& report) {
    const QJsonValue time = report.value(QStringLiteral("time"));
    // An empty "time" counts as absent, so a report with "time" set to "" and a filled
    // "created_at" shows the latter.
    const bool hasTime = !records::textOf(time).isEmpty();
    return adminDate(hasTime ? time : report.value(QStringLiteral("created_at")));
}

// Builds the parts that last as long as the card, with empty labels. The button depends on the
// report and is made in setReport.
AdminReportCard::AdminReportCard(QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    // The bottom margin is the gap to the next card.
    outer->setContentsMargins(0, 0, 0, kReportGap);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 12, 14, 12);
    body->setSpacing(6);
    outer->addLayout(body);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new GlyphBox(kReportIcon, QColor::fromRgba(kReportRed), 18));
    m_title = new TextLabel({}, {.size = 14, .weight = 800, .maxLines = 1});
    m_title->setObjectName(QStringLiteral("reportTitle"));
    header->addWidget(m_title, 1);
    m_time = new TextLabel({}, {.size = 11.5, .role = TextRole::Subtle, .maxLines = 1});
    m_time->setObjectName(QStringLiteral("reportTime"));
    header->addWidget(m_time);
    body->addLayout(header);

    m_reason = new TextLabel({}, {.size = 14});
    m_reason->setObjectName(QStringLiteral("reportReason"));
    body->addWidget(m_reason);

    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    // The stretch comes first, so a button added later is pushed to the right edge.
    m_actions->addStretch(1);
    body->addLayout(m_actions);
}

void AdminReportCard::setReport(const QJsonObject& report) {
    setObjectName(QStringLiteral("report-") + admin::idOf(report));
    const QString target = ReportsTab::targetOf(report);
    m_title->setText(target.isEmpty() ? QStringLiteral("Без цели") : target);
    m_time->setText(ReportsTab::timeOf(report));
    m_reason->setText(ReportsTab::reasonOf(report));
    // A recycled card still has its old button, and without this each new report would add another
    // beside it. Deleting a widget also takes it out of the layout; the pointers are cleared
    // because the paths below set one of them at most.
    delete m_profile;
    m_profile = nullptr;
    delete m_chat;
    m_chat = nullptr;
    const QString targetId = admin::idOf(report, "target_id");
    QPointer<AdminReportCard> self(this);
    // A target id decides for the profile, even when a chat id is present too. With neither id the
    // card stays without a button.
    if (targetId.isEmpty()) {
        // A report about a group or channel: the chat itself can be looked at.
        const QString chatId = admin::idOf(report, "chat_id");
        if (chatId.isEmpty()) return;
        // The action gets its own copy of the id and title, so it doesn't depend on the report
        // after this call.
        const QJsonObject chat{{QStringLiteral("id"), chatId}, {QStringLiteral("title"), target}};
        auto* open = new DialogAction(
            QStringLiteral("Открыть чат"), TextRole::Accent,
            [self, chat] {
                if (!self) return;
                fireAndForget([self, chat]() -> QCoro::Task<> {
                    if (self) co_await routes::openChat(self, chat);
                });
            },
            700);
        open->setObjectName(QStringLiteral("reportChat"));
        m_actions->addWidget(open);
        m_chat = open;
        return;
    }
    auto* open = new DialogAction(
        QStringLiteral("Открыть профиль"), TextRole::Accent,
        [self, targetId, target] {
            // The card may vanish between the tap and the start of the coroutine, so it is tested
            // at both points.
            if (!self) return;
            fireAndForget([self, targetId, target]() -> QCoro::Task<> {
                if (self) co_await routes::openPerson(self, targetId, std::nullopt, target);
            });
        },
        700);
    open->setObjectName(QStringLiteral("reportProfile"));
    m_actions->addWidget(open);
    m_profile = open;
}

QString AdminReportCard::title() const {
    return m_title->text();
}
QString AdminReportCard::time() const {
    return m_time->text();
}
QString AdminReportCard::reason() const {
    return m_reason->text();
}

void AdminReportCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cardColor());
    // Leaves the bottom 10 pixels unpainted, the same constant as the layout's bottom margin: a
    // widget 110 high shows a card of 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -kReportGap), kReportRadius, kReportRadius);
}

ReportsTab::ReportsTab(QWidget* parent)
    : AdminListTab(AdminForm::Flag, parent) {
    setObjectName(QStringLiteral("reportsTab"));
    list()->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        // The cast holds because this binder creates no other kind of row; a second kind would
        // need a check here.
        auto* card = row ? static_cast<AdminReportCard*>(row) : new AdminReportCard;
        // An index past the end of the rows leaves the card as it was instead of reading outside
        // the array.
        if (item.index < rows().size()) card->setReport(rows().at(item.index));
        return card;
    });
}

QCoro::Task<QJsonArray> ReportsTab::fetch() {
    co_return co_await admin::checkedIds(Api::adminReports());
}

QAbstractScrollArea* ReportsTab::makeEmptyView() {
    return adminEmptyView(kReportIcon, QStringLiteral("Жалоб нет 🎉"));
}

void ReportsTab::fillList() {
    QList<LazyList::Item> items;
    for (int i = 0; i < rows().size(); ++i) {
        // Reports may come without an id: the position keeps the key unique.
        const QString id = admin::idOf(rows().at(i));
        // The third report with id 57 gets the key "2:57", and without an id just "2:". The plain
        // position goes along as the index that the binder looks up.
        items.append({0, LazyList::kMeasured, QString::number(i) + QLatin1Char(':') + id, i});
    }
    list()->setItems(items);
}
