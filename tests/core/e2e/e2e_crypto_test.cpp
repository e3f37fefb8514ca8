/*
 * Checks the primitives that message sealing rests on: X25519 and HKDF-SHA256 against published
 * vectors, and AES-GCM boxes by their layout and by what they refuse to open. The table-driven
 * slots take their rows from the function of the same name ending in _data, which Qt Test runs
 * first. Results are compared as hex so that a mismatch prints readably. The slots share no state
 * and do not depend on their order.
 */
#include "core/e2e_crypto.h"
#include "test_registry.h"

#include <QTest>

namespace {
// fromHex skips characters that are not hex digits, so a mistyped vector gives wrong or shorter
// bytes and shows up only in the comparison.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}
} // namespace

class E2ECryptoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // RFC 7748, section 5.2: the function itself, on scalars and u-coordinates as given.
    void x25519KnownAnswers_data() {
        QTest::addColumn<QByteArray>("scalar");
        QTest::addColumn<QByteArray>("u");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("vector 1") << hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4")
                                  << hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")
                                  << hex("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
        QTest::newRow("vector 2") << hex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d")
                                  << hex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")
                                  << hex("95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
    }
    void x25519KnownAnswers() {
        QFETCH(QByteArray, scalar);
        QFETCH(QByteArray, u);
        QFETCH(QByteArray, result);
        QCOMPARE(e2ecrypto::x25519SharedSecret(scalar, u).toHex(), result.toHex());
    }

    // RFC 7748, section 6.1: both sides of one exchange.
    void x25519KeyExchange() {
        const QByteArray alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
        const QByteArray bob = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
        const QByteArray alicePublic = e2ecrypto::x25519PublicKey(alice);
        const QByteArray bobPublic = e2ecrypto::x25519PublicKey(bob);
        QCOMPARE(alicePublic.toHex(),
                 QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QCOMPARE(bobPublic.toHex(),
                 QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
        const QByteArray shared("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        // Each side combines its own private key with the other's public key, and both must reach
        // the same 32 bytes.
        QCOMPARE(e2ecrypto::x25519SharedSecret(alice, bobPublic).toHex(), shared);
        QCOMPARE(e2ecrypto::x25519SharedSecret(bob, alicePublic).toHex(), shared);
    }

    void x25519RefusesBadKeys_data() {
        QTest::addColumn<QByteArray>("privateKey");
        QTest::addColumn<QByteArray>("peer");
        const QByteArray good = QByteArray(32, '\x11');
        // 31 and 33 bytes sit on either side of the required 32, so a check for a minimum or
        // maximum length alone would let one of them through.
        QTest::newRow("short peer") << good << QByteArray(31, '\x09');
        QTest::newRow("long peer") << good << QByteArray(33, '\x09');
        QTest::newRow("short private key") << QByteArray(16, '\x11') << QByteArray(32, '\x09');
        // A point of small order gives an all-zero secret.
        QTest::newRow("zero point") << good << QByteArray(32, '\0');
        // The coordinate is little-endian, so a first byte of 1 followed by 31 zeros is u = 1.
        QTest::newRow("order-two point") << good << (QByteArray(1, '\x01') + QByteArray(31, '\0'));
    }
    void x25519RefusesBadKeys() {
        QFETCH(QByteArray, privateKey);
        QFETCH(QByteArray, peer);
        // Wrong lengths and an all-zero secret must both end in E2EError, never in a returned
        // value that could be taken for a key.
        QVERIFY_THROWS_EXCEPTION(E2EError, e2ecrypto::x25519SharedSecret(privateKey, peer));
    }

    // RFC 5869, appendix A: test case 1 (salt and info) and 3 (neither, as sealing uses no salt).
    void hkdfKnownAnswers_data() {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("okm");
        QTest::newRow("case 1")
            << QByteArray(22, '\x0b') << hex("000102030405060708090a0b0c") << hex("f0f1f2f3f4f5f6f7f8f9")
            << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
        QTest::newRow("case 3")
            << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
            << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
    }
    void hkdfKnownAnswers() {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, okm);
        // The length asked for is that of the expected output, 42 bytes here. One SHA-256 block
        // gives 32, so the expansion has to run a second round and keep 10 bytes of it.
        QCOMPARE(e2ecrypto::hkdfSha256(ikm, salt, info, int(okm.size())).toHex(), okm.toHex());
    }

    void aesGcmBoxes() {
        const QByteArray key = e2ecrypto::randomBytes(32);
        const QByteArray plain = QStringLiteral("Встречаемся в 7 🌙").toUtf8();
        const QByteArray box = e2ecrypto::aesGcmSeal(key, plain);
        // A box is a 12-byte nonce, ciphertext as long as the plain bytes, and a 16-byte tag. The
        // size counts UTF-8 bytes, not characters.
        QCOMPARE(box.size(), 12 + plain.size() + 16);
        QCOMPARE(e2ecrypto::aesGcmOpen(key, box), std::optional<QByteArray>(plain));
        // A fresh nonce every time.
        QVERIFY(e2ecrypto::aesGcmSeal(key, plain).left(12) != box.left(12));

        // One position in each part: 0 is in the nonce, 12 is the first ciphertext byte and the
        // last byte belongs to the tag. A flipped bit in any of them must make opening fail.
        for (int at : {0, 12, int(box.size()) - 1}) {
            QByteArray tampered = box;
            tampered[at] = char(tampered[at] ^ 0x01);
            QVERIFY2(!e2ecrypto::aesGcmOpen(key, tampered), qPrintable(QString::number(at)));
        }
        QVERIFY(!e2ecrypto::aesGcmOpen(e2ecrypto::randomBytes(32), box));
        // 27 bytes is one less than nonce and tag together (12 + 16), so there is no complete box
        // to open.
        QVERIFY(!e2ecrypto::aesGcmOpen(key, box.left(27)));
        // An empty text still makes a box of nonce and tag.
        const QByteArray empty = e2ecrypto::aesGcmSeal(key, QByteArray());
        QCOMPARE(empty.size(), 28);
        // The optional has to hold an empty array: nullopt means refused, which is not the same as
        // an empty text.
        QCOMPARE(e2ecrypto::aesGcmOpen(key, empty), std::optional<QByteArray>(QByteArray()));
    }
};

QUORVANE_TEST(E2ECryptoTest)
#include "e2e_crypto_test.moc"
