/*
 * Runs the end-to-end encryption layer and the Api calls that use it against a local test server:
 * registering keys, sealing, opening, caching and switching accounts. A typical test registers
 * accounts with keyOf, seals through E2E::seal or Api::sendMessage, then looks at the recorded
 * requests or opens the envelope as another account. The signed-in account, the stores and the E2E
 * state are process-wide, so init resets them before each test. The order of keyOf calls matters,
 * because the last account signed in is the one that seals. Time comes from a clock that the tests
 * move by hand.
 */
#include "../api/api_test_support.h"
#include "core/app_state.h"
#include "core/e2e.h"
#include "core/io/prefs_store.h"
#include "core/io/secret_store.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using apitest::failsWith;
using testsupport::await;

namespace {

const QString kDevice = QStringLiteral("dev-1");

// Malformed JSON gives an empty object rather than an error, so a broken envelope shows up as
// missing fields in the checks that follow.
QJsonObject parse(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The key ids of an envelope's "k", in the order they are written.
QStringList wrappedKeyIds(const QString& envelope) {
    // The raw text is searched because QJsonObject keeps its members sorted by key, which would
    // lose the written order.
    const QString k = envelope.mid(envelope.indexOf(QStringLiteral("\"k\":{")));
    QStringList ids;
    // Only a quoted name followed by a quoted base64 value matches, so the opening "k":{ is not
    // itself taken for an entry.
    static const QRegularExpression entry(QStringLiteral("\"([^\"]+)\":\"[A-Za-z0-9+/=]+\""));
    for (auto it = entry.globalMatch(k); it.hasNext();)
        ids << it.next().captured(1);
    return ids;
}

// The envelope with one byte of its sealed text changed.
QString tamperedText(const QString& envelope) {
    QJsonObject object = parse(envelope);
    QByteArray box = QByteArray::fromBase64(object.value("c").toString().toLatin1());
    // The nonce fills bytes 0 to 11, so byte 14 is the third byte of the ciphertext. The text must
    // be at least three bytes long for that to hold.
    box[14] = char(box[14] ^ 0x20);
    object["c"] = QString::fromLatin1(box.toBase64());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An answer that may be missing, as text for comparisons.
QString shown(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("<nothing>"));
}

// Public keys travel as base64 in the registry, so this gives the form that a registry entry or
// E2E::ownPublicKey can be compared with.
QString publicKeyOfSeed(const QByteArray& seed) {
    return QString::fromLatin1(e2ecrypto::x25519PublicKey(seed).toBase64());
}

} // namespace

class E2ETest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // The time E2E sees. It stands still until a test moves it, so the age of a fetched registry
    // is exact.
    QDateTime clock;

    // Switches the account without resetting E2E or registering a key. Whatever E2E holds for the
    // previous account is still there at its next call, and the account-switch tests depend on
    // that.
    void signIn(const QString& userId) {
        const auto [access, refresh] = server->data().issueTokens(userId);
        Api::accessToken = access;
        Api::refreshToken = refresh;
        AppState::instance().applyUser(QJsonObject{{"id", userId}});
    }

    // Signs in and registers the account's key on this installation.
    QString keyOf(const QString& userId) {
        signIn(userId);
        await(E2E::ensure());
        // An empty string stands for no key id. The account stays signed in afterwards.
        return E2E::ownKeyId().value_or(QString());
    }

    // Changes the server's side alone. A registry that E2E has already fetched keeps the old value
    // until it is fetched again.
    void setSealing(const QString& chatId, bool on) { server->data().chats[chatId]["e2e"] = on; }

    QList<TestServer::Request> posts(const QString& chatId) {
        return server->requestsTo("POST", "/chats/" + chatId + "/messages");
    }
    QList<TestServer::Request> keyFetches(const QString& chatId) {
        return server->requestsTo("GET", "/chats/" + chatId + "/keys");
    }

    // Leaves userId signed in, so a test that goes on to seal as someone else has to sign that
    // account in again.
    std::optional<QString> openAs(const QString& userId, const QString& envelope, const QString& chatId,
                                  const QString& senderId) {
        signIn(userId);
        return await(E2E::open(envelope, chatId, senderId));
    }

private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        // The device id goes in between the two calls around it: before resetStores it would be
        // wiped, and after restartApp it would come too late to be read.
        PrefsStore::instance().setText(QStringLiteral("device_id"), kDevice);
        testsupport::restartApp(); // the installation's device id, as read at start
        E2E::resetForTests();
        clock = QDateTime::currentDateTime();
        // The lambda reads the member at each call, so moving the clock in a test takes effect at
        // once.
        E2E::setClockForTests([this] { return clock; });
        server = apitest::signedInServer(QString());
        // Sealing is on for c3 by default; tests that need clear text turn it off themselves.
        setSealing("c3", true);
    }

    void cleanup() {
        E2E::resetForTests();
        AppState::resetForTests();
        server.reset();
    }

    void sealedTextReachesOnlyTheRegistrysKeys() {
        // Boris registers first and Alice last, which leaves Alice signed in as the sender.
        keyOf("u2");
        const QString aliceKey = keyOf("u1");

        const QString plain = QStringLiteral("Встречаемся у реки в 7 🌙");
        const QJsonObject stored = await(Api::sendMessage("c3", plain));
        const QJsonObject body = posts("c3").last().jsonObject();
        QCOMPARE(body.value("text").toString(), QString());
        const QString envelope = body.value("enc").toString();
        QVERIFY(!envelope.contains(plain));
        QCOMPARE(stored.value("enc").toString(), envelope);
        // The prefix is compared as raw text, which pins the order of the fields as well as their
        // values.
        QVERIFY(
            envelope.startsWith(QStringLiteral("{\"v\":1,\"sp\":\"") + *E2E::ownPublicKey() + "\",\"c\":\""));
        // Two entries: one for Boris and one for Alice herself, so that she can open her own text
        // later.
        QCOMPARE(wrappedKeyIds(envelope).size(), 2);
        QVERIFY(wrappedKeyIds(envelope).contains(aliceKey));
        for (const QJsonValue& entry : parse(envelope).value("k").toObject())
            QCOMPARE(entry.toString().size(), 80);
        // The sender reads its own text without opening it.
        QCOMPARE(shown(E2E::cachedEnv(envelope)), QString(plain));

        QCOMPARE(shown(openAs("u2", envelope, "c3", "u1")), QString(plain));
        // Boris has just opened the genuine envelope, so this also shows that the changed one is
        // not answered from what he opened before.
        QVERIFY(!openAs("u2", tamperedText(envelope), "c3", "u1"));
        // A member whose key came after the text cannot read it.
        keyOf("u3");
        QVERIFY(!openAs("u3", envelope, "c3", "u1"));
        // Alice and Boris have both read this envelope on this installation, yet with Vera signed
        // in nothing is cached for it.
        QVERIFY(!E2E::cachedEnv(envelope));

        // An edit is sealed the same way, now for Vera's key as well.
        signIn("u1");
        const QString edited = QStringLiteral("Нет, в 8");
        // The clock has not moved since the first send. The switch of accounts is what makes E2E
        // fetch the registry anew, and so find Vera's key.
        await(Api::editMessage("c3", stored.value("id").toString(), edited));
        const QJsonObject patch =
            server->requestsTo("PATCH", "/chats/c3/messages/" + stored.value("id").toString())
                .last()
                .jsonObject();
        QCOMPARE(patch.value("text").toString(), QString());
        QCOMPARE(shown(E2E::cachedEnv(patch.value("enc").toString())), edited);
        QCOMPARE(shown(openAs("u3", patch.value("enc").toString(), "c3", "u1")), edited);
    }

    // The envelope read byte by byte, and opened by hand: the peer's wrapping key from X25519 and HKDF,
    // then the message key, then the text.
    void envelopeFollowsTheFormat() {
        // The seed is stored before keyOf runs, so that E2E takes it up as Boris's key and the
        // test holds the private half needed to open the envelope by hand.
        const QByteArray borisSeed = e2ecrypto::randomBytes(32);
        await(SecretStore::instance().write("e2e_seed_u2", QString::fromLatin1(borisSeed.toBase64())));
        const QString borisKey = keyOf("u2");
        const QString aliceKey = keyOf("u1");
        const QString plain = QStringLiteral("Ключ под ковриком 🔑");
        const QString envelope = *await(E2E::seal("c3", plain)).envelope;

        // Two groups, the key id and the wrapped key. A wrapped key is 12 + 32 + 16 = 60 bytes,
        // which is exactly 80 base64 characters with no padding.
        const QString wrapped = QStringLiteral("\"([^\"]+)\":\"([A-Za-z0-9+/]{80})\"");
        // With the public key as group 1 and the box as group 2, the two wrapped entries take
        // groups 3 and 4, then 5 and 6. The 32-byte public key is 43 characters and one "=".
        const QRegularExpression format(
            QStringLiteral(
                "^\\{\"v\":1,\"sp\":\"([A-Za-z0-9+/]{43}=)\",\"c\":\"([A-Za-z0-9+/=]+)\",\"k\":\\{") +
            wrapped + QLatin1Char(',') + wrapped + QStringLiteral("\\}\\}$"));
        const QRegularExpressionMatch match = format.match(envelope);
        QVERIFY2(match.hasMatch(), qPrintable(envelope));
        QCOMPARE(match.captured(1), *E2E::ownPublicKey());
        const QByteArray box = QByteArray::fromBase64(match.captured(2).toLatin1());
        QCOMPARE(box.size(), 12 + plain.toUtf8().size() + 16);
        // Compared as sets, since either entry may come first here; the order has a test of its
        // own.
        QCOMPARE((QSet<QString>{match.captured(3), match.captured(5)}), (QSet<QString>{borisKey, aliceKey}));
        const QString wrappedForBoris = match.captured(3) == borisKey ? match.captured(4) : match.captured(6);

        const QByteArray shared =
            e2ecrypto::x25519SharedSecret(borisSeed, QByteArray::fromBase64(match.captured(1).toLatin1()));
        // The empty salt, the info string and the length are part of the format. Sealing and
        // opening must use the same ones, or the wrapping key differs and the message key cannot
        // be unwrapped.
        const QByteArray wrapping = e2ecrypto::hkdfSha256(shared, QByteArray(), "mistrale-kxq-r7", 32);
        const std::optional<QByteArray> messageKey =
            e2ecrypto::aesGcmOpen(wrapping, QByteArray::fromBase64(wrappedForBoris.toLatin1()));
        QVERIFY(messageKey);
        QCOMPARE(messageKey->size(), 32);
        QCOMPARE(e2ecrypto::aesGcmOpen(*messageKey, box), std::optional<QByteArray>(plain.toUtf8()));
    }

    void clearTextWhenTheRegistrySaysSo_data() {
        QTest::addColumn<bool>("sealing");
        QTest::addColumn<QStringList>("keyed");
        QTest::addColumn<QString>("text");
        QTest::newRow("sealing off") << false << QStringList{"u2", "u1"} << QStringLiteral("Привет");
        // The sender's own key does not count as a recipient: with no one else to seal for, the
        // text goes in the clear.
        QTest::newRow("only own keys") << true << QStringList{"u1"} << QStringLiteral("Привет");
        QTest::newRow("nobody has a key") << true << QStringList{} << QStringLiteral("Привет");
        QTest::newRow("empty text") << true << QStringList{"u2", "u1"} << QString();
    }
    void clearTextWhenTheRegistrySaysSo() {
        QFETCH(bool, sealing);
        QFETCH(QStringList, keyed);
        QFETCH(QString, text);
        setSealing("c3", sealing);
        for (const QString& user : keyed)
            keyOf(user);
        // The row without keys never calls keyOf, so the sender has to be signed in here.
        signIn("u1");
        // Drops what the setup requested, so that the fetches counted below are those made by
        // seal.
        server->clearRequests();
        const SealedText sealed = await(E2E::seal("c3", text));
        QCOMPARE(sealed.text, text);
        QVERIFY(!sealed.envelope);
        // An empty text is not even looked up.
        QCOMPARE(keyFetches("c3").size(), text.isEmpty() ? 0 : 1);
        // The chat's lock mark says the same (an empty text is the one exception).
        QCOMPARE(await(E2E::check("c3")), text.isEmpty());

        await(Api::sendMessage("c3", text, {.kind = "image", .mediaUrl = "/media/a.png"}));
        const QJsonObject body = posts("c3").last().jsonObject();
        QCOMPARE(body.value("text").toString(), text);
        // The field has to be absent altogether, not merely empty.
        QVERIFY(!body.contains("enc"));
    }

    void unreachableRegistryStopsTheSend_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("status");
        // Status 0 means the fault sets no reply of its own; the connection is just dropped.
        QTest::newRow("dropped") << true << 0;
        QTest::newRow("server error") << false << 500;
        QTest::newRow("malformed reply") << false << 200;
    }
    void unreachableRegistryStopsTheSend() {
        QFETCH(bool, drop);
        QFETCH(int, status);
        keyOf("u2");
        keyOf("u1");
        TestServer::Fault fault{
            .method = "GET", .path = QRegularExpression("^/chats/c3/keys$"), .drop = drop};
        if (status) {
            fault.status = status;
            // This reply is valid JSON with sealing enabled, but its key id is a number and it has
            // no public key. It must count as a failure: read as an empty registry, it would let
            // the text go in the clear.
            fault.body =
                status == 200 ? QByteArray("{\"enabled\":true,\"keys\":[{\"key_id\":7}]}") : QByteArray();
        }
        server->addFault(fault);
        // keyOf registers keys but the chat's registry has not been fetched yet, so there is no
        // older copy to fall back on.
        QVERIFY(apitest::failureOf(Api::sendMessage("c3", QStringLiteral("Секрет"))));
        QVERIFY(apitest::failureOf(Api::editMessage("c3", "m5", QStringLiteral("Секрет"))));
        // Failing is not enough: nothing may have reached the server, neither sealed nor in the
        // clear.
        QVERIFY(posts("c3").isEmpty());
        QVERIFY(server->requestsTo("PATCH", "/chats/c3/messages/m5").isEmpty());
        // check answers false here instead of throwing, whereas an unreadable seed store makes it
        // throw.
        QCOMPARE(await(E2E::check("c3")), false);

        // With a registry fetched before, however old, the text is sealed all the same.
        server->clearFaults();
        // This successful check leaves a registry behind for the send below to fall back on.
        QVERIFY(await(E2E::check("c3")));
        server->addFault(fault);
        // An hour is far beyond the 120 seconds a registry stays fresh, so the send tries to fetch
        // again, meets the fault and uses the older copy.
        clock = clock.addSecs(3600);
        await(Api::sendMessage("c3", QStringLiteral("Секрет")));
        QVERIFY(posts("c3").last().jsonObject().value("enc").isString());
        QCOMPARE(posts("c3").last().jsonObject().value("text").toString(), QString());
    }

    void senderKeyMustBelongToTheSender() {
        keyOf("u2");
        keyOf("u1");
        keyOf("u3");
        // Vera seals a text in her own name, then it is passed off as Alice's.
        const SealedText forged = await(E2E::seal("c3", QStringLiteral("Это пишет Алиса")));
        QVERIFY(forged.envelope);
        // The registry lists the key in "sp" under u3, so a claim that u1 sent the text is
        // refused, while the same envelope opens for u3 below.
        QVERIFY(!openAs("u2", *forged.envelope, "c3", "u1"));
        QCOMPARE(shown(openAs("u2", *forged.envelope, "c3", "u3")), QString("Это пишет Алиса"));
        // Once opened, it still does not pass for Alice's, nor for someone without a key.
        QVERIFY(!openAs("u2", *forged.envelope, "c3", "u1"));
        QVERIFY(!openAs("u2", *forged.envelope, "c3", "u4"));
        // A registry entry without an owner vouches for nobody, not even for a sender left unnamed.
        const QJsonArray ownerless{
            QJsonObject{{"key_id", "kx"}, {"public_key", parse(*forged.envelope).value("sp")}}};
        // From here the server answers with this single entry, which has Vera's real public key
        // but no user_id.
        server->route("GET", "/chats/{id}/keys", [ownerless](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"enabled", true}, {"keys", ownerless}});
        });
        // Ten minutes make the kept registry stale, so that the next open fetches the reply set up
        // above.
        clock = clock.addSecs(600);
        // A missing user_id read as an empty string would equal the empty sender id, so comparing
        // the two is not enough.
        QVERIFY(!openAs("u2", *forged.envelope, "c3", QString()));
        // Without a registry to tell, nothing is opened.
        E2E::resetForTests();
        E2E::setClockForTests([this] { return clock; });
        // The reset has dropped the earlier registry, so with a 503 there is nothing to check the
        // sender against, and even the true sender is refused.
        server->addFault({.method = "GET", .path = QRegularExpression("^/chats/c3/keys$"), .status = 503});
        QVERIFY(!openAs("u2", *forged.envelope, "c3", "u3"));
    }

    void ownTextOpensWithoutTheRegistry() {
        keyOf("u2");
        keyOf("u1");
        const SealedText sealed = await(E2E::seal("c3", QStringLiteral("Моё")));
        server->addFault({.method = "GET", .path = QRegularExpression("^/chats/c3/keys$"), .status = 503});
        // The registry fetched while sealing is now stale, so a fresh look at it would run into
        // the 503.
        clock = clock.addSecs(600);
        QCOMPARE(shown(await(E2E::open(*sealed.envelope, "c3", "u1"))), QString("Моё"));
    }

    void recipientsFollowTheRegistryOrder_data() {
        QTest::addColumn<bool>("ownListed");
        QTest::newRow("own key not listed") << false;
        QTest::newRow("own key listed") << true;
    }
    void recipientsFollowTheRegistryOrder() {
        QFETCH(bool, ownListed);
        const QString ownKey = keyOf("u1");
        QJsonArray keys;
        for (const char* id : {"kb", "kv", "kg"}) {
            keys.append(QJsonObject{{"key_id", id},
                                    {"public_key", publicKeyOfSeed(e2ecrypto::randomBytes(32))},
                                    {"user_id", "u2"}});
            // True once, right after "kv" is added: the list goes from two entries to three, and
            // "kg" makes it four. The own key therefore lands third, between "kv" and "kg".
            if (ownListed && keys.size() == 2) // with a stale public key: the own one is used
                keys.append(QJsonObject{{"key_id", ownKey},
                                        {"public_key", publicKeyOfSeed(e2ecrypto::randomBytes(32))},
                                        {"user_id", "u1"}});
        }
        server->route("GET", "/chats/{id}/keys", [keys](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"enabled", true}, {"keys", keys}});
        });
        const SealedText sealed = await(E2E::seal("c3", QStringLiteral("Порядок")));
        // A listed own key keeps its place in the registry's order; one that is not listed is
        // added at the end.
        const QStringList expected =
            ownListed ? QStringList{"kb", "kv", ownKey, "kg"} : QStringList{"kb", "kv", "kg", ownKey};
        QCOMPARE(wrappedKeyIds(*sealed.envelope), expected);
        // The own entry is wrapped for the own key, so a later process opens it too.
        E2E::resetForTests();
        // After the reset the key comes back from the stored seed. Had the own entry been wrapped
        // for the stale public key in the registry, this would not open.
        QCOMPARE(shown(await(E2E::open(*sealed.envelope, "c3", "u1"))), QString("Порядок"));
    }

    void malformedRegistryKeyStopsTheSend() {
        keyOf("u1");
        // Twelve base64 characters decode to 9 bytes, so the entry is well formed but too short
        // for a 32-byte X25519 key.
        const QJsonArray keys{
            QJsonObject{{"key_id", "kb"}, {"public_key", "bm90IGEga2V5"}, {"user_id", "u2"}}};
        server->route("GET", "/chats/{id}/keys", [keys](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"enabled", true}, {"keys", keys}});
        });
        // One unusable key fails the whole send. The recipient is not skipped, and the text does
        // not go out in the clear instead.
        QVERIFY(failsWith<E2EError>(Api::sendMessage("c3", QStringLiteral("Не уйдёт"))));
        QVERIFY(posts("c3").isEmpty());
    }

    void oversizedRegistryIsRefused_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sealed");
        QTest::newRow("at the limit") << 1000 << true;
        // The limit counts registry entries: 1000 are accepted and 1001 are refused.
        QTest::newRow("one over") << 1001 << false;
    }
    void oversizedRegistryIsRefused() {
        QFETCH(int, count);
        QFETCH(bool, sealed);
        keyOf("u1");
        // One peer key under many ids keeps the fixture cheap; each id still needs its own wrapped entry.
        const QString peerKey = publicKeyOfSeed(e2ecrypto::randomBytes(32));
        QJsonArray keys;
        for (int i = 0; i < count; ++i)
            keys.append(QJsonObject{
                {"key_id", QStringLiteral("k%1").arg(i)}, {"public_key", peerKey}, {"user_id", "u2"}});
        server->route("GET", "/chats/{id}/keys", [keys](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"enabled", true}, {"keys", keys}});
        });
        QString error;
        try {
            const SealedText result = await(E2E::seal("c3", QStringLiteral("Слишком много ключей")));
            QVERIFY(result.text.isEmpty());
            // Alice's own key is not in the served list and is added to it, so 1000 registry
            // entries give 1001 wrapped ones. The limit does not count that extra entry.
            QCOMPARE(wrappedKeyIds(*result.envelope).size(), count + 1);
        } catch (const E2EError& failure) {
            error = failure.detail;
        }
        // The error stays empty when sealing succeeds, so one comparison covers both rows.
        QCOMPARE(error, sealed ? QString() : QStringLiteral("too many keys in the registry"));
        if (!sealed) {
            QVERIFY(failsWith<E2EError>(Api::sendMessage("c3", QStringLiteral("Не уйдёт"))));
            QVERIFY(posts("c3").isEmpty());
        }
    }

    void registryIsFreshForTwoMinutes() {
        keyOf("u2");
        keyOf("u1");
        server->clearRequests();
        QVERIFY(await(E2E::check("c3")));
        const QDateTime fetched = clock;
        // At 119 seconds the registry fetched by check still serves seal; at exactly 120 it is
        // fetched again. Both calls share the same copy.
        clock = fetched.addSecs(119);
        await(E2E::seal("c3", QStringLiteral("раз")));
        QCOMPARE(keyFetches("c3").size(), 1);
        clock = fetched.addSecs(120);
        await(E2E::seal("c3", QStringLiteral("два")));
        QCOMPARE(keyFetches("c3").size(), 2);
    }

    void keyLoadIsSharedOnlyWithinOneAccount() {
        // The delay keeps the registration under way long enough for the other calls to arrive
        // while it runs.
        server->addFault(
            {.method = "PUT", .path = QRegularExpression("^/keys$"), .delayMs = 200, .times = 2});
        signIn("u1");
        // A QCoro task starts running when it is called, not when it is awaited, so all three
        // loads are under way before the first await.
        QCoro::Task<> first = E2E::ensure();
        QCoro::Task<> second = E2E::ensure();
        QCoro::Task<> third = E2E::ensure();
        await(std::move(first));
        await(std::move(second));
        await(std::move(third));
        // Three callers, one registration: the later calls waited for the first load instead of
        // starting their own.
        QCOMPARE(server->requestsTo("PUT", "/keys").size(), 1);
        const QString aliceKey = E2E::ownPublicKey().value_or(QString());

        // A switch while a load is under way: the next account gets a load of its own.
        E2E::resetForTests();
        server->clearRequests();
        signIn("u1");
        QCoro::Task<> alice = E2E::ensure();
        // The account changes while Alice's load is still unfinished.
        signIn("u2");
        await(E2E::ensure());
        QCOMPARE(shown(E2E::loadedAccount()), QString("u2"));
        // Alice's load finishes after Boris is in place and must not put her keys back over his.
        await(std::move(alice));
        QCOMPARE(shown(E2E::loadedAccount()), QString("u2"));
        QVERIFY(E2E::ownPublicKey() != aliceKey);
        const std::optional<QString> seed = await(SecretStore::instance().read("e2e_seed_u2"));
        QVERIFY(seed);
        // The key in use has to come from the seed stored for u2, which shows that the two loads
        // did not mix their seeds.
        QCOMPARE(shown(E2E::ownPublicKey()), publicKeyOfSeed(QByteArray::fromBase64(seed->toLatin1())));
        // The server must have the key under u2 as well. The "?" stands in when there is no key
        // id, so the lookup finds nothing and the comparison fails.
        QCOMPARE(server->data().deviceKeys.value(E2E::ownKeyId().value_or("?")).value("user_id").toString(),
                 QStringLiteral("u2"));
    }

    // Another account signs in while the registry is on its way: nothing is sealed with its keys.
    void sealingStopsWhenTheAccountChanges() {
        keyOf("u2");
        keyOf("u3");
        keyOf("u1");
        // The delay holds back the registry reply so that the switch below happens in the middle
        // of sealing.
        server->addFault(
            {.method = "GET", .path = QRegularExpression("^/chats/c3/keys$"), .delayMs = 300, .times = 1});
        QCoro::Task<SealedText> sealing = E2E::seal("c3", QStringLiteral("от Алисы"));
        signIn("u3");
        // Vera's keys are fully loaded before the sealing is awaited. Without a check after the
        // wait, Alice's text could be sealed under Vera's key.
        await(E2E::ensure());
        QCOMPARE(shown(E2E::loadedAccount()), QString("u3"));
        QVERIFY(failsWith<E2EError>(std::move(sealing)));
    }

    void keysSurviveARestart() {
        const QString keyId = keyOf("u1");
        const QString publicKey = *E2E::ownPublicKey();
        QVERIFY(!keyId.isEmpty());
        // The key id is stored together with the public key it was given for, so that a later
        // start can tell whether the two still belong together.
        QCOMPARE(shown(PrefsStore::instance().getText("e2e_kid_u1")), keyId);
        QCOMPARE(shown(PrefsStore::instance().getText("e2e_kpub_u1")), publicKey);
        // The seed is in the protected store only.
        const QString seed = testsupport::secrets().entries().value("e2e_seed_u1");
        QCOMPARE(QByteArray::fromBase64(seed.toLatin1()).size(), 32);
        PrefsStore::instance().flush();
        // Goes through each stored preference, so the seed would be found under whatever name it
        // had been saved.
        for (const QString& key : PrefsStore::instance().keys())
            QVERIFY(PrefsStore::instance().getText(key) != seed);

        // A new process whose registration fails keeps using the stored key id.
        E2E::resetForTests();
        server->addFault({.method = "PUT", .path = QRegularExpression("^/keys$"), .status = 500});
        await(E2E::ensure());
        QCOMPARE(shown(E2E::ownPublicKey()), publicKey);
        QCOMPARE(shown(E2E::ownKeyId()), keyId);

        // A stored key id of another public key is not ours.
        E2E::resetForTests();
        // The stored id now sits beside a public key that does not match the seed. With
        // registration still failing, E2E must have no id rather than use one it cannot match to
        // its key.
        PrefsStore::instance().setText("e2e_kpub_u1", publicKeyOfSeed(e2ecrypto::randomBytes(32)));
        await(E2E::ensure());
        // The public key follows from the seed, so the altered preference does not change it.
        QCOMPARE(shown(E2E::ownPublicKey()), publicKey);
        QVERIFY(!E2E::ownKeyId());
        // ... and registration is tried again at the next use.
        server->clearFaults();
        await(E2E::ensure());
        // Registering the same public key again gives back the same id.
        QCOMPARE(shown(E2E::ownKeyId()), keyId);
    }

    void unreadableSeedStore() {
        keyOf("u2");
        signIn("u1");
        // Boris has a key, so there is someone to seal for, and Alice's seed has not been loaded
        // yet, so her first use has to read the failing store.
        testsupport::secrets().setFailing(true);
        // A failed read is reported as an error. It must not be taken for a missing seed, since a
        // new one would replace the account's key.
        QVERIFY(failsWith<SecretStoreError>(E2E::ensure()));
        QVERIFY(failsWith<SecretStoreError>(E2E::check("c3")));
        QVERIFY(failsWith<SecretStoreError>(Api::sendMessage("c3", QStringLiteral("Секрет"))));
        QVERIFY(posts("c3").isEmpty());
        // Where nothing needs sealing, the text still goes.
        setSealing("c3", false);
        // Five minutes put a registry kept from before past its 120 seconds, so the send sees that
        // sealing is now off.
        clock = clock.addSecs(300);
        await(Api::sendMessage("c3", QStringLiteral("Открыто")));
        QCOMPARE(posts("c3").last().jsonObject().value("text").toString(), QStringLiteral("Открыто"));
    }

    void openedTextsAreCachedUpToALimit() {
        keyOf("u2");
        keyOf("u1");
        QStringList envelopes;
        for (int i = 0; i < 502; ++i)
            envelopes << *await(E2E::seal("c3", QString::number(i))).envelope;
        // Opening as Boris fills his own cache; what Alice sealed above does not count towards it.
        signIn("u2");
        for (int i = 0; i < 501; ++i)
            QCOMPARE(shown(await(E2E::open(envelopes[i], "c3", "u1"))), QString::number(i));
        // The first text is still there after 501 have been opened, and the 502nd pushes it out.
        // Looking it up here does not save it.
        QCOMPARE(shown(E2E::cachedEnv(envelopes[0])), QStringLiteral("0"));
        QCOMPARE(shown(await(E2E::open(envelopes[501], "c3", "u1"))), QStringLiteral("501"));
        QVERIFY(!E2E::cachedEnv(envelopes[0]));
        // The newest text has to survive, so making room must not drop the entry just added.
        QCOMPARE(shown(E2E::cachedEnv(envelopes[501])), QStringLiteral("501"));
        // Another account on this installation does not see what this one opened.
        signIn("u3");
        QVERIFY(!E2E::cachedEnv(envelopes[501]));
    }

    // What this device sealed itself is kept under the same limit: sending never grows it without end.
    void rememberedTextsShareTheLimit() {
        signIn("u1");
        // The plain text is the first argument and the envelope the second. The envelope only
        // serves as a lookup key here, so it need not be a real one, and no key has to be
        // registered.
        for (int i = 0; i < 502; ++i)
            E2E::remember(QString::number(i), QStringLiteral("envelope ") + QString::number(i));
        QVERIFY(!E2E::cachedEnv(QStringLiteral("envelope 0")));
        QCOMPARE(shown(E2E::cachedEnv(QStringLiteral("envelope 501"))), QStringLiteral("501"));
    }

    void switchingAccountsStartsAfresh() {
        keyOf("u2");
        keyOf("u3");
        keyOf("u1");
        // Leaves Alice's keys and a registry for c3 in place, both of which must be given up at
        // the switch.
        await(E2E::seal("c3", QStringLiteral("от Алисы")));
        server->clearRequests();
        signIn("u3");
        const SealedText sealed = await(E2E::seal("c3", QStringLiteral("от Веры")));
        // The clock has not moved, so Alice's registry would still count as fresh. The one fetch
        // comes from the change of account.
        QCOMPARE(keyFetches("c3").size(), 1);
        QCOMPARE(shown(E2E::loadedAccount()), QString("u3"));
        // The envelope has to carry Vera's key, not the one loaded for Alice; otherwise the last
        // line could not open it as sent by u3.
        QVERIFY(parse(*sealed.envelope).value("sp").toString() == *E2E::ownPublicKey());
        QCOMPARE(shown(openAs("u2", *sealed.envelope, "c3", "u3")), QString("от Веры"));
    }
};

QUORVANE_TEST(E2ETest)
#include "e2e_test.moc"
