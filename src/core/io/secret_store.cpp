/*
 * Reads, writes and removes secrets through desktop keyring jobs, with an in-memory store offering
 * the same interface. Each keyring operation sets up a job, awaits runJob and then turns the job's
 * error code into a result or a SecretStoreError. One process-wide slot holds the store in use and
 * is filled with the keyring store on first need.
 */
#include "core/io/secret_store.h"
#include "core/errors.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

std::unique_ptr<SecretStore>& currentSecretStore() {
    static std::unique_ptr<SecretStore> store;
    return store;
}

constexpr int kJobTimeoutMs = 10000;

// Starts a keychain job and waits for its end, at most kJobTimeoutMs: a keyring that never answers
// must not hang its caller. The job may finish inside start(), so the wait is connected first.
QCoro::Task<> runJob(QKeychain::Job* job) {
    // The job has to outlive its finished signal, because the callers read its error and text
    // after runJob returns.
    job->setAutoDelete(false);
    // Without a keyring the job then fails instead of storing the secret in plain text.
    job->setInsecureFallback(false);
    auto done = std::make_shared<QPromise<void>>();
    auto timedOut = std::make_shared<bool>(false);
    QFuture<void> finished = done->future();
    done->start();
    auto settle = [done] {
        // Both the job's end and the timer call this; whichever comes second finds the wait
        // already over.
        if (!done->future().isFinished())
            done->finish();
    };
    QObject::connect(job, &QKeychain::Job::finished, job, settle);
    // With the job as context, the timer is dropped once the job is deleted, so a finished job
    // leaves no late timeout behind.
    QTimer::singleShot(kJobTimeoutMs, job, [settle, timedOut] {
        *timedOut = true;
        settle();
    });
    job->start();
    co_await finished;
    if (*timedOut) {
        // Let the job end by itself; it deletes itself then.
        job->setAutoDelete(true);
        // The exception passes straight through the callers' co_await, so they do not touch the
        // job after a timeout.
        throw SecretStoreError(QStringLiteral("the keyring did not answer"));
    }
    // Deletion waits for the event loop, which leaves the caller time to read the job's outcome on
    // resuming.
    job->deleteLater();
}

} // namespace

SecretStore& SecretStore::instance() {
    auto& store = currentSecretStore();
    if (!store)
        store = std::make_unique<KeychainSecretStore>();
    return *store;
}

// Destroys the previous store, so references obtained from instance() before this call must not be
// used any more. Passing null makes the next instance() create the keyring store again.
void SecretStore::setInstance(std::unique_ptr<SecretStore> store) { currentSecretStore() = std::move(store); }

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    co_await runJob(job);
    // A missing entry is also reported as an error, so it is sorted out before the general check.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecretStoreError(job->errorString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError)
        throw SecretStoreError(job->errorString());
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecretStoreError(job->errorString());
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    if (m_failing)
        throw SecretStoreError(QStringLiteral("store unavailable"));
    // A stored empty text is still an entry and is returned as such; only an absent key gives
    // nothing.
    auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value) {
    if (m_failing)
        throw SecretStoreError(QStringLiteral("store unavailable"));
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key) {
    if (m_failing)
        throw SecretStoreError(QStringLiteral("store unavailable"));
    m_entries.remove(key);
    co_return;
}
