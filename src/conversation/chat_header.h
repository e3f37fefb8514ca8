// The app bar of a conversation in its three forms: the chat header (avatar, title, status line, call
// buttons, the auto-delete and muted marks, the menu button), the search field and the selection bar;
// and the ways from a conversation to another screen: the chat's information, a person, an invite.
#pragma once

#include "conversation/message.h"
#include "ui/glyph.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AppTextField;
class Avatar;
class ConversationController;
class IconButton;
class NameBadges;
class Pressable;
class QStackedLayout;
class SelectionBar;
class TextLabel;

// The auto-delete periods, in order, with their labels; the header, the menu and its sheet share them.
struct TtlChoice {
    int seconds;
    QString label;
};
const QList<TtlChoice>& ttlChoices();
// The label of a period; empty for one outside the table.
QString ttlLabel(qint64 seconds);

// The status line under the title.
QString chatSubtitle(const ConversationController& c);
// The peer counts as online: a direct chat, neither a bot nor the system chat, with the peer online.
bool peerShownOnline(const ConversationController& c);

// What the header follows besides the conversation: the screen's search and selection.
struct HeaderState {
    bool searching = false;
    QString query;
    bool selecting = false;
    QList<Message> chosen; // the loaded messages that are selected, in list order
    int selectedCount = 0;
};

class ChatHeader : public QWidget {
    Q_OBJECT
public:
    enum class Form { Chat, Search, Selection };
    static constexpr int kHeight = 60;
    static constexpr QRgb kOnlineGreen = 0xFF22C55E;

    explicit ChatHeader(ConversationController* controller, QWidget* parent = nullptr);

    // Follows the screen's state: the form, the texts and the marks.
    void setState(const HeaderState& state);
    void refresh();

    Form form() const { return m_form; }
    Pressable* titleArea() const { return m_titleArea; }
    NameBadges* titleLabel() const { return m_title; }
    TextLabel* subtitleLabel() const { return m_subtitle; }
    IconButton* videoButton() const { return m_video; }
    IconButton* callButton() const { return m_call; }
    IconButton* ttlMark() const { return m_ttl; }
    IconButton* mutedMark() const { return m_muted; }
    IconButton* lockMark() const { return m_lock; }
    IconButton* menuButton() const { return m_menu; }
    AppTextField* searchField() const { return m_searchField; }
    SelectionBar* selectionBar() const { return m_selection; }

Q_SIGNALS:
    // The title was tapped, or the menu's "Информация" / "Профиль" was chosen.
    void infoRequested();
    void searchRequested();
    // The search form's text changed (not when it is cleared on the way out), or the search closed.
    void searchEdited(const QString& query);
    void searchClosed();
    // The menu's "Команды бота".
    void commandsRequested();

private:
    QWidget* buildChatForm();
    QWidget* buildSearchForm();
    void refreshChatForm();
    // The page this header belongs to on its navigator, when there is one.
    QWidget* page() const;
    QCoro::Task<> openMenu();

    ConversationController* m_controller;
    HeaderState m_state;
    Form m_form = Form::Chat;
    QStackedLayout* m_stack = nullptr;
    IconButton* m_back = nullptr;
    Pressable* m_titleArea = nullptr;
    Avatar* m_avatar = nullptr;
    NameBadges* m_title = nullptr;
    IconButton* m_lock = nullptr;
    TextLabel* m_subtitle = nullptr;
    IconButton* m_video = nullptr;
    IconButton* m_call = nullptr;
    IconButton* m_ttl = nullptr;
    IconButton* m_muted = nullptr;
    IconButton* m_menu = nullptr;
    AppTextField* m_searchField = nullptr;
    SelectionBar* m_selection = nullptr;
};

// The chat's information: the person screen in a direct chat (nothing for a deleted account), the chat
// information screen otherwise; "left" there closes the conversation with "left". Opened from `context`.
QCoro::Task<> openChatInfo(QWidget* context, ConversationController* controller);
// A person's screen by id and name, not awaited.
void openUserProfile(QWidget* context, const QString& userId, const QString& name);

// Turns an invite code into the chat to open (the join preview sheet); installed by the chats code.
using JoinPreview = std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget* context, QString code)>;
void setJoinPreview(JoinPreview preview);
// Opens the chat an invite code leads to, once the join preview gives one.
QCoro::Task<> openInvite(QWidget* context, QString code);
