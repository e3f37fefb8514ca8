#include "call_rig.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace callrig;

namespace {

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n');
}

// Whether a descriptor of this process has the file open.
bool openByThisProcess(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System))
        if (fd.symLinkTarget() == target) return true;
    return false;
}

// The entries of the log, without their stamps (headers and filler left out).
QStringList textsOf(const QString& path) {
    static const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
    QStringList texts;
    for (const QString& line : linesOf(path))
        if (stamped.match(line).hasMatch()) texts << line.mid(25);
    return texts;
}

} // namespace

class CallDiagTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { CallDiag::resetForTests({}); }

    void eachOpenWritesAHeaderAndEntriesAreStamped() {
        QTemporaryDir folder;
        CallDiag::resetForTests(folder.path());
        CallDiag::log("first");
        CallDiag::resetForTests(folder.path());
        CallDiag::log("second");
        const QStringList lines = linesOf(folder.filePath("quorvane_call.log"));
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

    // The cap holds on every line, not only when the file is first opened: the line after the one that
    // passed it starts a fresh file, and the full one is kept as the older file.
    void aLogPastTheCapMovesAsideOnTheNextLine_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("atOpening"); // moved aside before the opening header
        QTest::addColumn<bool>("split");     // some of the lines went to the older file
        QTest::newRow("passes the cap on a later line") << CallDiag::kMaxKeptBytes - 100 << false << true;
        QTest::newRow("exactly at the cap") << CallDiag::kMaxKeptBytes << false << false;
        QTest::newRow("past the cap when opened") << CallDiag::kMaxKeptBytes + 1 << true << false;
    }
    void aLogPastTheCapMovesAsideOnTheNextLine() {
        QFETCH(qint64, size);
        QFETCH(bool, atOpening);
        QFETCH(bool, split);
        QTemporaryDir folder;
        const QString path = folder.filePath("quorvane_call.log");
        const QString aside = folder.filePath("quorvane_call.log.1");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.resize(size));
        old.close();
        CallDiag::resetForTests(folder.path());
        QStringList written;
        for (int i = 0; i < 10; ++i) {
            written << QStringLiteral("line %1").arg(i);
            CallDiag::log(written.last());
        }
        QVERIFY(QFile::exists(aside));
        QVERIFY(QFileInfo(aside).size() <= CallDiag::kMaxKeptBytes + 100);
        QVERIFY(QFileInfo(path).size() < 1024);
        // Nothing lost, nothing twice: the older file's lines, then the fresh one's.
        const QStringList fresh = textsOf(path);
        QVERIFY(!fresh.isEmpty());
        QCOMPARE(textsOf(aside) + fresh, written);
        QCOMPARE(linesOf(path).contains(CallDiag::kHeader), atOpening);
        QCOMPARE(fresh.size() < written.size(), split);
    }

    void aFolderThatCannotBeMadeMeansNoFile() {
        // A folder under a plain file can never be made, whoever runs the test.
        QTemporaryDir root;
        QFile blocker(root.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CallDiag::resetForTests(root.filePath("blocker/data"));
        CallDiag::log("nowhere");
        QCOMPARE(CallDiag::path(), QString());
        QVERIFY(!CallDiag::isOpen());
    }

    // The log is the client's own data, whatever folder it was started from.
    void theLogLivesInTheDataFolder() {
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        // A log an older build left next to the program is not this one's doing.
        const QString nextToProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath("quorvane_call.log");
        QFile::remove(nextToProgram);
        CallDiag::resetToDataFolderForTests();
        CallDiag::log("here");
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!data.isEmpty());
        QCOMPARE(CallDiag::path(), QDir(data).filePath("quorvane_call.log"));
        QVERIFY(textsOf(CallDiag::path()).contains("here"));
        QVERIFY(!QFile::exists(elsewhere.filePath("quorvane_call.log")));
        QVERIFY(!QFile::exists(nextToProgram));
        QFile::remove(CallDiag::path());
    }

    // An idle engine runs no tick and writes nothing on its own; in a call it ticks every second with
    // the file held open, and both end with the call's teardown.
    void theTickAndTheOpenFileFollowTheCall() {
        QTemporaryDir folder;
        Rig rig;
        CallDiag::resetForTests(folder.path());
        Side& alice = rig.add("u1", "dev_alice"); // log tick every 20 ms
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        const QString path = folder.filePath("quorvane_call.log");
        QVERIFY(!alice.e().logTickRunningForTests());
        QVERIFY(!boris.e().logTickRunningForTests());
        QVERIFY(!CallDiag::isOpen());
        QVERIFY(!openByThisProcess(path));
        QVERIFY(textsOf(path).first().startsWith("app start rss="));
        QVERIFY(textsOf(path).first().contains("flags: NO_STATS=false NO_ANIM=false NO_SOUNDS="));
        QVERIFY(textsOf(path).first().contains("QT_QPA_PLATFORM="));
        const qsizetype idleLines = textsOf(path).size();

        rig.ring(alice, boris, "c1");
        QVERIFY(boris.e().logTickRunningForTests());
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 5000);
        QVERIFY(alice.e().logTickRunningForTests());
        QVERIFY(openByThisProcess(path));
        QTRY_VERIFY(textsOf(path).filter(QRegularExpression("^call active rss=")).size() >= 8);
        alice.e().hangup();
        QTRY_VERIFY(textsOf(path).filter("teardown: done").size() >= 2);
        QTRY_VERIFY(!openByThisProcess(path));
        QVERIFY(!CallDiag::isOpen());
        QVERIFY(!alice.e().logTickRunningForTests());
        QVERIFY(!boris.e().logTickRunningForTests());
        QVERIFY(textsOf(path).mid(0, idleLines).filter("idle").isEmpty());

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
