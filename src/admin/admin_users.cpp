/*
 * Shows a searchable list of user accounts and runs an administrator's actions on one of them. A
 * search fills m_rows, and redraw() picks the list, loading or error view from m_state. Tapping a
 * row opens a sheet whose entries close it and then start a flow. When a flow succeeds, the row
 * found by its id is patched with _replace(), dropped with _remove(), or the whole list is loaded
 * again. The coroutines hold a QPointer to the tab and test it after a wait before touching the
 * tab.
 */
#include "admin/admin_users.h"

#include "admin/admin_flows.h"
#include "admin/admin_pages.h"
#include "core/api.h"
#include "core/app_state.h"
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
#include "ui/pull_to_refresh.h"
#include "ui/routes.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QColor kBannedColor = QColor::fromRgba(0xFFF43F5E);
const QColor kAdminColor = QColor::fromRgba(0xFFF59E0B);
constexpr double kAvatar = 44;
constexpr double kNameSize = 15;

constexpr Glyph kSearchIcon = bold(icons::magnifyingGlass);
constexpr Glyph kGoIcon = bold(icons::arrowRight);
constexpr Glyph kBannedIcon = bold(icons::prohibit);
constexpr Glyph kAdminIcon = bold(icons::shield);
constexpr Glyph kDeleteIcon = bold(icons::trash);

// The name with the person's badges; crossed out for a banned account.
class StruckNameBadges : public NameBadges {
public:
    using NameBadges::NameBadges;
    void setStruck(bool struck) {
        m_struck = struck;
        setProperty("struck", struck);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so that the line lies over the name.
        NameBadges::paintEvent(event);
        if (!m_struck || name().isEmpty()) return;
        // The font must match the size and weight that bind() gives the name, or the line would be
        // longer or shorter than the text.
        const QFontMetricsF metrics(uiFont(kNameSize, 700));
        // A long name gets only the room left by the badges, so the line stops there too: in a
        // width of 200 with 40 for badges, a name measuring 180 is struck up to 160.
        const double nameWidth = std::min(metrics.horizontalAdvance(name()), width() - badgesWidth());
        QPainter painter(this);
        painter.setPen(QPen(roleColor(TextRole::Main), 1.3));
        const double y = height() / 2.0 + 0.5;
        painter.drawLine(QPointF(0, y), QPointF(nameWidth, y));
    }

private:
    bool m_struck = false;
};

// The mark at the end of a row: red for a banned account, amber for an administrator.
class RowMarker : public QWidget {
public:
    explicit RowMarker(QWidget* parent = nullptr)
        : QWidget(parent) {
        // The size stays fixed when there is no mark, so the texts of marked and unmarked rows get
        // the same width.
        setFixedSize(22, 22);
    }
    // An empty kind draws nothing, "banned" draws the red mark, and any other text draws the
    // administrator's amber one.
    void setKind(const QString& kind) {
        setProperty("marker", kind);
        m_kind = kind;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_kind.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool banned = m_kind == QLatin1String("banned");
        paintGlyph(painter, QRectF(rect()), banned ? kBannedIcon : kAdminIcon,
                   banned ? kBannedColor : kAdminColor, 18);
    }

private:
    QString m_kind;
};

// Shared by the list, which passes its own text style, and the sheet's header, which passes none.
NameBadges::Options badgesFor(const AdminUserRow& row, std::optional<TextLook> style) {
    NameBadges::Options options;
    options.premium = row.premium();
    options.bot = row.bot();
    options.style = style;
    return options;
}

// One line of the list, bound again to whichever row it shows.
class UserLine : public Pressable {
public:
    // Creates the parts without data; the line shows nobody until bind() fills it.
    UserLine() {
        setObjectName(QStringLiteral("adminUserRow"));
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        m_avatar = new Avatar(QString(), kAvatar);
        row->addWidget(m_avatar, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_name = new StruckNameBadges(QString(), {});
        m_name->setObjectName(QStringLiteral("adminUserName"));
        m_second = new TextLabel(QString(), {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
        m_second->setObjectName(QStringLiteral("adminUserLine"));
        texts->addWidget(m_name);
        texts->addWidget(m_second);
        row->addLayout(texts, 1);
        m_marker = new RowMarker;
        m_marker->setObjectName(QStringLiteral("adminUserMarker"));
        row->addWidget(m_marker, 0, Qt::AlignVCenter);
        setContent(content);
        setPressScale(0.99);
    }

    // The widget is reused for different rows, so everything that depends on the row is set here,
    // including cleared marks and the tap action. A property set only under a condition would keep
    // the previous person's value.
    void bind(const QJsonObject& json, std::function<void()> onTap) {
        const AdminUserRow row(json);
        setProperty("userId", row.id());
        // The avatar uses the display name alone and falls back to "?", while the text beside it
        // falls back to the username through name().
        m_avatar->setName(row.displayName().isEmpty() ? QStringLiteral("?") : row.displayName());
        Avatar::Options options;
        options.picture = row.picture();
        options.online = row.online();
        m_avatar->setOptions(options);
        m_name->setName(row.name());
        m_name->setOptions(badgesFor(row, TextLook{.size = kNameSize, .weight = 700}));
        m_name->setStruck(row.banned());
        m_second->setText(row.secondLine());
        // The ban wins: a banned administrator gets the red mark.
        m_marker->setKind(row.banned()    ? QStringLiteral("banned")
                          : row.isAdmin() ? QStringLiteral("admin")
                                          : QString());
        setTapAction(std::move(onTap));
    }

private:
    Avatar* m_avatar;
    StruckNameBadges* m_name;
    TextLabel* m_second;
    RowMarker* m_marker;
};

} // namespace

// ---------------------------------------------------------------- record

QString AdminUserRow::id() const {
    return admin::idOf(m_map);
}

QString AdminUserRow::displayName() const {
    return records::textOf(m_map, "display_name", textbounds::kName);
}

// With an empty display_name and the username "ivan" this gives "ivan"; with both empty it gives
// an empty text.
QString AdminUserRow::name() const {
    const QString display = displayName();
    return display.isEmpty() ? records::textOf(m_map, "username", textbounds::kName) : display;
}

QString AdminUserRow::email() const {
    return records::textOf(m_map, "email", textbounds::kName);
}

QString AdminUserRow::handle() const {
    return records::textOf(m_map, "handle", textbounds::kName);
}

std::optional<QString> AdminUserRow::picture() const {
    return admin::pictureOf(m_map);
}

// Empty parts are left out before joining, so a person with only a handle gets "@ivan" with no
// separator after it.
QString AdminUserRow::secondLine() const {
    QStringList parts;
    if (!handle().isEmpty()) parts.append(QStringLiteral("@") + handle());
    if (!email().isEmpty()) parts.append(email());
    return parts.join(QStringLiteral(" · "));
}

qint64 AdminUserRow::coins() const {
    return admin::whole(m_map, "coins");
}

// ---------------------------------------------------------------- build the view

AdminUsersTab::AdminUsersTab(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("adminUsersTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(8);

    AppTextField::Options field;
    field.prefixIcon = kSearchIcon;
    // Enter in the field and the arrow button start the same load; the query is read from the
    // field there, not passed along.
    field.onSubmit = [this](const QString&) { fireAndForget(_load()); };
    auto* go = new IconButton(kGoIcon, [this] { fireAndForget(_load()); });
    go->setObjectName(QStringLiteral("adminSearchGo"));
    field.suffix = go;
    m_search = new AppTextField(QStringLiteral("Имя, @юзернейм или почта"), field);
    m_search->setObjectName(QStringLiteral("adminSearch"));
    auto* fieldBox = new QHBoxLayout;
    fieldBox->setContentsMargins(12, 0, 12, 0);
    fieldBox->addWidget(m_search);
    column->addLayout(fieldBox);

    auto* body = new QWidget;
    m_stack = new QStackedLayout(body);
    m_list = new LazyList([](int) -> QWidget* { return new UserLine; },
                          [this](QWidget* widget, const LazyList::Item& item) {
                              // The list keeps the items of the last showRows() call, while m_rows
                              // can change under another view, so the index is checked against the
                              // current rows.
                              if (item.index < 0 || item.index >= m_rows.size()) return;
                              const QJsonObject row = m_rows.at(item.index);
                              // The tap action holds a copy of the row. The sheet and its flows
                              // work from that snapshot and find the live row again by id.
                              static_cast<UserLine*>(widget)->bind(row, [this, row] { _sheet(row); });
                          },
                          body);
    m_list->setObjectName(QStringLiteral("adminUserList"));
    m_stack->addWidget(m_list);
    // This pull belongs to the list; the loading and error views get one of their own in redraw().
    m_pull = new PullToRefresh(m_list, [this] { fireAndForget(pullRefresh()); });
    connect(m_list, &LazyList::pulledAtTop, this, [this] { m_pull->trigger(); });
    column->addWidget(body, 1);

    redraw();
    fireAndForget(_load());
}

// Must run after each change of m_rows or m_state, since nothing else brings the screen in line
// with them.
void AdminUsersTab::redraw() {
    m_state.empty = m_rows.isEmpty();
    const AdminView view = adminViewOf(AdminForm::Search, m_state);
    // A loading or error view already on screen is kept when the same view is due again. This has
    // to be worked out before m_view is overwritten below.
    const bool sameOther =
        view == m_view && m_other && view != AdminView::Content && view != AdminView::Empty;
    m_view = view;
    if (view == AdminView::Content || view == AdminView::Empty) {
        if (m_other) {
            // pullRefresh() tests this pointer after its wait, so it must not keep naming the pull
            // of a view that is going away.
            m_otherPull = nullptr;
            // The error view's retry button reaches this point through _load() while its click is
            // still being handled. Deleting at once would destroy the widget under its own
            // handler.
            m_other->deleteLater();
            m_other = nullptr;
        }
        showRows();
        m_stack->setCurrentWidget(m_list);
        return;
    }
    if (sameOther) return;
    if (m_other) {
        m_other->deleteLater();
        m_other = nullptr;
    }
    // Any view other than Loading that gets here reads m_state.error, so that must be set by then.
    m_other = view == AdminView::Loading ? adminLoadingView()
                                         : adminErrorView(*m_state.error, [this] { fireAndForget(_load()); });
    m_otherPull = new PullToRefresh(m_other, [this] { fireAndForget(pullRefresh()); });
    m_stack->addWidget(m_other);
    m_stack->setCurrentWidget(m_other);
}

// Since keys start with the position, they shift when a row goes: after the first row is removed,
// "1:42" becomes "0:42".
void AdminUsersTab::showRows() {
    QList<LazyList::Item> items;
    items.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        // The index is in the key: ids may repeat or be missing in what the server sends.
        items.append({0, kRowHeight, QString::number(i) + QLatin1Char(':') + admin::idOf(m_rows[i]), i});
    }
    m_list->setItems(items);
}

// ---------------------------------------------------------------- load

QCoro::Task<> AdminUsersTab::_load() {
    QPointer self(this);
    // Taking a ticket outdates the loads still running. Their requests go on, but their answers
    // are dropped after the wait.
    const int ticket = m_loads.start();
    m_state.loading = true;
    redraw();
    auto answer = co_await attempt(admin::checkedIds(Api::adminUsers(m_search->text().trimmed())));
    // Only the newest search applies: an older answer arriving late would show another query's rows.
    if (!self || !m_loads.isLatest(ticket)) co_return;
    // Only the latest load gets this far. An outdated one leaves the flag set, because the newer
    // load is still running and will clear it.
    m_state.loading = false;
    if (answer) {
        QList<QJsonObject> rows;
        for (const QJsonValue& value : *answer)
            rows.append(records::mapOf(value));
        m_rows = rows;
        m_state.hasResult = true;
        m_state.error.reset();
    } else {
        // The rows and hasResult of the last good answer stay as they were, so a failed reload
        // loses no data.
        m_state.error = answer.error();
    }
    redraw();
}

// Serves the pulls of both the list and the loading or error view. It waits for its own load, even
// if a newer search outdates it meanwhile.
QCoro::Task<> AdminUsersTab::pullRefresh() {
    QPointer self(this);
    co_await _load();
    if (!self) co_return;
    // The load may have switched views, so both pulls are tested and only one that is still
    // refreshing is finished. The other view's pull may no longer exist.
    if (m_pull->isRefreshing()) m_pull->finish();
    if (m_otherPull && m_otherPull->isRefreshing()) m_otherPull->finish();
}

// ---------------------------------------------------------------- rows

qsizetype AdminUsersTab::indexOfId(const QString& id) const {
    // Rows without an id read as empty; matching them would patch or remove some unrelated row.
    if (id.isEmpty()) return -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // If an id repeats, the first row with it is the one that gets patched or removed.
        if (admin::idOf(m_rows[i]) == id) return i;
    }
    return -1;
}

// Merges key by key at the top level: {banned: false, coins: 5} patched with {banned: true}
// becomes {banned: true, coins: 5}. A nested object in the patch replaces the old one whole.
void AdminUsersTab::_replace(const QString& id, const QJsonObject& patch) {
    const qsizetype at = indexOfId(id);
    // A new search may have replaced the rows while a dialog was open; then there is nothing to
    // update.
    if (at < 0) return;
    QJsonObject merged = m_rows[at];
    for (auto it = patch.begin(); it != patch.end(); ++it)
        merged.insert(it.key(), it.value());
    m_rows[at] = merged;
    redraw();
}

void AdminUsersTab::_remove(const QString& id) {
    const qsizetype at = indexOfId(id);
    if (at < 0) return;
    m_rows.removeAt(at);
    redraw();
}

// ---------------------------------------------------------------- sheet

void AdminUsersTab::_sheet(const QJsonObject& row) {
    QPointer self(this);
    openAppSheet(
        this,
        [self, row](AppSheet* sheet) -> QWidget* {
            // If the tab is gone by the time the sheet asks for its content, it gets an empty
            // widget, as the callback must return one.
            return self ? self->buildSheet(row, sheet) : new QWidget;
        },
        true);
}

// Builds the sheet from the row as it was when tapped; later changes to m_rows do not reach an
// open sheet.
QWidget* AdminUsersTab::buildSheet(const QJsonObject& json, AppSheet* sheet) {
    const AdminUserRow row(json);
    const bool isAdmin = row.isAdmin();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("adminUserSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 10);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 6, 18, 12);
    header->setSpacing(12);
    Avatar::Options face;
    face.picture = row.picture();
    header->addWidget(
        new Avatar(row.displayName().isEmpty() ? QStringLiteral("?") : row.displayName(), kAvatar, face), 0,
        Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new NameBadges(row.name(), badgesFor(row, std::nullopt));
    name->setObjectName(QStringLiteral("adminSheetName"));
    texts->addWidget(name);
    auto* email = new TextLabel(row.email(), {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
    email->setObjectName(QStringLiteral("adminSheetEmail"));
    texts->addWidget(email);
    auto* since = new TextLabel(QStringLiteral("с ") + adminDate(json.value(QLatin1String("created_at"))),
                                {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
    since->setObjectName(QStringLiteral("adminSheetSince"));
    texts->addWidget(since);
    header->addLayout(texts, 1);
    column->addLayout(header);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, hairline());
    divider->setPalette(line);
    column->addWidget(divider);

    QPointer self(this);
    QPointer<AppSheet> where(sheet);
    // Every entry closes the sheet first and then acts with the tab as its context.
    auto entry = [&](Glyph icon, const QString& title, std::function<void()> act, bool danger = false,
                     const QString& subtitle = {}) {
        // `entry` itself captures by reference and is used only while the sheet is built. The
        // callback stored here outlives this function, so it captures copies and guarded pointers.
        auto* item = new SheetItem(
            icon, title,
            [where, self, act] {
                if (where) where->dismiss();
                // The actions below use `self` without a test of their own and rely on this one.
                if (self) act();
            },
            danger, subtitle);
        column->addWidget(item);
    };
    // Copied out because `row` ends with this function, while the entries run later.
    const QString id = row.id();
    const QString displayName = row.displayName();
    entry(bold(icons::userCircle), QStringLiteral("Профиль"), [self, id, displayName] {
        fireAndForget(routes::openPerson(self, id, std::nullopt, displayName));
    });
    entry(bold(icons::copy), QStringLiteral("Скопировать ID"), [self, id] {
        QGuiApplication::clipboard()->setText(id);
        toast(self, QStringLiteral("ID скопирован"), false, bold(icons::copy));
    });
    entry(bold(icons::chartBar), QStringLiteral("Карточка пользователя"),
          [self, id] { fireAndForget(self->_detail(id)); });
    entry(fill(icons::star), QStringLiteral("Premium"),
          [self, json] { fireAndForget(self->_premium(json)); });
    // Bots get no gift, coin history, coin or message entries; the other entries do not depend on
    // this.
    if (!row.bot()) {
        entry(bold(icons::gift), QStringLiteral("Подарить подарок от Quorvane"),
              [self, id] { fireAndForget(adminGiftFlow(self, id)); });
        entry(bold(icons::clockCounterClockwise), QStringLiteral("История коинов"),
              [self, id, displayName] { fireAndForget(adminCoinHistory(self, id, displayName)); });
        entry(
            fill(icons::sparkle), QStringLiteral("Коины"),
            [self, json] { fireAndForget(self->_coins(json)); }, false,
            QStringLiteral("Сейчас: ") + QString::number(row.coins()));
    }
    // The title and _verify() read the same snapshot, so what the entry announces is what gets
    // sent.
    entry(fill(icons::sealCheck),
          row.verified() ? QStringLiteral("Снять галочку") : QStringLiteral("Выдать галочку ✓"),
          [self, json] { fireAndForget(self->_verify(json)); });
    if (!row.bot()) {
        entry(fill(icons::paperPlaneRight), QStringLiteral("Написать от Quorvane"),
              [self, id] { fireAndForget(adminMessageFlow(self, id)); });
    }
    // For an administrator's account the sheet offers neither ban nor deletion.
    if (!isAdmin) {
        // Both titles lead to _ban(), which takes the direction from the row's flag; only banning
        // is marked as dangerous.
        if (row.banned())
            entry(bold(icons::userCheck), QStringLiteral("Разбанить"),
                  [self, json] { fireAndForget(self->_ban(json)); });
        else
            entry(
                kBannedIcon, QStringLiteral("Забанить"), [self, json] { fireAndForget(self->_ban(json)); },
                true);
        entry(
            kDeleteIcon, QStringLiteral("Удалить аккаунт"),
            [self, json] { fireAndForget(self->_delete(json)); }, true);
    }
    return content;
}

// ---------------------------------------------------------------- actions

QCoro::Task<> AdminUsersTab::_detail(QString userId) {
    QPointer self(this);
    co_await openAdminUserDetail(this, userId);
    // The detail page returns nothing that is used here, so the list is loaded again to pick up
    // whatever was changed there.
    if (self) co_await self->_load();
}

// The row is taken by value, here and in the flows below: the coroutine goes on after its caller
// has returned, when a reference could dangle.
QCoro::Task<> AdminUsersTab::_premium(QJsonObject json) {
    QPointer self(this);
    const AdminUserRow row(json);
    const std::optional<QJsonObject> answer =
        co_await grantPremiumFlow(this, row.id(), row.name(), row.premium());
    // No answer means there is nothing to apply, and the row stays as it is.
    if (!self || !answer) co_return;
    _replace(row.id(), *answer);
}

QCoro::Task<> AdminUsersTab::_coins(QJsonObject json) {
    QPointer self(this);
    const AdminUserRow row(json);
    const QString id = row.id();
    // The flow gets the coin count as an optional, whereas the sheet's subtitle shows the plain
    // number from coins().
    const std::optional<QJsonObject> answer =
        co_await giveCoinsFlow(this, id, row.name(), admin::optionalWhole(json, "coins"));
    if (!self || !answer) co_return;
    _replace(id, *answer);
}

QCoro::Task<> AdminUsersTab::_verify(QJsonObject json) {
    QPointer self(this);
    const AdminUserRow row(json);
    // Sends the wanted state rather than a request to toggle, so a row that is out of date cannot
    // flip the mark the wrong way: a sheet offering to grant it can only grant it.
    auto answer = co_await attempt(Api::adminVerify(row.id(), !row.verified()));
    if (!answer) {
        if (self) toast(this, answer.error(), true);
        co_return;
    }
    // Only this step needs the tab. The check of the own profile below uses the app's state and
    // the local row, so it also runs when the tab has closed.
    if (self) _replace(row.id(), *answer);
    // Our own mark shows in the own profile: it follows without being waited for.
    if (appState().userId() == row.id()) fireAndForget([] { return appState().refreshMe(); });
}

QCoro::Task<> AdminUsersTab::_ban(QJsonObject json) {
    QPointer self(this);
    const AdminUserRow row(json);
    const bool ban = !row.banned();
    // Banning asks first; lifting a ban is sent at once.
    if (ban) {
        const bool sure =
            co_await confirm(this, QStringLiteral("Забанить"),
                             QStringLiteral("Заблокировать ") + nameInCase(row.name(), NameCase::Accusative) +
                                 QStringLiteral("?"),
                             QStringLiteral("Все его сеансы завершатся, войти он не сможет."), true);
        if (!self || !sure) co_return;
    }
    auto done = co_await attempt(Api::adminSetBan(row.id(), ban));
    // If the tab closed during the request, the change on the server stands and only the display
    // update is skipped.
    if (!self) co_return;
    if (!done) co_return toast(this, done.error(), true);
    // The flag is patched from the value sent, not from a reply. Through redraw() the row gains or
    // loses its struck name and red mark, and its next sheet offers the opposite action.
    _replace(row.id(), QJsonObject{{QStringLiteral("banned"), ban}});
    toast(this, ban ? QStringLiteral("Забанен") : QStringLiteral("Разбанен"), false, kBannedIcon);
}

QCoro::Task<> AdminUsersTab::_delete(QJsonObject json) {
    QPointer self(this);
    const AdminUserRow row(json);
    // The text names the account by name and email from the snapshot, so the question matches the
    // row that was tapped.
    const bool sure = co_await confirm(
        this, QStringLiteral("Удалить"), QStringLiteral("Удалить аккаунт навсегда?"),
        row.name() + QStringLiteral(" (") + row.email() + QStringLiteral(") и все его данные будут удалены."),
        true);
    if (!self || !sure) co_return;
    auto done = co_await attempt(Api::adminDeleteUser(row.id()));
    if (!self) co_return;
    if (!done) co_return toast(this, done.error(), true);
    // The row goes only once the server has agreed; after an error it stays in the list. The
    // remaining rows are kept without a new load.
    _remove(row.id());
    toast(this, QStringLiteral("Аккаунт удалён"), false, kDeleteIcon);
}
