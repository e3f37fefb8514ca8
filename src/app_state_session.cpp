#include "app_state.h"
#include "io/secret_store.h"

#include <QJsonDocument>

// The stored session as the start-up needs it: the saved accounts.
QCoro::Task<> AppState::_loadSession() {
    SecretStore& secrets = SecretStore::instance();
    if (auto stored = co_await secrets.read(QStringLiteral("accounts"))) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        if (doc.isArray())
            accounts = doc.array();
    }
}
