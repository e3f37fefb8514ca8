// The client program ends cleanly whichever way it is ended: the sanitizer build is started against the
// test server program and ended by closing its window, by SIGTERM (as the run script stops it), after a
// sign-out and during a call, each time with no sanitizer report, a leak included. QUORVANE_EXIT_RUNS sets
// the runs of each way (3 unless set; 10 for the full check by hand).
#include "test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

constexpr int kDefaultRuns = 3;
constexpr int kStepLimitMs = 60000;
constexpr int kEndLimitMs = 20000;

QString program(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).filePath(name);
}

int runsOfEachWay() {
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("QUORVANE_EXIT_RUNS", &ok);
    return ok && runs > 0 ? runs : kDefaultRuns;
}

// The suite's leak options, or the list of the system libraries' leftovers next to the sources.
QString leakOptions() {
    const QString set = qEnvironmentVariable("LSAN_OPTIONS");
    if (!set.isEmpty()) return set;
    return QStringLiteral("suppressions=%1/tests/lsan.supp:print_suppressions=0")
        .arg(QStringLiteral(QUORVANE_SOURCE_DIR));
}

// What a sanitizer prints when it found something.
bool hasSanitizerReport(const QString& text) {
    return text.contains(QLatin1String("AddressSanitizer")) ||
           text.contains(QLatin1String("runtime error:")) || text.contains(QLatin1String("LeakSanitizer"));
}

} // namespace

class ClientExitTest : public QObject {
    Q_OBJECT
    QProcess m_server;
    QString m_base;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(program("quorvane")), qPrintable(program("quorvane")));
        m_server.start(program("quorvane-testserver"), {"--demo", "--port", "0"});
        QVERIFY2(m_server.waitForStarted(10000), qPrintable(m_server.errorString()));
        // It makes its demo media before it listens: slow on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 60000);
        m_base = QString::fromUtf8(m_server.readLine()).trimmed().section(' ', -1);
        QVERIFY2(QUrl(m_base).port() > 0, qPrintable(m_base));
    }

    void cleanupTestCase() {
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    void endsWithStatusZeroAndNoReport_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("terminate"); // SIGTERM once the steps are done; else the last step ends it
        QTest::newRow("closing the window") << "close" << false;
        QTest::newRow("SIGTERM") << "" << true;
        QTest::newRow("after a sign-out") << "signin alice password1;signout;close" << false;
        QTest::newRow("during a call") << "signin alice password1;call c1 u2" << true;
    }
    void endsWithStatusZeroAndNoReport() {
        QFETCH(QString, steps);
        QFETCH(bool, terminate);
        // Signing in stores the session in the keyring, which needs a session bus (the test script has one).
        if (steps.contains("signin") && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
            !qEnvironmentVariableIsSet("QUORVANE_REQUIRE_KEYRING"))
            QSKIP("no session bus for the keyring");
        // With no steps the client only says it is ready.
        const QString done =
            steps.isEmpty() ? QStringLiteral("step ready")
                            : QStringLiteral("step %1 ok").arg(steps.section(';', -1).section(' ', 0, 0));
        for (int run = 1; run <= runsOfEachWay(); ++run) {
            const QString label = QStringLiteral("run %1").arg(run);
            QTemporaryDir home;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
                env.insert(name, home.filePath(QString::fromLatin1(name).toLower()));
            env.insert("QUORVANE_BASE_URL", m_base);
            env.insert("QUORVANE_TEST_SOURCES", "1");
            env.insert("QUORVANE_TEST_STEPS", steps);
            // Leaks are looked for too; the slow unwinder gives each one its whole stack, so a system
            // library's own leftover is matched by its suppression, not reported for want of frames.
            env.insert("ASAN_OPTIONS", "detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=30");
            env.insert("LSAN_OPTIONS", leakOptions());
            env.insert("UBSAN_OPTIONS", "print_stacktrace=1");
            QProcess client;
            client.setProcessEnvironment(env);
            client.start(program("quorvane"), {});
            QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));
            QString out;
            const auto said = [&] {
                out += QString::fromUtf8(client.readAllStandardOutput());
                return out;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(said().contains(done) || said().contains(" failed: ") ||
                                          client.state() == QProcess::NotRunning,
                                      qPrintable(label), kStepLimitMs);
            QVERIFY2(said().contains(done), qPrintable(label + ": " + out + client.readAllStandardError()));
            if (terminate) client.terminate();
            const bool ended = client.waitForFinished(kEndLimitMs);
            if (!ended) client.kill();
            const QString errors = QString::fromUtf8(client.readAllStandardError());
            // A report's head says what it found; without one, the end of what the client printed.
            const qsizetype head = errors.indexOf(QStringLiteral("ERROR: "));
            const QString why = label + ":\n" + (head >= 0 ? errors.mid(head, 6000) : errors.right(6000));
            // A failure's message is cut to a kilobyte: what the client said goes out whole beside it.
            if (!ended || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0 ||
                hasSanitizerReport(errors))
                qWarning().noquote() << why;
            QVERIFY2(ended, qPrintable(why));
            QVERIFY2(client.exitStatus() == QProcess::NormalExit, qPrintable(why));
            QVERIFY2(client.exitCode() == 0, qPrintable(why));
            QVERIFY2(!hasSanitizerReport(errors), qPrintable(why));
            if (steps.contains("call ")) {
                // The call ended before the process did, its media closed.
                QFile log(home.filePath("xdg_data_home/Quorvane/Quorvane/quorvane_call.log"));
                QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(label + ": " + log.fileName()));
                const QByteArray text = log.readAll();
                const QByteArray call = text.mid(text.indexOf("--- outgoing call"));
                QVERIFY2(call.contains("finish: ") && call.contains("teardown: done"), text.constData());
            }
        }
    }
};

QUORVANE_TEST(ClientExitTest)
#include "exit_test.moc"
