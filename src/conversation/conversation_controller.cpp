/*
 * Holds the state of one open conversation, chiefly its chat record and message list, and passes
 * loading, posting and timed work to its ConversationSync, ConversationSends and
 * ConversationTimers parts. Messages are kept in time order, and m_index maps ids to list
 * positions, so code that moves or removes a message has to bring the index up to date as well. A
 * send shows first as a provisional message under a temporary id, which resolveTemp later swaps
 * for the real one or failProvisional marks as failed. Reactions, pins and deletions change the
 * list at once and deal with a refusal after the request. Since a conversation can be destroyed
 * during a request, the coroutines here test a QPointer to it before touching members again.
 */
#include "conversation/conversation_controller.h"

#include "conversation/conversation_sends.h"
#include "conversation/conversation_sync.h"
#include "conversation/conversation_timers.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/e2e.h"
#include "core/errors.h"
#include "core/realtime.h"
#include "core/record_readers.h"
#include "media/message_media.h"
#include "media/recording_controller.h"
#include "media/voice_hub.h"
#include "ui/haptics.h"
#include "ui/media_url.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

using records::textOf;

// The comparison is strict, so messages with equal times count as unordered and the stable sort
// and upper_bound below keep them in the order they arrived.
bool earlierDt(const Message& a, const Message& b) {
    return a.dt < b.dt;
}

// The recording sends, notifies and shows its toasts through its conversation.
RecordingController::Backends recordingBackends(ConversationController* conversation) {
    // The recorder's callbacks can run late, so they hold a QPointer that turns null with the
    // conversation instead of a raw pointer.
    QPointer<ConversationController> self(conversation);
    RecordingController::Backends b;
    b.sendMedia = [self](QString path, QString kind, QString text) -> QCoro::Task<> {
        if (self) co_await self->sendMedia(path, kind, std::nullopt, text);
    };
    b.typing = [self](const QString& state) {
        if (self) Realtime::instance().typing(self->chatId(), state);
    };
    b.toast = [self](const QString& text, bool error, uint icon) {
        if (self) Q_EMIT self->toastRequested(text, error, icon);
    };
    return b;
}

} // namespace

// ---------------------------------------------------------------- build and start

ConversationController::ConversationController(QJsonObject chat, QString title, std::optional<QString> draft,
                                               QObject* parent)
    : QObject(parent)
    , m_screenTitle(title.isEmpty() ? QStringLiteral("Чат") : std::move(title))
    , m_chat(std::move(chat))
    , m_draft(std::move(draft))
    , m_recorder(std::make_unique<RecorderSeam>())
    , m_sync(std::make_unique<ConversationSync>(*this))
    , m_sends(std::make_unique<ConversationSends>(*this))
    , m_timers(std::make_unique<ConversationTimers>(*this)) {
    // This copy of the id outlives the record: join() and replaceChat() swap m_chat and fill a
    // missing id from here.
    m_chatId = m_chat.id();
    RecordingController::Backends backends = recordingBackends(this);
    // Round notes are refused during a call, read where the conversation reads the call's phase.
    QPointer<ConversationController> self(this);
    // The ended phase counts as free just like idle, so a call that is over but not yet cleared
    // does not block a recording.
    backends.callBusy = [self] {
        const CallPhase phase =
            self && self->m_callPhase ? self->m_callPhase() : CallManager::instance().phase();
        return phase != CallPhase::idle && phase != CallPhase::ended;
    };
    // Replaces the plain RecorderSeam from the initialiser list. Together with the null test in
    // setRecorder this keeps m_recorder non-null, which start(), the calls and the destructor rely
    // on when they use it unchecked.
    m_recorder = std::make_unique<RecordingController>(std::move(backends));
}

// Null when setRecorder has put in a recorder of another type, so callers have to test the result.
RecordingController* ConversationController::recording() const {
    return dynamic_cast<RecordingController*>(m_recorder.get());
}

// Both values are held to at least 1. With a window of 0, _trim would count the whole list as
// surplus and could drop every message that is not provisional.
void ConversationController::setHeldWindow(int held, int olderPage) {
    m_heldWindow = std::max(1, held);
    m_olderPage = std::max(1, olderPage);
}

void ConversationController::setRecorder(std::unique_ptr<RecorderSeam> recorder) {
    if (recorder) m_recorder = std::move(recorder);
}

// Runs once: a second pass would add another realtime listener and overwrite m_listenerId, and the
// destructor could then remove only the newer one. A recorder passed to setRecorder has to be in
// place before this, or prepare() goes to the old one.
void ConversationController::start() {
    if (m_started) return;
    m_started = true;
    AppState::instance().setOpenChatId(m_chatId);
    // A draft of nothing but spaces counts as no text: "  " is not empty, but its trimmed form is,
    // so setHasText gets false.
    if (m_draft && !m_draft->isEmpty()) m_timers->setHasText(!m_draft->trimmed().isEmpty());

    QPointer<ConversationController> self(this);
    m_listenerId = Realtime::instance().addListener(this, [self](const QJsonObject& frame) {
        if (self) self->onIncoming(frame);
    });
    m_callListener =
        connect(&callEngine(), &CallManager::changed, this, &ConversationController::onCallState);
    attachVoice();
    if (canSend()) m_recorder->prepare();

    m_peerOnline = m_chat.peerOnline();
    m_peerSeen = m_chat.peerLastSeen();

    // These loads are not awaited, so start() can return before their answers are in, and the
    // conversation has to be showable with an empty list.
    fireAndForget(refresh());
    fireAndForget(loadInfo());
    if (isMember()) m_timers->markRead();
    if (isDirect() && !isSystem()) fireAndForget(_checkE2e());
    m_timers->start();
}

ConversationController::~ConversationController() {
    // A conversation that was never started registered nothing. Going on regardless could clear
    // the open mark or stop the voice of another screen on the same chat, since both are matched
    // by chat id.
    if (!m_started) return;
    AppState& app = AppState::instance();
    // The mark is cleared only while it still names this chat; another conversation may have been
    // opened before this one is destroyed.
    if (app.openChatId() == m_chatId) app.setOpenChatId(std::nullopt);
    m_timers->stop();
    Realtime::instance().removeListener(m_listenerId);
    disconnect(&CallManager::instance(), nullptr, this, nullptr);
    // Closing abandons a recording: the recorder is dropped and nothing is sent.
    try {
        // Destructors are noexcept by default, so a QuorvaneError that got out of here would end
        // the program.
        m_recorder->stop();
    } catch (const QuorvaneError&) {
    }
    releaseVoice();
}

// ---------------------------------------------------------------- voice playback

void ConversationController::attachVoice() {
    QPointer<ConversationController> self(this);
    // The queue is given as a function and built from the messages held when it is called, so
    // later arrivals and deletions are taken into account.
    VoiceHub::instance().setQueueSource(this,
                                        [self] { return self ? self->voiceQueue() : QList<VoiceItem>{}; });
}

void ConversationController::releaseVoice() {
    VoiceHub& voice = VoiceHub::instance();
    // A newer chat screen may have put its own queue in meanwhile: that one stays.
    voice.clearQueueSource(this);
    // Playback belonging to another chat goes on; only a voice message from this one is stopped.
    if (voice.now() && voice.now()->item.chatId == m_chatId) voice.stop();
}

VoiceItem ConversationController::voiceItemOf(const Message& m) const {
    // A voice message carries its length inside its text. When that does not parse the length is
    // 0, and a missing sender name falls back to the chat title.
    const std::optional<media::VoiceMeta> wave = media::parseWave(m.text);
    QString sender = m.mine ? QStringLiteral("Вы") : m.senderName;
    if (sender.isEmpty()) sender = title();
    return VoiceItem{m.id,        m_chatId, mediaUrl(m.mediaUrl.value_or(QString())),
                     m.localPath, sender,   wave ? wave->ms : 0,
                     m.mine};
}

QCoro::Task<> ConversationController::_checkE2e() {
    QPointer<ConversationController> self(this);
    bool on = false;
    try {
        // A failed check leaves m_e2eOn as it was instead of turning it off, and an answer equal
        // to the current value emits nothing.
        on = co_await E2E::check(m_chatId);
    } catch (const QuorvaneError&) {
        co_return;
    }
    if (!self || on == m_e2eOn) co_return;
    m_e2eOn = on;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- facts

std::optional<QString> ConversationController::peerId() const {
    const QString id = m_chat.peerId();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

// startCall repeats this test, and the last condition is what lets it read the record's peerId()
// without checking for an empty one.
bool ConversationController::canCall() const {
    return isDirect() && !isSystem() && !isBot() && !isSupport() && !peerDeleted() && isMember() &&
           peerId().has_value();
}

QString ConversationController::title() const {
    const QString title = m_chat.title();
    return title.isEmpty() ? m_screenTitle : title;
}

// The pointer leads into m_messages and holds only until the list next changes, so it must not be
// kept across a co_await.
const Message* ConversationController::find(const QString& id) const {
    const qsizetype i = _indexOf(id);
    return i < 0 ? nullptr : &m_messages.at(i);
}

const Message* ConversationController::pinnedMessage() const {
    // Walks from the newest message back, so when several loaded messages are pinned the latest of
    // them is the one returned.
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->pinned) return &*it;
    }
    return nullptr;
}

void ConversationController::setPinHidden(bool hidden) {
    if (m_pinHidden == hidden) return;
    m_pinHidden = hidden;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- the message model

bool ConversationController::isMineId(const QString& senderId) const {
    const std::optional<QString>& me = AppState::instance().userId();
    // Besides the user's own id, the support bot's id counts as mine in a support chat. The test
    // for an empty sender is needed there: without it, a record with no sender would match a chat
    // with no bot id.
    if (me && senderId == *me) return true;
    return isSupport() && !senderId.isEmpty() && senderId == m_chat.supportBotId();
}

Message ConversationController::fromMap(const QJsonObject& record, std::optional<QString> localPath) const {
    const MessageRecord r(record);
    return Message::fromRecord(r, isMineId(r.senderId()), std::move(localPath));
}

// A start other than 0 only rewrites positions from there on and leaves the other entries alone.
// That is enough after a move, but after a removal the full form is needed, or the removed id
// would stay in the index and point at another message.
void ConversationController::_reindex(qsizetype from) {
    if (from == 0) {
        m_index.clear();
        m_index.reserve(m_messages.size());
    }
    for (qsizetype i = from; i < m_messages.size(); ++i)
        m_index.insert(m_messages.at(i).id, i);
}

// Turns down records with no id, ids already held and messages the user has hidden. The message
// goes to the end whatever its time, so the caller has to put it in its place afterwards.
bool ConversationController::_append(const MessageRecord& record, std::optional<QDateTime> created) {
    if (!record.hasId()) return false;
    const QString id = record.id();
    if (m_index.contains(id) || AppState::instance().isMsgHidden(id)) return false;
    m_messages.append(Message::fromRecord(record, isMineId(record.senderId()), std::nullopt, created));
    m_index.insert(id, m_messages.size() - 1);
    return true;
}

void ConversationController::_sortIfNeeded() {
    // The usual case, a list already in order, costs one pass and no reindexing. After a real sort
    // any position may have changed, so the whole index is rebuilt.
    if (std::is_sorted(m_messages.cbegin(), m_messages.cend(), earlierDt)) return;
    std::stable_sort(m_messages.begin(), m_messages.end(), earlierDt);
    _reindex();
}

// Moves the last message back to its place in time; only the moved tail is indexed again.
void ConversationController::_placeLast() {
    if (m_messages.size() < 2) return;
    const auto last = m_messages.end() - 1;
    // Needs everything before the last message to be in order already. With 10:00, 10:02, 10:05
    // and a new 10:01 at the end, upper_bound gives position 1, the rotation puts the new message
    // there, and positions 1 to 3 are indexed again.
    const auto at = std::upper_bound(m_messages.begin(), last, *last, earlierDt);
    if (at == last) return;
    const qsizetype from = at - m_messages.begin();
    std::rotate(at, last, m_messages.end());
    _reindex(from);
}

void ConversationController::_trim() {
    // The number of messages over the window, which is also the first position to keep: 250 held
    // with a window of 200 gives 50.
    qsizetype keepFrom = m_messages.size() - m_heldWindow;
    if (keepFrom > 0 && m_viewTop) {
        // While a view position is set, the cut moves up to leave m_olderPage messages above it,
        // so nothing on screen disappears. If the view starts at position 30 and the page is 20, a
        // cut at 50 becomes 10; a result of 0 or less trims nothing.
        const auto top = std::lower_bound(m_messages.cbegin(), m_messages.cend(), *m_viewTop,
                                          [](const Message& m, const QDateTime& at) { return m.dt < at; });
        keepFrom = std::min(keepFrom, qsizetype(top - m_messages.cbegin()) - m_olderPage);
    }
    if (keepFrom <= 0) return;
    // Provisional messages stay: their sends are still out or failed and wait for a retry.
    QList<Message> kept;
    kept.reserve(m_messages.size() - keepFrom);
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        Message& m = m_messages[i];
        if (i >= keepFrom || m.isTemp()) {
            kept.append(std::move(m));
        } else if (!m_trimmedFrom || m.dt < *m_trimmedFrom) {
            // Remembers the earliest time ever dropped, not the latest, and hasOlder compares
            // against it.
            m_trimmedFrom = m.dt;
        }
    }
    m_messages = std::move(kept);
    _reindex();
    // Ids of messages that have just gone are taken out here, so the set does not grow for as long
    // as the conversation is open.
    m_appearIds.removeIf([this](const QString& id) { return !m_index.contains(id); });
}

bool ConversationController::hasOlder() const {
    // There is more to fetch while the first loaded message is later than the earliest dropped
    // one. If messages back to 09:00 were dropped and the list now starts at 09:40, this is true;
    // once the 09:00 message is back it is false. Provisional messages are passed over, as they
    // survive trimming and say nothing about where the loaded history begins.
    if (!m_trimmedFrom) return false;
    for (const Message& m : m_messages) {
        if (!m.isTemp()) return m.dt > *m_trimmedFrom;
    }
    return false;
}

bool ConversationController::addFromMap(const QJsonObject& json) {
    const MessageRecord record(json);
    // False means the list is unchanged. On success nothing is emitted and nothing trimmed; both
    // are left to the caller.
    if (!_append(record, readMessageTime(record.createdAtText()))) return false;
    _placeLast();
    return true;
}

QString ConversationController::addProvisional(Message message) {
    if (!message.isTemp()) message.id = Message::newTempId();
    message.mine = true;
    message.uploading = true;
    message.failed = false;
    // A valid time is needed before the insertion below, because _placeLast orders by it.
    if (!message.dt.isValid()) message.dt = _now();
    if (message.time.isEmpty()) message.time = message.dt.toString(QStringLiteral("HH:mm"));
    // Copied out first, since the message is moved into the list on the next line.
    const QString id = message.id;
    m_messages.append(std::move(message));
    // The index entry is needed even though _placeLast follows: when the message already belongs
    // at the end, that method returns without indexing anything.
    m_index.insert(id, m_messages.size() - 1);
    _placeLast();
    m_appearIds.insert(id);
    _trim();
    Q_EMIT changed();
    return id;
}

void ConversationController::failProvisional(const QString& tempId) {
    const qsizetype i = _indexOf(tempId);
    // The send may outlast its message, for instance if the user removed it meanwhile; then there
    // is nothing to mark.
    if (i < 0) return;
    m_messages[i].uploading = false;
    m_messages[i].failed = true;
    Q_EMIT changed();
    m_sync->settled(QString());
}

void ConversationController::resolveTemp(QString tempId, const QJsonObject& json,
                                         std::optional<QString> localPath) {
    // tempId is taken by value because a caller may pass the id stored in the very message that
    // _placeResolved overwrites before removing that id from the index. The sync part is told only
    // once the list holds the result, and gets an empty id when the answer had none.
    const MessageRecord record(json);
    _placeResolved(tempId, record, std::move(localPath));
    m_sync->settled(record.hasId() ? record.id() : QString());
}

void ConversationController::_placeResolved(const QString& tempId, const MessageRecord& record,
                                            std::optional<QString> localPath) {
    const qsizetype at = _indexOf(tempId);
    // Without this test the same message would stand in the list twice, once from the frame and
    // once from the answer to the send.
    if (record.hasId() && m_index.contains(record.id())) {
        // The realtime frame of the same message came first.
        if (at >= 0) {
            m_messages.removeAt(at);
            _reindex();
        }
        return;
    }
    if (!record.hasId()) {
        // Nothing to put in its place; the provisional message stays until a load brings the real one.
        return;
    }
    Message resolved = Message::fromRecord(record, isMineId(record.senderId()), std::move(localPath));
    // The real message takes over the provisional one's position, which may be in the middle of
    // the list. Its server time can differ from the local one, so the order is checked over the
    // whole list; _placeLast would look only at the last message.
    if (at >= 0) {
        m_messages[at] = std::move(resolved);
        m_index.remove(tempId);
        m_index.insert(record.id(), at);
        _sortIfNeeded();
    } else {
        // The provisional message is no longer in the list, but the send went through, so the real
        // one is added like a new arrival.
        m_messages.append(std::move(resolved));
        m_index.insert(record.id(), m_messages.size() - 1);
        _placeLast();
    }
}

QList<VoiceItem> ConversationController::voiceQueue() const {
    QList<VoiceItem> items;
    for (const Message& m : m_messages) {
        // Leaves out voice messages that have no address yet or are still provisional. The rest
        // keep the list's order, oldest first.
        if (m.kind != QLatin1StringView("voice") || !m.mediaUrl || m.mediaUrl->isEmpty() || m.isTemp())
            continue;
        items.append(voiceItemOf(m));
    }
    return items;
}

// ---------------------------------------------------------------- load and merge

QSet<QString> ConversationController::heldIds() const {
    QSet<QString> ids;
    ids.reserve(m_messages.size());
    for (const Message& m : m_messages) {
        if (!m.isTemp()) ids.insert(m.id);
    }
    return ids;
}

ConversationController::MergeOutcome ConversationController::merge(const QJsonArray& answer, bool firstLoad,
                                                                   const QSet<QString>& heldAtStart) {
    return merge(readAnswer(answer), firstLoad, heldAtStart);
}

ConversationController::MergeOutcome ConversationController::merge(const ReadAnswer& answer, bool firstLoad,
                                                                   const QSet<QString>& heldAtStart) {
    return m_sync->merge(answer, firstLoad, heldAtStart);
}

QCoro::Task<> ConversationController::refresh() {
    // Like the other forwarding methods, this returns the part's own task without awaiting it, so
    // no second coroutine holding `this` is created.
    return m_sync->refresh();
}

QCoro::Task<> ConversationController::loadInfo() {
    return m_sync->loadInfo();
}

QCoro::Task<> ConversationController::refreshPresence() {
    return m_sync->refreshPresence();
}

QCoro::Task<> ConversationController::decryptPending() {
    return m_sync->decryptPending();
}

QCoro::Task<> ConversationController::checkGifts() {
    return m_sync->checkGifts();
}

QCoro::Task<> ConversationController::loadOlder() {
    return m_sync->loadOlder();
}

QCoro::Task<> ConversationController::join() {
    QPointer<ConversationController> self(this);
    m_joining = true;
    Q_EMIT changed();
    const auto reply = co_await attempt(Api::joinPublic(m_chatId));
    if (!self) co_return;
    if (reply) {
        QJsonObject record = *reply;
        // The answer may come without a string id, and the new record must still name this chat.
        if (!record.value(QLatin1StringView("id")).isString()) record.insert(QStringLiteral("id"), m_chatId);
        m_chat = ChatRecord(record);
        // Sent after the record is replaced, so listeners already see the new one. The toast below
        // also reads isChannel() from it.
        Q_EMIT changed();
        m_timers->markRead();
        Q_EMIT toastRequested(isChannel() ? QStringLiteral("Вы подписались на канал")
                                          : QStringLiteral("Вы вступили в группу"),
                              false, 0);
    } else {
        Q_EMIT toastRequested(reply.error(), true, 0);
    }
    // Cleared on success and on refusal alike, with a second changed() so the busy state ends in
    // both cases.
    m_joining = false;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- calls

void ConversationController::startCall(bool video) {
    if (!canCall()) return;
    if (m_blockedByMe) {
        Q_EMIT toastRequested(QStringLiteral("Сначала разблокируй пользователя"), false, kBlockedIcon);
        return;
    }
    // A running recording is finished before the call is started.
    if (m_recorder->recording()) m_recorder->finishRecording(true);
    CallTarget args;
    const QString avatar = m_chat.avatarUrl();
    if (!avatar.isEmpty()) args.avatarUrl = avatar;
    args.chatId = m_chatId;
    args.name = title();
    args.peerId = m_chat.peerId();
    args.video = video;
    QPointer<CallManager> engine(&callEngine());
    // The task takes the engine and a copy of the arguments and nothing from the conversation, so
    // starting the call does not depend on this object staying alive.
    fireAndForget([engine, args]() -> QCoro::Task<> {
        if (engine) co_await engine->start(args);
    });
}

void ConversationController::setCallEngine(CallManager* engine) {
    // The old connection goes first, so onCallState does not hear two engines. The new pointer has
    // to be stored before connecting, because callEngine() reads it and falls back to the shared
    // instance when it is null.
    disconnect(m_callListener);
    m_callEngine = engine;
    m_callListener =
        connect(&callEngine(), &CallManager::changed, this, &ConversationController::onCallState);
}

CallManager& ConversationController::callEngine() const {
    return m_callEngine ? *m_callEngine : CallManager::instance();
}

void ConversationController::onCallState() {
    const CallPhase phase = m_callPhase ? m_callPhase() : callEngine().phase();
    const bool busy = phase != CallPhase::idle && phase != CallPhase::ended;
    // Acts only on the step from free to busy. The engine may report several changes during one
    // call, and m_inCall keeps the later ones from stopping playback again; the ended phase resets
    // it for the next call.
    if (busy && !m_inCall) {
        if (m_recorder->recording()) m_recorder->finishRecording(true);
        VoiceHub::instance().stop();
        RoundHub::instance().stop();
    }
    m_inCall = busy;
}

// ---------------------------------------------------------------- realtime and timers

void ConversationController::onIncoming(const QJsonObject& frame) {
    m_sync->onIncoming(frame);
}

const std::optional<QString>& ConversationController::peerActivity() const {
    return m_timers->peerActivity();
}

void ConversationController::showPeerActivity(const QString& state, const std::optional<QString>& who) {
    m_timers->showPeerActivity(state, who);
}

bool ConversationController::typingSent() const {
    return m_timers->typingSent();
}

bool ConversationController::hasText() const {
    return m_timers->hasText();
}

int ConversationController::ttlTick() {
    return ConversationTimers::ttlTick();
}

void ConversationController::onComposerText(const QString& text) {
    m_timers->onComposerText(text);
}

void ConversationController::pingTyping() {
    m_timers->pingTyping();
}

void ConversationController::stopTyping() {
    m_timers->stopTyping();
}

// ---------------------------------------------------------------- sending

QCoro::Task<bool> ConversationController::sendText(QString text, TextSend options) {
    return m_sends->sendText(std::move(text), std::move(options));
}

QCoro::Task<bool> ConversationController::saveEdit(QString messageId, QString text) {
    return m_sends->saveEdit(std::move(messageId), std::move(text));
}

QCoro::Task<> ConversationController::sendMedia(QString path, QString kind, std::optional<QString> fileName,
                                                QString text) {
    return m_sends->sendMedia(std::move(path), std::move(kind), std::move(fileName), std::move(text));
}

QCoro::Task<> ConversationController::sendGif(QString url) {
    return m_sends->sendGif(std::move(url));
}

QCoro::Task<> ConversationController::postAndShow(QString text, QString kind) {
    return m_sends->postAndShow(std::move(text), std::move(kind));
}

QCoro::Task<> ConversationController::retry(QString messageId) {
    return m_sends->retry(std::move(messageId));
}

// ---------------------------------------------------------------- chat-level changes

void ConversationController::setBlockedByMe(bool blocked) {
    if (m_blockedByMe == blocked) return;
    m_blockedByMe = blocked;
    Q_EMIT changed();
}

void ConversationController::replaceChat(const QJsonObject& record) {
    QJsonObject chat = record;
    if (!chat.value(QLatin1StringView("id")).isString()) chat.insert(QStringLiteral("id"), m_chatId);
    m_chat = ChatRecord(chat);
    Q_EMIT changed();
}

void ConversationController::dropLoaded() {
    _removeIf([](const Message& m) { return !m.isTemp(); });
    // With the loaded messages gone, the old trim mark no longer describes the list; resetting it
    // makes hasOlder() false until something is trimmed again.
    m_trimmedFrom.reset();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- reactions

int ConversationController::reactionLimit() {
    return AppState::instance().isPremium() ? 3 : 1;
}

namespace {

// `absent` stands in for a count that is missing or not a number, and the callers need different
// values: withdraw passes 1, so such an entry is removed, while adding a reaction passes 0, so it
// becomes 1.
int countOf(const QJsonObject& entry, int absent) {
    const QJsonValue v = entry.value(QLatin1StringView("count"));
    if (!v.isDouble()) return absent;
    // Held to int's range: a cast of a larger double is undefined.
    return int(std::clamp<qint64>(records::wholeNumberOf(v), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

bool isMine(const QJsonObject& entry) {
    const QJsonValue v = entry.value(QLatin1StringView("mine"));
    return v.isBool() && v.toBool();
}

// Withdraws the user's reaction at i: the entry goes with its last reactor.
void withdraw(QJsonArray& list, qsizetype i) {
    // QJsonArray hands out copies, so the changed entry has to be written back. A count of 3
    // becomes 2 with the user's mark off; a count of 1 removes the entry and moves every later
    // position down by one.
    QJsonObject entry = list.at(i).toObject();
    const int count = countOf(entry, 1);
    if (count <= 1) {
        list.removeAt(i);
        return;
    }
    entry.insert(QStringLiteral("count"), count - 1);
    entry.insert(QStringLiteral("mine"), false);
    list[i] = entry;
}

} // namespace

QJsonArray ConversationController::toggledReactions(const QJsonArray& reactions, const QString& emoji,
                                                    int limit) {
    QJsonArray next;
    // Works on a copy, as react() needs the original list to restore after a refusal.
    for (const QJsonValue& v : reactions)
        next.append(QJsonObject(v.toObject()));
    const auto indexOfEmoji = [&next, &emoji]() -> qsizetype {
        for (qsizetype i = 0; i < next.size(); ++i)
            if (next.at(i).toObject().value(QLatin1StringView("emoji")).toString() == emoji) return i;
        return -1;
    };
    const qsizetype at = indexOfEmoji();
    // Choosing an emoji the user has already given takes it back, and the limit plays no part.
    if (at >= 0 && isMine(next.at(at).toObject())) {
        withdraw(next, at);
        return next;
    }
    int own = 0;
    qsizetype firstOwn = -1;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (!isMine(next.at(i).toObject())) continue;
        ++own;
        if (firstOwn < 0) firstOwn = i;
    }
    // At the limit, the user's first reaction in list order makes room. With limit 1, an own thumb
    // counted once and a heart counted twice, choosing the heart removes the thumb and brings the
    // heart to 3.
    if (own >= limit && firstOwn >= 0) withdraw(next, firstOwn);
    // Looked up again because the withdrawal may have removed an entry: in that example the heart
    // moves from position 1 to 0, and the earlier result would point past it.
    const qsizetype target = indexOfEmoji();
    if (target < 0) {
        next.append(QJsonObject{
            {QStringLiteral("emoji"), emoji}, {QStringLiteral("count"), 1}, {QStringLiteral("mine"), true}});
    } else {
        QJsonObject entry = next.at(target).toObject();
        entry.insert(QStringLiteral("count"), countOf(entry, 0) + 1);
        entry.insert(QStringLiteral("mine"), true);
        next[target] = entry;
    }
    return next;
}

QCoro::Task<> ConversationController::react(QString messageId, QString emoji) {
    QPointer<ConversationController> self(this);
    const qsizetype at = _indexOf(messageId);
    // The order matters: the position is tested before it is used to read the message. Provisional
    // messages are refused because the server does not know their ids.
    if (!isMember() || at < 0 || Message::isTempId(messageId) || m_messages.at(at).isService()) co_return;
    Haptics::selection();
    const QJsonArray old = m_messages.at(at).reactions;
    m_messages[at].reactions = toggledReactions(old, emoji, reactionLimit());
    Q_EMIT changed();
    const auto answer = co_await attempt(Api::react(m_chatId, messageId, emoji));
    if (!self) co_return;
    // The list may have been trimmed, sorted or cut during the request, so the old position cannot
    // be reused.
    const qsizetype now = _indexOf(messageId);
    // The server's list replaces the local guess, which also brings in what others did meanwhile.
    // A refusal restores the earlier list.
    if (now >= 0) m_messages[now].reactions = answer ? reactionsOf(*answer) : old;
    Q_EMIT changed();
    if (!answer) Q_EMIT toastRequested(answer.error(), true, 0);
}

// ---------------------------------------------------------------- pins

QCoro::Task<> ConversationController::togglePin(QString messageId) {
    QPointer<ConversationController> self(this);
    const qsizetype at = _indexOf(messageId);
    if (at < 0) co_return;
    const bool was = m_messages.at(at).pinned;
    // Every earlier pin, so that a refusal can put it back.
    QStringList pinnedBefore;
    // A chat shows one pin at a time here, so every other pin is cleared, even when the call only
    // unpins this message.
    for (Message& m : m_messages) {
        if (m.pinned && m.id != messageId) pinnedBefore << m.id;
        m.pinned = false;
    }
    m_messages[at].pinned = !was;
    // A pin bar the user had hidden comes back with any change of pin.
    m_pinHidden = false;
    Q_EMIT changed();
    const auto pinned = co_await attempt(Api::pinMessage(m_chatId, messageId, !was));
    if (!self) co_return;
    if (pinned) {
        Q_EMIT toastRequested(
            was ? QStringLiteral("Сообщение откреплено") : QStringLiteral("Сообщение закреплено"), false, 0);
        co_return;
    }
    const qsizetype now = _indexOf(messageId);
    // Undoes both halves. If A was pinned and pinning B is refused, B goes back to unpinned and A
    // is pinned again; messages that have left the list meanwhile are skipped.
    if (now >= 0) m_messages[now].pinned = was;
    for (const QString& id : std::as_const(pinnedBefore)) {
        const qsizetype i = _indexOf(id);
        if (i >= 0) m_messages[i].pinned = true;
    }
    Q_EMIT changed();
    Q_EMIT toastRequested(pinned.error(), true, 0);
}

void ConversationController::removeProvisional(const QString& messageId) {
    // The id is matched as given, with no test that it is a temporary one, and changed() is sent
    // only when something was removed.
    if (_removeIf([&](const Message& m) { return m.id == messageId; }) > 0) Q_EMIT changed();
}

// ---------------------------------------------------------------- deletion

bool ConversationController::canDeleteForAll(const Message& m) const {
    if (!isMember()) return false;
    if (m.isTemp()) return false;
    if (m.mine) return true;
    // In a direct chat either side's messages can be deleted for both; elsewhere, another person's
    // message needs admin rights.
    if (isDirect()) return true;
    return isAdmin();
}

void ConversationController::deleteForMe(const QStringList& ids) {
    AppState& app = AppState::instance();
    for (const QString& id : ids) {
        // Hiding the id is what keeps the message away: _append refuses hidden ids when a later
        // record brings it again. Temporary ids never come from the server, so they are only
        // removed from the list.
        if (!Message::isTempId(id)) app.hideMessage(id);
    }
    const QSet<QString> gone(ids.cbegin(), ids.cend());
    _removeIf([&](const Message& m) { return gone.contains(m.id); });
    Q_EMIT changed();
}

QCoro::Task<> ConversationController::deleteForAll(QStringList ids) {
    QPointer<ConversationController> self(this);
    // Copied because the conversation may be destroyed during the first deletion, while the loop
    // still needs the id for the others.
    const QString chatId = m_chatId;
    const QSet<QString> gone(ids.cbegin(), ids.cend());
    _removeIf([&](const Message& m) { return gone.contains(m.id); });
    Q_EMIT changed();
    int failures = 0;
    for (const QString& id : std::as_const(ids)) {
        // Each deletion has its own try, so one refusal does not keep the rest from going out.
        try {
            co_await Api::deleteMessage(chatId, id);
        } catch (const QuorvaneError&) {
            ++failures;
        }
    }
    // The deletions were asked for: they all go out, even when the conversation closed meanwhile.
    if (!self || failures == 0) co_return;
    Q_EMIT toastRequested(QStringLiteral("Часть сообщений удалить не удалось"), true, 0);
    // The messages left the list before the server answered, so after a failure it is loaded again
    // to bring it back in line with what the server still holds.
    co_await refresh();
}
