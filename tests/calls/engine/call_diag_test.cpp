#include "call_rig.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>

using namespace callrig;

namespace {

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n');
}

QStringList textsOf(const QString& path) {
    QStringList texts;
    for (const QString& line : linesOf(path))
        if (line.size() > 25 && line != CallDiag::kHeader) texts << line.mid(25);
    return texts;
}

} // namespace

class CallDiagTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { CallDiag::resetForTests({}, {}); }

    void eachOpenWritesAHeaderAndEntriesAreStamped() {
        QTemporaryDir exe;
        CallDiag::resetForTests(exe.path(), {});
        CallDiag::log("first");
        CallDiag::resetForTests(exe.path(), {});
        CallDiag::log("second");
        const QStringList lines = linesOf(exe.filePath("quorvane_call.log"));
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QString());
        QCOMPARE(lines[1], CallDiag::kHeader);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  first$")
                    .match(lines[2])
                    .hasMatch());
        QCOMPARE(lines[3], QString());
        QCOMPARE(lines[4], CallDiag::kHeader);
        QVERIFY(lines[5].endsWith("  second"));
        QVERIFY(CallDiag::rssMb() > 0);
    }

    void aLogBeyondTheLimitIsStartedAfresh_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        QTest::newRow("exactly 4 MiB") << qint64(4194304) << true;
        QTest::newRow("one byte more") << qint64(4194305) << false;
    }
    void aLogBeyondTheLimitIsStartedAfresh() {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        QTemporaryDir exe;
        QFile old(exe.filePath("quorvane_call.log"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.resize(size));
        old.close();
        CallDiag::resetForTests(exe.path(), {});
        CallDiag::log("x");
        const qint64 tail = 1 + CallDiag::kHeader.toUtf8().size() + 1 + 23 + 2 + 1 + 1;
        QCOMPARE(QFileInfo(old.fileName()).size(), kept ? size + tail : tail);
    }

    void anUnwritableExecutableFolderFallsBackAndNeitherMeansNoFile() {
        // A folder under a plain file can never be made, whoever runs the test.
        QTemporaryDir root;
        QFile blocker(root.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString unwritable = root.filePath("blocker/exe");
        const QString fallback = root.filePath("fallback");
        CallDiag::resetForTests(unwritable, fallback);
        CallDiag::log("here");
        QCOMPARE(CallDiag::path(), fallback + "/quorvane_call.log");
        QVERIFY(textsOf(CallDiag::path()).contains("here"));

        CallDiag::resetForTests(unwritable, root.filePath("blocker/fallback"));
        CallDiag::log("nowhere");
        QCOMPARE(CallDiag::path(), QString());
    }

    void memoryLinesEveryFifteenthIdleTickAndEveryTickInACall() {
        QTemporaryDir exe;
        Rig rig;
        CallDiag::resetForTests(exe.path(), {});
        Side& alice = rig.add("u1", "dev_alice"); // log tick every 20 ms
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        QTest::qWait(20 * 31 + 10);
        const QString path = exe.filePath("quorvane_call.log");
        const int idle = int(textsOf(path).filter(QRegularExpression("^idle rss=\\d+MB$")).size());
        // Two engines, each with lines at ticks 0, 15 and 30.
        QVERIFY2(idle >= 4 && idle <= 6, qPrintable(QString::number(idle)));
        QVERIFY(textsOf(path).first().startsWith("app start rss="));
        QVERIFY(textsOf(path).first().contains("flags: NO_STATS=false NO_ANIM=false NO_SOUNDS="));
        QVERIFY(textsOf(path).first().contains("QT_QPA_PLATFORM="));

        rig.ring(alice, boris, "c1");
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 5000);
        QTest::qWait(20 * 10);
        const int inCall = int(textsOf(path).filter(QRegularExpression("^call active rss=")).size());
        QVERIFY2(inCall >= 8, qPrintable(QString::number(inCall)));
        alice.e().hangup();
        QTRY_VERIFY(textsOf(path).filter("teardown: done").size() >= 1);

        QStringList order;
        for (const QString& text : textsOf(path))
            for (const char* prefix :
                 {"--- outgoing", "finish:", "teardown: close pc", "teardown: pc closed", "teardown: done"})
                if (text.startsWith(prefix) && (order.isEmpty() || order.last() != prefix)) order << prefix;
        const qsizetype start = order.indexOf("--- outgoing");
        QVERIFY(start >= 0);
        QCOMPARE(order.mid(start, 5), (QStringList{"--- outgoing", "finish:", "teardown: close pc",
                                                   "teardown: pc closed", "teardown: done"}));
    }

    void teardownClosesBeforeReleasingEvenWhenClosingIsSlow() {
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        alice.media->script.closeDelayMs = 200; // beyond the scaled 1500 ms limit (30 ms)
        rig.ring(alice, boris, "c1");
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 5000);
        alice.e().hangup();
        QTRY_COMPARE_WITH_TIMEOUT(alice.media->livePeerConnections(), 0, 2000);
        const QStringList events = alice.media->events->filter(" pc ");
        QCOMPARE(events.size(), 3);
        QVERIFY(events[0].startsWith("close pc"));
        QVERIFY(events[1].startsWith("closed pc"));
        QVERIFY(events[2].startsWith("release pc") && !events[2].endsWith("unclosed"));
    }
};

QUORVANE_TEST(CallDiagTest)
#include "call_diag_test.moc"
