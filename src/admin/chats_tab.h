// The console's groups and channels: found by name or public link, verified or unverified, deleted for
// everybody, and the way to the owner's account.
#pragma once

#include "admin/admin_list_tab.h"
#include "ui/motion.h"

class AppTextField;

class ChatsTab : public AdminListTab {
    Q_OBJECT
public:
    explicit ChatsTab(QWidget* parent = nullptr);

    AppTextField* searchField() const { return m_field; }
    // Searches with the field's text, trimmed.
    void search();

    // The chat's action sheet; completes when its action has ended.
    QCoro::Task<> openSheet(QJsonObject row);
    QCoro::Task<> verify(QJsonObject row);
    QCoro::Task<> deleteChat(QJsonObject row);

    // The verified action's text for a row.
    static QString verifyText(const QJsonObject& row);
    static QString subtitleOf(const QJsonObject& row);

protected:
    QCoro::Task<QJsonArray> fetch() override;
    QAbstractScrollArea* makeEmptyView() override;
    void fillList() override;

private:
    AppTextField* m_field;
};

// A chat of the list: avatar, title with the verified mark, kind, members, messages and link.
class AdminChatRow : public Pressable {
    Q_OBJECT
public:
    explicit AdminChatRow(QWidget* parent = nullptr);
    void setChat(const QJsonObject& row);
    QString subtitle() const { return m_subtitle; }
    bool showsVerified() const { return m_verified; }

private:
    QString m_subtitle;
    bool m_verified = false;
};
