// The conversation screen of one chat: the wallpaper, the banner slot, the message area (skeleton, list
// or empty hint, cross-faded) with its scroll-down button, and the slot the composer takes. The
// conversation itself lives in a ConversationController; the screen watches it.
#pragma once

#include "conversation/message.h"
#include "conversation/message_list.h"
#include "conversation/round_recorder.h"
#include "ui/icons.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <optional>

class ChatHeader;
class Composer;
class DropWrap;
class ConversationController;
class PinnedBanner;
class LazyList;
class MessageBubble;
class ScrollDownButton;
class QVariantAnimation;

// In the detail pane (view key "chat-" + id) in the wide layout, else pushed on the navigator of
// `context`. Completes with the page's result ("left" when the chat was left or deleted).
QCoro::Task<QVariant> openChatScreen(QWidget* context, const QJsonObject& chat);
QCoro::Task<QVariant> openChatScreen(QWidget* context, QJsonObject chat, std::optional<QString> draft);
// Asks the server for the direct chat with the user (made when missing) and opens it.
QCoro::Task<QVariant> openDirectChat(QWidget* context, QString userId,
                                     std::optional<QString> draft = std::nullopt);

class ChatScreen : public Page {
    Q_OBJECT
public:
    enum class Base { Skeleton, List, Empty, NotFound };
    static constexpr int kAtEndPx = 160;
    // Scrolled this close to the top, the page above the held messages is asked for.
    static constexpr int kOlderAtPx = 400;
    static constexpr int kHighlightMs = 1400;
    static constexpr int kFadeMs = 250;
    static constexpr uint kGoneIcon = icons::info;

    ChatScreen(QJsonObject chat, QString title = {}, std::optional<QString> draft = std::nullopt,
               QWidget* parent = nullptr);
    ~ChatScreen() override;

    // The controller is started when the screen is first shown; tests may set timers before that.
    ConversationController* controller() const { return m_controller; }
    const QString& chatId() const { return m_chatId; }
    LazyList* column() const { return m_column; }
    Base base() const { return m_base; }
    QWidget* baseWidget() const { return m_baseWidget; }
    QWidget* scrollDownButton() const;
    QWidget* bannerSlot() const { return m_bannerSlot; }
    ChatHeader* header() const { return m_header; }
    PinnedBanner* pinnedBanner() const { return m_pinnedBanner; }
    QWidget* bottomSlot() const { return m_bottomSlot; }
    Composer* composer() const { return m_composer; }
    DropWrap* dropWrap() const { return m_dropWrap; }
    RoundRecorderView* roundRecorder() const { return m_roundRecorder; }
    RoundShade* roundTopShade() const { return m_roundTopShade; }
    MessageBubble* bubbleFor(const QString& id) const;

    bool atBottom() const { return m_atBottom; }
    int newBelow() const { return m_newBelow; }
    // The ids whose arrival was played, among the held messages.
    const QSet<QString>& appeared() const { return m_appeared; }
    const std::optional<QString>& highlightId() const { return m_highlightId; }

    // In-chat search and selection, as the header and the action sheet drive them.
    bool searching() const { return m_searching; }
    const QString& query() const { return m_query; }
    void setSearch(bool on, const QString& query = {});
    bool selecting() const { return m_selecting; }
    const QSet<QString>& selected() const { return m_selected; }
    // Selection mode with exactly this message.
    void enterSelect(const QString& id);
    // A service message is never picked; the last one toggled off ends selection mode.
    void toggleSelect(const QString& id);
    void exitSelect();
    // The loaded messages that are selected, in list order.
    QList<Message> selectedMessages() const;
    // The back gesture: leaves selection, else search; false when nothing was left (the page may go).
    bool handleBack();

    void jumpTo(const std::optional<QString>& id);
    void scrollToEnd(bool jump = false);

Q_SIGNALS:
    // A text to send as the user typed it (greetings, "Старт", bot commands); the composer sends it.
    void sendTextRequested(const QString& text);
    // An invite link of our server was tapped.
    void inviteRequested(const QString& code);
    // A person to open (a contact card or a sender).
    void userRequested(const QString& userId, const QString& name);
    // Message actions (long press, right click) and quick reactions, for the action sheet.
    void actionsRequested(const QString& messageId);
    void reactRequested(const QString& messageId, const QString& emoji);
    void replyRequested(const QString& messageId);
    // The chat menu's "Команды бота": the command list belongs to the composer.
    void commandsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void themeChanged() override;

private:
    void buildView();
    void buildBottom();
    void buildPinnedBanner();
    void connectActions();
    void start();
    void refresh();
    QList<const Message*> visibleMessages() const;
    void setBase(Base base, QWidget* widget);
    QWidget* buildEmptyHint();
    QWidget* bindRow(int row, QWidget* existing, QWidget* parent);
    void onScroll();
    void followView();
    int topMessageRow() const;
    void onNewBelow(int count);
    void showRowHighlighted(const QString& id);
    void placeOverlays();
    void updateScrollButton();
    void refreshPinnedBanner();
    void syncRoundRecorder();
    void placeRoundRecorder();
    int roundShadeHeight() const;

    QString m_chatId;
    QString m_title;
    ConversationController* m_controller = nullptr;
    bool m_started = false;

    QWidget* m_bannerSlot = nullptr;
    ChatHeader* m_header = nullptr;
    PinnedBanner* m_pinnedBanner = nullptr;
    QWidget* m_area = nullptr;
    QWidget* m_bottomSlot = nullptr;
    Composer* m_composer = nullptr;
    DropWrap* m_dropWrap = nullptr;
    LazyList* m_column = nullptr;
    QPointer<QWidget> m_baseWidget;
    Base m_base = Base::Skeleton;
    QString m_emptyKey;
    ScrollDownButton* m_scrollButton = nullptr;
    QPointer<RoundRecorderView> m_roundRecorder;
    QPointer<RoundShade> m_roundTopShade;

    // The rows of the current build: copies, so a layout pass never reads a changed list.
    QList<Message> m_visible;
    QList<MessageListRow> m_rows;
    QSet<QString> m_appeared;
    QSet<QString> m_openedCapsules; // capsules whose opening asked for a reload

    bool m_atBottom = true;
    bool m_olderAsked = false; // until the user scrolls away from the top again
    int m_newBelow = 0;
    std::optional<QString> m_highlightId;
    int m_highlightGeneration = 0;
    bool m_searching = false;
    QString m_query;
    bool m_selecting = false;
    QSet<QString> m_selected;
};
