// The profile tab: the signed-in user's own profile as others see it, with the owner's controls: the
// header with cover and avatar, quick actions, the about card, the showcase, the own groups and channels
// and the saved accounts. It rebuilds whenever the application state changes; the showcase and the list
// of own chats survive rebuilds.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

class LazyList;
class ProfileShowcase;
class PullToRefresh;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SectionCard;

class ProfileScreen : public Page {
    Q_OBJECT
public:
    explicit ProfileScreen(QWidget* parent = nullptr);

    // The full name, or the user name when it is empty.
    QString title() const;
    // "@handle · в сети", or "в сети" without a handle.
    QString statusLine() const;
    // DD.MM.YYYY.
    static QString birthdayText(const QDate& date);
    // The chats of a /chats reply that the user owns or administers, except direct ones, in order.
    static QList<QJsonObject> ownChats(const QJsonArray& reply);
    // "группа · владелец · 12"
    static QString ownChatSubtitle(const QJsonObject& chat);
    // "Аккаунты · 1/3"
    QString accountsLabel() const;

    const QList<QJsonObject>& chats() const { return m_chats; }
    bool loading() const { return m_loading; }
    ProfileShowcase* showcase() const;
    LazyList* chatList() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    PullToRefresh* pull() const { return m_pull; }

    QCoro::Task<> _load();
    QCoro::Task<> _refresh();
    void _share();

protected:
    void themeChanged() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    QWidget* buildTopBar();
    QWidget* _header(const QString& name);
    QWidget* buildCoverHeader(const QString& name);
    QWidget* buildPlainHeader(const QString& name);
    QWidget* _myAvatar(bool inCover, double size);
    QWidget* buildQuickActions();
    QWidget* buildAbout();
    QWidget* buildOwnChats();
    QWidget* buildAccounts();
    void showChatRows();
    QWidget* bindChatRow(QWidget* row, int index);

    QCoro::Task<> _push(int screen);
    QCoro::Task<> _create(bool channel);
    QCoro::Task<> openOwnChat(QJsonObject chat);
    QCoro::Task<> newStory();
    QCoro::Task<> openOwnStories();

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    PullToRefresh* m_pull = nullptr;
    QTimer* m_rebuildSoon = nullptr;
    bool m_built = false;

    QList<QJsonObject> m_chats;
    bool m_loading = true;
    QPointer<ProfileShowcase> m_showcase;
    QPointer<LazyList> m_chatList;
    QPointer<QWidget> m_chatLoading;
};
