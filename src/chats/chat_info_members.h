// The members of a group or channel as the information page shows them: the section with its search,
// one row per member, the member sheet's role rules, and the page of banned users.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class AppTextField;
class LazyList;
class QVBoxLayout;
class SectionCard;
class SectionLabel;
class TextLabel;

// More loaded members than this bring the search field.
constexpr int kMemberSearchFrom = 9;

// "member" when the member map has no role.
QString memberRole(const QJsonObject& member);
// "владелец", "администратор", or nothing for any other role.
std::optional<QString> roleLabel(const QString& role);
// The query trimmed and lower-cased; empty passes everyone, else the name or the handle must hold it.
bool memberMatches(const QJsonObject& member, const QString& query);

enum class MemberAction { Profile, Write, Promote, Demote, Transfer, Kick };

struct MemberEntry {
    MemberAction action;
    QString title;
    Glyph icon;
    bool danger = false;
};

// The entries of the member sheet, top to bottom, for the viewer's role and the member's row.
QList<MemberEntry> memberSheetEntries(const QString& viewerRole, const QJsonObject& member, bool ownRow,
                                      bool channel);

// One member: avatar with the online dot, name with badges, the status line and the role chip.
class MemberTile : public Pressable {
    Q_OBJECT
public:
    MemberTile(const QJsonObject& member, bool ownRow, std::function<void()> onTap,
               QWidget* parent = nullptr);
    QString statusText() const;
    std::optional<QString> chipText() const { return m_chip; }
    const QJsonObject& member() const { return m_member; }
    bool ownRow() const { return m_ownRow; }
    // Every row but the first of the card has the card's divider along its top edge.
    void setDividerAbove(bool divider);
    bool dividerAbove() const { return m_divider; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject m_member;
    bool m_ownRow;
    bool m_divider = false;
    class QHBoxLayout* m_row = nullptr;
    TextLabel* m_status = nullptr;
    std::optional<QString> m_chip;
};

// The member section: the label with the chat's count, the search from nine members on, and a card with
// the add tile and the rows (a placeholder while loading, the error text after a failed load). The rows
// are a list inside the page: only those near the part of the page in view exist as widgets.
class MembersSection : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool channel = false;
        int count = 0;
        bool canAdd = false;
        bool loading = true;
        std::optional<QString> error;
        QList<QJsonObject> members;
        QString ownId;
    };

    MembersSection(std::function<void()> onAdd, std::function<void(const QJsonObject&)> onMember,
                   QWidget* parent = nullptr);
    void setState(State state);

    AppTextField* searchField() const { return m_search; }
    QString labelText() const;
    // The ids of the member rows listed now (what the search lets through), in order.
    QStringList shownIds() const;
    LazyList* rowList() const { return m_list; }

private:
    void showRows();
    QWidget* bindRow(QWidget* row, int index);

    State m_state;
    QList<QJsonObject> m_listed;
    std::function<void()> m_onAdd;
    std::function<void(const QJsonObject&)> m_onMember;
    QVBoxLayout* m_labelSlot;
    SectionLabel* m_label = nullptr;
    AppTextField* m_search;
    SectionCard* m_card;
    class SettingsTile* m_addTile;
    QWidget* m_loading;
    TextLabel* m_error;
    LazyList* m_list;
};

// The banned users of a chat, each with "Вернуть".
class _BansScreen : public Page {
    Q_OBJECT
public:
    explicit _BansScreen(QString chatId, QWidget* parent = nullptr);

    const QList<QJsonObject>& bans() const { return m_bans; }
    bool loading() const { return m_loading; }

    QCoro::Task<> _load();
    QCoro::Task<> _unban(QJsonObject ban);

private:
    void rebuild();

    QString m_chatId;
    QList<QJsonObject> m_bans;
    bool m_loading = true;
    QVBoxLayout* m_column;
};
