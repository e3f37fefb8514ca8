// The information page of a group or channel: header, the viewer's actions or the join button, the
// about and invite-link cards, the administrators' switches, the members, the attachments and the
// closing actions. It keeps itself current from the realtime channel and closes with "left" once the
// viewer left or deleted the chat, or the server reports it deleted.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class MembersSection;
class QScrollArea;
class QVBoxLayout;
class TextLabel;

class ChatInfoScreen : public Page {
    Q_OBJECT
public:
    ChatInfoScreen(QString chatId, QJsonObject chat, QWidget* parent = nullptr);

    const QString& chatId() const { return m_chatId; }
    const QJsonObject& chat() const { return m_chat; }
    const QList<QJsonObject>& members() const { return m_members; }
    bool membersLoading() const { return m_membersLoading; }
    const std::optional<QString>& membersError() const { return m_membersError; }
    MembersSection* membersSection() const { return m_membersSection; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // Rights and derived values, read from the chat each time.
    QString _role() const;
    bool _isOwner() const;
    bool _isAdmin() const;
    bool _isChannel() const;
    bool _isMember() const;
    bool _canSeeMembers() const;
    bool _canAdd() const;
    QString _title() const;
    int _count() const;
    std::optional<QString> _publicLink() const;
    std::optional<QString> _inviteLink() const;
    int onlineCount() const;
    QString subtitleText() const;

    QCoro::Task<> _reload();
    QCoro::Task<> _loadMembers();
    void _onEvent(const QJsonObject& frame);

    QCoro::Task<> _edit();
    QCoro::Task<> _toggle(QString key, bool value);
    QCoro::Task<> _regenerate();
    void _copy(const QString& text);
    QCoro::Task<> _join();
    QCoro::Task<> _leave();
    QCoro::Task<> _deleteForAll();

    // Members (chat_info_members.cpp).
    QCoro::Task<> _memberSheet(QJsonObject member);
    QCoro::Task<> _setRole(QString userId, QString role, QString name);
    QCoro::Task<> _transfer(QString userId, QString name);
    QCoro::Task<> _kick(QString userId, QString name);
    QCoro::Task<> _addMembers();
    QCoro::Task<> _openBans();

private:
    void buildFrame();
    void rebuild();
    void refreshMembers();
    QWidget* buildHeader();
    QWidget* buildActionRow();
    QWidget* buildJoinButton();
    QWidget* buildAboutCard();
    QWidget* buildInviteCard();
    QWidget* buildManageCard();
    QWidget* buildClosingCard();
    void addSection(QWidget* section, bool gapAfter = true);
    // Closes the page with "left" after the chat went away for the viewer.
    void closeLeft();

    QString m_chatId;
    QJsonObject m_chat;
    QList<QJsonObject> m_members;
    bool m_membersLoading = true;
    std::optional<QString> m_membersError;
    bool m_closing = false;

    QWidget* m_editButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    MembersSection* m_membersSection = nullptr;
    TextLabel* m_subtitle = nullptr;
};
