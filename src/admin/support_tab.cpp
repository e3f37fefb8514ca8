/*
 * Lists support conversations as rows built from JSON records, and opens one when it is tapped.
 * Records come from fetch(); fillList() turns them into list items that carry an index, and the
 * binder uses that index to find the record again and fill a new or reused row. Row and tab share
 * the static helpers nameOf() and dayOf(), so a row's title and the name handed to the opened chat
 * come from the same reading. Once that chat's coroutine ends, open() starts a detached reload.
 */
#include "admin/support_tab.h"

#include "admin/admin_pages.h"
#include "core/api.h"
#include "core/async.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/avatar.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Glyph kSupportIcon = bold(icons::headset);
constexpr double kChipSize = 11;
constexpr int kChipWeight = 800;

QJsonObject supportUser(const QJsonObject& row) {
    return records::mapOf(row.value(QStringLiteral("user")));
}

} // namespace

// ---------------------------------------------------------------- chip

SupportWaitingChip::SupportWaitingChip(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("supportWaiting"));
    // The fixed policy keeps a layout from stretching the chip past sizeHint(), which would
    // distort the pill.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measures with the same font and word that paintEvent() draws, so the two must change together.
// The extra 14 and 4 pixels leave 7 at each side and 2 above and below the centred text; rounding
// up keeps fractional widths from being cut.
QSize SupportWaitingChip::sizeHint() const {
    const QFontMetricsF metrics(uiFont(kChipSize, kChipWeight));
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("ждёт")))) + 14,
                 int(std::ceil(metrics.height())) + 4);
}

void SupportWaitingChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor());
    const QRectF box = rect();
    // A radius of half the height makes the ends full semicircles: a chip 18 high gets a radius of
    // 9.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(Qt::white);
    p.setFont(uiFont(kChipSize, kChipWeight));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("ждёт"));
}

// ---------------------------------------------------------------- row

SupportRow::SupportRow(QWidget* parent)
    : Pressable(parent) {
    setPressScale(0.98);
}

// Builds a fresh content widget on each call, so a reused row keeps nothing of its earlier
// conversation. The fields are set first because the labels, the avatar and the chip below are
// made from them.
void SupportRow::setRow(const QJsonObject& row) {
    const QJsonObject user = supportUser(row);
    m_title = SupportTab::nameOf(row);
    m_subtitle = records::textOf(row, "last_text", textbounds::kPreview);
    m_day = SupportTab::dayOf(row);
    m_waiting = admin::flag(row, "waiting");
    m_avatarName = Avatar::initialOf(m_title);
    setObjectName(QStringLiteral("supportRow-") + admin::idOf(row, "chat_id"));

    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(12);
    Avatar::Options options;
    const QString picture = admin::linkOf(user, "avatar_url");
    if (!picture.isEmpty()) options.picture = picture;
    line->addWidget(new Avatar(m_title, 46, options));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TextLabel(m_title, {.size = 15, .weight = 700, .maxLines = 1});
    title->setObjectName(QStringLiteral("supportTitle"));
    texts->addWidget(title);
    auto* subtitle = new TextLabel(m_subtitle, {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
    subtitle->setObjectName(QStringLiteral("supportSubtitle"));
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(4);
    auto* day = new TextLabel(
        m_day, {.size = 11.5, .role = TextRole::Subtle, .maxLines = 1, .align = Qt::AlignRight});
    day->setObjectName(QStringLiteral("supportDay"));
    trailing->addWidget(day, 0, Qt::AlignRight);
    if (m_waiting) trailing->addWidget(new SupportWaitingChip, 0, Qt::AlignRight);
    // The stretch takes the spare height, keeping the day and the chip at the top of the column.
    trailing->addStretch(1);
    line->addLayout(trailing);
    setContent(content);
    // Shown now, so a row bound again is measured with its content rather than as empty.
    content->show();
}

// ---------------------------------------------------------------- tab

SupportTab::SupportTab(QWidget* parent)
    : AdminListTab(AdminForm::Flag, parent) {
    setObjectName(QStringLiteral("supportTab"));
    list()->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        auto* conversation = row ? static_cast<SupportRow*>(row) : new SupportRow;
        // An item can point past the current records; its row is then returned unfilled instead of
        // reading outside the list.
        if (item.index >= rows().size()) return conversation;
        const QJsonObject data = rows().at(item.index);
        conversation->setRow(data);
        // The tap may come after the tab is gone or its records were replaced, so it holds a
        // guarded pointer and its own copies of the id and name rather than the index.
        QPointer<SupportTab> self(this);
        const QString chatId = admin::idOf(data, "chat_id");
        const QString name = nameOf(data);
        conversation->setTapAction([self, chatId, name] {
            if (!self) return;
            fireAndForget([self, chatId, name]() -> QCoro::Task<> {
                if (self) co_await self->open(chatId, name);
            });
        });
        return conversation;
    });
}

QString SupportTab::nameOf(const QJsonObject& row) {
    return records::textOf(supportUser(row), "display_name", textbounds::kName);
}

// Keeps what precedes the first space: "05.03.2026 14:20" has it at position 10 and gives
// "05.03.2026". Text without a space is returned whole, so an empty date stays empty.
QString SupportTab::dayOf(const QJsonObject& row) {
    const QString full = adminDate(row.value(QStringLiteral("last_time")));
    const int space = full.indexOf(QLatin1Char(' '));
    return space < 0 ? full : full.left(space);
}

QCoro::Task<QJsonArray> SupportTab::fetch() {
    co_return co_await admin::checkedIds(Api::adminSupport(), "chat_id");
}

QAbstractScrollArea* SupportTab::makeEmptyView() {
    return adminEmptyView(kSupportIcon, QStringLiteral("Обращений нет"),
                          QStringLiteral("Когда кто-то напишет в чат «Quorvane», он появится здесь"));
}

void SupportTab::fillList() {
    QList<LazyList::Item> items;
    QSet<QString> taken;
    // The loop position is stored as the item's index, which the binder looks up in rows(), so
    // items have to be rebuilt whenever the records change.
    for (int i = 0; i < rows().size(); ++i)
        items.append({0, LazyList::kMeasured,
                      uniqueKey(taken, QStringLiteral("s:") + admin::idOf(rows().at(i), "chat_id"), i), i});
    list()->setItems(items);
}

QCoro::Task<> SupportTab::open(QString chatId, QString name) {
    // The chat can stay open for long, and the tab may be destroyed meanwhile; the guard is
    // checked after the wait and again when the reload starts.
    QPointer<SupportTab> self(this);
    co_await openSupportChat(this, std::move(chatId), std::move(name));
    // What was answered changes the inbox: read it again, without waiting.
    if (!self) co_return;
    fireAndForget([self]() -> QCoro::Task<> {
        if (self) co_await self->load();
    });
}
