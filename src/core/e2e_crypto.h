// The primitives of sealed texts, over OpenSSL: X25519, HKDF-SHA256, AES-256-GCM and the secure random
// source. Each throws E2EError when the library refuses; opening a box answers nothing instead.
#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

// A key, envelope or cipher step that cannot be done (malformed key, random source or cipher failure).
struct E2EError : QuorvaneError {
    explicit E2EError(QString detail = {})
        : detail(std::move(detail)) {}
    const char* what() const noexcept override { return "E2EError"; }
    QString detail;
};

namespace e2ecrypto {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

QByteArray randomBytes(int count);

// The public half of the X25519 key whose private scalar is the 32 given bytes (clamped as usual).
QByteArray x25519PublicKey(const QByteArray& privateKey);
// The shared secret of a private key and a peer's public key; fails for keys of the wrong size and for
// peers that give an all-zero secret.
QByteArray x25519SharedSecret(const QByteArray& privateKey, const QByteArray& peerPublicKey);

QByteArray hkdfSha256(const QByteArray& inputKey, const QByteArray& salt, const QByteArray& info, int length);

// nonce (12 bytes) + cipher text + tag (16 bytes), without associated data; a fresh nonce unless given.
QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& plain, const QByteArray& nonce = {});
// The plain bytes, or nothing when the box is too short or its tag does not verify.
std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& box);

// Standard base64; characters outside its alphabet make it fail.
std::optional<QByteArray> fromBase64(const QString& text);

} // namespace e2ecrypto
