/*
 * Draws the member list of a chat's page, runs the actions on its members and shows the list of
 * banned users. The section takes a whole State at a time, filters its members through the search
 * field and hands the result to a lazy list, which asks bindRow for tiles. A tapped member goes to
 * a sheet whose entries depend on both roles, and the chosen entry leads to a coroutine that asks
 * the server and then reloads. Code that touches a page after such a wait first checks a QPointer,
 * because the page may be gone by then.
 */
#include "chats/chat_info_members.h"

#include "chats/chat_info_screen.h"
#include "chats/user_info_screen.h"
#include "chats/user_picker.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_bar.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {

using records::flagOf;
using records::pictureOf;
using records::textOf;

// Opaque amber, used for the owner's chip; the administrator's chip takes the accent colour
// instead.
constexpr QRgb kOwnerAmber = 0xFFFFB020;

// The bot check comes first, so a bot gets a fixed word whatever its online and last_seen fields
// hold.
QString statusOf(const QJsonObject& member) {
    if (flagOf(member, "is_bot")) return QStringLiteral("бот");
    return lastSeenText(parseServerTime(textOf(member, "last_seen", textbounds::kName)),
                        flagOf(member, "online"));
}

// The role chip: the label on its colour at 15 %.
class RoleChip : public QWidget {
public:
    // The width is the measured text plus 16, that is 8 on each side: a label 70 wide gives a chip
    // 86 by 22. The size is fixed here once, so a new label needs a new chip.
    RoleChip(QString text, QColor color)
        : m_text(std::move(text))
        , m_color(std::move(color)) {
        setFixedSize(QFontMetrics(chipFont()).horizontalAdvance(m_text) + 16, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The alpha goes on a copy, so the text drawn later with m_color keeps its full strength.
        QColor back = m_color;
        back.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(m_color);
        p.setFont(chipFont());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    // Shared by the measuring in the constructor and by the painting. If the two used different
    // fonts, the label would no longer fit the fixed width.
    static QFont chipFont() { return uiFont(11.5, 800); }
    QString m_text;
    QColor m_color;
};

// The thin line between the sheet's header and its entries.
class HairlineDivider : public QWidget {
public:
    HairlineDivider() {
        setFixedHeight(1);
        followLook(this);
    }

protected:
    // The colour is asked for on each paint and not stored, so a repaint after a change of look
    // picks up the new one.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), hairline());
    }
};

} // namespace

// A missing or empty role counts as "member", so callers can compare the result with plain strings
// and need no case for an absent field.
QString memberRole(const QJsonObject& member) {
    const QString role = textOf(member, "role");
    return role.isEmpty() ? QStringLiteral("member") : role;
}

// Only the owner and administrators have a label. Nothing is returned for a plain member or an
// unknown role, which the tile takes as "no chip" and the sheet as "show the status instead".
std::optional<QString> roleLabel(const QString& role) {
    if (role == QLatin1String("owner")) return QStringLiteral("владелец");
    if (role == QLatin1String("admin")) return QStringLiteral("администратор");
    return std::nullopt;
}

// A blank query lets everyone through. Otherwise the trimmed query is looked for anywhere in the
// name or the handle, ignoring case: " IVA " becomes "iva" and finds "Ivanov".
bool memberMatches(const QJsonObject& member, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    return userName(member).toLower().contains(q) ||
           textOf(member, "handle", textbounds::kName).toLower().contains(q);
}

// Builds the sheet's entries in display order from the viewer's role and the member's. An owner
// who taps an administrator gets profile, write, demote, transfer and kick; an administrator who
// taps another administrator gets only profile and write. These checks decide only what is
// offered, and the request itself is made later by the page.
QList<MemberEntry> memberSheetEntries(const QString& viewerRole, const QJsonObject& member, bool ownRow,
                                      bool channel) {
    const QString role = memberRole(member);
    const bool owner = viewerRole == QLatin1String("owner");
    // An owner counts as an administrator too, so the kick rule below needs to test only this
    // flag.
    const bool admin = owner || viewerRole == QLatin1String("admin");
    QList<MemberEntry> out;
    out.append({MemberAction::Profile, QStringLiteral("Профиль"), bold(icons::userCircle)});
    // The viewer's own row stops at the profile, so nobody is offered to write to, demote or
    // remove themselves here.
    if (ownRow) return out;
    out.append({MemberAction::Write, QStringLiteral("Написать"), bold(icons::chatCircle)});
    if (owner && role == QLatin1String("member"))
        out.append(
            {MemberAction::Promote, QStringLiteral("Назначить администратором"), bold(icons::shieldPlus)});
    if (owner && role == QLatin1String("admin"))
        out.append(
            {MemberAction::Demote, QStringLiteral("Снять права администратора"), bold(icons::shieldSlash)});
    // Ownership can go to a plain member or an administrator, but a bot is never offered it.
    if (owner && !flagOf(member, "is_bot"))
        out.append({MemberAction::Transfer, QStringLiteral("Передать права владельца"), fill(icons::crown)});
    // The owner can't be removed by anyone. An administrator may remove only those whose role is
    // exactly "member", while an owner may also remove administrators and holders of any role not
    // known here.
    if (admin && role != QLatin1String("owner") && (role == QLatin1String("member") || owner))
        out.append({MemberAction::Kick,
                    channel ? QStringLiteral("Удалить из канала") : QStringLiteral("Удалить из группы"),
                    bold(icons::userMinus), true});
    return out;
}

// ---------------------------------------------------------------- one member

MemberTile::MemberTile(const QJsonObject& member, bool ownRow, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_member(member)
    , m_ownRow(ownRow) {
    setPressScale(0.99);
    setTapAction(std::move(onTap));
    const QString name = userName(member);
    const bool online = flagOf(member, "online");
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 8, 14, 8);
    m_row->setSpacing(12);
    auto* avatar = new Avatar(name, 44, {.picture = pictureOf(member), .online = online});
    // The avatar, texts and chip let mouse events through, so a press anywhere on the row lands on
    // the tile, which carries the tap action.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The mark for the viewer's own row is added to the title only; the avatar is still given the
    // plain name.
    auto* title = new NameBadges(ownRow ? name + QStringLiteral(" (вы)") : name,
                                 {.verified = flagOf(member, "is_verified"),
                                  .premium = flagOf(member, "is_premium"),
                                  .bot = flagOf(member, "is_bot"),
                                  .style = TextLook{.size = 15, .weight = 700}});
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    m_status = new TextLabel(statusOf(member),
                             {.size = 13,
                              .role = TextRole::Subtle,
                              .color = online ? std::optional<QColor>(QColor(kOnlineGreen)) : std::nullopt,
                              .maxLines = 1});
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_status);
    m_row->addLayout(texts, 1);
    const QString role = memberRole(member);
    // Title, status and chip are built once, here. A tile has no way to take a changed member,
    // which is why bindRow makes a new one when the data differs.
    m_chip = roleLabel(role);
    if (m_chip) {
        const QColor color = role == QLatin1String("owner") ? QColor(kOwnerAmber) : accentColor();
        auto* chip = new RoleChip(*m_chip, color);
        chip->setObjectName(QStringLiteral("roleChip"));
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(chip, 0, Qt::AlignVCenter);
    }
}

QString MemberTile::statusText() const {
    return m_status->text();
}

// The top margin grows from 8 to 9 to make room for the line, so the contents keep their distance
// from it. That one pixel must match the extra height showRows gives to every row but the first.
void MemberTile::setDividerAbove(bool divider) {
    if (divider == m_divider) return;
    m_divider = divider;
    m_row->setContentsMargins(14, 8 + (divider ? 1 : 0), 14, 8);
    update();
}

void MemberTile::paintEvent(QPaintEvent*) {
    if (!m_divider) return;
    QPainter p(this);
    // The line starts at the card's divider inset and runs to the right edge, in the single pixel
    // row that setDividerAbove has freed.
    p.fillRect(QRect(SectionCard::kDividerInset, 0, width() - SectionCard::kDividerInset, 1), hairline());
}

// ---------------------------------------------------------------- the section

MembersSection::MembersSection(std::function<void()> onAdd, std::function<void(const QJsonObject&)> onMember,
                               QWidget* parent)
    : QWidget(parent)
    , m_onAdd(std::move(onAdd))
    , m_onMember(std::move(onMember)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_labelSlot = new QVBoxLayout;
    m_labelSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_labelSlot);
    QPointer<MembersSection> self(this);
    // Each edit filters the rows again through showRows, with no request to the server. The field
    // starts hidden, and setState shows it once there are enough members.
    m_search = new AppTextField(
        QStringLiteral("Поиск участников"),
        {.prefixIcon = bold(icons::magnifyingGlass), .maxLength = 64, .onChange = [self](const QString&) {
             if (self) self->showRows();
         }});
    m_search->setObjectName(QStringLiteral("memberSearch"));
    m_search->hide();
    column->addWidget(m_search);

    // One card for the section's life: its rows are shown, hidden and filled as the state changes.
    m_card = new SectionCard;
    m_card->setObjectName(QStringLiteral("membersCard"));
    // The section may have been made without an add callback, so it is tested before the call.
    const std::function<void()> add = [self] {
        if (self && self->m_onAdd) self->m_onAdd();
    };
    m_addTile = new SettingsTile(bold(icons::userPlus), QStringLiteral("Добавить участников"),
                                 {.onTap = add, .chevron = false});
    m_addTile->setObjectName(QStringLiteral("addMembersTile"));
    m_card->addRow(m_addTile);
    m_loading = new QWidget;
    auto* line = new QHBoxLayout(m_loading);
    line->setContentsMargins(12, 12, 12, 12);
    auto* shimmer = new Shimmer(-1, 40, 12);
    shimmer->setObjectName(QStringLiteral("membersLoading"));
    line->addWidget(shimmer);
    m_card->addRow(m_loading);
    m_error = new TextLabel(QString(), {.size = 14, .role = TextRole::Subtle});
    m_error->setObjectName(QStringLiteral("membersError"));
    m_error->setContentsMargins(16, 14, 16, 14);
    m_card->addRow(m_error);
    LazyList::Options options;
    options.hosted = true;
    options.reuse = false;
    options.buildAheadWhenIdle = true;
    m_list = new LazyList(options);
    m_list->setObjectName(QStringLiteral("memberRows"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) { return bindRow(row, item.index); });
    m_card->addRow(m_list);
    column->addWidget(m_card);
}

// Replaces the whole state and brings each part of the section in line with it. The visibility of
// the search field, add tile, loading row and error must be set before showRows runs, because
// showRows reads those flags to choose the query and to decide whether the card is shown at all.
void MembersSection::setState(State state) {
    m_state = std::move(state);
    // The caption looks like every other section's; it is made again for a new count.
    if (m_label) {
        // deleteLater waits for the event loop, so the old caption is hidden at once; otherwise it
        // could show next to the new one for a moment.
        m_label->hide();
        m_label->deleteLater();
    }
    m_label = new SectionLabel(labelText());
    m_label->setObjectName(QStringLiteral("membersLabel"));
    m_labelSlot->addWidget(m_label);
    m_search->setVisible(m_state.members.size() >= kMemberSearchFrom);
    m_addTile->setTitle(m_state.channel ? QStringLiteral("Добавить подписчиков")
                                        : QStringLiteral("Добавить участников"));
    m_addTile->setVisible(m_state.canAdd);
    m_loading->setVisible(m_state.loading);
    // Loading wins over an error: while a new load runs, an error kept in the state stays out of
    // sight.
    m_error->setVisible(!m_state.loading && m_state.error.has_value());
    if (m_state.error) m_error->setText(*m_state.error);
    showRows();
}

QString MembersSection::labelText() const {
    // The number comes from the state's own count and not from the size of the member list, so it
    // doesn't shrink when the search hides rows.
    return (m_state.channel ? QStringLiteral("Подписчики · ") : QStringLiteral("Участники · ")) +
           QString::number(m_state.count);
}

// Follows the order of the rows on show, after the search. A member without an id gives an empty
// string, so positions still match m_listed.
QStringList MembersSection::shownIds() const {
    QStringList ids;
    ids.reserve(m_listed.size());
    for (const QJsonObject& member : m_listed)
        ids << textOf(member, "id");
    return ids;
}

// The members the search lets through become the list's rows, keyed by id so a row that stays keeps its
// widget; every row but the first is a divider taller.
void MembersSection::showRows() {
    m_listed.clear();
    // While loading or after an error the list stays empty, even if the state still carries
    // members.
    if (!m_state.loading && !m_state.error) {
        // A hidden search field is ignored, so text left in it can't filter a list that has become
        // too short to show it. isHidden is used because isVisible would also be false while a
        // parent isn't shown yet.
        const QString query = !m_search->isHidden() ? m_search->text() : QString();
        for (const QJsonObject& member : std::as_const(m_state.members))
            if (memberMatches(member, query)) m_listed.append(member);
    }
    // The height is measured on a throwaway tile with an empty member, so the list knows each
    // row's height before the real tiles exist. All rows are assumed to be as tall as this one,
    // which has no chip.
    const int tileHeight = MemberTile(QJsonObject(), false, {}).sizeHint().height();
    QList<LazyList::Item> items;
    items.reserve(m_listed.size());
    QSet<QString> keys;
    keys.reserve(m_listed.size());
    for (int i = 0; i < m_listed.size(); ++i) {
        QString key = textOf(m_listed.at(i), "id");
        // A row without an id, or with one seen already, still gets a key of its own.
        if (key.isEmpty() || keys.contains(key)) key = QStringLiteral("#%1").arg(i);
        keys.insert(key);
        // The last value is the position in m_listed, which bindRow later uses to find the member.
        // m_listed and the list's items must therefore be replaced together, as here.
        items.append(LazyList::Item{0, tileHeight + (i > 0 ? 1 : 0), key, i});
    }
    m_list->setItems(std::move(items));
    m_list->setVisible(!m_listed.isEmpty());
    // The card disappears when none of its rows is shown, for example when the search finds nobody
    // and the viewer can't add members. isHidden reads each row's own flag, so the answer holds
    // even while the card itself is hidden.
    m_card->setVisible(!m_addTile->isHidden() || !m_loading->isHidden() || !m_error->isHidden() ||
                       !m_list->isHidden());
}

// Gives the tile for one position in m_listed. The row passed in may be null or a tile made
// earlier by this method, which is what makes the cast valid; it is kept only if both the member
// and the own-row mark are unchanged.
QWidget* MembersSection::bindRow(QWidget* row, int index) {
    const QJsonObject& member = m_listed.at(index);
    const QString id = textOf(member, "id");
    // The empty check matters: without it a member with no id would count as the viewer's own
    // whenever ownId is empty too.
    const bool own = !id.isEmpty() && id == m_state.ownId;
    auto* tile = static_cast<MemberTile*>(row);
    // A row whose member changed (a new role, a name) is made again.
    if (!tile || tile->member() != member || tile->ownRow() != own) {
        const std::function<void(const QJsonObject&)> onMember = m_onMember;
        // The tile holds copies of the callback and of the member, so a tap reports exactly the
        // data the tile was built from.
        tile = new MemberTile(member, own, [onMember, member] {
            if (onMember) onMember(member);
        });
        tile->setObjectName(QStringLiteral("member-") + id);
        tile->setProperty("memberId", id);
    }
    // Set for kept tiles as well, since a search can move a row to or from the first place.
    tile->setDividerAbove(index > 0);
    return tile;
}

// ---------------------------------------------------------------- the member actions of the page

QCoro::Task<> ChatInfoScreen::_memberSheet(QJsonObject member) {
    QPointer<ChatInfoScreen> self(this);
    const QString id = textOf(member, "id");
    if (id.isEmpty()) co_return;
    // With no signed-in user this compares with an empty string, which can't match because an
    // empty id has already returned.
    const bool own = id == AppState::instance().userId().value_or(QString());
    const QList<MemberEntry> entries = memberSheetEntries(_role(), member, own, _isChannel());
    const QString name = userName(member);
    // The builder captures copies of what it shows and nothing of the page itself.
    const SheetBuilder build = [member, entries, name](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("memberSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        auto* head = new QWidget;
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(20, 4, 20, 12);
        headRow->setSpacing(12);
        headRow->addWidget(new Avatar(name, 44, {.picture = pictureOf(member)}));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new NameBadges(name, {.verified = flagOf(member, "is_verified"),
                                               .premium = flagOf(member, "is_premium"),
                                               .bot = flagOf(member, "is_bot")}));
        // The label of an owner or administrator takes the place of the status; a plain member
        // shows the bot or last-seen text.
        auto* status = new TextLabel(roleLabel(memberRole(member)).value_or(statusOf(member)),
                                     {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
        status->setObjectName(QStringLiteral("memberSheetStatus"));
        texts->addWidget(status);
        headRow->addLayout(texts, 1);
        column->addWidget(head);
        column->addWidget(new HairlineDivider);
        for (const MemberEntry& entry : entries) {
            // The sheet's result is an int, so the action is converted here and turned back into a
            // MemberAction in the switch below.
            const int action = int(entry.action);
            auto* item = new SheetItem(
                entry.icon, entry.title, [sheet, action] { sheet->closeWith(action); }, entry.danger);
            item->setObjectName(QStringLiteral("memberAction-") + entry.title);
            column->addWidget(item);
        }
        return box;
    };
    const std::optional<int> chosen = co_await showAppSheet<int>(this, build);
    // Stops if the page was destroyed while the sheet was open, or if the sheet closed without a
    // choice.
    if (!self || !chosen) co_return;
    switch (MemberAction(*chosen)) {
    case MemberAction::Profile:
        if (Navigator* nav = Navigator::of(this))
            nav->push(new UserInfoScreen(id, m_chatId, name, pictureOf(member)));
        break;
    case MemberAction::Write:
        co_await routes::openDirectChat(this, id);
        break;
    case MemberAction::Promote:
        co_await _setRole(id, QStringLiteral("admin"), name);
        break;
    case MemberAction::Demote:
        co_await _setRole(id, QStringLiteral("member"), name);
        break;
    case MemberAction::Transfer:
        co_await _transfer(id, name);
        break;
    case MemberAction::Kick:
        co_await _kick(id, name);
        break;
    }
}

// Serves both promotion and demotion; the role passed in also picks the message. On an error only
// the error is shown and the list stays as it was. On success the members are loaded again, which
// brings the new role and chip.
QCoro::Task<> ChatInfoScreen::_setRole(QString userId, QString role, QString name) {
    QPointer<ChatInfoScreen> self(this);
    // The copy lives in the coroutine, so it lasts as long as the request even if the page goes
    // away first.
    const QString chatId = m_chatId;
    const auto changed = co_await attempt(Api::setMemberRole(chatId, userId, role));
    if (!self) co_return;
    if (!changed) co_return toast(this, changed.error(), true);
    toast(this,
          role == QLatin1String("admin") ? name + QStringLiteral(" теперь администратор")
                                         : name + QStringLiteral(" больше не администратор"),
          false, bold(icons::shield));
    fireAndForget(_loadMembers());
}

QCoro::Task<> ChatInfoScreen::_transfer(QString userId, QString name) {
    QPointer<ChatInfoScreen> self(this);
    const QString body =
        name + QStringLiteral(" станет владельцем ") +
        (_isChannel() ? QStringLiteral("канала") : QStringLiteral("группы")) +
        QStringLiteral(". Вы останетесь администратором. Отменить это сможет только новый владелец.");
    const bool yes = co_await confirm(this, QStringLiteral("Передать"),
                                      QStringLiteral("Передать права владельца?"), body, true);
    if (!self || !yes) co_return;
    const QString chatId = m_chatId;
    const auto transferred = co_await attempt(Api::transferOwnership(chatId, userId));
    if (!self) co_return;
    if (!transferred) co_return toast(this, transferred.error(), true);
    toast(this, QStringLiteral("Права владельца переданы"), false, fill(icons::crown));
    // The viewer's own role changes as well, so the page's _reload is used here and not just
    // _loadMembers as after a role change.
    fireAndForget(_reload());
}

QCoro::Task<> ChatInfoScreen::_kick(QString userId, QString name) {
    QPointer<ChatInfoScreen> self(this);
    const bool yes = co_await confirm(
        this, QStringLiteral("Удалить"), QStringLiteral("Удалить ") + name + QStringLiteral("?"),
        QStringLiteral("Пользователь попадёт в чёрный список и не сможет вернуться по ссылке, пока вы его не "
                       "разблокируете."),
        true);
    if (!self || !yes) co_return;
    const QString chatId = m_chatId;
    const auto kicked = co_await attempt(Api::kickMember(chatId, userId));
    if (!self) co_return;
    if (!kicked) co_return toast(this, kicked.error(), true);
    // The row is taken out at once, without waiting for the reload started below. This happens
    // only after the server has agreed, so a failed request leaves the list untouched.
    m_members.removeIf([&userId](const QJsonObject& member) { return textOf(member, "id") == userId; });
    refreshMembers();
    toast(this, name + QStringLiteral(" удалён(а)"), false, bold(icons::userMinus));
    fireAndForget(_reload());
}

QCoro::Task<> ChatInfoScreen::_addMembers() {
    QPointer<ChatInfoScreen> self(this);
    PickUsersOptions options;
    options.action = QStringLiteral("Добавить");
    options.includeBots = _isAdmin();
    options.multi = true;
    // Members already loaded into the page are left out of the picker. One without an id can't be
    // excluded.
    for (const QJsonObject& member : m_members) {
        const QString id = textOf(member, "id");
        if (!id.isEmpty()) options.exclude.insert(id);
    }
    const QString title =
        _isChannel() ? QStringLiteral("Добавить подписчиков") : QStringLiteral("Добавить участников");
    const std::optional<QList<QJsonObject>> chosen = co_await pickUsers(this, title, options);
    if (!self || !chosen || chosen->isEmpty()) co_return;
    QStringList ids;
    for (const QJsonObject& user : *chosen) {
        const QString id = textOf(user, "id");
        if (!id.isEmpty()) ids << id;
    }
    const QString chatId = m_chatId;
    const auto reply = co_await attempt(Api::addMembers(chatId, ids));
    if (!self) co_return;
    if (!reply) co_return toast(this, reply.error(), true);
    const QJsonValue addedValue = reply->value(QLatin1String("added"));
    // A missing or differently shaped "added" counts as zero, which means no success message.
    const int added = addedValue.isArray() ? int(addedValue.toArray().size()) : 0;
    QStringList refused;
    // "skipped" holds the people who weren't added; toArray gives an empty array when it is
    // absent, so the loop then does nothing.
    for (const QJsonValue& item : reply->value(QLatin1String("skipped")).toArray()) {
        const QString name = textOf(item.toObject(), "name", textbounds::kName);
        if (!name.isEmpty()) refused << name;
    }
    // The dialog takes precedence over the toast: with three added and one refused, only the
    // refusal is shown.
    if (!refused.isEmpty()) {
        auto* card = new DialogCard(QStringLiteral("Не всех удалось добавить"));
        card->setObjectName(QStringLiteral("refusedDialog"));
        card->setBody(
            refused.join(QStringLiteral(", ")) +
            QStringLiteral(" запретил(и) приглашать себя в группы. Отправь им ссылку-приглашение."));
        // The buttons must be on the card before openDialog returns the entry they close. They
        // therefore capture this variable by reference and test it, as it is null until the dialog
        // opens.
        OverlayEntry* entry = nullptr;
        // Read once before the dialog opens, so the link that is copied is the one that made the
        // button appear.
        const std::optional<QString> invite = _inviteLink();
        if (invite)
            card->addAction(QStringLiteral("Скопировать ссылку"), TextRole::Accent, [&entry] {
                if (entry) entry->close(QVariant(1));
            });
        card->addAction(QStringLiteral("Понятно"), TextRole::Accent, [&entry] {
            if (entry) entry->close(QVariant(0));
        });
        entry = openDialog(this, card);
        if (entry) {
            const QVariant chosenAction = co_await OverlayEntry::waitClosed(entry);
            entry = nullptr;
            if (!self) co_return;
            // Only the copy button closes with 1. A close without a value converts to 0 and so
            // counts as a plain dismissal.
            if (chosenAction.toInt() == 1 && invite) _copy(*invite);
        }
    } else if (added > 0) {
        toast(this,
              QStringLiteral("Добавлено: ") + plural(added, QStringLiteral("человек"),
                                                     QStringLiteral("человека"), QStringLiteral("человек")),
              false, bold(icons::userPlus));
    }
    fireAndForget(_reload());
}

QCoro::Task<> ChatInfoScreen::_openBans() {
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->pushForResult(new _BansScreen(m_chatId));
}

// ---------------------------------------------------------------- banned users

_BansScreen::_BansScreen(QString chatId, QWidget* parent)
    : Page(parent)
    , m_chatId(std::move(chatId)) {
    setObjectName(QStringLiteral("bansScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makePageBar(this, QStringLiteral("Чёрный список")));
    m_column = addScrollColumn(outer, QMargins(16, 8, 16, 32));
    // Draws the page before the request, so the column isn't empty while _load waits for the
    // reply.
    rebuild();
    fireAndForget(_load());
}

// Builds the column anew from m_loading and m_bans, so those must be updated before each call. It
// shows one of three things: the skeleton, the empty note or the card of banned users.
void _BansScreen::rebuild() {
    clearLayout(m_column);
    if (m_loading) {
        auto* skeleton = new ListSkeleton(4);
        skeleton->setObjectName(QStringLiteral("bansLoading"));
        m_column->addWidget(skeleton);
    } else if (m_bans.isEmpty()) {
        auto* empty =
            new EmptyState(bold(icons::userCheck), QStringLiteral("Никого нет"),
                           {.subtitle = QStringLiteral("Сюда попадают удалённые из чата пользователи")});
        empty->setObjectName(QStringLiteral("bansEmpty"));
        m_column->addWidget(empty);
    } else {
        QPointer<_BansScreen> self(this);
        auto* card = new SectionCard;
        for (const QJsonObject& ban : m_bans) {
            const QString id = textOf(ban, "id");
            const QString name = userName(ban);
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("ban-") + id);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(14, 8, 10, 8);
            line->setSpacing(12);
            line->addWidget(new Avatar(name, 44, {.picture = pictureOf(ban)}));
            line->addWidget(new TextLabel(name, {.size = 15, .weight = 700, .maxLines = 1}), 1);
            auto* label = new TextLabel(QStringLiteral("Вернуть"),
                                        {.size = 14, .weight = 700, .role = TextRole::Accent});
            label->setContentsMargins(8, 6, 8, 6);
            // The handler keeps its own copy of the ban, so it doesn't depend on m_bans, which may
            // be replaced before the tap.
            auto* back = new Pressable(label, [self, ban] {
                if (self) fireAndForget(self->_unban(ban));
            });
            back->setFixedSize(label->sizeHint());
            back->setObjectName(QStringLiteral("unban"));
            line->addWidget(back);
            card->addRow(row);
        }
        m_column->addWidget(card);
    }
    // Takes up the spare height at the bottom, so a short list stays at the top.
    m_column->addStretch(1);
}

QCoro::Task<> _BansScreen::_load() {
    QPointer<_BansScreen> self(this);
    const QString chatId = m_chatId;
    const auto reply = co_await attempt(Api::chatBans(chatId));
    if (!self) co_return;
    if (reply) {
        m_bans.clear();
        // Entries that aren't objects are skipped, and the rest pass through boundedUser before
        // they are kept.
        for (const QJsonValue& item : *reply)
            if (item.isObject()) m_bans.append(textbounds::boundedUser(item.toObject()));
    }
    // Cleared on failure too, or the skeleton would stay for good. After an error m_bans keeps
    // what it had and the message appears as a toast.
    m_loading = false;
    rebuild();
    if (!reply) toast(this, reply.error(), true);
}

QCoro::Task<> _BansScreen::_unban(QJsonObject ban) {
    QPointer<_BansScreen> self(this);
    const QString id = textOf(ban, "id");
    if (id.isEmpty()) co_return;
    const QString chatId = m_chatId;
    const auto unbanned = co_await attempt(Api::unbanMember(chatId, id));
    if (!self) co_return;
    if (!unbanned) co_return toast(this, unbanned.error(), true);
    // Removes the user locally once the server has agreed, with no new request for the list. When
    // the last one goes, rebuild switches to the empty note.
    m_bans.removeIf([&id](const QJsonObject& item) { return textOf(item, "id") == id; });
    rebuild();
    toast(this, userName(ban) + QStringLiteral(" может вернуться по ссылке"), false, bold(icons::userCheck));
}
