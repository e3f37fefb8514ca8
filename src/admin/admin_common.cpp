/*
 * Reads the console's JSON replies into bounded ids, links, numbers and dates, and builds the
 * views that stand in for a tab's list. The readers refuse an overlong id or link whole, while
 * display text is cut to a limit. For a report tab, AdminReportLoad keeps the last good report
 * beside the latest error, adminViewOf turns that state into a view kind, and AdminResultBody
 * swaps the matching widget into the tab's column. Coroutines here hold their widget or owner in a
 * QPointer and test it after the await, because it can be destroyed while they are suspended.
 */
#include "admin/admin_common.h"

#include "core/api.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/scroll_behavior.h"
#include "ui/states.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Space above the placeholder of the error and empty views; the loading view passes 0 so its rows
// start at the top.
constexpr int kGap = 60;
// sizeHint measures with this size and paintEvent draws with it, so both have to use the same font
// or the text no longer fits its pill.
constexpr double kPillText = 11.5;

// A scrolling list whose column holds a gap and then the given widget.
QScrollArea* listWith(QWidget* content, int gap, QWidget* parent) {
    // The body is created without a parent and handed over by setWidget, after which the scroll
    // area owns it and the content in its column. The closing stretch keeps short content at the
    // top instead of spreading it over the height.
    QScrollArea* area = makePageScrollArea(parent);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    if (gap > 0) column->addSpacing(gap);
    column->addWidget(content);
    column->addStretch();
    area->setWidget(body);
    area->setWidgetResizable(true);
    return area;
}

// The text when it fits in `limit`; a longer one is nothing rather than a cut text.
QString wholeTextOf(const QJsonObject& map, const char* key, qsizetype limit) {
    // The size counts UTF-16 units, and a text of exactly `limit` units is still kept.
    const QString text = records::textOf(map, key);
    return text.size() > limit ? QString() : text;
}

} // namespace

namespace admin {

bool flag(const QJsonObject& map, const char* key) {
    return records::flagOf(map, key);
}

qint64 whole(const QJsonValue& value, qint64 fallback) {
    if (!value.isDouble() || !std::isfinite(value.toDouble())) return fallback;
    return records::wholeNumberOf(value);
}

qint64 whole(const QJsonObject& map, const char* key, qint64 fallback) {
    // A missing key gives an undefined value, which is not a number and so ends in the fallback.
    return whole(map.value(QLatin1StringView(key)), fallback);
}

std::optional<qint64> optionalWhole(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1StringView(key));
    // Unlike whole(), this keeps a missing number apart from a real 0, which matters where 0 is a
    // meaningful answer.
    if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
    return records::wholeNumberOf(value);
}

QString idOf(const QJsonObject& map, const char* key) {
    return wholeTextOf(map, key, textbounds::kName);
}

QString linkOf(const QJsonObject& map, const char* key) {
    return wholeTextOf(map, key, textbounds::kLink);
}

std::optional<QString> pictureOf(const QJsonObject& map) {
    const QString link = linkOf(map, "avatar_url");
    // An empty link stands for several cases at once, among them an address over the limit, so
    // callers have a single "no picture" state to handle.
    if (link.isEmpty()) return std::nullopt;
    return link;
}

std::optional<QString> optionalLinkOf(const QJsonObject& map, const char* key) {
    std::optional<QString> link = records::optionalTextOf(map, key);
    // An overlong link is dropped, but an empty text that was read passes through as a present
    // value, which pictureOf would turn into nothing.
    if (link && link->size() > textbounds::kLink) return std::nullopt;
    return link;
}

// `key` is kept as a bare pointer across the await, so it must outlive the call; a string literal
// does.
QCoro::Task<QJsonArray> checkedIds(QCoro::Task<QJsonArray> call, const char* key) {
    QJsonArray rows = co_await std::move(call);
    // One bad row rejects the whole reply: the exception leaves through the task and reaches
    // whoever awaits it. as_const keeps the loop from detaching the array.
    for (const QJsonValue& row : std::as_const(rows))
        if (records::textOf(records::mapOf(row), key).size() > textbounds::kName)
            throw FormatError(QStringLiteral("an id longer than a name"));
    co_return rows;
}

std::optional<qint64> parseWhole(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

QString numberText(double value) {
    // QString::number would write "inf" or "nan" here.
    if (!std::isfinite(value)) return QStringLiteral("0");
    // Below 9.0e15, just under 2^53, a double holds every whole number exactly and the cast cannot
    // overflow. So 12.0 gives "12", 2.5 falls through to "2.5", and 1e16 falls through to "1e+16".
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15) return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

QString numberText(const QJsonValue& value) {
    return value.isDouble() ? numberText(value.toDouble()) : QString();
}

QString textOrNumber(const QJsonValue& value, qsizetype limit) {
    if (value.isDouble()) return textbounds::bounded(numberText(value), limit);
    return records::textOf(value, limit);
}

std::optional<QString> idProblem(const QString& id) {
    // The pattern is compiled once and anchored at both ends; unanchored, "ab-1" would match on
    // its "ab" and pass.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]+")));
    if (id.isEmpty() || plain.match(id).hasMatch()) return std::nullopt;
    return QStringLiteral("ID — только латиница, цифры и _");
}

} // namespace admin

namespace admin {

QCoro::Task<std::optional<Uploaded>> runUpload(QWidget* page, QCoro::Task<QJsonObject> upload) {
    // The page may be closed during the upload; the pointer then reads null and the coroutine ends
    // without a message.
    QPointer<QWidget> alive(page);
    auto reply = co_await attempt(std::move(upload));
    if (!alive) co_return std::nullopt;
    // Cancelling is tested before the general failure so that it gets a plain message instead of
    // the error style.
    if (failureOf<UploadCancelled>(reply.failure())) {
        toast(alive, QStringLiteral("Загрузка отменена"));
        co_return std::nullopt;
    }
    // A reply without a usable address is a reply that cannot be read.
    QString url = reply ? linkOf(*reply, "url") : QString();
    if (url.isEmpty()) {
        // Two failures meet here: a reply that came without a usable url is reported as a format
        // error, and a call that failed shows its own text.
        toast(alive, reply ? userErrorText(FormatError()) : reply.error(), true);
        co_return std::nullopt;
    }
    co_return Uploaded{std::move(url), reply.take()};
}

namespace {
// A message bar of two lines with its padding, and the gap kept above it.
constexpr int kTwoLineBar = 72;
constexpr int kAboveBar = 12;
} // namespace

int toastClearance() {
    // The room is the bar's bottom margin plus 72 for the bar and 12 above it; a margin of 16
    // would give 100.
    return Theme::current().snackBarMargin.bottom() + kTwoLineBar + kAboveBar;
}

void formError(QScrollArea* form, QWidget* button, const QString& text) {
    // The message goes up first because its bar is what gets measured below.
    toast(form, text, true);
    const OverlayHost* host = OverlayHost::of(form);
    const OverlayEntry* bar = host ? host->messageBar() : nullptr;
    // With no bar to measure or the button hidden there is nothing to uncover, and the message
    // alone is enough.
    if (!bar || !button->isVisible()) return;
    // Where the bar stands over the form and where the button is, both in the form's view.
    QWidget* window = form->window();
    QWidget* view = form->viewport();
    // The bar's geometry is in the host's coordinates, so it goes through the window into the
    // viewport, where the button is measured too.
    const int barTop = view->mapFrom(window, host->mapTo(window, bar->geometry().topLeft())).y();
    const int barBottom = barTop + bar->height();
    const int top = button->mapTo(view, QPoint(0, 0)).y();
    const int bottom = top + button->height();
    // Nothing moves when the button already ends 12 above the bar or starts 12 below it. With the
    // bar at 500 to 548, a button at 480 to 524 is covered, and the form scrolls by 524 + 12 - 500
    // = 36, which puts the button's bottom at 488.
    if (bottom + kAboveBar <= barTop || top >= barBottom + kAboveBar) return;
    QScrollBar* scroll = form->verticalScrollBar();
    // setValue stops at the scroll bar's maximum, so the form needs room below its button, as
    // toastClearance gives, for the full move to happen.
    scroll->setValue(scroll->value() + bottom + kAboveBar - barTop);
}

} // namespace admin

const QList<AdminStatus>& adminStatuses() {
    // Built once and kept for the life of the program, so references to its entries stay valid.
    // "off" has to stay last, since adminStatusOf falls back to the last entry. QColor built from
    // a plain RGB number is opaque.
    static const QList<AdminStatus> table{
        {QStringLiteral("on_sale"), QStringLiteral("В продаже"), QStringLiteral("В продаже"),
         QColor(0x22C55E)},
        {QStringLiteral("soon"), QStringLiteral("Скоро"), QStringLiteral("Скоро"), QColor(0xF59E0B)},
        {QStringLiteral("ended"), QStringLiteral("Закончился"), QStringLiteral("Закончились"),
         QColor(0x64748B)},
        {QStringLiteral("off"), QStringLiteral("Выключен"), QStringLiteral("Выключены"), QColor(0xF43F5E)},
    };
    return table;
}

const AdminStatus& adminStatusOf(const QString& status) {
    for (const AdminStatus& entry : adminStatuses())
        if (entry.key == status) return entry;
    return adminStatuses().last();
}

QString adminDate(const QString& text) {
    const std::optional<QDateTime> time = parseServerTime(text);
    if (!time) return {};
    return time->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString adminDate(const QJsonValue& value) {
    // A text longer than a name is no time; bounded, it fails to parse instead of being scanned whole.
    return value.isString() ? adminDate(records::textOf(value, textbounds::kName)) : QString();
}

// ---------------------------------------------------------------- chip

AdminPill::AdminPill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color) {
    // Clicks pass through the pill to the widget it lies on, so it does not block a tap on its
    // row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize AdminPill::sizeHint() const {
    const QFontMetricsF metrics(uiFont(kPillText, 800));
    // The 16 and 6 are twice the 8 and 3 that paintEvent insets the text by; change them together.
    // Rounding up keeps the last glyph whole: a text 40.3 wide gives 41 + 16 = 57.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 16,
                 int(std::ceil(metrics.height())) + 6);
}

void AdminPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fillColor = m_color;
    // Scales the colour's own alpha instead of replacing it, so a half-transparent colour gets a
    // fill of 0.075.
    fillColor.setAlphaF(m_color.alphaF() * 0.15);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, fillColor);
    painter.setFont(uiFont(kPillText, 800));
    painter.setPen(m_color);
    painter.drawText(QRectF(rect()).adjusted(8, 3, -8, -3), Qt::AlignCenter, m_text);
}

// ---------------------------------------------------------------- views

QScrollArea* adminErrorView(const QString& message, std::function<void()> retry, QWidget* parent) {
    EmptyState::Options options;
    options.subtitle = message;
    auto* again = new DialogAction(QStringLiteral("Повторить"), TextRole::Accent, std::move(retry), 700);
    again->setObjectName(QStringLiteral("adminRetry"));
    options.action = again;
    auto* state = new EmptyState(bold(icons::wifiSlash), QStringLiteral("Не удалось загрузить"), options);
    state->setObjectName(QStringLiteral("adminError"));
    QScrollArea* area = listWith(state, kGap, parent);
    area->setObjectName(QStringLiteral("adminErrorView"));
    return area;
}

QScrollArea* adminLoadingView(QWidget* parent, int rows) {
    auto* skeleton = new ListSkeleton(std::max(1, rows));
    // A count of zero or less still shows one row, so the loading view is not blank.
    skeleton->setObjectName(QStringLiteral("adminSkeleton"));
    QScrollArea* area = listWith(skeleton, 0, parent);
    area->setObjectName(QStringLiteral("adminLoadingView"));
    return area;
}

QScrollArea* adminEmptyView(Glyph icon, const QString& text, QWidget* parent) {
    return adminEmptyView(icon, text, QString(), parent);
}

QScrollArea* adminEmptyView(Glyph icon, const QString& title, const QString& subtitle, QWidget* parent) {
    auto* state = new EmptyState(icon, title, EmptyState::Options{.subtitle = subtitle});
    state->setObjectName(QStringLiteral("adminEmpty"));
    QScrollArea* area = listWith(state, kGap, parent);
    area->setObjectName(QStringLiteral("adminEmptyView"));
    return area;
}

AdminView adminViewOf(AdminForm form, const AdminTabState& state) {
    switch (form) {
    case AdminForm::Result:
        // A held result is tested before the error, so a failed refresh leaves the report on
        // screen.
        if (state.hasResult) return AdminView::Content;
        if (state.error) return AdminView::Error;
        return AdminView::Loading;
    case AdminForm::Search:
        // Rows already on screen stay while a new search runs; an error shows over them.
        if (state.loading && (!state.hasResult || state.empty)) return AdminView::Loading;
        if (state.error) return AdminView::Error;
        return !state.hasResult || state.empty ? AdminView::Empty : AdminView::Content;
    case AdminForm::Flag:
        // Here loading wins over both rows and error: a reload replaces the old list with
        // placeholders until its answer comes.
        if (state.loading) return AdminView::Loading;
        if (state.error) return AdminView::Error;
        return state.empty ? AdminView::Empty : AdminView::Content;
    }
    return AdminView::Loading;
}

AdminView AdminResultBody::show(bool hasResult, const std::optional<QString>& error, QWidget* list,
                                QVBoxLayout* column, std::function<void()> retry) {
    AdminTabState state;
    // The Result form looks at the result and the error alone; the field is set just to leave no
    // misleading default.
    state.loading = false;
    state.hasResult = hasResult;
    state.error = error;
    const AdminView view = adminViewOf(AdminForm::Result, state);
    // An error counts as a change every time, since its text and retry may differ from the last. A
    // repeated Loading keeps its widget instead of building the skeleton again.
    const bool changed = !m_built || view != m_view || view == AdminView::Error;
    m_view = view;
    m_built = true;
    if (view == AdminView::Content) {
        // deleteLater waits for the event loop, because this call may come from the retry button
        // inside the very view being removed.
        if (m_other) m_other->deleteLater();
        m_other = nullptr;
    } else if (changed) {
        list->hide();
        if (m_other) m_other->deleteLater();
        m_other = view == AdminView::Error
                      ? static_cast<QWidget*>(adminErrorView(error.value_or(QString()), std::move(retry)))
                      : adminLoadingView();
        column->addWidget(m_other, 1);
        m_other->show();
    }
    return view;
}

QCoro::Task<bool> AdminReportLoad::run(QObject* owner, QCoro::Task<QJsonObject> call) {
    QPointer<QObject> alive(owner);
    // Taken before the first await, so tickets follow the order in which loads were started, not
    // the order of their answers.
    const int ticket = m_loads.start();
    auto answer = co_await attempt(std::move(call));
    // This object may be a member of the owner and gone with it, so no field is touched before
    // this test.
    if (!alive) co_return false;
    // Counts outdated answers as well, since it stands before the ticket test.
    ++m_finished;
    // A later load is on its way (a pull, or a reload after an action): its answer decides.
    if (!m_loads.isLatest(ticket)) co_return false;
    if (answer) {
        m_report = answer.take();
        m_error.reset();
    } else {
        // The report is left alone, so the tab can go on showing it. A failure that was recorded
        // answers true as well.
        m_error = answer.error();
    }
    co_return true;
}
