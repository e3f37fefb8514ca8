/*
 * Takes the in-memory secret store and the real keyring through the same write, read and remove
 * steps, so that one can stand in for the other. Calls are awaited; a missing key reads as an
 * empty optional.
 */
#include "core/errors.h"
#include "core/io/secret_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>
#include <QUuid>

using testsupport::await;

class SecretStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void memoryStoreBehavesLikeTheKeyring() {
        MemorySecretStore store;
        QVERIFY(!await(store.read("token")));
        await(store.write("token", "abc"));
        QCOMPARE(await(store.read("token")), std::optional<QString>("abc"));
        await(store.remove("token"));
        await(store.remove("token")); // removing twice is fine
        QVERIFY(!await(store.read("token")));
        store.setFailing(true);
        // A failure must raise and not answer empty, or a caller would take it for a token that
        // was never stored.
        QVERIFY_THROWS_EXCEPTION(SecretStoreError, await(store.read("token")));
    }

    // Runs against the session keyring that the test script unlocks.
    void keyringRoundTrip() {
        KeychainSecretStore store(QStringLiteral("Quorvane-test"));
        // A random key keeps runs that share one keyring apart.
        const QString key = QStringLiteral("probe_") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            await(store.write(key, QStringLiteral("значение")));
        } catch (const SecretStoreError& e) {
            // Only the first write may lead to a skip, and not where the environment demands a
            // keyring. Once it succeeds, later errors are real failures.
            if (qEnvironmentVariableIsSet("QUORVANE_REQUIRE_KEYRING"))
                QFAIL(qPrintable(e.detail));
            QSKIP("no keyring in this environment");
        }
        QCOMPARE(await(store.read(key)), std::optional<QString>(QStringLiteral("значение")));
        await(store.remove(key));
        QVERIFY(!await(store.read(key)));
    }
};

QUORVANE_TEST(SecretStoreTest)
#include "secret_store_test.moc"
