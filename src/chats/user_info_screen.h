// The profile page of another person or a bot (or of oneself when a list leads there): the header, quick
// actions, shared details, the showcase, a bot's commands, the common chat's media and the menu with
// gifts, reporting and blocking. It closes with "left" after the chat with the person was deleted.
#pragma once

#include "chats/column_page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <optional>

class ProfileShowcase;
class SharedMediaCard;
class Pressable;
class PullToRefresh;

class UserInfoScreen : public ColumnPage {
    Q_OBJECT
public:
    UserInfoScreen(QString userId, std::optional<QString> chatId, QString name,
                   std::optional<QString> avatarUrl, QWidget* parent = nullptr);

    const QString& userId() const { return m_userId; }
    const std::optional<QString>& chatId() const { return m_chatId; }
    const QJsonObject& user() const { return m_user; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_error; }

    bool _isMe() const;
    bool _isBot() const;
    bool _blocked() const;
    QString _name() const;
    std::optional<QString> _chatId() const;
    bool _muted() const;
    QString statusText() const;

    // "5 марта 2001"; a text that is no date comes back unchanged.
    static QString _fmtBday(const QString& text);

    QCoro::Task<> _load();
    QCoro::Task<> _message();
    QCoro::Task<> _toggleMute();
    QCoro::Task<> _chooseCall();
    QCoro::Task<> _call(bool video);
    QCoro::Task<> _menu();
    QCoro::Task<> _gift();
    QCoro::Task<> _toggleBlock();
    void _copy(const QString& value, const QString& label);

private:
    void redraw();
    void retry();
    QCoro::Task<> pullRefresh();
    QCoro::Task<> openStories();
    QWidget* buildHeader();
    QWidget* buildCoverHeader();
    QWidget* buildPlainHeader();
    QWidget* buildActions();
    QWidget* buildDetails();
    QWidget* buildCommands();
    QWidget* _avatarWith(double size);
    std::optional<QString> avatarPath() const;
    QCoro::Task<std::optional<QString>> directChat();
    QCoro::Task<> blockWithDialog();

    QString m_userId;
    std::optional<QString> m_chatId;
    QString m_name;
    std::optional<QString> m_avatarUrl;

    QJsonObject m_user;
    bool m_loading = true;
    std::optional<QString> m_error;

    Pressable* m_menuButton;
    PullToRefresh* m_pull;
    QWidget* m_top = nullptr;
    QPointer<ProfileShowcase> m_showcase;
    QWidget* m_commands = nullptr;
    QPointer<SharedMediaCard> m_media;
    QWidget* m_errorView = nullptr;
};
