// The protected store of the operating system: tokens, saved accounts and key seeds live here and
// nowhere else. The product uses the desktop keyring; tests put an in-memory store in its place.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Nothing when no entry exists; SecretStoreError when the store cannot answer.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing an entry that does not exist is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;

    // The store in use; the keyring unless replaced.
    static SecretStore& instance();
    static void setInstance(std::unique_ptr<SecretStore> store);
};

class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Quorvane"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Tests can make every operation fail, as a locked or missing keyring does.
    void setFailing(bool failing) { m_failing = failing; }
    const QHash<QString, QString>& entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
    bool m_failing = false;
};
