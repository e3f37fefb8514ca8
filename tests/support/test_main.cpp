#include "app/routes_table.h"
#include "core/io/secret_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace testsupport {

static QMap<QString, std::function<QObject*()>>& registry() {
    static QMap<QString, std::function<QObject*()>> classes;
    return classes;
}

bool registerTestClass(const char* name, std::function<QObject*()> make) {
    registry().insert(QString::fromLatin1(name), std::move(make));
    return true;
}

} // namespace testsupport

int main(int argc, char* argv[]) {
    // Every test process gets folders of its own, so classes can run side by side.
    QTemporaryDir sandbox;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
        const QString dir = sandbox.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        qputenv(name, dir.toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVANE_TEST", "1");

    QStringList selected;
    QList<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--class" && i + 1 < argc)
            selected << QString::fromLatin1(argv[++i]);
        else if (QByteArray(argv[i]) == "--list") {
            for (const QString& name : testsupport::registry().keys())
                std::printf("%s\n", qPrintable(name));
            return 0;
        } else
            args << argv[i];
    }
    // A misspelt class would otherwise run nothing and pass.
    for (const QString& name : std::as_const(selected)) {
        if (!testsupport::registry().contains(name)) {
            std::fprintf(stderr, "no test class named %s here (--list shows them)\n", qPrintable(name));
            return 2;
        }
    }
    int qtArgc = int(args.size());

    QApplication app(qtArgc, args.data());
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    testsupport::installTestDefaults();
    // As the client's start-up does: the screens' routes reach the concrete screens.
    routes::installRoutes();

    int failures = 0;
    const auto& classes = testsupport::registry();
    for (auto it = classes.constBegin(); it != classes.constEnd(); ++it) {
        if (!selected.isEmpty() && !selected.contains(it.key())) continue;
        std::unique_ptr<QObject> test(it.value()());
        failures += QTest::qExec(test.get(), qtArgc, args.data());
    }
    // Process-wide network objects outlive the application object, and Qt's network thread can still
    // post to them while statics are torn down; a finished run ends here instead.
    std::fflush(stdout);
    std::fflush(stderr);
    sandbox.remove();
    std::_Exit(failures == 0 ? 0 : 1);
}
