#include "core/process_wide.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>

namespace {

struct Probe {
    int value = 7;
};

} // namespace

// Run only as a child of ProcessWideTest (it ends every process-wide object of its process): it keeps an
// object, ends the process's objects, then asks for the object again.
class ProcessWideEndedUseProbe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void askAfterTheEnd() {
        const auto kept = processwide::keep(new Probe);
        QCOMPARE(kept->value, 7);
        processwide::endAll();
        std::printf("asking again\n");
        std::fflush(stdout);
        QCOMPARE(kept->value, 7); // must not come back
    }
};

// Registered by hand, not by QUORVANE_TEST: it is no ctest entry of its own.
static const bool probeRegistered =
    testsupport::registerTestClass("ProcessWideEndedUseProbe", [] { return new ProcessWideEndedUseProbe; });

class ProcessWideTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An object asked for after the end is never handed out: the process stops with a logged fatal. Shown
    // in a child process, since the end takes every process-wide object of its process.
    void askingAfterTheEndFailsLoudly() {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--class", "ProcessWideEndedUseProbe"});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(out.contains("asking again"), out.constData());
        QVERIFY2(out.contains("asked for after the process ended it"), out.constData());
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
    }
};

QUORVANE_TEST(ProcessWideTest)
#include "process_wide_test.moc"
