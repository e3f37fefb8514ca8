// End-to-end sealing of message texts. Each account keeps an X25519 key pair made from a seed in the
// protected store and registers its public key with the server; a text for a chat whose key registry is
// on and holds another member's key is sealed with a fresh AES-256-GCM key, wrapped for every key of the
// registry and for this device, and travels as the message's "enc" envelope:
//   {"v":1,"sp":<sender public key>,"c":<nonce|cipher|tag>,"k":{<key id>:<wrapped message key>, ...}}
// Nothing goes out in clear when sealing is required: seal then fails instead.
#pragma once

#include "core/e2e_crypto.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

struct SealedText {
    QString text;                    // what goes into the message's "text" (empty when sealed)
    std::optional<QString> envelope; // the envelope's JSON text when the text was sealed
};

class E2E {
public:
    E2E() = delete;

    // Loads (once at a time per account) and registers the signed-in account's key pair; fails when the
    // seed cannot be read, stored or decoded. A failed registration is tried again at the next use.
    static QCoro::Task<> ensure();

    // The text to send and its envelope; the text unchanged and no envelope when it is empty or the
    // chat's registry says its texts are not sealed. Fails (nothing may be sent) when the registry
    // cannot be had, holds more than kMaxRegistryKeys keys, or sealing fails.
    static QCoro::Task<SealedText> seal(QString chatId, QString text);

    // Keeps the plain text of an envelope this device sealed, so the own message reads without opening.
    static void remember(const QString& plainText, const QString& envelope);
    // The plain text already known to the signed-in account for an envelope; never does any work.
    static std::optional<QString> cachedEnv(const QString& envelope);

    // The plain text of a sealed message of the given chat and sender, or nothing when this device
    // cannot open it. Only envelopes whose sender key the chat's registry lists for that sender are
    // opened (this device's own key counts for the signed-in account), so nobody can pass a sealed
    // text off as someone else's.
    static QCoro::Task<std::optional<QString>> open(QString envelope, QString chatId, QString senderId);

    // Whether texts to the chat are sealed (its lock mark); fails when the key material cannot be loaded.
    static QCoro::Task<bool> check(QString chatId);

    // ---- the loaded key material (tests, diagnostics without secrets) ----
    static std::optional<QString> loadedAccount();
    static std::optional<QString> ownPublicKey();
    static std::optional<QString> ownKeyId();

    // ---- tests ----
    // Forgets everything held in memory, as a new process does (stored seeds and key ids stay).
    static void resetForTests();
    // The clock that ages fetched registries; nothing: the real one.
    static void setClockForTests(std::function<QDateTime()> now);

    static constexpr int kRegistryFreshMinutes = 2;
    static constexpr int kOpenedCacheLimit = 500;
    // Sealing refuses a chat whose registry holds more keys than this.
    static constexpr int kMaxRegistryKeys = 1000;
    static inline const QByteArray kWrapLabel = QByteArrayLiteral("mistrale-kxq-r7");
};
