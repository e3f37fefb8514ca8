#include "test_support.h"
#include "api.h"
#include "app_state.h"
#include "cache.h"
#include "io/prefs_store.h"
#include "realtime.h"
#include "io/secret_store.h"

#include <QDir>
#include <QFile>

namespace testsupport {

static MemorySecretStore* g_secrets = nullptr;

void installTestDefaults() {
    auto store = std::make_unique<MemorySecretStore>();
    g_secrets = store.get();
    SecretStore::setInstance(std::move(store));
}

MemorySecretStore& secrets() { return *g_secrets; }

void resetStores() {
    PrefsStore& prefs = PrefsStore::instance();
    QFile::remove(prefs.filePath());
    prefs.reload();
    installTestDefaults();
}

AppState& restartApp() {
    PrefsStore::instance().flush();
    PrefsStore::instance().reload();
    Api::resetForTests();
    Realtime::instance().disconnect();
    Cache::setAccountKey(QString());
    AppState& state = AppState::resetForTests();
    await(state.loadPrefs());
    return state;
}

QString saveScreen(QWidget* widget, const QString& name) {
    QString dir = qEnvironmentVariable("QUORVANE_SCREENS_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(QUORVANE_BUILD_DIR "/screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

} // namespace testsupport
