/*
 * Encrypts and opens chat messages with one X25519 key pair per account on this device. ensure
 * loads or creates the pair and registers its public half; seal wraps a fresh message key for the
 * keys in the chat's registry; open checks the sender's key, then unwraps and decrypts. They share
 * one KeyState in memory, which has no lock, so calls belong on one thread. The signed-in account
 * can change during any co_await, so methods note it at the start and compare it again before they
 * use or keep a result.
 */
#include "core/e2e.h"

#include "core/api.h"
#include "core/api_net.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/io/prefs_store.h"
#include "core/io/secret_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <exception>
#include <map>
#include <memory>

namespace {

// The private key is the stored seed itself. The key id stays empty until the server has answered
// a registration or a stored id matches the public key; without it this device can seal but cannot
// find its own entry in an envelope.
struct KeyMaterial {
    QString account;
    QByteArray privateKey;
    QString publicKey; // base64
    std::optional<QString> keyId;
};

struct RegistryKey {
    QString keyId;
    QString publicKey;
    QString owner;
};

// One chat's key registry as last fetched, for the account that fetched it.
struct ChatKeys {
    QString account;
    bool enabled = false;
    QList<RegistryKey> keys; // the server's order, one entry per key id
    bool othersHaveKey = false;
    QDateTime fetchedAt;
};

struct Registry {
    std::optional<ChatKeys> keys;
    std::exception_ptr failure; // why none could be had
};

// The keys, registries and wrapping keys serve one account at a time and are dropped by switchTo.
// Opened texts stay across a switch, because their hash key names the account. The loads sit in a
// std::map since ensure holds a reference to an entry while it waits, and later inserts must not
// move it.
struct KeyState {
    std::optional<KeyMaterial> keys;
    QHash<QString, ChatKeys> chatKeys;
    QHash<QString, QByteArray> wrap;             // peer public key -> wrapping key
    QHash<QString, QString> byEnv;               // account + envelope -> plain text
    std::map<QString, SingleFlight<void>> loads; // one pending load per account
    std::function<QDateTime()> clock;
};

KeyState& keyState() {
    static KeyState s;
    return s;
}

std::optional<QString> signedInAccount() {
    return AppState::instance().userId();
}

QDateTime now() {
    return keyState().clock ? keyState().clock() : QDateTime::currentDateTime();
}

QString seedKey(const QString& uid) {
    return QStringLiteral("e2e_seed_") + uid;
}
QString keyIdKey(const QString& uid) {
    return QStringLiteral("e2e_kid_") + uid;
}
QString publicKeyKey(const QString& uid) {
    return QStringLiteral("e2e_kpub_") + uid;
}

// The zero character marks where the account ends; without it account "a" with "bc" and account
// "ab" with "c" would share one entry.
QString envKey(const QString& account, const QString& envelope) {
    return account + QChar(0) + envelope;
}

// Keeps the plain text known for an envelope; the store starts over once it has grown past its limit.
void keepPlain(const QString& account, const QString& envelope, const QString& plain) {
    QHash<QString, QString>& known = keyState().byEnv;
    // The size is tested before the insert, so the store can hold one entry more than the limit;
    // the next call then empties it, for every account.
    if (known.size() > E2E::kOpenedCacheLimit) known.clear();
    known.insert(envKey(account, envelope), plain);
}

// The key material in memory belongs to this account (and to nobody else from here on).
void switchTo(const QString& uid) {
    KeyState& s = keyState();
    if (s.keys && s.keys->account == uid) return;
    s.keys.reset();
    s.wrap.clear();
    s.chatKeys.clear();
}

// The pointer leads into the shared state and dies when another account's load resets it. Fetch it
// again after each co_await instead of holding it across one.
const KeyMaterial* keysOf(const QString& uid) {
    const KeyState& s = keyState();
    return s.keys && s.keys->account == uid ? &*s.keys : nullptr;
}

// The result is used as a whole JSON literal, quotes included; buildEnvelope adds none of its own.
QString jsonString(const QString& text) {
    return QString::fromUtf8(apinet::jsonText(text));
}

QCoro::Task<> load(QString uid) {
    switchTo(uid);

    SecretStore& secrets = SecretStore::instance();
    std::optional<QString> seedText = co_await secrets.read(seedKey(uid));
    if (!seedText) {
        const QString fresh = QString::fromLatin1(e2ecrypto::randomBytes(e2ecrypto::kKeySize).toBase64());
        // Written before it is used: if the store throws, the load ends with no key in memory,
        // rather than registering one that would be lost at the next start.
        co_await secrets.write(seedKey(uid), fresh);
        seedText = fresh;
    }
    const std::optional<QByteArray> seed = e2ecrypto::fromBase64(*seedText);
    if (!seed || seed->size() != e2ecrypto::kKeySize) throw E2EError(QStringLiteral("stored seed"));
    const QString publicKey = QString::fromLatin1(e2ecrypto::x25519PublicKey(*seed).toBase64());

    // Another account signed in while the store answered: this load serves nobody any more.
    if (signedInAccount() != uid) co_return;
    // Repeated after the wait, since a load for another account may have put its own keys in
    // memory meanwhile.
    switchTo(uid);
    KeyMaterial material{uid, *seed, publicKey, std::nullopt};
    PrefsStore& prefs = PrefsStore::instance();
    const std::optional<QString> storedId = prefs.getText(keyIdKey(uid));
    // The stored id counts only together with the public key it was issued for. If the seed was
    // replaced, the old id would name a key this device no longer holds.
    if (storedId && prefs.getText(publicKeyKey(uid)) == publicKey) material.keyId = storedId;
    // In memory before the registration, so sealing works even if the server cannot be reached.
    // The key id may then still be empty, and ensure will load again.
    keyState().keys = material;

    try {
        const QJsonObject reply = co_await Api::registerKey(AppState::instance().deviceId(), publicKey);
        const QJsonValue keyId = reply.value(QLatin1String("key_id"));
        // A reply that arrives after a switch is not this account's to keep.
        if (keyId.isString() && signedInAccount() == uid) {
            prefs.setText(keyIdKey(uid), keyId.toString());
            prefs.setText(publicKeyKey(uid), publicKey);
            KeyState& s = keyState();
            if (s.keys && s.keys->account == uid && s.keys->publicKey == publicKey)
                s.keys->keyId = keyId.toString();
        }
    } catch (const QuorvaneError&) {
        // Tried again at the next use; a stored key id for this key stays in use meanwhile.
    }
}

ChatKeys parseRegistry(const QJsonObject& reply, const QString& account) {
    ChatKeys record;
    record.account = account;
    record.enabled = reply.value(QLatin1String("enabled")) == QJsonValue(true);
    const QJsonValue list = reply.value(QLatin1String("keys"));
    // A missing or null list means no keys; any other non-array is refused, as is a malformed
    // entry below, so a damaged reply is not mistaken for a chat without keys.
    if (!list.isUndefined() && !list.isNull() && !list.isArray()) throw FormatError(QStringLiteral("keys"));
    QHash<QString, qsizetype> position;
    for (const QJsonValue& item : list.toArray()) {
        const QJsonObject entry = item.toObject();
        const QJsonValue keyId = entry.value(QLatin1String("key_id"));
        const QJsonValue publicKey = entry.value(QLatin1String("public_key"));
        if (!item.isObject() || !keyId.isString() || !publicKey.isString())
            throw FormatError(QStringLiteral("key entry"));
        const QJsonValue owner = entry.value(QLatin1String("user_id"));
        const QString ownerId = owner.isString() ? owner.toString() : QString();
        // An entry without an owner counts as somebody else's, so it is enough to make the chat's
        // messages sealed.
        if (owner.isUndefined() || ownerId != account) record.othersHaveKey = true;
        RegistryKey key{keyId.toString(), publicKey.toString(), ownerId};
        if (position.contains(key.keyId)) {
            // The last entry for a key id wins but takes the first one's place: ids A, B, A give
            // two keys, the second A and then B.
            record.keys[position.value(key.keyId)] = key;
        } else {
            position.insert(key.keyId, record.keys.size());
            record.keys.append(key);
        }
    }
    record.fetchedAt = now();
    return record;
}

QCoro::Task<Registry> keysOfChat(QString chatId) {
    // Taken before the request and stored with the reply, so a registry fetched across an account
    // switch is labelled with the account that asked and is not served to the next one.
    const QString account = signedInAccount().value_or(QString());
    KeyState& s = keyState();
    std::optional<ChatKeys> cached;
    if (auto it = s.chatKeys.constFind(chatId); it != s.chatKeys.constEnd() && it->account == account)
        cached = *it;
    // Whole minutes are compared: a registry fetched 119 seconds ago counts as 1 minute old.
    if (cached && cached->fetchedAt.secsTo(now()) / 60 < E2E::kRegistryFreshMinutes)
        co_return Registry{cached, nullptr};
    try {
        const QJsonObject reply = co_await Api::chatKeys(chatId);
        ChatKeys record = parseRegistry(reply, account);
        keyState().chatKeys.insert(chatId, record);
        co_return Registry{record, nullptr};
    } catch (const QuorvaneError&) {
        // However old, a registry of this account beats none; its age stays, so the next call fetches.
        co_return Registry{cached, std::current_exception()};
    }
}

// Both ends reach the same wrapping key, the sender from its private key and the recipient's
// public one, the recipient the other way round. The cache is indexed by the peer key alone, so it
// holds only for the current private key and must be cleared whenever that changes, as switchTo
// does.
QByteArray wrapKey(const KeyMaterial& keys, const QString& peerPublicKey) {
    KeyState& s = keyState();
    if (auto it = s.wrap.constFind(peerPublicKey); it != s.wrap.constEnd()) return *it;
    const std::optional<QByteArray> peer = e2ecrypto::fromBase64(peerPublicKey);
    if (!peer) throw E2EError(QStringLiteral("peer key"));
    const QByteArray shared = e2ecrypto::x25519SharedSecret(keys.privateKey, *peer);
    const QByteArray wrapping =
        e2ecrypto::hkdfSha256(shared, QByteArray(), E2E::kWrapLabel, e2ecrypto::kKeySize);
    s.wrap.insert(peerPublicKey, wrapping);
    return wrapping;
}

// The text is encrypted once under a random message key, and only that key is encrypted again per
// recipient: three recipients give one "c" and three entries in "k". The sender's public key goes
// along as "sp", since recipients need it to derive their wrapping key.
QString buildEnvelope(const KeyMaterial& keys, const QList<RegistryKey>& recipients, const QString& text) {
    const QByteArray messageKey = e2ecrypto::randomBytes(e2ecrypto::kKeySize);
    const QByteArray box = e2ecrypto::aesGcmSeal(messageKey, text.toUtf8());
    QString wrapped;
    for (const RegistryKey& recipient : recipients) {
        const QByteArray entry = e2ecrypto::aesGcmSeal(wrapKey(keys, recipient.publicKey), messageKey);
        if (!wrapped.isEmpty()) wrapped += QLatin1Char(',');
        wrapped += jsonString(recipient.keyId) + QLatin1Char(':') +
                   jsonString(QString::fromLatin1(entry.toBase64()));
    }
    // Written by hand: the keys go in this order, and "k" in the order of the recipients.
    return QStringLiteral("{\"v\":1,\"sp\":") + jsonString(keys.publicKey) + QStringLiteral(",\"c\":") +
           jsonString(QString::fromLatin1(box.toBase64())) + QStringLiteral(",\"k\":{") + wrapped +
           QStringLiteral("}}");
}

// Undoes buildEnvelope: finds the entry under this device's key id, opens it to get the message
// key, and opens the text with that. Missing parts, bad base64 in a box and failed decryption give
// nothing; a sender key that is not base64 makes wrapKey throw instead, which open catches.
std::optional<QString> decrypt(const KeyMaterial& keys, const QJsonObject& envelope) {
    const QJsonValue wrappedKeys = envelope.value(QLatin1String("k"));
    const QJsonValue senderKey = envelope.value(QLatin1String("sp"));
    const QJsonValue sealedBox = envelope.value(QLatin1String("c"));
    if (!keys.keyId || !wrappedKeys.isObject() || !senderKey.isString() || !sealedBox.isString())
        return std::nullopt;
    const QJsonValue mine = wrappedKeys.toObject().value(*keys.keyId);
    if (!mine.isString()) return std::nullopt;
    const std::optional<QByteArray> wrappedBox = e2ecrypto::fromBase64(mine.toString());
    const std::optional<QByteArray> box = e2ecrypto::fromBase64(sealedBox.toString());
    if (!wrappedBox || !box) return std::nullopt;
    const std::optional<QByteArray> messageKey =
        e2ecrypto::aesGcmOpen(wrapKey(keys, senderKey.toString()), *wrappedBox);
    if (!messageKey || messageKey->size() != e2ecrypto::kKeySize) return std::nullopt;
    const std::optional<QByteArray> plain = e2ecrypto::aesGcmOpen(*messageKey, *box);
    if (!plain) return std::nullopt;
    // Stateless makes a sequence cut off at the end an error instead of holding it back for more
    // input. The error flag means something only after the conversion to QString has run, so the
    // order of these lines matters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*plain);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

} // namespace

QCoro::Task<> E2E::ensure() {
    const std::optional<QString> uid = signedInAccount();
    if (!uid) co_return;
    // A pair without a key id is not enough: each further call loads again and so retries the
    // registration. Signed out, the call does nothing and raises nothing.
    if (const KeyMaterial* keys = keysOf(*uid); keys && keys->keyId) co_return;
    // A pending load serves only the account it was started for.
    SingleFlight<void>& flight = keyState().loads[*uid];
    const QString account = *uid;
    // The lambda only calls load, which copies the account into its own coroutine frame, so the
    // task does not depend on the lambda living on.
    std::function<QCoro::Task<>()> start = [account] { return load(account); };
    co_await flight.run(std::move(start));
}

QCoro::Task<SealedText> E2E::seal(QString chatId, QString text) {
    if (text.isEmpty()) co_return SealedText{text, std::nullopt};
    const std::optional<QString> uid = signedInAccount();

    // The failure is kept, not thrown, because a chat that needs no sealing can still send its
    // text when the keys could not be loaded.
    const auto loaded = co_await attempt(ensure());

    const Registry registry = co_await keysOfChat(chatId);
    // The registry and the keys must be those of the account that asked.
    if (signedInAccount() != uid) throw E2EError(QStringLiteral("account changed"));
    if (!registry.keys) {
        if (registry.failure) std::rethrow_exception(registry.failure);
        throw E2EError(QStringLiteral("no registry"));
    }
    if (!registry.keys->enabled || !registry.keys->othersHaveKey) co_return SealedText{text, std::nullopt};
    // Every key costs a key agreement and a wrapped entry: a registry this large is not a real chat's.
    if (registry.keys->keys.size() > kMaxRegistryKeys)
        throw E2EError(QStringLiteral("too many keys in the registry"));

    // From here on the text is sealed or nothing is sent.
    if (!loaded) std::rethrow_exception(loaded.failure());
    const KeyMaterial* keys = uid ? keysOf(*uid) : nullptr;
    if (!keys) throw E2EError(QStringLiteral("no key pair"));

    QList<RegistryKey> recipients = registry.keys->keys;
    // This device's own key replaces whatever the registry lists under its id, or is added when an
    // older registry lacks it, so the sender can open the message again. Without a key id there is
    // no entry for it, and only remember can supply the text here.
    if (keys->keyId) {
        const RegistryKey own{*keys->keyId, keys->publicKey, keys->account};
        auto it = std::find_if(recipients.begin(), recipients.end(),
                               [&](const RegistryKey& key) { return key.keyId == own.keyId; });
        if (it != recipients.end())
            *it = own;
        else
            recipients.append(own);
    }
    co_return SealedText{QString(), buildEnvelope(*keys, recipients, text)};
}

void E2E::remember(const QString& plainText, const QString& envelope) {
    const std::optional<QString> uid = signedInAccount();
    if (plainText.isEmpty() || !uid) return;
    // The envelope's exact text is the lookup key: the same JSON with other spacing would not be
    // found.
    keepPlain(*uid, envelope, plainText);
}

std::optional<QString> E2E::cachedEnv(const QString& envelope) {
    const std::optional<QString> uid = signedInAccount();
    if (!uid) return std::nullopt;
    const auto it = keyState().byEnv.constFind(envKey(*uid, envelope));
    if (it == keyState().byEnv.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> E2E::open(QString envelope, QString chatId, QString senderId) {
    const std::optional<QString> uid = signedInAccount();
    if (!uid) co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(envelope.toUtf8());
    const QJsonValue senderKey = doc.object().value(QLatin1String("sp"));
    if (!doc.isObject() || !senderKey.isString()) co_return std::nullopt;

    // The sender key must be one of the sender's: this device's own for the signed-in account, else one
    // the chat's registry lists for the sender. A key without an owner vouches for nobody.
    if (senderId.isEmpty()) co_return std::nullopt;
    if (senderId == *uid && !keysOf(*uid)) {
        try {
            co_await ensure();
        } catch (const QuorvaneError&) {
        }
        if (signedInAccount() != uid) co_return std::nullopt;
    }
    const KeyMaterial* own = keysOf(*uid);
    // Only this device's key passes here. A message from the same account on another device
    // carries a different key and goes through the registry below.
    bool senderKnown = senderId == *uid && own && own->publicKey == senderKey.toString();
    if (!senderKnown) {
        const Registry registry = co_await keysOfChat(chatId);
        if (signedInAccount() != uid) co_return std::nullopt;
        if (registry.keys) {
            for (const RegistryKey& key : registry.keys->keys)
                senderKnown = senderKnown || (key.owner == senderId && key.publicKey == senderKey.toString());
        }
    }
    // The sender is checked before the cache is asked, so a text already known for this envelope
    // is not shown under a sender whose key does not match.
    if (!senderKnown) co_return std::nullopt;

    if (const std::optional<QString> known = cachedEnv(envelope)) co_return known;

    try {
        // Needed even when the sender was found in the registry: decrypting takes this device's
        // own pair and key id, which may not be loaded yet.
        co_await ensure();
    } catch (const QuorvaneError&) {
        co_return std::nullopt;
    }
    if (signedInAccount() != uid) co_return std::nullopt;
    const KeyMaterial* keys = keysOf(*uid);
    if (!keys || !keys->keyId) co_return std::nullopt;
    std::optional<QString> plain;
    try {
        plain = decrypt(*keys, doc.object());
    } catch (const QuorvaneError&) {
        co_return std::nullopt;
    }
    if (!plain) co_return std::nullopt;
    keepPlain(*uid, envelope, *plain);
    co_return plain;
}

// Answers whether seal would encrypt for this chat. A failure to load the keys reaches the caller,
// while a failed registry fetch falls back to the older registry, or to false when there is none.
QCoro::Task<bool> E2E::check(QString chatId) {
    co_await ensure();
    const Registry registry = co_await keysOfChat(chatId);
    co_return registry.keys&& registry.keys->enabled&& registry.keys->othersHaveKey;
}

// Tells whose keys are in memory, which can still be the previous account's until the next load
// runs.
std::optional<QString> E2E::loadedAccount() {
    const KeyState& s = keyState();
    return s.keys ? std::optional<QString>(s.keys->account) : std::nullopt;
}

std::optional<QString> E2E::ownPublicKey() {
    const KeyState& s = keyState();
    return s.keys ? std::optional<QString>(s.keys->publicKey) : std::nullopt;
}

// Empty both when no keys are loaded and when the loaded pair has no id yet.
std::optional<QString> E2E::ownKeyId() {
    const KeyState& s = keyState();
    return s.keys ? s.keys->keyId : std::nullopt;
}

void E2E::resetForTests() {
    KeyState& s = keyState();
    s.keys.reset();
    s.chatKeys.clear();
    s.wrap.clear();
    s.byEnv.clear();
    s.clock = {};
}

void E2E::setClockForTests(std::function<QDateTime()> clock) {
    // An empty function brings back the system clock.
    keyState().clock = std::move(clock);
}
