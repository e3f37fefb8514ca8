/*
 * Lists the groups and channels that a server search returns and lets an administrator verify one,
 * delete it or go to its owner. A search starts load(), fetch() supplies the rows, and fillList()
 * turns them into list items whose index the binder uses to read rows(). A tap opens a sheet that
 * closes with an action name, and openSheet() runs the matching action. Code that goes on after a
 * wait first checks that the tab still exists, as it may be destroyed while a dialog or request is
 * pending. Verify and delete find their row again by id and hand the changed list back through
 * setRows().
 */
#include "admin/chats_tab.h"

#include "admin/admin_pages.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Glyph kGroupIcon = bold(icons::users);
constexpr Glyph kChannelIcon = bold(icons::megaphone);

QString chatTitle(const QJsonObject& row) {
    return records::textOf(row, "title", textbounds::kName);
}

bool isChannel(const QJsonObject& row) {
    return records::textOf(row, "type", textbounds::kName) == QLatin1String("channel");
}

QString kindText(const QJsonObject& row) {
    return isChannel(row) ? QStringLiteral("канал") : QStringLiteral("группа");
}

// The picture option stays unset when the row has no usable link, so an empty link is not passed
// on as a picture. The icon is set in both cases.
Avatar* chatAvatar(const QJsonObject& row, double size) {
    Avatar::Options options;
    const QString picture = admin::linkOf(row, "avatar_url");
    if (!picture.isEmpty()) options.picture = picture;
    options.icon = isChannel(row) ? kChannelIcon : kGroupIcon;
    return new Avatar(chatTitle(row), size, options);
}

// A hairline across the sheet.
class Hairline : public QWidget {
public:
    // Only the height is fixed; the width comes from the layout that holds the line.
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), hairline()); }
};

} // namespace

AdminChatRow::AdminChatRow(QWidget* parent)
    : Pressable(parent) {
    setPressScale(0.98);
}

// Builds a new content widget at each binding, so a recycled row keeps no label or badge of the
// chat it showed before. The subtitle and the mark are also stored, for the accessors, and the
// object name follows the chat's id.
void AdminChatRow::setChat(const QJsonObject& row) {
    m_subtitle = ChatsTab::subtitleOf(row);
    m_verified = admin::flag(row, "is_verified");
    setObjectName(QStringLiteral("chatRow-") + admin::idOf(row));
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(4, 8, 4, 8);
    line->setSpacing(12);
    line->addWidget(chatAvatar(row, 46));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    NameBadges::Options badges;
    badges.verified = m_verified;
    badges.style = TextLook{.size = 15, .weight = 800};
    texts->addWidget(new NameBadges(chatTitle(row), badges));
    texts->addWidget(new TextLabel(m_subtitle, {.size = 13, .role = TextRole::Subtle, .maxLines = 1}));
    line->addLayout(texts, 1);
    setContent(content);
    // Shown now, so a row bound again is measured with its content rather than as empty.
    content->show();
}

ChatsTab::ChatsTab(QWidget* parent)
    : AdminListTab(AdminForm::Search, parent) {
    setObjectName(QStringLiteral("chatsTab"));
    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(16, 12, 16, 4);
    line->setSpacing(8);
    // Only Enter or the button searches: every search is a server query over all chats.
    m_field = new AppTextField(QStringLiteral("Название или @ссылка"),
                               AppTextField::Options{.prefixIcon = bold(icons::magnifyingGlass),
                                                     .onSubmit = [this](const QString&) { search(); }});
    m_field->setObjectName(QStringLiteral("chatsSearch"));
    line->addWidget(m_field, 1);
    auto* go = new IconButton(
        bold(icons::magnifyingGlass), [this] { search(); }, 22);
    go->setObjectName(QStringLiteral("chatsSearchButton"));
    go->setColor(accentColor());
    line->addWidget(go);
    // Index 0 puts the search bar above whatever the base class has already placed in the column.
    column()->insertWidget(0, bar);

    // A null row asks for a new widget, any other is a recycled one. The cast relies on this
    // binder creating nothing but AdminChatRow widgets.
    list()->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        auto* chat = row ? static_cast<AdminChatRow*>(row) : new AdminChatRow;
        // An item may point past the end of the present rows; the widget is then returned as it
        // is, before any row is read.
        if (item.index >= rows().size()) return chat;
        const QJsonObject data = rows().at(item.index);
        chat->setChat(data);
        QPointer<ChatsTab> self(this);
        // The tap keeps the id, not the index: if a chat above is deleted, the row at 5 moves to 4
        // and is still found. The sheet then gets the data held at the moment of the tap, and a
        // chat no longer listed opens nothing.
        const QString id = admin::idOf(data);
        chat->setTapAction([self, id] {
            if (!self) return;
            const int at = self->indexOfId(id);
            if (at < 0) return;
            const QJsonObject current = self->rows().at(at);
            fireAndForget([self, current]() -> QCoro::Task<> {
                if (self) co_await self->openSheet(current);
            });
        });
        return chat;
    });
}

// A group with 12 members, 340 messages and the handle "abc" reads "группа · 12 уч. · 340 сообщ. ·
// @abc". Without a handle the last part is left out together with its separator.
QString ChatsTab::subtitleOf(const QJsonObject& row) {
    QString line = kindText(row) + QStringLiteral(" · ") + serverValueText(row.value("member_count")) +
                   QStringLiteral(" уч. · ") + serverValueText(row.value("messages")) +
                   QStringLiteral(" сообщ.");
    const QString handle = records::textOf(row, "handle", textbounds::kName);
    if (!handle.isEmpty()) line += QStringLiteral(" · @") + handle;
    return line;
}

// Names the change, not the state: a verified chat offers to take the mark away. verify() sends
// the same negation of the flag, so the two must stay in step.
QString ChatsTab::verifyText(const QJsonObject& row) {
    return admin::flag(row, "is_verified") ? QStringLiteral("Снять галочку")
                                           : QStringLiteral("Выдать галочку ✓");
}

// Passes no text along, because fetch() reads the field itself. The pointer is checked when the
// task starts, as it is not tied to the tab's lifetime.
void ChatsTab::search() {
    fireAndForget([self = QPointer<ChatsTab>(this)]() -> QCoro::Task<> {
        if (self) co_await self->load();
    });
}

// Spaces around the query are dropped, so a field holding only spaces sends an empty query.
QCoro::Task<QJsonArray> ChatsTab::fetch() {
    co_return co_await admin::checkedIds(Api::adminChats(m_field->text().trimmed()));
}

QAbstractScrollArea* ChatsTab::makeEmptyView() {
    return adminEmptyView(kGroupIcon, QStringLiteral("Групп и каналов нет"));
}

void ChatsTab::fillList() {
    QList<LazyList::Item> items;
    QSet<QString> taken;
    // Each key is built from the chat's id, with the set of taken keys and the position at hand to
    // keep repeated ids apart. The item's index points into rows(), so the items must be rebuilt
    // whenever the rows change.
    for (int i = 0; i < rows().size(); ++i)
        items.append({0, LazyList::kMeasured,
                      uniqueKey(taken, QStringLiteral("c:") + admin::idOf(rows().at(i)), i), i});
    list()->setItems(items);
}

// Takes the row by value because the coroutine goes on using it after the caller's object may be
// gone. The action runs after the sheet has closed, on the row as it was when the sheet opened.
QCoro::Task<> ChatsTab::openSheet(QJsonObject row) {
    QPointer<ChatsTab> self(this);
    // The owner entry depends on the id, not on the name: an owner with an id but no name shows as
    // "—" and can still be opened.
    const bool hasOwner = !admin::idOf(row, "owner_id").isEmpty();
    SheetBuilder build = [row, hasOwner](AppSheet* sheet) -> QWidget* {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("chatSheet"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 4, 0, 8);
        column->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(20, 8, 20, 14);
        header->setSpacing(12);
        header->addWidget(chatAvatar(row, 52));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        NameBadges::Options badges;
        badges.verified = admin::flag(row, "is_verified");
        texts->addWidget(new NameBadges(chatTitle(row), badges));
        const QString owner = records::textOf(row, "owner_name", textbounds::kName);
        auto* subtitle = new TextLabel(kindText(row) + QStringLiteral(" · владелец: ") +
                                           (owner.isEmpty() ? QStringLiteral("—") : owner),
                                       {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
        subtitle->setObjectName(QStringLiteral("chatSheetSubtitle"));
        texts->addWidget(subtitle);
        header->addLayout(texts, 1);
        column->addLayout(header);
        column->addWidget(new Hairline);

        // The action string serves twice, as the sheet's result and as the end of the object name,
        // so "verify" gives "chatSheet-verify". The comparisons after the sheet closes must use
        // the same strings.
        auto item = [sheet](Glyph icon, const QString& title, const QString& action, bool danger = false) {
            auto* row = new SheetItem(
                icon, title, [sheet, action] { sheet->closeWith(action); }, danger);
            row->setObjectName(QStringLiteral("chatSheet-") + action);
            return row;
        };
        column->addWidget(item(fill(icons::sealCheck), verifyText(row), QStringLiteral("verify")));
        if (hasOwner)
            column->addWidget(
                item(bold(icons::userCircle), QStringLiteral("Владелец"), QStringLiteral("owner")));
        column->addWidget(
            item(bold(icons::trash), QStringLiteral("Удалить для всех"), QStringLiteral("delete"), true));
        return content;
    };
    const std::optional<QString> action = co_await showAppSheet<QString>(this, build);
    // No action means that the sheet was closed without a choice.
    if (!self || !action) co_return;
    if (*action == QLatin1String("verify")) {
        co_await verify(row);
    } else if (*action == QLatin1String("owner")) {
        co_await openAdminUserDetail(this, admin::idOf(row, "owner_id"));
    } else if (*action == QLatin1String("delete")) {
        co_await deleteChat(row);
    }
}

// The list is left alone until the server has answered, so a failed request shows its error and
// needs no rollback.
QCoro::Task<> ChatsTab::verify(QJsonObject row) {
    QPointer<ChatsTab> self(this);
    const QString id = admin::idOf(row);
    auto verified = co_await attempt(Api::adminVerifyChat(id, !admin::flag(row, "is_verified")));
    if (!self) co_return;
    if (!verified) co_return toast(self, verified.error(), true);
    const QJsonObject answer = verified.take();
    // The row is found by its id, not by the object shown when the sheet opened: a search may have
    // replaced the list meanwhile. Keys the answer lacks keep their values.
    const int at = indexOfId(id);
    if (at < 0) co_return;
    QList<QJsonObject> next = rows();
    QJsonObject merged = next.at(at);
    // An answer holding only is_verified changes that key and leaves the title, counts and link of
    // the row as they were.
    for (auto it = answer.begin(); it != answer.end(); ++it)
        merged.insert(it.key(), it.value());
    next[at] = merged;
    setRows(next);
}

// Nothing is sent before the confirmation, and the row leaves the list only after the server has
// accepted the deletion.
QCoro::Task<> ChatsTab::deleteChat(QJsonObject row) {
    QPointer<ChatsTab> self(this);
    const bool sure = co_await confirmDanger(
        this, QStringLiteral("Удалить"), QStringLiteral("Удалить «") + chatTitle(row) + QStringLiteral("»?"),
        QStringLiteral("Все сообщения и участники будут удалены навсегда."));
    if (!self || !sure) co_return;
    const QString id = admin::idOf(row);
    const auto deleted = co_await attempt(Api::adminDeleteChat(id));
    if (!self) co_return;
    if (!deleted) co_return toast(self, deleted.error(), true);
    QList<QJsonObject> next = rows();
    // Looked up after the request, since a search may have moved or dropped the chat during the
    // wait; a missing row leaves nothing to remove.
    const int at = indexOfId(id);
    if (at >= 0) next.removeAt(at);
    setRows(next);
}
