/*
 * Runs one cycle for a fetched list: the first show, a pull or a retry starts a load, the answer
 * lands in the rows or the error state, and refreshView turns that state into widgets. The content
 * list lives as long as the tab and is only hidden, while the other views are made on demand in
 * the same column and replaced. Rows edited in place come in through setRows and take the same
 * drawing path.
 */
#include "admin/admin_list_tab.h"

#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "ui/lazy_list.h"
#include "ui/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QVBoxLayout>

AdminListTab::AdminListTab(AdminForm form, QWidget* parent, bool buildAhead)
    : QWidget(parent)
    , m_form(form) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    LazyList::Options options;
    options.margins = QMargins(16, 12, 16, 16);
    options.buildAheadWhenIdle = buildAhead;
    m_list = new LazyList(options, this);
    m_list->setObjectName(QStringLiteral("adminList"));
    m_list->hide();
    m_column->addWidget(m_list, 1);
    m_pull = new PullToRefresh(m_list, [this] { startLoad(); });
    connect(m_list, &LazyList::pulledAtTop, m_pull, &PullToRefresh::trigger);
}

void AdminListTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the tab again keeps what it has; a load called before the first show also counts as
    // the start.
    if (m_started) return;
    m_started = true;
    refreshView();
    startLoad();
}

void AdminListTab::startLoad() {
    fireAndForget([self = QPointer<AdminListTab>(this)]() -> QCoro::Task<> {
        if (self) co_await self->load();
    });
}

QCoro::Task<> AdminListTab::load() {
    m_started = true;
    // The tab can be destroyed while the request runs, so no member is touched after the wait
    // until this pointer is checked.
    QPointer<AdminListTab> self(this);
    const int ticket = m_loads.start();
    auto fetched = co_await attempt(fetch());
    if (!self) co_return;
    const std::optional<QJsonArray> answer =
        fetched ? std::optional<QJsonArray>(fetched.take()) : std::nullopt;
    const QString failure = fetched.error();
    // A superseded load is counted and ends the pull too, so these steps stay above the ticket
    // check.
    ++m_finished;
    m_pull->finish();
    if (m_otherPull) m_otherPull->finish();
    // A later load is on its way: its answer decides.
    if (!m_loads.isLatest(ticket)) co_return;
    m_state.loading = false;
    if (answer) {
        QList<QJsonObject> rows;
        for (const QJsonValue& value : *answer)
            if (value.isObject()) rows.append(value.toObject());
        m_state.error.reset();
        m_state.hasResult = true;
        m_rows = std::move(rows);
    } else {
        // Rows from an earlier success are kept; only the error is added to the state.
        m_state.error = failure;
    }
    refreshView();
}

void AdminListTab::setRows(QList<QJsonObject> rows) {
    m_rows = std::move(rows);
    refreshView();
}

int AdminListTab::indexOfId(const QString& id) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (admin::idOf(m_rows.at(i)) == id) return i;
    return -1;
}

// Ids 7 and 7 at positions 0 and 1 give the keys 7 and 7#1, provided both calls share the same
// `taken` set.
QString AdminListTab::uniqueKey(QSet<QString>& taken, const QString& key, int index) {
    QString unique = key;
    if (taken.contains(unique)) unique += QLatin1Char('#') + QString::number(index);
    taken.insert(unique);
    return unique;
}

void AdminListTab::refreshView() {
    m_state.empty = m_rows.isEmpty();
    AdminView view = adminViewOf(m_form, m_state);
    // A loaded result that holds nothing shows the tab's empty view in every form.
    if (view == AdminView::Content && m_state.empty && !listsWhenEmpty()) view = AdminView::Empty;
    // An error view is remade even when one already shows, since its text may differ; an unchanged
    // loading or empty view is left alone.
    const bool changed = !m_viewBuilt || view != m_view || view == AdminView::Error;
    m_view = view;
    m_viewBuilt = true;
    if (view == AdminView::Content) {
        if (m_other) m_other->deleteLater();
        m_other = nullptr;
        m_otherPull = nullptr;
        fillList();
        m_list->show();
    } else if (changed) {
        m_list->hide();
        if (m_other) m_other->deleteLater();
        QAbstractScrollArea* area = nullptr;
        switch (view) {
        case AdminView::Loading:
            area = adminLoadingView();
            break;
        case AdminView::Error:
            area = adminErrorView(m_state.error.value_or(QString()), [this] { startLoad(); });
            break;
        default:
            area = makeEmptyView();
            break;
        }
        // The loading and error views stand outside the pull-to-refresh control.
        m_otherPull = view == AdminView::Empty ? new PullToRefresh(area, [this] { startLoad(); }) : nullptr;
        m_other = area;
        m_column->addWidget(area, 1);
        area->show();
    }
    Q_EMIT viewChanged();
}
