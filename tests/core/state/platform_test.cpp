#include "core/io/local_files_io.h"
#include "core/platform.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

using testsupport::await;

class PlatformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void diagnosticSwitches_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("unset") << false << QByteArray() << false;
        QTest::newRow("empty") << true << QByteArray("") << false;
        QTest::newRow("zero") << true << QByteArray("0") << false;
        QTest::newRow("one") << true << QByteArray("1") << true;
        QTest::newRow("text") << true << QByteArray("yes") << true;
    }
    void diagnosticSwitches() {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        if (set)
            qputenv("QUORVANE_NO_SOUNDS", value);
        else
            qunsetenv("QUORVANE_NO_SOUNDS");
        QCOMPARE(diagFlag("NO_SOUNDS"), on);
        qunsetenv("QUORVANE_NO_SOUNDS");
    }

    void tempFilesAreDistinctAndPrivate() {
        const QString a = await(writeTempBytes("first"));
        const QString b = await(writeTempBytes("second"));
        QVERIFY(a != b);
        for (const QString& path : {a, b}) {
            QVERIFY(QFileInfo(path).fileName().endsWith("_cover.png"));
            QVERIFY(QFileInfo(path).fileName().section('_', 0, 0).toLongLong() > 0);
            QVERIFY(localExists(path));
        }
        QCOMPARE(await(readLocalBytes(a)), QByteArray("first"));
        QCOMPARE(await(readLocalBytes(b)), QByteArray("second"));
        const QString dir = await(tempDirPath());
        QCOMPARE(QFileInfo(a).absolutePath(), dir);
        QCOMPARE(QFile::permissions(dir) & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther), QFile::Permissions());
    }

    void fileHelpersNeverRaise() {
        QVERIFY(!localExists(QString()));
        QVERIFY(!localExists(QStringLiteral("/no/such/file")));
        deleteLocal(QStringLiteral("/no/such/file"));
        deleteLocal(QString());
        const QString path = await(writeTempBytes("x"));
        deleteLocal(path);
        QVERIFY(!localExists(path));
        bool failed = false;
        try {
            await(readLocalBytes(QStringLiteral("/no/such/file")));
        } catch (...) {
            failed = true;
        }
        QVERIFY(failed);
    }

    void windowSetUp() {
        QWidget window;
        initDesktopWindow(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(window.minimumSize(), QSize(400, 600));
        window.resize(100, 100);
        QVERIFY(window.width() >= 400 && window.height() >= 600);

        setAppWindow(nullptr);
        QVERIFY(appWindowFocused()); // cannot tell: counts as focused
        setAppWindow(&window);
        window.showMinimized();
        QVERIFY(!appWindowFocused());
        bringAppToFront();
        QVERIFY(!window.isMinimized());
        setAppWindow(nullptr);
    }
};

QUORVANE_TEST(PlatformTest)
#include "platform_test.moc"
