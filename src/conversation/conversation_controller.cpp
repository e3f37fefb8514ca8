#include "conversation/conversation_controller.h"

#include <vector>

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/cache.h"
#include "core/e2e.h"
#include "core/errors.h"
#include "core/realtime.h"
#include "core/record_readers.h"
#include "media/message_media.h"
#include "media/recording_controller.h"
#include "media/voice_hub.h"
#include "ui/haptics.h"
#include "ui/media_url.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

using records::textOf;

bool earlierDt(const Message& a, const Message& b) {
    return a.dt < b.dt;
}

// The recording sends, notifies and shows its toasts through its conversation.
RecordingController::Backends recordingBackends(ConversationController* conversation) {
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
    , m_recorder(std::make_unique<RecorderSeam>()) {
    m_chatId = m_chat.id();
    RecordingController::Backends backends = recordingBackends(this);
    // Round notes are refused during a call, read where the conversation reads the call's phase.
    QPointer<ConversationController> self(this);
    backends.callBusy = [self] {
        const CallPhase phase =
            self && self->m_callPhase ? self->m_callPhase() : CallManager::instance().phase();
        return phase != CallPhase::idle && phase != CallPhase::ended;
    };
    m_recorder = std::make_unique<RecordingController>(std::move(backends));
}

RecordingController* ConversationController::recording() const {
    return dynamic_cast<RecordingController*>(m_recorder.get());
}

void ConversationController::setRecorder(std::unique_ptr<RecorderSeam> recorder) {
    if (recorder) m_recorder = std::move(recorder);
}

void ConversationController::start() {
    if (m_started) return;
    m_started = true;
    AppState::instance().setOpenChatId(m_chatId);
    if (m_draft && !m_draft->isEmpty()) m_hasText = !m_draft->trimmed().isEmpty();

    QPointer<ConversationController> self(this);
    m_listenerId = Realtime::instance().addListener(this, [self](const QJsonObject& frame) {
        if (self) self->onIncoming(frame);
    });
    m_callListener =
        connect(&callEngine(), &CallManager::changed, this, &ConversationController::onCallState);
    attachVoice();

    m_peerOnline = m_chat.peerOnline();
    m_peerSeen = m_chat.peerLastSeen();

    refresh();
    loadInfo();
    if (isMember()) _markRead();
    if (isDirect() && !isSystem()) _checkE2e();

    auto every = [this](int ms, auto slot) {
        auto* timer = new QTimer(this);
        timer->setInterval(ms);
        connect(timer, &QTimer::timeout, this, slot);
        timer->start();
        return timer;
    };
    m_pollTimer = every(m_periods.pollMs, &ConversationController::_poll);
    m_tickTimer = every(m_periods.tickMs, &ConversationController::_tick);
    m_presenceTimer = every(m_periods.presenceMs, [this] {
        if (isDirect()) refreshPresence();
    });
}

ConversationController::~ConversationController() {
    if (!m_started) return;
    AppState& app = AppState::instance();
    if (app.openChatId() == m_chatId) app.setOpenChatId(std::nullopt);
    if (m_typingSent) Realtime::instance().typing(m_chatId, QStringLiteral("stop"));
    for (QTimer* timer : {m_pollTimer, m_tickTimer, m_presenceTimer, m_activityTimer, m_typingTimer}) {
        if (timer) timer->stop();
    }
    Realtime::instance().removeListener(m_listenerId);
    disconnect(&CallManager::instance(), nullptr, this, nullptr);
    // Closing abandons a recording: the recorder is dropped and nothing is sent.
    try {
        m_recorder->stop();
    } catch (...) {
    }
    releaseVoice();
}

// ---------------------------------------------------------------- voice playback

void ConversationController::attachVoice() {
    QPointer<ConversationController> self(this);
    VoiceHub::instance().setQueueSource(this,
                                        [self] { return self ? self->voiceQueue() : QList<VoiceItem>{}; });
}

void ConversationController::releaseVoice() {
    VoiceHub& voice = VoiceHub::instance();
    // A newer chat screen may have put its own queue in meanwhile: that one stays.
    voice.clearQueueSource(this);
    if (voice.now() && voice.now()->item.chatId == m_chatId) voice.stop();
}

VoiceItem ConversationController::voiceItemOf(const Message& m) const {
    const std::optional<media::VoiceMeta> wave = media::parseWave(m.text);
    QString sender = m.mine ? QStringLiteral("Вы") : m.senderName;
    if (sender.isEmpty()) sender = title();
    return VoiceItem{m.id,        m_chatId, mediaUrl(m.mediaUrl.value_or(QString())),
                     m.localPath, sender,   wave ? wave->ms : 0,
                     m.mine};
}

void ConversationController::_markRead() {
    const QString chatId = m_chatId;
    fireAndForget([chatId] { return Api::markRead(chatId); });
}

QCoro::Task<> ConversationController::_checkE2e() {
    QPointer<ConversationController> self(this);
    bool on = false;
    try {
        on = co_await E2E::check(m_chatId);
    } catch (...) {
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

bool ConversationController::canCall() const {
    return isDirect() && !isSystem() && !isBot() && !isSupport() && !peerDeleted() && isMember() &&
           peerId().has_value();
}

QString ConversationController::title() const {
    const QString title = m_chat.title();
    return title.isEmpty() ? m_screenTitle : title;
}

const Message* ConversationController::find(const QString& id) const {
    const qsizetype i = _indexOf(id);
    return i < 0 ? nullptr : &m_messages.at(i);
}

const Message* ConversationController::pinnedMessage() const {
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
    if (me && senderId == *me) return true;
    return isSupport() && !senderId.isEmpty() && senderId == m_chat.supportBotId();
}

Message ConversationController::fromMap(const QJsonObject& record, std::optional<QString> localPath) const {
    const MessageRecord r(record);
    return Message::fromRecord(r, isMineId(r.senderId()), std::move(localPath));
}

void ConversationController::_reindex(qsizetype from) {
    if (from == 0) {
        m_index.clear();
        m_index.reserve(m_messages.size());
    }
    for (qsizetype i = from; i < m_messages.size(); ++i)
        m_index.insert(m_messages.at(i).id, i);
}

bool ConversationController::_append(const MessageRecord& record, std::optional<QDateTime> created) {
    if (!record.hasId()) return false;
    const QString id = record.id();
    if (m_index.contains(id) || AppState::instance().isMsgHidden(id)) return false;
    m_messages.append(Message::fromRecord(record, isMineId(record.senderId()), std::nullopt, created));
    m_index.insert(id, m_messages.size() - 1);
    return true;
}

void ConversationController::_sortIfNeeded() {
    if (std::is_sorted(m_messages.cbegin(), m_messages.cend(), earlierDt)) return;
    std::stable_sort(m_messages.begin(), m_messages.end(), earlierDt);
    _reindex();
}

// Moves the last message back to its place in time; only the moved tail is indexed again.
void ConversationController::_placeLast() {
    if (m_messages.size() < 2) return;
    const auto last = m_messages.end() - 1;
    const auto at = std::upper_bound(m_messages.begin(), last, *last, earlierDt);
    if (at == last) return;
    const qsizetype from = at - m_messages.begin();
    std::rotate(at, last, m_messages.end());
    _reindex(from);
}

template <typename Pred> int ConversationController::_removeIf(Pred pred) {
    const qsizetype before = m_messages.size();
    m_messages.removeIf(pred);
    const int removed = int(before - m_messages.size());
    if (removed > 0) _reindex();
    return removed;
}

bool ConversationController::addFromMap(const QJsonObject& json) {
    const MessageRecord record(json);
    if (!_append(record, readMessageTime(record.createdAtText()))) return false;
    _placeLast();
    return true;
}

QString ConversationController::addProvisional(Message message) {
    if (!message.isTemp()) message.id = Message::newTempId();
    message.mine = true;
    message.uploading = true;
    message.failed = false;
    if (!message.dt.isValid()) message.dt = _now();
    if (message.time.isEmpty()) message.time = message.dt.toString(QStringLiteral("HH:mm"));
    const QString id = message.id;
    m_messages.append(std::move(message));
    m_index.insert(id, m_messages.size() - 1);
    _placeLast();
    m_appearIds.insert(id);
    Q_EMIT changed();
    return id;
}

void ConversationController::failProvisional(const QString& tempId) {
    const qsizetype i = _indexOf(tempId);
    if (i < 0) return;
    m_messages[i].uploading = false;
    m_messages[i].failed = true;
    Q_EMIT changed();
}

void ConversationController::resolveTemp(QString tempId, const QJsonObject& json,
                                          std::optional<QString> localPath) {
    const MessageRecord record(json);
    const qsizetype at = _indexOf(tempId);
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
    if (at >= 0) {
        m_messages[at] = std::move(resolved);
        m_index.remove(tempId);
        m_index.insert(record.id(), at);
        _sortIfNeeded();
    } else {
        m_messages.append(std::move(resolved));
        m_index.insert(record.id(), m_messages.size() - 1);
        _placeLast();
    }
}

QList<VoiceItem> ConversationController::voiceQueue() const {
    QList<VoiceItem> items;
    for (const Message& m : m_messages) {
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

// Brings a held message up to date with the server's record.
// Each key is read once: a long history is mostly unchanged messages.
ConversationController::HeldUpdate ConversationController::_mergeInto(Message& m, const MessageRecord& record,
                                                                      std::optional<QDateTime> created) {
    using K = MessageRecord::Key;
    if (m.sealed && !record.flag(K::Sealed)) {
        // The capsule has opened.
        m = Message::fromRecord(record, isMineId(record.senderId()), m.localPath, created);
        m_appearIds.insert(m.id);
        if (!record.effect()) Haptics::medium();
        return HeldUpdate::Replaced;
    }
    bool changed = false;
    if (!m.read && record.flag(K::Read)) {
        m.read = true;
        changed = true;
    }
    if (!record.isText(K::Enc)) {
        const bool hasText = record.isText(K::Text);
        if (m.enc || (hasText && record.text(K::Text) != m.text)) {
            if (hasText) m.text = record.text(K::Text);
            m.enc.reset();
            m.decrypting = false;
            m.edited = record.flag(K::Edited);
            changed = true;
        }
    } else if (const QString& enc = record.text(K::Enc); !m.enc || enc != *m.enc) {
        const std::optional<QString> plain = E2E::cachedEnv(enc);
        m.enc = enc;
        m.edited = record.flag(K::Edited);
        m.text = plain.value_or(kSealedPlaceholder);
        m.decrypting = !plain.has_value();
        changed = true;
    }
    const bool pinned = record.flag(K::Pinned);
    if (pinned != m.pinned) {
        m.pinned = pinned;
        changed = true;
    }
    // The usual case, no reactions on either side, needs no copy.
    const bool reactionsListed = record.type(K::Reactions) == QJsonValue::Array;
    if (!m.reactions.isEmpty() || (reactionsListed && !record.value(K::Reactions).toArray().isEmpty())) {
        const QJsonArray reactions = reactionsOf(record.value(K::Reactions));
        if (!sameReactions(reactions, m.reactions)) {
            m.reactions = reactions;
            changed = true;
        }
    }
    return changed ? HeldUpdate::Changed : HeldUpdate::Same;
}

ConversationController::MergeOutcome ConversationController::merge(const QJsonArray& answer, bool firstLoad,
                                                                    const QSet<QString>& heldAtStart) {
    return merge(readAnswer(answer), firstLoad, heldAtStart);
}

ConversationController::MergeOutcome ConversationController::merge(const ReadAnswer& answer, bool firstLoad,
                                                                    const QSet<QString>& heldAtStart) {
    MergeOutcome out;
    out.countBefore = int(m_messages.size());
    // Which held messages the answer names, by position: the positions hold while the loop only appends.
    std::vector<char> seenAt(m_messages.size(), 0);
    std::optional<QDateTime> oldest;
    bool replaced = false;

    // Answers come in time order, like the held list: the next record is most often the next held
    // message, and checking that first spares a hash look-up per record.
    qsizetype next = -1;
    for (const ReadMessage& read : answer.records) {
        const MessageRecord& record = read.record;
        const QString& id = record.id();
        const bool followsOn = next >= 0 && next < m_messages.size() && m_messages.at(next).id == id;
        const qsizetype at = followsOn ? next : _indexOf(id);
        next = at >= 0 ? at + 1 : -1;
        if (at >= 0 && at < qsizetype(seenAt.size())) seenAt[at] = 1;
        if (read.created && (!oldest || *read.created < *oldest)) oldest = read.created;

        if (at < 0) {
            if (_append(record, read.created) && !firstLoad) m_appearIds.insert(id);
            continue;
        }
        const HeldUpdate update = _mergeInto(m_messages[at], record, read.created);
        if (update != HeldUpdate::Same) out.changed = true;
        if (update == HeldUpdate::Replaced) replaced = true;
    }

    // Vanished messages: only ids this request could have seen.
    int removed = 0;
    if (!oldest) {
        if (answer.listed == 0)
            removed = _removeIf([&](const Message& m) { return !m.isTemp() && heldAtStart.contains(m.id); });
    } else {
        const QDateTime from = *oldest;
        QSet<QString> vanished;
        for (qsizetype i = 0; i < qsizetype(seenAt.size()); ++i) {
            const Message& m = m_messages.at(i);
            if (!seenAt[i] && m.dt >= from && !m.isTemp() && heldAtStart.contains(m.id))
                vanished.insert(m.id);
        }
        if (!vanished.isEmpty())
            removed = _removeIf([&](const Message& m) { return vanished.contains(m.id); });
    }
    if (removed > 0) out.changed = true;
    if (replaced || int(m_messages.size()) + removed != out.countBefore) _sortIfNeeded();
    out.added = std::max(0, int(m_messages.size()) - out.countBefore);
    return out;
}

QCoro::Task<> ConversationController::refresh() {
    QPointer<ConversationController> self(this);
    m_lastRefresh = _now();
    const bool firstLoad = m_loading;
    const QString chatId = m_chatId;
    // The account the load belongs to: an answer that comes back after a switch is not this account's.
    const QString account = Cache::accountKey();
    const QSet<QString> heldAtStart = heldIds();
    const bool member = isMember();

    bool failed = false;
    try {
        const QJsonArray answer = co_await Api::messages(chatId);
        const bool sameAccount = Cache::accountKey() == account;
        if ((self ? self->isMember() : member) && sameAccount)
            fireAndForget([chatId, answer] { return Cache::saveMessages(chatId, answer); });
        if (!self) co_return;
        // A long history is read off the UI thread; only the merge runs here.
        // Named: GCC 12 can destroy a lambda argument of a co_await expression twice.
        auto reading = [answer] { return readAnswer(answer); };
        const ReadAnswer read = co_await runAside(reading);
        if (!self) co_return;
        const MergeOutcome out = merge(read, firstLoad, heldAtStart);
        if (out.changed || int(m_messages.size()) != out.countBefore || firstLoad) Q_EMIT changed();
        if (firstLoad)
            Q_EMIT scrollToEndRequested(true);
        else if (out.added > 0)
            Q_EMIT newBelow(out.added);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed && m_messages.isEmpty()) {
        co_await _loadCached(account);
        if (!self) co_return;
    }
    if (m_loading) {
        m_loading = false;
        Q_EMIT changed();
    }
    decryptPending();
    checkGifts();
}

QCoro::Task<> ConversationController::_loadCached(QString account) {
    QPointer<ConversationController> self(this);
    if (Cache::accountKey() != account) co_return;
    const std::optional<QJsonArray> cached = co_await Cache::loadMessages(m_chatId);
    if (!self || !cached || Cache::accountKey() != account) co_return;
    for (const QJsonValue& value : *cached) {
        if (value.isObject()) addFromMap(value.toObject());
    }
    Q_EMIT changed();
    Q_EMIT scrollToEndRequested(true);
}

QCoro::Task<> ConversationController::loadInfo() {
    QPointer<ConversationController> self(this);
    std::optional<ApiException> refused;
    try {
        const QJsonObject reply = co_await Api::chatInfo(m_chatId);
        if (!self) co_return;
        const bool wasSupport = isSupport();
        QJsonObject record = reply;
        if (!record.value(QLatin1StringView("id")).isString()) record.insert(QStringLiteral("id"), m_chatId);
        m_chat = ChatRecord(record);
        m_peerOnline = m_chat.peerOnline();
        if (reply.contains(QLatin1StringView("peer_last_seen"))) m_peerSeen = m_chat.peerLastSeen();
        Q_EMIT changed();
        if (!wasSupport && isSupport()) {
            _removeIf([](const Message& m) { return !m.isTemp(); });
            m_loading = true;
            Q_EMIT changed();
            refresh();
        }
        if (isDirect()) refreshPresence();
    } catch (const ApiException& e) {
        if (e.statusCode == 403 || e.statusCode == 404) refused = e;
    } catch (...) {
    }
    if (!self || !refused) co_return;
    Q_EMIT toastRequested(refused->message, true, 0);
    Q_EMIT closeRequested(QString());
}

QCoro::Task<> ConversationController::refreshPresence() {
    QPointer<ConversationController> self(this);
    if (!isDirect() || !isMember()) co_return;
    std::optional<QJsonObject> peer;
    try {
        peer = co_await Api::peerInfo(m_chatId);
    } catch (...) {
        co_return;
    }
    if (!self || !peer) co_return;
    const ChatRecord info(*peer);
    m_peerOnline = info.flag(QLatin1StringView("online"));
    if (peer->contains(QLatin1StringView("last_seen")))
        m_peerSeen = parseServerTime(peer->value(QLatin1StringView("last_seen")));
    m_blockedByMe = info.flag(QLatin1StringView("blocked_by_me"));
    const QJsonValue bio = peer->value(QLatin1StringView("bio"));
    m_peerBio = bio.isString() ? std::optional<QString>(bio.toString()) : std::nullopt;
    m_botCommands = reactionsOf(peer->value(QLatin1StringView("commands"))); // the maps among them
    Q_EMIT changed();
}

QCoro::Task<> ConversationController::decryptPending() {
    if (m_decryptBusy) co_return;
    m_decryptBusy = true;
    QPointer<ConversationController> self(this);
    struct Pending {
        QString id, enc, senderId;
    };
    try {
        while (true) {
            QList<Pending> pending;
            for (const Message& m : m_messages) {
                if (m.decrypting && m.enc) pending.append({m.id, *m.enc, m.senderId});
            }
            if (pending.isEmpty()) break;
            for (const Pending& p : pending) {
                const std::optional<QString> plain = co_await E2E::open(p.enc, m_chatId, p.senderId);
                if (!self) co_return;
                const qsizetype at = _indexOf(p.id);
                if (at < 0 || m_messages.at(at).enc != p.enc) continue;
                m_messages[at].text = plain.value_or(kSealedUnavailable);
                m_messages[at].decrypting = false;
            }
            Q_EMIT changed();
        }
    } catch (...) {
    }
    if (self) m_decryptBusy = false;
}

bool ConversationController::_isUnrevealedGift(const Message& m) const {
    return m.isGift() && m.gift() && !m.mine && !m.isTemp() && !m.sealed &&
           !AppState::instance().isGiftRevealed(m.id);
}

QCoro::Task<> ConversationController::checkGifts() {
    if (m_giftBusy) co_return;
    QPointer<ConversationController> self(this);
    const QDateTime now = _now();
    QList<Message> candidates;
    for (const Message& m : m_messages) {
        if (_isUnrevealedGift(m)) candidates.append(m);
    }
    if (candidates.isEmpty()) co_return;
    m_giftBusy = true;
    AppState& app = AppState::instance();
    QList<Message> fresh;
    for (const Message& m : std::as_const(candidates)) {
        if (m.dt.msecsTo(now) < kGiftFreshMs)
            fresh.append(m);
        else
            app.markGiftRevealed(m.id);
    }
    try {
        if (!fresh.isEmpty()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(m_periods.giftDelayMs));
            if (!self) co_return;
            int shown = 0;
            for (const Message& m : std::as_const(fresh)) {
                AppState::instance().markGiftRevealed(m.id);
                if (shown++ >= kGiftRevealsPerPass || !self || !m_giftReveal) continue;
                const QJsonObject payload = m.gift().value_or(QJsonObject());
                const QJsonValue giftValue = payload.value(QLatin1StringView("gift"));
                const QJsonObject gift = giftValue.isObject() ? giftValue.toObject() : QJsonObject();
                const bool anonymous = payload.value(QLatin1StringView("anonymous")).toBool();
                const bool fromService = payload.value(QLatin1StringView("from_quorvane")).toBool();
                QJsonObject card{{"gift", gift},
                                 {"serial", payload.value(QLatin1StringView("serial"))},
                                 {"supply", gift.value(QLatin1StringView("supply"))},
                                 {"text", m.text},
                                 {"anonymous", anonymous}};
                if (!anonymous && !fromService)
                    card.insert("from", QJsonObject{{"display_name", m.senderName}});
                const QString heading = fromService ? QStringLiteral("Подарок от Quorvane")
                                        : anonymous ? QStringLiteral("Анонимный подарок")
                                                    : QStringLiteral("Вам подарок!");
                // A copy: the screen's hook must outlive this controller while the reveal shows.
                const GiftReveal reveal = m_giftReveal;
                co_await reveal(card, heading);
                if (!self) co_return;
            }
        }
    } catch (...) {
    }
    if (!self) co_return;
    m_giftBusy = false;
    const bool more = std::any_of(m_messages.cbegin(), m_messages.cend(),
                                  [this](const Message& m) { return _isUnrevealedGift(m); });
    if (more) checkGifts();
}

QCoro::Task<> ConversationController::join() {
    QPointer<ConversationController> self(this);
    m_joining = true;
    Q_EMIT changed();
    const auto reply = co_await attempt(Api::joinPublic(m_chatId));
    if (!self) co_return;
    if (reply) {
        QJsonObject record = *reply;
        if (!record.value(QLatin1StringView("id")).isString()) record.insert(QStringLiteral("id"), m_chatId);
        m_chat = ChatRecord(record);
        Q_EMIT changed();
        _markRead();
        Q_EMIT toastRequested(isChannel() ? QStringLiteral("Вы подписались на канал")
                                           : QStringLiteral("Вы вступили в группу"),
                              false, 0);
    } else {
        Q_EMIT toastRequested(reply.error(), true, 0);
    }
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
    if (m_recorder->recording()) m_recorder->finishRecording(true);
    CallTarget args;
    const QString avatar = m_chat.avatarUrl();
    if (!avatar.isEmpty()) args.avatarUrl = avatar;
    args.chatId = m_chatId;
    args.name = title();
    args.peerId = m_chat.peerId();
    args.video = video;
    QPointer<CallManager> engine(&callEngine());
    fireAndForget([engine, args]() -> QCoro::Task<> {
        if (engine) co_await engine->start(args);
    });
}

void ConversationController::setCallEngine(CallManager* engine) {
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
    if (busy && !m_inCall) {
        if (m_recorder->recording()) m_recorder->finishRecording(true);
        VoiceHub::instance().stop();
        RoundHub::instance().stop();
    }
    m_inCall = busy;
}

// ---------------------------------------------------------------- timers

void ConversationController::_poll() {
    const int quiet = AppState::instance().energySaving() ? kPollQuietSavingS : kPollQuietS;
    if (Realtime::instance().connected() && m_lastRefresh.secsTo(_now()) < quiet) return;
    refresh();
}

void ConversationController::_tick() {
    const bool anyExpiry = std::any_of(m_messages.cbegin(), m_messages.cend(),
                                       [](const Message& m) { return m.expiresAt.has_value(); });
    if (!anyExpiry) return;
    const QDateTime now = _now();
    if (_removeIf([&](const Message& m) { return m.expiresAt && *m.expiresAt < now; }) > 0) {
        Q_EMIT changed();
        return;
    }
    ++s_ttlTick;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- realtime

void ConversationController::onIncoming(const QJsonObject& frame) {
    if (textOf(frame.value(QLatin1StringView("chat_id"))) != m_chatId || m_chatId.isEmpty()) return;
    const QString type = textOf(frame.value(QLatin1StringView("type")));
    const QString id = textOf(frame.value(QLatin1StringView("id")));
    const qsizetype at = id.isEmpty() ? -1 : _indexOf(id);

    if (type == QLatin1StringView("typing")) {
        if (isMineId(textOf(frame.value(QLatin1StringView("user_id"))))) return;
        const QString state = textOf(frame.value(QLatin1StringView("state")));
        std::optional<QString> who;
        if (isGroup()) who = textOf(frame.value(QLatin1StringView("name")));
        showPeerActivity(state.isEmpty() ? QStringLiteral("typing") : state, who);
    } else if (type == QLatin1StringView("reactions")) {
        if (at < 0) return;
        const QString me = AppState::instance().userId().value_or(QString());
        QJsonArray items;
        for (const QJsonValue& value : reactionsOf(frame.value(QLatin1StringView("reactions")))) {
            QJsonObject item = value.toObject();
            const QJsonArray users = item.value(QLatin1StringView("user_ids")).toArray();
            item.insert(QStringLiteral("mine"), !me.isEmpty() && users.contains(QJsonValue(me)));
            items.append(item);
        }
        m_messages[at].reactions = items;
        Q_EMIT changed();
    } else if (type == QLatin1StringView("chat_updated")) {
        loadInfo();
    } else if (type == QLatin1StringView("chat_deleted")) {
        Q_EMIT toastRequested(isDirect() ? QStringLiteral("Чат удалён собеседником")
                                          : QStringLiteral("Вы больше не участник этого чата"),
                              true, 0);
        Q_EMIT closeRequested(QStringLiteral("left"));
    } else if (type == QLatin1StringView("cleared")) {
        _removeIf([](const Message& m) { return !m.isTemp(); });
        Q_EMIT changed();
    } else if (type == QLatin1StringView("edited")) {
        if (at < 0) return;
        Message& m = m_messages[at];
        m.edited = true;
        const QJsonValue encValue = frame.value(QLatin1StringView("enc"));
        if (!encValue.isString()) {
            m.enc.reset();
            m.decrypting = false;
            const QJsonValue text = frame.value(QLatin1StringView("text"));
            if (text.isString()) m.text = text.toString();
        } else if (encValue.toString() != m.enc) {
            const QString enc = encValue.toString();
            m.enc = enc;
            if (const std::optional<QString> plain = E2E::cachedEnv(enc)) {
                m.text = *plain;
                m.decrypting = false;
            } else {
                m.decrypting = true;
                _openEdited(m.id, enc, m.senderId);
            }
        }
        Q_EMIT changed();
    } else if (type == QLatin1StringView("msg_deleted")) {
        if (_removeIf([&](const Message& m) { return m.id == id; }) > 0) Q_EMIT changed();
    } else if (type == QLatin1StringView("pinned")) {
        const QJsonValue pinned = frame.value(QLatin1StringView("pinned"));
        const bool on = pinned.isBool() && pinned.toBool();
        if (on) {
            for (Message& m : m_messages)
                m.pinned = false;
        }
        if (at >= 0) m_messages[at].pinned = on;
        m_pinHidden = false;
        Q_EMIT changed();
    } else if (type == QLatin1StringView("read")) {
        bool any = false;
        for (Message& m : m_messages) {
            if (m.mine && !m.isTemp() && !m.read) {
                m.read = true;
                any = true;
            }
        }
        if (any) Q_EMIT changed();
    } else if (type == QLatin1StringView("message")) {
        if (id.isEmpty() || at >= 0) return;
        const MessageRecord record(frame);
        const bool mine = isMineId(record.senderId());
        if (!mine) showPeerActivity(QStringLiteral("stop"));
        const std::optional<QString> enc = record.enc();
        const auto uploading = [this](auto extra) {
            return std::find_if(m_messages.begin(), m_messages.end(),
                                [&](const Message& m) { return m.isTemp() && m.uploading && extra(m); });
        };
        if (mine && enc && !E2E::cachedEnv(*enc) &&
            uploading([](const Message&) { return true; }) != m_messages.end())
            return; // the send's reply places it
        if (mine && record.kind() == QLatin1StringView("text")) {
            const QString text = record.bodyText().value_or(QString());
            const auto temp = uploading(
                [&](const Message& m) { return m.kind == QLatin1StringView("text") && m.text == text; });
            if (temp != m_messages.end()) {
                resolveTemp(temp->id, frame);
                Q_EMIT changed();
                return;
            }
        }
        const bool added = addFromMap(frame);
        if (added) m_appearIds.insert(id);
        Q_EMIT changed();
        if (enc) decryptPending();
        if (!mine && record.effect() && !record.flag(QLatin1StringView("sealed")))
            Q_EMIT effectRequested(*record.effect());
        if (mine) {
            Q_EMIT scrollToEndRequested(false);
        } else {
            Q_EMIT newBelow(1);
            if (isMember()) _markRead();
            if (record.kind() == QLatin1StringView("gift")) checkGifts();
        }
    }
}

void ConversationController::_openEdited(QString id, QString enc, QString senderId) {
    _openEditedTask(std::move(id), std::move(enc), std::move(senderId));
}

QCoro::Task<> ConversationController::_openEditedTask(QString id, QString enc, QString senderId) {
    QPointer<ConversationController> self(this);
    const std::optional<QString> plain = co_await E2E::open(enc, m_chatId, senderId);
    if (!self) co_return;
    const qsizetype at = _indexOf(id);
    if (at < 0 || m_messages.at(at).enc != enc) co_return;
    m_messages[at].text = plain.value_or(kSealedUnavailable);
    m_messages[at].decrypting = false;
    Q_EMIT changed();
}

void ConversationController::showPeerActivity(const QString& state, const std::optional<QString>& who) {
    const QString prefix = who && !who->isEmpty() ? *who + QLatin1Char(' ') : QString();
    QString line;
    if (state == QLatin1StringView("voice"))
        line = prefix + QStringLiteral("записывает голосовое…");
    else if (state == QLatin1StringView("video"))
        line = prefix + QStringLiteral("записывает видео…");
    else if (state == QLatin1StringView("upload"))
        line = prefix + QStringLiteral("отправляет файл…");
    else if (state != QLatin1StringView("stop"))
        line = prefix + QStringLiteral("печатает…");

    if (m_activityTimer) m_activityTimer->stop();
    if (line.isEmpty()) {
        if (!m_peerActivity) return;
        m_peerActivity.reset();
        Q_EMIT changed();
        return;
    }
    m_peerActivity = line;
    if (!m_activityTimer) {
        m_activityTimer = new QTimer(this);
        m_activityTimer->setSingleShot(true);
        connect(m_activityTimer, &QTimer::timeout, this, [this] {
            m_peerActivity.reset();
            Q_EMIT changed();
        });
    }
    m_activityTimer->start(m_periods.activityMs);
    Q_EMIT changed();
}

void ConversationController::onComposerText(const QString& text) {
    const bool hasText = !text.trimmed().isEmpty();
    if (hasText != m_hasText) {
        m_hasText = hasText;
        Q_EMIT changed();
    }
    if (hasText) pingTyping();
}

void ConversationController::pingTyping() {
    if (isChannel() || !canSend()) return;
    if (!m_typingSent) {
        Realtime::instance().typing(m_chatId, QStringLiteral("typing"));
        m_typingSent = true;
    }
    if (!m_typingTimer) {
        m_typingTimer = new QTimer(this);
        m_typingTimer->setSingleShot(true);
        connect(m_typingTimer, &QTimer::timeout, this, [this] {
            m_typingSent = false;
            Realtime::instance().typing(m_chatId, QStringLiteral("stop"));
        });
    }
    m_typingTimer->start(m_periods.typingIdleMs);
}

// ---------------------------------------------------------------- sending

QCoro::Task<bool> ConversationController::sendText(QString text, TextSend options) {
    QPointer<ConversationController> self(this);
    AppState& app = AppState::instance();
    Message temp;
    temp.kind = QStringLiteral("text");
    temp.text = text;
    temp.senderId = app.userId().value_or(QString());
    temp.senderName = app.displayName();
    temp.effect = options.effect;
    temp.silent = options.silent;
    temp.openAt = options.openAt;
    temp.replyToId = options.replyToId;
    const QString tempId = addProvisional(std::move(temp));
    Q_EMIT scrollToEndRequested(false);
    if (options.effect) Q_EMIT effectRequested(*options.effect);

    Api::Send send;
    send.replyToId = options.replyToId;
    send.effect = options.effect;
    send.silent = options.silent;
    send.openAt = options.openAt;
    const auto reply = co_await attempt(Api::sendMessage(m_chatId, text, send));
    if (!self) co_return false;
    if (!reply) {
        failProvisional(tempId);
        Q_EMIT toastRequested(reply.error(), true, 0);
        co_return false;
    }
    resolveTemp(tempId, *reply);
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<bool> ConversationController::saveEdit(QString messageId, QString text) {
    QPointer<ConversationController> self(this);
    const qsizetype at = _indexOf(messageId);
    if (at < 0) co_return false;
    const QString oldText = m_messages.at(at).text;
    const bool oldEdited = m_messages.at(at).edited;
    m_messages[at].text = text;
    m_messages[at].edited = true;
    Q_EMIT changed();
    const auto edited = co_await attempt(Api::editMessage(m_chatId, messageId, text));
    if (!self) co_return false;
    if (edited) co_return true;
    const qsizetype now = _indexOf(messageId);
    if (now >= 0) {
        m_messages[now].text = oldText;
        m_messages[now].edited = oldEdited;
        Q_EMIT changed();
    }
    Q_EMIT toastRequested(edited.error(), true, 0);
    co_return false;
}

void ConversationController::stopTyping() {
    if (m_typingTimer) m_typingTimer->stop();
    if (!m_typingSent) return;
    m_typingSent = false;
    Realtime::instance().typing(m_chatId, QStringLiteral("stop"));
}

QCoro::Task<> ConversationController::unblockPeer() {
    QPointer<ConversationController> self(this);
    const std::optional<QString> peer = peerId();
    if (!peer) co_return;
    const auto unblocked = co_await attempt(Api::unblockUser(*peer));
    if (!self) co_return;
    if (!unblocked) {
        Q_EMIT toastRequested(unblocked.error(), true, 0);
        co_return;
    }
    m_blockedByMe = false;
    Q_EMIT changed();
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
    Q_EMIT changed();
}

// ---------------------------------------------------------------- reactions

int ConversationController::reactionLimit() {
    return AppState::instance().isPremium() ? 3 : 1;
}

namespace {

int countOf(const QJsonObject& entry, int absent) {
    const QJsonValue v = entry.value(QLatin1StringView("count"));
    return v.isDouble() ? int(v.toDouble()) : absent;
}

bool isMine(const QJsonObject& entry) {
    const QJsonValue v = entry.value(QLatin1StringView("mine"));
    return v.isBool() && v.toBool();
}

// Withdraws the user's reaction at i: the entry goes with its last reactor.
void withdraw(QJsonArray& list, qsizetype i) {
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
    for (const QJsonValue& v : reactions)
        next.append(QJsonObject(v.toObject()));
    const auto indexOfEmoji = [&next, &emoji]() -> qsizetype {
        for (qsizetype i = 0; i < next.size(); ++i)
            if (next.at(i).toObject().value(QLatin1StringView("emoji")).toString() == emoji) return i;
        return -1;
    };
    const qsizetype at = indexOfEmoji();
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
    if (own >= limit && firstOwn >= 0) withdraw(next, firstOwn);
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
    if (!isMember() || at < 0 || Message::isTempId(messageId) || m_messages.at(at).isService()) co_return;
    Haptics::selection();
    const QJsonArray old = m_messages.at(at).reactions;
    m_messages[at].reactions = toggledReactions(old, emoji, reactionLimit());
    Q_EMIT changed();
    const auto answer = co_await attempt(Api::react(m_chatId, messageId, emoji));
    if (!self) co_return;
    const qsizetype now = _indexOf(messageId);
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
    for (Message& m : m_messages) {
        if (m.pinned && m.id != messageId) pinnedBefore << m.id;
        m.pinned = false;
    }
    m_messages[at].pinned = !was;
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
    if (now >= 0) m_messages[now].pinned = was;
    for (const QString& id : std::as_const(pinnedBefore)) {
        const qsizetype i = _indexOf(id);
        if (i >= 0) m_messages[i].pinned = true;
    }
    Q_EMIT changed();
    Q_EMIT toastRequested(pinned.error(), true, 0);
}

// ---------------------------------------------------------------- retry

QCoro::Task<> ConversationController::retry(QString messageId) {
    const qsizetype at = _indexOf(messageId);
    if (at < 0) co_return;
    const Message failed = m_messages.at(at);
    const bool text = failed.kind == QLatin1StringView("text");
    const bool gif = failed.kind == QLatin1StringView("image") &&
                     failed.mediaUrl.value_or(QString()).startsWith(QLatin1StringView("http"));
    const bool file = failed.localPath.has_value();
    if (!text && !gif && !file) co_return;
    _removeIf([&](const Message& m) { return m.id == messageId; });
    Q_EMIT changed();
    if (!text) {
        if (m_mediaResend) {
            m_mediaResend(failed);
        } else if (file) {
            co_await sendMedia(*failed.localPath, failed.kind, failed.fileName, failed.text);
        } else {
            co_await sendGif(*failed.mediaUrl);
        }
        co_return;
    }
    // The same send as the first one: a capsule stays a capsule, a silent message stays silent.
    TextSend options;
    if (failed.replyToId && find(*failed.replyToId)) options.replyToId = failed.replyToId;
    options.effect = failed.effect;
    options.silent = failed.silent;
    options.openAt = failed.openAt;
    co_await sendText(failed.text, options);
}

void ConversationController::removeProvisional(const QString& messageId) {
    if (_removeIf([&](const Message& m) { return m.id == messageId; }) > 0) Q_EMIT changed();
}

// ---------------------------------------------------------------- deletion

bool ConversationController::canDeleteForAll(const Message& m) const {
    if (!isMember()) return false;
    if (m.isTemp()) return false;
    if (m.mine) return true;
    if (isDirect()) return true;
    return isAdmin();
}

void ConversationController::deleteForMe(const QStringList& ids) {
    AppState& app = AppState::instance();
    for (const QString& id : ids) {
        if (!Message::isTempId(id)) app.hideMessage(id);
    }
    const QSet<QString> gone(ids.cbegin(), ids.cend());
    _removeIf([&](const Message& m) { return gone.contains(m.id); });
    Q_EMIT changed();
}

QCoro::Task<> ConversationController::deleteForAll(QStringList ids) {
    QPointer<ConversationController> self(this);
    const QString chatId = m_chatId;
    const QSet<QString> gone(ids.cbegin(), ids.cend());
    _removeIf([&](const Message& m) { return gone.contains(m.id); });
    Q_EMIT changed();
    int failures = 0;
    for (const QString& id : std::as_const(ids)) {
        try {
            co_await Api::deleteMessage(chatId, id);
        } catch (...) {
            ++failures;
        }
    }
    // The deletions were asked for: they all go out, even when the conversation closed meanwhile.
    if (!self || failures == 0) co_return;
    Q_EMIT toastRequested(QStringLiteral("Часть сообщений удалить не удалось"), true, 0);
    co_await refresh();
}
