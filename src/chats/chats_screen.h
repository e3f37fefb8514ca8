// The chats tab: the signed-in account's chats from the cache at once and from the server when they
// come, kept current by the realtime channel and a periodic reload; pins first, the archive behind one
// row, live typing lines, swipes, selection with bulk actions, search and the compose menu. The actions
// (ChatsActions) and the search with compose (ChatsSearch) are parts it owns.
#pragma once

#include "core/chat_record.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

class AppTextField;
class ChatsActions;
class ChatsSearch;
class ChatTile;
class CircleButton;
class ComposeButton;
class LazyList;
class PullToRefresh;
class QTimer;
class SwipeGroup;
class TextLabel;

// The chat list asked for before its screen exists (while the splash pauses), for the account in force.
// The chats screen built with it starts from its answer, or awaits the same request, instead of asking
// again.
class ChatListPrefetch : public std::enable_shared_from_this<ChatListPrefetch> {
public:
    static std::shared_ptr<ChatListPrefetch> start();

    const std::optional<QString>& account() const { return m_account; }
    // The server's list once it has come; nothing while the request is out or after it failed.
    const std::optional<QJsonArray>& answer() const { return m_answer; }
    bool failed() const { return bool(m_failure); }
    // The list, awaited; throws what the request threw.
    QCoro::Task<QJsonArray> reply();

private:
    ChatListPrefetch() = default;

    std::optional<QString> m_account;
    std::optional<QJsonArray> m_answer;
    std::exception_ptr m_failure;
    QFuture<void> m_done;
};

class ChatsScreen : public Page {
    Q_OBJECT
public:
    static constexpr int kReloadDelayMs = 250;
    static constexpr int kActivityMs = 5000;
    static constexpr int kSearchDelayMs = 350;
    static constexpr int kPollMs = 15000;
    static constexpr int kPollSavingMs = 40000;
    // Screens wait scale times as long before a reload (1: real time).
    static void setTimeScaleForTests(double scale);
    static constexpr int kHeaderHeight = 56;

    enum RowKind {
        SkeletonRow = 1,
        InviteRow,
        ArchiveRowKind,
        CaptionRow,
        ChatRow,
        PersonRow,
        PublicChatRow,
        NoConnectionRow,
        NoChatsRow,
        NotFoundRow,
        SpinnerRow,
        SpacerRow,
        StoriesRow,
        RefusedRow
    };

    explicit ChatsScreen(QWidget* parent = nullptr);
    // Starts from the list asked for ahead when it belongs to the account in force.
    explicit ChatsScreen(std::shared_ptr<ChatListPrefetch> ahead, QWidget* parent = nullptr);
    ~ChatsScreen() override;

    // ---- what the screen holds (tests and the shell read it) ----
    const QList<ChatRecord>& chats() const { return m_chats; }
    QList<ChatRecord> mainList() const;
    QList<ChatRecord> archivedList() const;
    bool isLoading() const { return m_loading; }
    bool isFailed() const { return m_failed; }
    // Why the last reload was refused while the chats shown stay (a reply too large to read); empty
    // otherwise.
    QString refusedText() const { return m_refused; }
    const QSet<QString>& selected() const { return m_selected; }
    bool selecting() const { return !m_selected.isEmpty(); }
    QString query() const { return m_query; }
    bool searchOpen() const { return m_searchOpen; }
    bool searching() const { return m_searching; }
    QString activity(const QString& chatId) const { return m_activity.value(chatId); }
    const QList<QJsonObject>& people() const { return m_people; }
    const QList<ChatRecord>& publicChats() const { return m_publicChats; }
    QList<QJsonObject> shownPeople() const;
    QList<ChatRecord> shownPublicChats() const;

    LazyList* list() const { return m_list; }
    SwipeGroup* swipeGroup() const { return m_swipes; }
    QWidget* header() const { return m_header; }
    ChatTile* tileFor(const QString& chatId) const;
    AppTextField* searchField() const { return m_searchField; }
    ComposeButton* composeButton() const { return m_compose; }
    PullToRefresh* pullToRefresh() const { return m_pull; }
    // The header's visible title text ("Quorvane", "Соединение…", "Выбрано: N"); empty in search.
    QString headerTitle() const;

    // ---- loading ----
    // Loads the chats from the server; never fails.
    QCoro::Task<> load();
    // Pull-to-refresh, F5 and the menu entry: the chats and the stories together.
    QCoro::Task<> refresh();

    // ---- opening ----
    QCoro::Task<> openChat(ChatRecord chat);
    QCoro::Task<> openArchive();
    QCoro::Task<> archiveMenu();

    // ---- actions on chats ----
    void toggleSel(const QString& chatId);
    void clearSel();
    void togglePin(const QString& chatId);
    void toggleArchive(const QString& chatId);
    QCoro::Task<> toggleMuteFromList(QString chatId);
    QCoro::Task<> chatMenu(ChatRecord chat);
    QCoro::Task<> deleteChat(ChatRecord chat);
    QCoro::Task<> bulkRead();
    void bulkMute();
    void bulkArchive();
    QCoro::Task<> bulkDelete();
    QList<ChatRecord> selChats() const;

    // ---- search and compose ----
    void openSearch();
    void onQuery(const QString& text);
    void closeSearch();
    QCoro::Task<> openUser(QJsonObject person);
    QCoro::Task<> compose();
    QCoro::Task<> joinByLink();
    // Shows the invite's preview and opens the chat it leads to.
    QCoro::Task<> openInvite(QString code, bool fromSearch);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void themeChanged() override;

private:
    friend class ChatsActions;
    friend class ChatsSearch;

    // What a step that finds the screen gone runs instead.
    static QCoro::Task<> noTask() { co_return; }

    // ---- build ----
    void buildView();
    void rebuild();
    void rebuildHeader();
    QList<int> listItemsPlan();
    QWidget* makeRow(int kind);
    void bindRow(QWidget* row, int kind, int index, const QString& key);
    void bindChatTile(ChatTile* tile, const ChatRecord& chat);
    void publishUnread();
    bool showsStoriesBar() const;
    void placeCompose();
    void showContextMenu(const QString& chatId, const QPoint& globalPos);

    // ---- load ----
    QCoro::Task<> loadCache();
    // A server answer (nothing when the request failed) for `account`; `self` may have gone meanwhile.
    static void takeAnswer(QPointer<ChatsScreen> self, const std::optional<QString>& account,
                           const std::optional<QJsonArray>& reply);
    QCoro::Task<> decryptPreviews(QList<ChatRecord> chats);
    void reloadSoon();
    void onMessage(const QJsonObject& frame);
    void clearActivity(const QString& chatId);
    void onAccountMaybeChanged();

    QList<ChatRecord> m_chats;
    // The chats listed before, and those a load left out while it left out most of them: their marks
    // stay until a load lists most of them again or a chat is reported deleted.
    QSet<QString> m_knownChats;
    bool m_loading = true;
    bool m_failed = false;
    QString m_refused;
    bool m_entranceArmed = false;
    bool m_entranceDone = false;
    QSet<QString> m_selected;
    bool m_searchOpen = false;
    QString m_query;
    QHash<QString, QString> m_activity;
    QHash<QString, QTimer*> m_activityTimers;
    QList<QJsonObject> m_people;
    QList<ChatRecord> m_publicChats;
    bool m_searching = false;
    std::optional<QString> m_accountId;
    // The request made ahead of the screen, until the first load takes its answer.
    std::shared_ptr<ChatListPrefetch> m_ahead;

    // Derived at each rebuild.
    QList<ChatRecord> m_main;
    QList<ChatRecord> m_archived;
    QList<QJsonObject> m_shownPeople;
    QList<ChatRecord> m_shownPublic;
    std::optional<QString> m_inviteCode;

    QTimer* m_pollTimer = nullptr;
    QTimer* m_reloadTimer = nullptr;
    QTimer* m_searchTimer = nullptr;

    QWidget* m_header = nullptr;
    int m_headerForm = -1;
    int m_headerCount = -1;
    bool m_headerConnected = false;
    TextLabel* m_headerTitle = nullptr;
    AppTextField* m_searchField = nullptr;
    LazyList* m_list = nullptr;
    SwipeGroup* m_swipes = nullptr;
    ComposeButton* m_compose = nullptr;
    PullToRefresh* m_pull = nullptr;

    std::unique_ptr<ChatsActions> m_actions;
    std::unique_ptr<ChatsSearch> m_search;
};
