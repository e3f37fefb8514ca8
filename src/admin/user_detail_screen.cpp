/*
 * Loads one account's record and rebuilds a scrolling card from it. The page is always in one of
 * three states, picked by redraw() from two optionals: a record, an error, or neither while the
 * first load runs. _load() is the one place that fills them, and it is reached from the
 * constructor, the retry action, the pull gesture, a premium grant and the ending of sessions.
 * Each coroutine guards the page with a QPointer, because it may be closed during a wait.
 */
#include "admin/user_detail_screen.h"

#include "admin/admin_common.h"
#include "admin/admin_flows.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/pull_to_refresh.h"
#include "ui/routes.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using records::flagOf;
using records::textOf;

namespace {

constexpr QRgb kDetailGold = 0xFFFFB020;
constexpr Glyph kDetailLogoutIcon = bold(icons::signOut);

// A counter card: the icon, the value and its label, centred on the card colour.
class StatCard : public QWidget {
public:
    StatCard(const QString& value, const QString& label, Glyph icon)
        : m_icon(icon) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 14, 8, 12);
        column->setSpacing(4);
        // Reserves room for the icon, which is painted and not part of the layout: it covers 14 to
        // 34 from the top, and the margin of 14 plus 22 puts the value at 36 or lower.
        column->addSpacing(22);
        auto* number =
            new TextLabel(value, {.size = 20, .weight = 800, .maxLines = 1, .align = Qt::AlignHCenter});
        number->setObjectName(QStringLiteral("statValue"));
        column->addWidget(number);
        column->addWidget(new TextLabel(
            label, {.size = 12, .role = TextRole::Subtle, .maxLines = 1, .align = Qt::AlignHCenter}));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(QRectF(rect()), Corners::all(18)), cardColor());
        // Centres the 20-pixel icon by hand: in a card 100 wide it starts at 40.
        paintGlyph(p, QRectF((width() - 20) / 2.0, 14, 20, 20), m_icon, accentColor(), 20);
    }

private:
    Glyph m_icon;
};

// Equal stretches on both sides keep the widget at its own width in the middle of the column.
QWidget* detailCentred(QWidget* widget) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return box;
}

} // namespace

UserDetailScreen::UserDetailScreen(QString userId, QWidget* parent)
    : SectionPage(QStringLiteral("Карточка"), parent)
    , m_userId(std::move(userId)) {
    setObjectName(QStringLiteral("userDetailScreen"));
    m_pull = new PullToRefresh(scrollArea(), [this] { fireAndForget(pullRefresh()); });
    // Both optionals are still empty here, so this draws the loading view before the first request
    // is started.
    redraw();
    fireAndForget(_load());
}

// ---------------------------------------------------------------- build the view

void UserDetailScreen::redraw() {
    clearColumn();
    if (m_detail) {
        buildDetail(*m_detail);
    } else if (m_error) {
        column()->addWidget(adminErrorView(*m_error, [this] { fireAndForget(_load()); }), 1);
        return;
    } else {
        column()->addWidget(adminLoadingView(nullptr, 5), 1);
        return;
    }
    column()->addStretch();
}

void UserDetailScreen::buildDetail(const QJsonObject& user) {
    const QString name = textOf(user, "display_name", textbounds::kName);
    const bool online = flagOf(user, "online");
    const bool premium = flagOf(user, "is_premium");

    addSpace(8);
    auto* avatar = new Avatar(name, 84, {.picture = admin::pictureOf(user), .online = online});
    avatar->setObjectName(QStringLiteral("detailAvatar"));
    add(detailCentred(avatar));
    addSpace(12);
    auto* badges = new NameBadges(name, {.verified = flagOf(user, "is_verified"),
                                         .premium = premium,
                                         .bot = flagOf(user, "is_bot"),
                                         .style = TextLook{.size = 20, .weight = 800},
                                         .emojiStatus = textOf(user, "emoji_status", textbounds::kName)});
    badges->setObjectName(QStringLiteral("detailName"));
    add(detailCentred(badges));
    // Gathers just the contacts that exist, so the separator appears only between two of them and
    // an account with neither gets no line and no gap.
    QStringList contacts;
    if (const QString handle = textOf(user, "handle", textbounds::kName); !handle.isEmpty())
        contacts << QStringLiteral("@") + handle;
    if (const QString email = textOf(user, "email", textbounds::kName); !email.isEmpty()) contacts << email;
    if (!contacts.isEmpty()) {
        addSpace(4);
        auto* line =
            new TextLabel(contacts.join(QStringLiteral(" · ")),
                          {.size = 14, .role = TextRole::Subtle, .maxLines = 1, .align = Qt::AlignHCenter});
        line->setObjectName(QStringLiteral("detailContacts"));
        add(line);
    }

    addSpace(16);
    auto* stats = new QWidget;
    stats->setObjectName(QStringLiteral("detailStats"));
    auto* statRow = new QHBoxLayout(stats);
    statRow->setContentsMargins(0, 0, 0, 0);
    statRow->setSpacing(10);
    statRow->addWidget(
        _stat(QStringLiteral("чатов"), user.value(QLatin1StringView("chats")), bold(icons::chats)), 1);
    statRow->addWidget(_stat(QStringLiteral("сообщений"), user.value(QLatin1StringView("messages")),
                             bold(icons::chatCircle)),
                       1);
    statRow->addWidget(
        _stat(QStringLiteral("ботов"), user.value(QLatin1StringView("bots")), bold(icons::robot)), 1);
    add(stats);

    addSpace(16);
    auto* dates = new SectionCard;
    dates->setObjectName(QStringLiteral("detailDates"));
    auto* created = new SettingsTile(
        bold(icons::clock), QStringLiteral("Регистрация"),
        {.subtitle = adminDate(user.value(QLatin1StringView("created_at"))), .chevron = false});
    created->setObjectName(QStringLiteral("detailCreated"));
    dates->addRow(created);
    // An account that is online shows "в сети" in place of the stored last visit.
    auto* seen = new SettingsTile(bold(icons::eye), QStringLiteral("Последний визит"),
                                  {.subtitle = online ? QStringLiteral("в сети")
                                                      : adminDate(user.value(QLatin1StringView("last_seen"))),
                                   .chevron = false});
    seen->setObjectName(QStringLiteral("detailLastSeen"));
    dates->addRow(seen);
    const QJsonValue until = user.value(QLatin1StringView("premium_until"));
    // A missing key reads as undefined and an explicit JSON null as null; either leaves the
    // subtitle empty. The date is shown independently of the premium flag, which picks only the
    // title.
    const bool hasUntil = !until.isUndefined() && !until.isNull();
    auto* premiumTile = new SettingsTile(
        fill(icons::star), premium ? QStringLiteral("Premium активен") : QStringLiteral("Без Premium"),
        {.subtitle = hasUntil ? QStringLiteral("до ") + adminDate(until) : QString(),
         .onTap = [this] { fireAndForget(grantPremium()); },
         .plateColor = QColor::fromRgba(kDetailGold)});
    premiumTile->setObjectName(QStringLiteral("detailPremium"));
    dates->addRow(premiumTile);
    add(dates);

    const QJsonValue sessionsValue = user.value(QLatin1StringView("sessions"));
    // Anything but an array counts as no sessions: the heading then reads "Сеансы · 0" and the
    // card holds only the row that ends them all.
    const QJsonArray sessions = sessionsValue.isArray() ? sessionsValue.toArray() : QJsonArray();
    addSpace(18);
    auto* heading = new SectionLabel(QStringLiteral("Сеансы · ") + QString::number(sessions.size()));
    heading->setObjectName(QStringLiteral("sessionsLabel"));
    add(heading);
    auto* devices = new SectionCard;
    devices->setObjectName(QStringLiteral("sessionsCard"));
    // One row is added per array element, so the rows match the number in the heading.
    for (const QJsonValue& session : sessions)
        devices->addRow(sessionRow(records::mapOf(session)));
    auto* logout = new SettingsTile(
        kDetailLogoutIcon, QStringLiteral("Завершить все сеансы"),
        {.onTap = [this] { fireAndForget(_logoutAll()); }, .danger = true, .chevron = false});
    logout->setObjectName(QStringLiteral("logoutAll"));
    devices->addRow(logout);
    add(devices);

    addSpace(16);
    auto* actions = new SectionCard;
    auto* write = new SettingsTile(fill(icons::paperPlaneRight), QStringLiteral("Написать от Quorvane"),
                                   {.onTap = [this] { fireAndForget(adminMessageFlow(this, m_userId)); }});
    write->setObjectName(QStringLiteral("detailWrite"));
    actions->addRow(write);
    auto* profile = new SettingsTile(
        bold(icons::userCircle), QStringLiteral("Открыть профиль"),
        {.onTap = [this, name] { fireAndForget(routes::openPerson(this, m_userId, std::nullopt, name)); }});
    profile->setObjectName(QStringLiteral("detailProfile"));
    actions->addRow(profile);
    add(actions);
    addSpace(24);
}

QWidget* UserDetailScreen::_stat(const QString& label, const QJsonValue& value, Glyph icon) {
    // Any JSON number is shown as a whole number; a missing, null or textual counter becomes "0",
    // so the three cards are always present. The label also goes into the object name, so changing
    // it renames the widget too.
    const QString text =
        value.isDouble() ? QString::number(records::wholeNumberOf(value)) : QStringLiteral("0");
    auto* card = new StatCard(text, label, icon);
    card->setObjectName(QStringLiteral("stat-") + label);
    return card;
}

QWidget* UserDetailScreen::sessionRow(const QJsonObject& session) {
    auto* row = new ListRow;
    row->setObjectName(QStringLiteral("sessionRow"));
    row->setLeading(IconPlate{.icon = bold(icons::deviceMobile), .size = 38});
    QString title = textOf(session, "platform", textbounds::kName);
    // The fallback stands in for the platform only, and the city is still appended: platform
    // "Linux" with city "Berlin" gives "Linux · Berlin", and without a platform "Устройство ·
    // Berlin". With no city the separator is left out as well.
    if (title.isEmpty()) title = QStringLiteral("Устройство");
    if (const QString city = textOf(session, "city", textbounds::kName); !city.isEmpty())
        title += QStringLiteral(" · ") + city;
    row->setTitle(title);
    row->setSubtitle(textOf(session, "ip", textbounds::kName) + QStringLiteral(" · ") +
                     adminDate(session.value(QLatin1StringView("last_active"))));
    row->setSubtitleFont(12.5, 1);
    return row;
}

// ---------------------------------------------------------------- load

QCoro::Task<> UserDetailScreen::_load() {
    // The page may be destroyed while the request runs, so no member is touched after the wait
    // until this guard is checked.
    QPointer<UserDetailScreen> self(this);
    auto reply = co_await attempt(Api::adminUserDetail(m_userId));
    if (!self) co_return;
    // Counted before the outcome is examined, so the early return below cannot skip it.
    ++m_loadsFinished;
    if (reply) {
        m_detail = reply.take();
    } else {
        // The message is stored even when the old card stays, so errorText() can report a failed
        // refresh that the page does not show. Without a record, control falls through to redraw()
        // and the error view appears.
        m_error = reply.error();
        if (m_detail) co_return; // the last card stays as it was
    }
    redraw();
}

QCoro::Task<> UserDetailScreen::pullRefresh() {
    QPointer<UserDetailScreen> self(this);
    co_await _load();
    // _load() returns normally after a failed request too, so the pull indicator is released on
    // either outcome.
    if (self) m_pull->finish();
}

// ---------------------------------------------------------------- act

QCoro::Task<> UserDetailScreen::grantPremium() {
    QPointer<UserDetailScreen> self(this);
    // Flag and name come from the record last loaded; with none, the flow starts from false and an
    // empty name.
    const bool premium = m_detail && flagOf(*m_detail, "is_premium");
    const QString name = m_detail ? textOf(*m_detail, "display_name", textbounds::kName) : QString();
    const std::optional<QJsonObject> answer = co_await grantPremiumFlow(this, m_userId, name, premium);
    // Only the presence of an answer matters here: its contents are not used, and the card is read
    // again instead. An empty answer leaves the page as it is.
    if (self && answer) co_await self->_load();
}

QCoro::Task<> UserDetailScreen::_logoutAll() {
    QPointer<UserDetailScreen> self(this);
    const bool sure =
        co_await confirm(this, QStringLiteral("Завершить"), QStringLiteral("Завершить все сеансы?"),
                         QStringLiteral("Пользователь выйдет на всех устройствах."), true);
    // Nothing has been sent yet at this point, so declining or closing the page ends the action
    // with no effect.
    if (!self || !sure) co_return;
    auto ended = co_await attempt(Api::adminLogoutUser(m_userId));
    // By now the request has been made. If the page is gone or hidden, the result is dropped
    // without a toast or a reload.
    if (!self || !isVisible()) co_return;
    if (!ended) co_return toast(this, ended.error(), true);
    toast(this, QStringLiteral("Завершено сеансов: ") + QString::number(*ended), false, kDetailLogoutIcon);
    // Reads the account again so the session rows and their count reflect the change; a failed
    // request returned above and keeps the current card.
    co_await _load();
}
