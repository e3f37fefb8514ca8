// One open conversation without its widgets: the chat record and the facts read from it, the messages
// (sorted by creation time, looked up by id) and the actions on them. The loads with their merge and the
// realtime events (ConversationSync), the sends (ConversationSends) and the timers with the typing notices
// (ConversationTimers) are parts it owns. The screen watches `changed` and answers the requests.
#pragma once

#include "calls/call_manager.h"
#include "conversation/message.h"
#include "core/chat_record.h"
#include "media/recorder_seam.h"
#include "ui/icons.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ConversationSends;
class ConversationSync;
class ConversationTimers;
class RecordingController;
struct VoiceItem;

// What goes with a text: the reply target, a message effect, the silent flag, a capsule's opening time.
struct TextSendOptions {
    std::optional<QString> replyToId;
    std::optional<QString> effect;
    bool silent = false;
    std::optional<QDateTime> openAt;
};

class ConversationController : public QObject {
    Q_OBJECT
public:
    // Timer periods; tests shorten them.
    struct Periods {
        int pollMs = 5000;
        int tickMs = 1000;
        int presenceMs = 20000;
        int activityMs = 5000;
        int typingIdleMs = 3000;
        int giftDelayMs = 450;
    };
    // With the channel up the poll reloads only after this long (energy saving: the longer one).
    static constexpr int kPollQuietS = 25;
    static constexpr int kPollQuietSavingS = 60;
    static constexpr qint64 kGiftFreshMs = 3LL * 86400 * 1000;
    static constexpr int kGiftRevealsPerPass = 3;
    static constexpr uint kBlockedIcon = icons::prohibit;
    // A busy chat left open holds only its newest messages and what the user reads; the older ones are
    // let go and come back a page at a time when the user scrolls up to them.
    static constexpr int kHeldWindow = 5000;
    static constexpr int kOlderPage = 200;

    // The gift reveal the screen shows (gift map, heading); the pass waits until it is closed.
    using GiftReveal = std::function<QCoro::Task<>(QJsonObject gift, QString heading)>;

    ConversationController(QJsonObject chat, QString title = {}, std::optional<QString> draft = std::nullopt,
                           QObject* parent = nullptr);
    ~ConversationController() override;

    // Set before start().
    void setPeriods(const Periods& periods) { m_periods = periods; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setGiftReveal(GiftReveal reveal) { m_giftReveal = std::move(reveal); }
    void setRecorder(std::unique_ptr<RecorderSeam> recorder);
    void setCallPhaseSource(std::function<CallPhase()> phase) { m_callPhase = std::move(phase); }
    // Tests lower the window to see it work.
    void setHeldWindow(int held, int olderPage = kOlderPage);
    // The call engine the chat places calls with and follows; the process-wide one unless given.
    void setCallEngine(CallManager* engine);
    CallManager& callEngine() const;

    void start();

    // ---- the chat ----
    const QString& chatId() const { return m_chatId; }
    const QJsonObject& chat() const { return m_chat.json(); }
    QString type() const { return m_chat.type(); }
    bool isDirect() const { return m_chat.isDirect(); }
    bool isGroup() const { return m_chat.isGroup(); }
    bool isChannel() const { return m_chat.isChannel(); }
    bool isMember() const { return m_chat.isMemberInConversation(); }
    bool canSend() const { return isMember() && m_chat.canSend(); }
    bool isSystem() const { return m_chat.isSystem(); }
    bool isSupport() const { return m_chat.isSupport(); }
    bool isBot() const { return m_chat.peerIsBot() && !isSystem(); }
    bool isOwner() const { return m_chat.isOwner(); }
    bool isAdmin() const { return m_chat.isOwnerOrAdmin(); }
    bool canPin() const { return isMember() && (isDirect() || isAdmin()); }
    std::optional<QString> peerId() const;
    bool peerDeleted() const { return isDirect() && !isSystem() && m_chat.peerDeleted(); }
    bool canCall() const;
    QString title() const;

    // ---- what the screen shows ----
    const QList<Message>& messages() const { return m_messages; }
    const Message* find(const QString& id) const;
    bool loading() const { return m_loading; }
    bool joining() const { return m_joining; }
    bool blockedByMe() const { return m_blockedByMe; }
    const QJsonArray& botCommands() const { return m_botCommands; }
    const std::optional<QString>& peerBio() const { return m_peerBio; }
    bool peerOnline() const { return m_peerOnline; }
    const std::optional<QDateTime>& peerSeen() const { return m_peerSeen; }
    const std::optional<QString>& peerActivity() const;
    bool e2eOn() const { return m_e2eOn; }
    bool inCall() const { return m_inCall; }
    bool pinHidden() const { return m_pinHidden; }
    void setPinHidden(bool hidden);
    const QSet<QString>& appearIds() const { return m_appearIds; }
    bool typingSent() const;
    bool hasText() const;
    const std::optional<QString>& draft() const { return m_draft; }
    const QDateTime& lastRefresh() const { return m_lastRefresh; }
    RecorderSeam& recorder() { return *m_recorder; }
    // The voice recording the composer drives; null once a test put another seam in.
    RecordingController* recording() const;
    // The last pinned message in list order, or none.
    const Message* pinnedMessage() const;
    // Process-wide one-second counter of message expiry; bubbles redraw their countdowns on it.
    static int ttlTick();

    // ---- the message model ----
    bool isMineId(const QString& senderId) const;
    Message fromMap(const QJsonObject& record, std::optional<QString> localPath = std::nullopt) const;
    // Adds a record unless it has no id, is held already or hidden on this device; keeps the order.
    bool addFromMap(const QJsonObject& record);
    // A provisional own message ("tmp_" id when it has none, marked uploading); answers its id.
    QString addProvisional(Message message);
    // The send failed: the provisional message stays, marked failed.
    void failProvisional(const QString& tempId);
    // The server's record takes the provisional message's place (or drops it when the record is held).
    // The id is taken by value: callers may pass the id of the very message being replaced.
    void resolveTemp(QString tempId, const QJsonObject& record,
                     std::optional<QString> localPath = std::nullopt);
    // The open chat's voice notes in list order (sent ones with a media path), as the hub plays them.
    QList<VoiceItem> voiceQueue() const;
    VoiceItem voiceItemOf(const Message& m) const;

    // ---- voice playback ----
    // Installs this chat's notes as the hub's queue (start() does it).
    void attachVoice();
    // Closing: clears the queue while it is still this chat's and stops this chat's note.
    void releaseVoice();

    // ---- loads ----
    struct MergeOutcome {
        bool changed = false;
        int added = 0;
        int countBefore = 0;
    };
    // Merges one server answer. Only messages whose ids are in heldAtStart (held when the request
    // started) can vanish: one that arrived meanwhile is not in that answer yet.
    MergeOutcome merge(const QJsonArray& answer, bool firstLoad, const QSet<QString>& heldAtStart);
    MergeOutcome merge(const ReadAnswer& answer, bool firstLoad, const QSet<QString>& heldAtStart);
    QSet<QString> heldIds() const;

    QCoro::Task<> refresh();
    QCoro::Task<> loadInfo();
    QCoro::Task<> refreshPresence();
    QCoro::Task<> decryptPending();
    QCoro::Task<> checkGifts();
    QCoro::Task<> join();
    // The time of the topmost message in view: it, what is below it and a page above it are kept.
    void setViewTop(std::optional<QDateTime> at) { m_viewTop = std::move(at); }
    // Messages older than the held ones were let go and can be loaded again.
    bool hasOlder() const;
    // Loads the page above the held messages (one at a time).
    QCoro::Task<> loadOlder();

    // ---- actions and events ----
    void startCall(bool video);
    void onCallState();
    void onIncoming(const QJsonObject& frame);
    void showPeerActivity(const QString& state, const std::optional<QString>& who = std::nullopt);
    // The composer's text changed.
    void onComposerText(const QString& text);
    void pingTyping();

    // ---- sending ----
    using TextSend = TextSendOptions;
    // Sends one text behind a provisional message; answers whether the server took it. A failure is
    // reported with a toast and leaves the provisional message marked failed, never thrown.
    QCoro::Task<bool> sendText(QString text, TextSend options = {});
    // Saves an edit at once on screen; a failure puts the old text and mark back. Answers success.
    QCoro::Task<bool> saveEdit(QString messageId, QString text);
    // Cancels the typing idle timer and sends "stop" when a typing notice is out.
    void stopTyping();

    // ---- media, places and people (media_send.cpp) ----
    // Uploads a local file behind a provisional message with "upload"/"stop" typing notices. The upload
    // and the post finish even when the conversation closes meanwhile; failures are handled inside.
    QCoro::Task<> sendMedia(QString path, QString kind, std::optional<QString> fileName = std::nullopt,
                            QString text = {});
    // Imports an outside GIF and posts the stored copy, behind a provisional image.
    QCoro::Task<> sendGif(QString url);
    // Posts a message without a provisional one and adds the server's record; raises on failure.
    QCoro::Task<> postAndShow(QString text, QString kind);

    // ---- chat-level changes made by the header and the chat menu ----
    void setBlockedByMe(bool blocked);
    // The server's chat record after a change made here (the auto-delete period); replaces it whole.
    void replaceChat(const QJsonObject& record);
    // The history was cleared: every message goes but the provisional ones.
    void dropLoaded();

    // ---- message actions ----
    // The own-reaction limit: 1, or 3 with premium.
    static int reactionLimit();
    // The reactions after the user taps `emoji`: a tap on an own reaction withdraws it; a new one
    // makes the oldest own reaction give way once the limit is reached. New maps, the input untouched.
    static QJsonArray toggledReactions(const QJsonArray& reactions, const QString& emoji, int limit);
    // Shown at once, then sent; a failure puts exactly the earlier chips back.
    QCoro::Task<> react(QString messageId, QString emoji);
    // One pinned message per chat; a failure puts the earlier pin back.
    QCoro::Task<> togglePin(QString messageId);
    // Sends a failed provisional message again the way it was first sent.
    QCoro::Task<> retry(QString messageId);
    // A local file or a picked GIF sent again; the attachments code installs it.
    using MediaResend = std::function<void(Message failed)>;
    void setMediaResend(MediaResend resend) { m_mediaResend = std::move(resend); }
    // Takes a provisional message off this device's list.
    void removeProvisional(const QString& messageId);
    bool canDeleteForAll(const Message& m) const;
    void deleteForMe(const QStringList& ids);
    // Gone from the list at once; the server's refusals bring them back with a reload.
    QCoro::Task<> deleteForAll(QStringList ids);

Q_SIGNALS:
    void changed();
    void toastRequested(const QString& text, bool error, uint icon);
    void closeRequested(const QString& reason);
    void scrollToEndRequested(bool jump);
    void newBelow(int count);
    // A message to show with its full-screen effect (the screen plays it over its own stack).
    void effectRequested(const QString& effect);

private:
    friend class ConversationSends;
    friend class ConversationSync;
    friend class ConversationTimers;

    QDateTime _now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
    qsizetype _indexOf(const QString& id) const { return m_index.value(id, -1); }
    void _reindex(qsizetype from = 0);
    // Appends without sorting (a merge sorts once at its end).
    bool _append(const MessageRecord& record, std::optional<QDateTime> created);
    void _sortIfNeeded();
    void _placeLast();
    void _placeResolved(const QString& tempId, const MessageRecord& record, std::optional<QString> localPath);
    // Lets go of the oldest messages beyond the window (never what is in view) and of their marks.
    void _trim();
    // Removes every message the predicate picks; answers how many went.
    template <typename Pred> int _removeIf(Pred pred) {
        const qsizetype before = m_messages.size();
        m_messages.removeIf(pred);
        const int removed = int(before - m_messages.size());
        if (removed > 0) _reindex();
        return removed;
    }
    QCoro::Task<> _checkE2e();

    QString m_chatId;
    QString m_screenTitle;
    ChatRecord m_chat;
    std::optional<QString> m_draft;
    Periods m_periods;
    std::function<QDateTime()> m_now;
    GiftReveal m_giftReveal;
    std::function<CallPhase()> m_callPhase;
    QPointer<CallManager> m_callEngine;
    QMetaObject::Connection m_callListener;
    std::unique_ptr<RecorderSeam> m_recorder;
    MediaResend m_mediaResend;

    QList<Message> m_messages;
    QHash<QString, qsizetype> m_index;
    QSet<QString> m_appearIds;
    int m_heldWindow = kHeldWindow;
    int m_olderPage = kOlderPage;
    std::optional<QDateTime> m_viewTop;
    std::optional<QDateTime> m_trimmedFrom; // the oldest message let go
    bool m_loading = true;
    QDateTime m_lastRefresh = QDateTime::fromMSecsSinceEpoch(0);
    bool m_joining = false;
    bool m_blockedByMe = false;
    QJsonArray m_botCommands;
    std::optional<QString> m_peerBio;
    bool m_inCall = false;
    bool m_pinHidden = false;
    bool m_peerOnline = false;
    std::optional<QDateTime> m_peerSeen;
    bool m_e2eOn = false;
    bool m_started = false;
    int m_listenerId = 0;

    std::unique_ptr<ConversationSync> m_sync;
    std::unique_ptr<ConversationSends> m_sends;
    std::unique_ptr<ConversationTimers> m_timers;
};
