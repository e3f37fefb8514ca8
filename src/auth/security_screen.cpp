/*
 * Shows the account's devices and its history of sign-ins, and ends sessions on request. A load
 * fetches both lists, stores them and redraws; the page is rebuilt from the stored lists and the
 * loading and error state instead of being patched. Ending a session asks for confirmation, calls
 * the server and then removes the rows from the stored list without loading again. One flag keeps
 * loads from overlapping and another is shared by both ways of ending sessions. The coroutines
 * hold the page weakly, since it can be closed during a wait.
 */
#include "auth/security_screen.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/pull_to_refresh.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

using records::textOf;

constexpr QRgb kCurrentGreen = 0xFF22C55E;
constexpr QRgb kDanger = 0xFFF43F5E;
// More rows than anyone has devices: a runaway list shows its head, not a frozen window.
constexpr int kMaxRows = 200;

// A record without a platform still gets a readable name.
QString platformOf(const QJsonObject& map) {
    const QString platform = textOf(map, "platform");
    return platform.isEmpty() ? QString::fromUtf8("Устройство") : platform;
}

bool isCurrent(const QJsonObject& session) {
    // A missing flag, or one that is not a boolean, counts as another device, and its row then
    // gets an end button.
    return session.value(QLatin1String("current")).toBool(false);
}

// Drops entries that are not objects, which would otherwise turn into rows without data: a list of
// one object, a null and a number keeps just the object.
QJsonArray mapsOf(const QJsonArray& list) {
    QJsonArray maps;
    for (const QJsonValue& item : list) {
        if (item.isObject()) maps.append(item);
    }
    return maps;
}

// The rounded square with the platform icon in the row's colour.
class DeviceBadge : public QWidget {
public:
    // The caller chooses the colour, green for this device and the accent for others, and it stays
    // the same for the badge's lifetime.
    DeviceBadge(char32_t icon, QColor colour)
        : m_icon(icon)
        , m_colour(colour) {
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, 42, 42);
        p.fillPath(roundedPath(box, Corners::all(12)), withAlpha(m_colour, 0.14));
        paintGlyph(p, box, bold(m_icon), m_colour, 21);
    }

private:
    char32_t m_icon;
    QColor m_colour;
};

class GlyphMark : public QWidget {
public:
    explicit GlyphMark(char32_t icon)
        : m_icon(icon) {
        setFixedSize(24, 24);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is asked for at each paint, so a repaint after a theme change picks up the
        // new one.
        paintGlyph(p, QRectF(rect()), bold(m_icon), subtleText(), 20);
    }

private:
    char32_t m_icon;
};

// Stands in for a list that has no rows.
SectionCard* textCard(const QString& text) {
    auto* inner = new QWidget;
    auto* box = new QVBoxLayout(inner);
    box->setContentsMargins(18, 16, 18, 16);
    box->addWidget(new TextLabel(text, TextLook{.size = 14, .role = TextRole::Subtle}));
    return new SectionCard({inner});
}

} // namespace

SecurityScreen::SecurityScreen(QWidget* parent)
    : SectionPage(QString::fromUtf8("Устройства"), parent) {
    setObjectName(QStringLiteral("securityScreen"));
    // Pulling, F5 and the retry button go through this object, whose callback starts the load;
    // _load() tells it when the work is over.
    m_pull = new PullToRefresh(scrollArea(), [this] { startLoad(); });
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WindowShortcut); // only while the page is the one shown
    connect(refreshKey, &QShortcut::activated, m_pull, &PullToRefresh::trigger);
    // Draws the initial state first, so the page is not blank while the first load runs.
    redraw();
    startLoad();
}

void SecurityScreen::startLoad() {
    fireAndForget([self = QPointer<SecurityScreen>(this)]() -> QCoro::Task<> {
        // The page is tested again when the body runs, because only a weak pointer to it is kept.
        if (self) co_await self->_load();
    });
}

QCoro::Task<> SecurityScreen::_load() {
    // A second request during a load starts nothing; the load already running finishes the pull
    // and redraws.
    if (m_reloading) co_return;
    m_reloading = true;
    QPointer<SecurityScreen> self(this);
    auto load = [&]() -> QCoro::Task<> {
        // Both requests go out at once.
        QCoro::Task<QJsonArray> sessions = Api::sessions();
        QCoro::Task<QJsonArray> events = Api::loginEvents();
        const QJsonArray sessionList = co_await std::move(sessions);
        const QJsonArray eventList = co_await std::move(events);
        if (!self) co_return;
        // Both lists are replaced together and only after both replies have arrived. If either
        // request fails, the earlier lists stay as they were.
        m_sessions = mapsOf(sessionList);
        m_events = mapsOf(eventList);
        // An earlier error is cleared only by success, so the error view stays up while a retry is
        // running.
        m_error.reset();
    };
    const auto loaded = co_await attempt(load());
    if (!self) co_return;
    if (!loaded) m_error = loaded.error();
    // These steps follow success and failure alike. The loading flag has to fall before the
    // redraw, which would otherwise draw the skeleton again.
    m_loading = false;
    m_reloading = false;
    m_pull->finish();
    redraw();
}

// Empties the column and fills it with one of three views, tested in this order: loading, error,
// lists. An error therefore hides lists from an earlier load, although they are still stored.
void SecurityScreen::redraw() {
    clearColumn();
    if (m_loading) {
        setColumnMargins(16, 4, 40);
        add(new ListSkeleton(5));
        column()->addStretch(1);
        return;
    }
    if (m_error) {
        setColumnMargins(16, 0, 40);
        addSpace(80);
        auto* retry =
            new DialogAction(QString::fromUtf8("Повторить"), TextRole::Accent, [this] { m_pull->trigger(); });
        retry->setObjectName(QStringLiteral("retry"));
        auto* empty = new EmptyState(bold(icons::wifiSlash), QString::fromUtf8("Не удалось загрузить"),
                                     EmptyState::Options{.subtitle = *m_error,
                                                         .action = retry,
                                                         .mascot = QStringLiteral("empty_no_internet")});
        empty->setObjectName(QStringLiteral("loadError"));
        add(empty);
        return;
    }
    setColumnMargins(16, 4, 40);
    buildLoaded();
}

void SecurityScreen::buildLoaded() {
    // Splits the sessions by the current flag and keeps the server's order within both groups.
    QList<QJsonObject> current, others;
    for (const QJsonValue& item : m_sessions)
        (isCurrent(item.toObject()) ? current : others).append(item.toObject());

    add(new SectionLabel(QString::fromUtf8("Это устройство")));
    auto* thisCard = new SectionCard;
    thisCard->setObjectName(QStringLiteral("thisDeviceCard"));
    for (const QJsonObject& session : current.mid(0, kMaxRows))
        thisCard->addRow(_sessionTile(session));
    // Ending the others is offered only when there are some, and the row sits in this device's
    // card.
    if (!others.isEmpty()) {
        auto* endAll = new SettingsTile(
            bold(icons::handWaving), QString::fromUtf8("Завершить все другие сеансы"),
            {.onTap =
                 [this] {
                     fireAndForget([self = QPointer<SecurityScreen>(this)]() -> QCoro::Task<> {
                         if (self) co_await self->_terminateOthers();
                     });
                 },
             .danger = true,
             .chevron = false});
        endAll->setObjectName(QStringLiteral("endOthers"));
        thisCard->addRow(endAll);
    }
    add(thisCard);
    addSpace(20);

    // Counts all the other sessions, even those past the row limit: with 250 of them the label
    // says 250 above 200 rows.
    add(new SectionLabel(QString::fromUtf8("Активные сеансы · %1").arg(others.size())));
    if (others.isEmpty()) {
        add(textCard(QString::fromUtf8("Других активных устройств нет 👍")));
    } else {
        auto* othersCard = new SectionCard;
        othersCard->setObjectName(QStringLiteral("otherSessionsCard"));
        for (const QJsonObject& session : others.mid(0, kMaxRows))
            othersCard->addRow(_sessionTile(session));
        add(othersCard);
    }
    addSpace(12);
    auto* note =
        new TextLabel(QString::fromUtf8("Вход с нового устройства всегда подтверждается кодом из письма. О "
                                        "каждом входе приходит уведомление в чат «Quorvane»."),
                      TextLook{.size = 12.5, .role = TextRole::Subtle});
    note->setContentsMargins(6, 0, 6, 0);
    add(note);
    addSpace(20);

    add(new SectionLabel(QString::fromUtf8("История входов")));
    if (m_events.isEmpty()) {
        add(textCard(QString::fromUtf8("Пока пусто")));
    } else {
        auto* history = new SectionCard;
        history->setObjectName(QStringLiteral("historyCard"));
        for (const QJsonValue& item : m_events) {
            // Tested before a row is added, so the card stops at 200 rows.
            if (history->rows().size() >= kMaxRows) break;
            history->addRow(eventTile(item.toObject()));
        }
        add(history);
    }
    column()->addStretch(1);
}

QWidget* SecurityScreen::_sessionTile(const QJsonObject& session) {
    // Being the current session decides three things: the green colour, the subtitle without a
    // time, and the absence of an end button.
    const bool current = isCurrent(session);
    const QColor colour = current ? QColor::fromRgba(kCurrentGreen) : accentColor();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("session:") + textOf(session, "id"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 12, 8, 12);
    line->setSpacing(12);
    line->addWidget(new DeviceBadge(_icon(textOf(session, "platform")), colour), 0, Qt::AlignTop);

    QStringList where;
    // City and address are both optional. With one of them missing the separator goes too, and
    // with neither the subtitle is a single line.
    for (const char* key : {"city", "ip"}) {
        if (!textOf(session, key).isEmpty()) where << textOf(session, key);
    }
    QStringList subtitle;
    if (!where.isEmpty()) subtitle << where.join(QStringLiteral(" · "));
    subtitle << (current ? QString::fromUtf8("это устройство")
                         : QString::fromUtf8("активность: ") + _when(textOf(session, "last_active")));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TextLabel(QStringLiteral("Quorvane · ") + platformOf(session),
                                TextLook{.size = 15, .weight = 700, .maxLines = 1});
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    TextLook look{.size = 12.5, .role = TextRole::Subtle, .height = 1.35};
    if (current) look.color = colour;
    // The painted text breaks lines only at a line separator, not at a line feed.
    auto* sub = new TextLabel(subtitle.join(QChar::LineSeparator), look);
    sub->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(sub);
    line->addLayout(texts, 1);

    // The session in use cannot be ended from its own row.
    if (!current) {
        auto* end = new IconButton(
            bold(icons::signOut),
            [this, session] {
                // The record is captured by value, because a redraw can remove this row while the
                // confirmation is still open.
                fireAndForget([self = QPointer<SecurityScreen>(this), session]() -> QCoro::Task<> {
                    if (self) co_await self->_terminate(session);
                });
            },
            20);
        end->setColor(QColor::fromRgba(kDanger));
        end->setToolTip(QString::fromUtf8("Завершить"));
        end->setObjectName(QStringLiteral("endSession"));
        line->addWidget(end);
    }
    return row;
}

// A history row is for reading only. The city is added to the title when known, and the second
// line stays empty if the time cannot be read.
QWidget* SecurityScreen::eventTile(const QJsonObject& event) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(14);
    line->addWidget(new GlyphMark(_icon(textOf(event, "platform"))));
    QString title = platformOf(event);
    if (!textOf(event, "city").isEmpty()) title += QStringLiteral(" · ") + textOf(event, "city");
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new TextLabel(title, TextLook{.size = 14.5, .weight = 600, .maxLines = 1}));
    texts->addWidget(
        new TextLabel(_when(textOf(event, "created_at")), TextLook{.size = 12.5, .role = TextRole::Subtle}));
    line->addLayout(texts, 1);
    return row;
}

QCoro::Task<> SecurityScreen::_terminate(QJsonObject session) {
    if (m_ending) co_return;
    // Set before the dialog opens, so a second press here or on "end all others" cannot open
    // another confirmation. Each way out below clears it, unless the page itself is gone.
    m_ending = true;
    QPointer<SecurityScreen> self(this);
    QString body = platformOf(session);
    if (!textOf(session, "city").isEmpty()) body += QStringLiteral(", ") + textOf(session, "city");
    body += QString::fromUtf8(" выйдет из аккаунта. При следующем входе там понадобится код из письма.");
    const bool yes = co_await confirm(this, QString::fromUtf8("Завершить"),
                                      QString::fromUtf8("Завершить сеанс?"), body, true);
    if (!self) co_return;
    // Declining changes nothing on the page but must release the flag, or no session could be
    // ended afterwards.
    if (!yes) {
        m_ending = false;
        co_return;
    }
    const QString id = textOf(session, "id");
    const auto ended = co_await attempt(Api::terminateSession(id));
    if (!self) co_return;
    if (ended) {
        QJsonArray kept;
        // Filters the list as it is now, not as it was when the button was pressed, so a reload
        // that finished meanwhile is kept. Ending b out of a, b and c leaves a and c.
        for (const QJsonValue& item : m_sessions) {
            if (textOf(item.toObject(), "id") != id) kept.append(item);
        }
        m_sessions = kept;
        // Rebuilds the rows, the count and the "end all" row, which goes away with the last other
        // session.
        redraw();
        toast(this, QString::fromUtf8("Сеанс завершён"), false, bold(icons::signOut));
    } else {
        // The list stays as it was, so the row is still there for another try.
        toast(this, ended.error(), true);
    }
    m_ending = false;
}

QCoro::Task<> SecurityScreen::_terminateOthers() {
    if (m_ending) co_return;
    // The same flag as in _terminate(), so the two actions exclude each other.
    m_ending = true;
    QPointer<SecurityScreen> self(this);
    const bool yes = co_await confirm(
        this, QString::fromUtf8("Завершить"), QString::fromUtf8("Завершить все другие сеансы?"),
        QString::fromUtf8("Выход произойдёт на всех устройствах, кроме этого."), true);
    if (!self) co_return;
    if (!yes) {
        m_ending = false;
        co_return;
    }
    const auto ended = co_await attempt(Api::terminateOtherSessions());
    if (!self) co_return;
    if (ended) {
        QJsonArray kept;
        for (const QJsonValue& item : m_sessions) {
            // Keeps what isCurrent() accepts, the same test that sorted the rows, so the list of
            // other sessions is empty after the redraw.
            if (isCurrent(item.toObject())) kept.append(item);
        }
        m_sessions = kept;
        redraw();
        toast(this, QString::fromUtf8("Остальные сеансы завершены"), false, bold(icons::shieldCheck));
    } else {
        toast(this, ended.error(), true);
    }
    m_ending = false;
}

// ---------------------------------------------------------------- texts and icons

QString SecurityScreen::_when(const QString& time, const QDateTime& now) {
    const std::optional<QDateTime> parsed = parseServerTime(time);
    // A time that cannot be parsed gives an empty text rather than a made-up date.
    if (!parsed) return QString();
    // Both times are brought to the local zone, so that the day comparison below follows the
    // user's calendar.
    const QDateTime at = parsed->toLocalTime();
    const QDateTime local = now.toLocalTime();
    // Whole minutes by integer division: 119 seconds count as 1 and read as "just now", 120
    // seconds count as 2. A time ahead of the local clock comes out at zero or below and also
    // reads as "just now".
    const qint64 minutes = at.secsTo(local) / 60;
    if (minutes < 2) return QString::fromUtf8("только что");
    // Comes before the calendar test: 23:30 seen at 00:10 is shown as 40 minutes ago, while at
    // 00:45 it is already "yesterday at 23:30".
    if (minutes < 60) return QString::number(minutes) + QString::fromUtf8(" мин назад");
    const QString clock = at.toString(QStringLiteral("HH:mm"));
    // Days by the calendar: a sign-in 30 hours ago may already be the day before yesterday.
    const qint64 days = at.date().daysTo(local.date());
    if (days == 0) return QString::fromUtf8("сегодня в ") + clock;
    if (days == 1) return QString::fromUtf8("вчера в ") + clock;
    return at.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", ") + clock;
}

char32_t SecurityScreen::_icon(const QString& platform) {
    // Matching is by part of the lowercased name, so a platform that also carries a version still
    // finds its icon.
    const QString p = platform.toLower();
    // Phones are tested first, so a name containing both "android" and "linux" gets the phone
    // icon.
    for (const char* part : {"android", "iphone", "ios"}) {
        if (p.contains(QLatin1String(part))) return icons::deviceMobile;
    }
    for (const char* part : {"windows", "mac", "linux"}) {
        if (p.contains(QLatin1String(part))) return icons::desktop;
    }
    if (p.contains(QLatin1String("bot"))) return icons::robot;
    // An empty or unknown platform ends up with the laptop.
    return icons::laptop;
}
