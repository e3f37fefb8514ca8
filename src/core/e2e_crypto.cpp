/*
 * Wraps OpenSSL's EVP calls for key agreement, key derivation, authenticated encryption and random
 * bytes behind functions that take and return byte arrays. No state is kept between calls, and
 * each OpenSSL object created here sits in a unique_ptr, so a throw halfway still releases it.
 * Sizes of keys, nonces and boxes are checked before a raw pointer goes to the library, which is
 * told a fixed length and not the array's own. The detail of an E2EError names the step that
 * failed.
 */
#include "core/e2e_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>

namespace e2ecrypto {
namespace {

// The deleters are empty types instead of function pointers, so a unique_ptr using one stays as
// small as a plain pointer.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The pointer is good only while the array lives and is not changed.
const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}
// data() detaches a shared array first, so writing through the pointer cannot change another copy
// of it.
unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

// The size check guards the read: OpenSSL is told kKeySize whatever the array holds, so a shorter
// one would be read past its end.
Pkey privateKeyOf(const QByteArray& privateKey) {
    if (privateKey.size() != kKeySize) throw E2EError(QStringLiteral("private key size"));
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(privateKey), kKeySize));
    if (!key) throw E2EError(QStringLiteral("private key"));
    return key;
}

} // namespace

// A count of 0 gives an empty array without asking the random source. The array starts
// uninitialised, so a failure has to throw: returned as it is, it would pass leftover memory off
// as a key or nonce.
QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytes(out), count) != 1) throw E2EError(QStringLiteral("random source"));
    return out;
}

QByteArray x25519PublicKey(const QByteArray& privateKey) {
    const Pkey key = privateKeyOf(privateKey);
    QByteArray out(kKeySize, Qt::Uninitialized);
    // Goes in as the room in `out` and comes back as the bytes written; fewer than 32 would leave
    // an uninitialised tail, so that counts as a failure.
    size_t length = kKeySize;
    if (EVP_PKEY_get_raw_public_key(key.get(), bytes(out), &length) != 1 || length != size_t(kKeySize))
        throw E2EError(QStringLiteral("public key"));
    return out;
}

// Both sides reach the same 32 bytes, each from its own private key and the other's public one.
// The raw secret is not evenly distributed, so it needs a derivation such as hkdfSha256 before it
// serves as a cipher key.
QByteArray x25519SharedSecret(const QByteArray& privateKey, const QByteArray& peerPublicKey) {
    if (peerPublicKey.size() != kKeySize) throw E2EError(QStringLiteral("peer key size"));
    const Pkey own = privateKeyOf(privateKey);
    const Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), kKeySize));
    if (!peer) throw E2EError(QStringLiteral("peer key"));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    QByteArray out(kKeySize, Qt::Uninitialized);
    size_t length = kKeySize;
    // The derivation itself refuses peers of small order (an all-zero secret).
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), bytes(out), &length) != 1 || length != size_t(kKeySize))
        throw E2EError(QStringLiteral("key agreement"));
    return out;
}

// Extracts and expands in one call. Different `info` values give independent keys from the same
// input key and salt. SHA-256 limits the output to 255 * 32 = 8160 bytes; a longer request fails
// and throws.
QByteArray hkdfSha256(const QByteArray& inputKey, const QByteArray& salt, const QByteArray& info,
                      int length) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) throw E2EError(QStringLiteral("hkdf"));
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) throw E2EError(QStringLiteral("hkdf"));
    // The parameters take non-const pointers and do not copy what they point to, so these copies
    // must stay alive until EVP_KDF_derive has returned.
    QByteArray ikm = inputKey, saltBytes = salt, infoBytes = info;
    char digest[] = "SHA256";
    // Five is the fullest case: digest, key, salt, info and the end marker. One more parameter
    // needs a larger array.
    OSSL_PARAM params[5];
    OSSL_PARAM* p = params;
    *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), size_t(ikm.size()));
    // No salt is the same as a salt of zero bytes: HMAC pads either to the block.
    if (!saltBytes.isEmpty())
        *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltBytes.data(),
                                                 size_t(saltBytes.size()));
    if (!infoBytes.isEmpty())
        *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoBytes.data(),
                                                 size_t(infoBytes.size()));
    *p = OSSL_PARAM_construct_end();
    QByteArray out(length, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), bytes(out), size_t(length), params) != 1)
        throw E2EError(QStringLiteral("hkdf"));
    return out;
}

// Five plain bytes give a box of 12 + 5 + 16 = 33. GCM breaks down when a nonce is used twice with
// one key, so a caller that passes givenNonce must not repeat it under that key.
QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& plain, const QByteArray& givenNonce) {
    if (key.size() != kKeySize) throw E2EError(QStringLiteral("cipher key size"));
    const QByteArray nonce = givenNonce.isEmpty() ? randomBytes(kNonceSize) : givenNonce;
    if (nonce.size() != kNonceSize) throw E2EError(QStringLiteral("nonce size"));
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray cipher(plain.size() + kTagSize, Qt::Uninitialized);
    int written = 0, finished = 0;
    // The order matters: the nonce length is set before the nonce is handed over, and the tag
    // exists only after the final step, which is why it is fetched last and put right behind the
    // cipher text. An empty text skips the update but still gets a tag.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
                    (plain.isEmpty() || EVP_EncryptUpdate(ctx.get(), bytes(cipher), &written, bytes(plain),
                                                          int(plain.size())) == 1) &&
                    EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + written, &finished) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                        bytes(cipher) + written + finished) == 1;
    if (!ok || written + finished != plain.size()) throw E2EError(QStringLiteral("cipher"));
    return nonce + cipher;
}

// The shortest box accepted is 28 bytes, a nonce and a tag around an empty text. A wrong key and
// altered bytes give the same empty answer, so the caller cannot tell them apart.
std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& box) {
    if (key.size() != kKeySize || box.size() < kNonceSize + kTagSize) return std::nullopt;
    const QByteArray nonce = box.left(kNonceSize);
    const QByteArray cipher = box.mid(kNonceSize, box.size() - kNonceSize - kTagSize);
    QByteArray tag = box.right(kTagSize);
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray plain(cipher.size() + kTagSize, Qt::Uninitialized);
    int written = 0, finished = 0;
    // The update writes plain bytes before anything is verified; only the final step checks the
    // tag, which must be set by then. Nothing in `plain` may leave this function unless the whole
    // chain succeeded.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
                    (cipher.isEmpty() || EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, bytes(cipher),
                                                           int(cipher.size())) == 1) &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &finished) == 1;
    if (!ok) return std::nullopt;
    plain.truncate(written + finished);
    return plain;
}

// Without the abort option Qt skips characters it does not know and returns bytes for a damaged
// text. An empty text decodes to an empty array, not to nothing, so a caller that needs a certain
// size has to check it.
std::optional<QByteArray> fromBase64(const QString& text) {
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

} // namespace e2ecrypto
