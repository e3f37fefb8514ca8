// What every tab of the console shares: reading the server's maps, the date and number texts, the chip,
// the loading, error and empty views, and the bookkeeping of a tab's loads.
#pragma once

#include "ui/glyph.h"

#include <QColor>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace admin {

// Only the boolean true counts as set.
bool flag(const QJsonObject& map, const char* key);
// A whole number from the server; a fraction is cut, anything else reads `fallback`.
qint64 whole(const QJsonValue& value, qint64 fallback = 0);
qint64 whole(const QJsonObject& map, const char* key, qint64 fallback = 0);
// Nothing unless the value is a number.
std::optional<qint64> optionalWhole(const QJsonObject& map, const char* key);

// An id the console sends back unchanged: the text, or empty when it is absent, not a text, or longer than
// a name (a cut id would name another record, so a longer one is no id at all).
QString idOf(const QJsonObject& map, const char* key = "id");
// An address (a picture): the text, or empty when it is longer than an address we can load.
QString linkOf(const QJsonObject& map, const char* key);
// A person's or chat's picture: "avatar_url" when it is a non-empty text no longer than an address.
std::optional<QString> pictureOf(const QJsonObject& map);
// The same kept apart from an absent one: nothing unless the value is a text no longer than an address.
std::optional<QString> optionalLinkOf(const QJsonObject& map, const char* key);
// The rows of a list call as they came, or a FormatError when a row's `key` is a text longer than a name:
// such a reply names records the console could not act on.
QCoro::Task<QJsonArray> checkedIds(QCoro::Task<QJsonArray> call, const char* key = "id");

// A whole number typed by a person: surrounding space trimmed, an optional sign, decimal digits only
// ("010" is ten). Nothing for an empty text, letters, a fraction or a value beyond 64 bits.
std::optional<qint64> parseWhole(const QString& text);

// A number as text, without a trailing ".0" for whole values ("12", "2.5").
QString numberText(double value);
QString numberText(const QJsonValue& value);

// A server text cut to `limit`, or a number as its digits ("12", "2.5"); empty for anything else.
QString textOrNumber(const QJsonValue& value, qsizetype limit);

// What is wrong with an identifier typed for a new catalogue entry: nothing when it is empty (the server
// names the entry) or holds Latin letters, digits and "_" only, as the editors' hints promise.
std::optional<QString> idProblem(const QString& id);

// What an upload of the console stored: the reply's `url` and the reply, for its other keys.
struct Uploaded {
    QString url;
    QJsonObject reply;
};
// Awaits an upload of the console and reads its reply: the stored file, or nothing once `page` has said why
// not ("Загрузка отменена" after "Отменить", else the failure's text). A reply without a non-empty `url`
// text stored nothing the editor can show: a format failure, so every editor keeps the picture it held.
QCoro::Task<std::optional<Uploaded>> runUpload(QWidget* page, QCoro::Task<QJsonObject> upload);

// Room below a form's last button for it to stand above the message bar.
int toastClearance();
// An error of a form in the message bar, with the form scrolled so the bar leaves its button in sight.
void formError(QScrollArea* form, QWidget* button, const QString& text);

} // namespace admin

// A server time as "dd.MM.yyyy HH:mm" in local time; empty for an absent or unreadable value. A time
// without a zone counts as UTC.
QString adminDate(const QJsonValue& value);
QString adminDate(const QString& text);

// The sale state of a catalogue entry (gifts, shop items, collections): its chip's label and colour.
// A missing or unknown status reads as "off".
struct AdminStatus {
    QString key;
    QString label;       // a row's chip: "Закончился"
    QString filterLabel; // the filter chip: "Закончились"
    QColor color;
};
const QList<AdminStatus>& adminStatuses();
const AdminStatus& adminStatusOf(const QString& status);

// A small chip: bold text in its colour on the same colour at 15 %.
class AdminPill : public QWidget {
    Q_OBJECT
public:
    AdminPill(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

// The failed-load view: a scrolling list with a gap and the placeholder titled "Не удалось загрузить",
// the reason under it and "Повторить" (object name "adminRetry") that runs `retry`.
QScrollArea* adminErrorView(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);
// The loading view: a list holding placeholder rows (seven in every tab).
QScrollArea* adminLoadingView(QWidget* parent = nullptr, int rows = 7);
// The empty view of a tab: a gap and the placeholder with the tab's icon and text, no button.
QScrollArea* adminEmptyView(Glyph icon, const QString& text, QWidget* parent = nullptr);
// The same with a line under the title.
QScrollArea* adminEmptyView(Glyph icon, const QString& title, const QString& subtitle,
                            QWidget* parent = nullptr);

// How a tab shows its state.
//  - Result: an error only while nothing was ever loaded; a loaded result stays through failed refreshes.
//  - Flag: loading first, then an error even over an older list, then the list or the empty view.
//  - Search: placeholders only while no rows are shown; rows stay while a new search runs; an error
//    shows over older rows.
enum class AdminForm { Result, Flag, Search };
enum class AdminView { Loading, Error, Empty, Content };

struct AdminTabState {
    bool loading = true;
    bool hasResult = false; // a successful load happened
    bool empty = false;     // the loaded list is empty (Flag and Search forms)
    std::optional<QString> error;
};

AdminView adminViewOf(AdminForm form, const AdminTabState& state);

// The body of a report tab (one result, no search): its list once a result is held, else the loading or
// error view in the list's place. An error view is built anew for each failure, the others only on a change.
class AdminResultBody {
public:
    // Shows what fits and answers it; on Content the caller fills and shows its list.
    AdminView show(bool hasResult, const std::optional<QString>& error, QWidget* list, QVBoxLayout* column,
                   std::function<void()> retry);
    AdminView view() const { return m_view; }

private:
    QPointer<QWidget> m_other;
    AdminView m_view = AdminView::Loading;
    bool m_built = false;
};

// Numbers a tab's loads so that only the latest one started applies its answer: two searches answered out
// of order leave the later query's rows on screen.
class AdminLoads {
public:
    // Starts a load and answers its ticket.
    int start() { return ++m_last; }
    bool isLatest(int ticket) const { return ticket == m_last; }
    // Drops every load still running (the tab is closing or its data was reset).
    void cancelAll() { ++m_last; }

private:
    int m_last = 0;
};

// The report of a tab that shows one answer (Overview, Economy, Release): only the latest load started
// applies, its answer replacing the report or its failure's text kept beside the report held before.
class AdminReportLoad {
public:
    const std::optional<QJsonObject>& report() const { return m_report; }
    const std::optional<QString>& error() const { return m_error; }
    int finished() const { return m_finished; }

    // Runs one load for `owner`; answers whether it applied (false also when the owner is gone, after which
    // nothing of it may be touched).
    QCoro::Task<bool> run(QObject* owner, QCoro::Task<QJsonObject> call);

private:
    std::optional<QJsonObject> m_report;
    std::optional<QString> m_error;
    int m_finished = 0;
    AdminLoads m_loads;
};
