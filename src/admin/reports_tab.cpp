#include "admin/reports_tab.h"

#include "core/api.h"
#include "core/async.h"
#include "ui/dialogs.h"
#include "ui/glyph_box.h"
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

constexpr Glyph kReportIcon = bold(0xE244);
constexpr QRgb kReportRed = 0xFFF43F5E;
constexpr int kReportGap = 10;
constexpr double kReportRadius = 18;

QString reportText(const QJsonObject& map, const char* key) {
    return map.value(QLatin1String(key)).toString();
}

} // namespace

QString ReportsTab::targetOf(const QJsonObject& report) {
    const QString name = reportText(report, "target_name");
    if (!name.isEmpty()) return name;
    return reportText(report, "chat_title");
}

QString ReportsTab::reasonOf(const QJsonObject& report) {
    const QString reason = reportText(report, "reason");
    return reason.trimmed().isEmpty() ? QStringLiteral("Причина не указана") : reason;
}

QString ReportsTab::timeOf(const QJsonObject& report) {
    const QJsonValue time = report.value(QStringLiteral("time"));
    const bool hasTime = time.isString() && !time.toString().isEmpty();
    return adminDate(hasTime ? time : report.value(QStringLiteral("created_at")));
}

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
    m_actions->addStretch(1);
    body->addLayout(m_actions);
}

void AdminReportCard::setReport(const QJsonObject& report) {
    setObjectName(QStringLiteral("report-") + reportText(report, "id"));
    const QString target = ReportsTab::targetOf(report);
    m_title->setText(target.isEmpty() ? QStringLiteral("Без цели") : target);
    m_time->setText(ReportsTab::timeOf(report));
    m_reason->setText(ReportsTab::reasonOf(report));
    delete m_profile;
    m_profile = nullptr;
    const QString targetId = reportText(report, "target_id");
    if (targetId.isEmpty()) return;
    QPointer<AdminReportCard> self(this);
    auto* open = new DialogAction(
        QStringLiteral("Открыть профиль"), TextRole::Accent,
        [self, targetId, target] {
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
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -kReportGap), kReportRadius, kReportRadius);
}

ReportsTab::ReportsTab(QWidget* parent)
    : AdminListTab(AdminForm::Flag, parent) {
    setObjectName(QStringLiteral("reportsTab"));
    list()->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        auto* card = row ? static_cast<AdminReportCard*>(row) : new AdminReportCard;
        if (item.index < rows().size()) card->setReport(rows().at(item.index));
        return card;
    });
}

QCoro::Task<QJsonArray> ReportsTab::fetch() {
    co_return co_await Api::adminReports();
}

QAbstractScrollArea* ReportsTab::makeEmptyView() {
    return adminEmptyView(kReportIcon, QStringLiteral("Жалоб нет 🎉"));
}

void ReportsTab::fillList() {
    QList<LazyList::Item> items;
    for (int i = 0; i < rows().size(); ++i) {
        // Reports may come without an id: the position keeps the key unique.
        const QString id = reportText(rows().at(i), "id");
        items.append({0, LazyList::kMeasured, QString::number(i) + QLatin1Char(':') + id, i});
    }
    list()->setItems(items);
}
