/*
 * Checks environment switches, temporary file helpers and main window handling against the real
 * system. The file tests go through the app's own temporary folder, whose place follows TMPDIR and
 * whose name holds the user id. The environment, the media cache and the registered app window
 * belong to the whole process, so a test that changes them has to put them back for those that run
 * after it.
 */
#include "../api/api_test_support.h"
#include "core/io/local_files_io.h"
#include "core/media_cache.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/app_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <unistd.h>

using testsupport::await;

class PlatformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A separate column says whether the variable is set at all, since an empty value and an
    // absent one are different states that must both read as off.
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
        // diagFlag takes the name without its QUORVANE_ prefix. Any text other than an empty one
        // or 0 in these rows switches the flag on.
        QCOMPARE(diagFlag("NO_SOUNDS"), on);
        qunsetenv("QUORVANE_NO_SOUNDS");
    }

    void tempFilesAreDistinctAndPrivate() {
        const QString a = await(writeTempBytes("first"));
        const QString b = await(writeTempBytes("second"));
        QVERIFY(a != b);
        for (const QString& path : {a, b}) {
            QVERIFY(QFileInfo(path).fileName().endsWith("_cover.png"));
            // The part before the first underscore must be a positive number. toLongLong gives 0
            // for text that is not a number, so this one comparison covers both.
            QVERIFY(QFileInfo(path).fileName().section('_', 0, 0).toLongLong() > 0);
            QVERIFY(localExists(path));
        }
        QCOMPARE(await(readLocalBytes(a)), QByteArray("first"));
        QCOMPARE(await(readLocalBytes(b)), QByteArray("second"));
        const QString dir = await(tempDirPath());
        QCOMPARE(QFileInfo(a).absolutePath(), dir);
        // The mask keeps three rights, and comparing with an empty set requires that none of them
        // is granted.
        QCOMPARE(QFile::permissions(dir) & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    // Asking about or deleting a path that is empty or missing is no error. Reading is different:
    // a missing file must raise, or it would look like an empty one.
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

    // Someone else got to the folder's name first: nothing is written there and its rights stay as found.
    void foreignTempFolderIsRefused_data() {
        QTest::addColumn<QString>("squatter");
        QTest::newRow("link to another folder") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("owned by another user") << "owner";
        QTest::newRow("a file") << "file";
    }
    void foreignTempFolderIsRefused() {
        QFETCH(QString, squatter);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // An empty optional records that TMPDIR was not set, so the restore removes it again
        // instead of leaving it set to an empty value.
        const std::optional<QByteArray> savedTmp =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        qputenv("TMPDIR", QFile::encodeName(root.path()));
        // The guard also runs when a check or a skip leaves the test early. It is declared after
        // root, so TMPDIR is back before the folder it pointed to is deleted.
        const auto restore =
            qScopeGuard([&] { savedTmp ? qputenv("TMPDIR", *savedTmp) : qunsetenv("TMPDIR"); });
        // This must be the very name tempDirPath builds, for example quorvane-1000 for user id
        // 1000; otherwise nothing stands in its way and the test proves nothing.
        const QString name = root.path() + QStringLiteral("/quorvane-") + QString::number(getuid());
        const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        // Others may read this folder on purpose: if the code tightened rights through the link,
        // the comparison with the saved rights would show it.
        QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther);
        const QFile::Permissions before = QFile::permissions(elsewhere);
        if (squatter == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, name));
        } else if (squatter == QLatin1String("dangling")) {
            // The target is never created. A plain existence check follows the link and reports
            // the name as free, so this case needs a look at the link itself.
            QVERIFY(QFile::link(root.path() + QStringLiteral("/nothing"), name));
        } else if (squatter == QLatin1String("owner")) {
            QVERIFY(QDir().mkpath(name));
            QFile::setPermissions(name, before);
            if (chown(QFile::encodeName(name).constData(), 65534, 65534) != 0)
                QSKIP("changing a folder's owner needs root");
        } else {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        QVERIFY(apitest::failsWith<FormatError>(tempDirPath()));
        QVERIFY(apitest::failsWith<FormatError>(writeTempBytes("secret")));
        // The media cache keeps its files there too: it fetches nothing it could not keep.
        MediaCache::resetForTests();
        TestServer server;
        QVERIFY(server.start());
        server.data().media.insert(QStringLiteral("a.png"), QByteArray(1024, 'a'));
        QVERIFY(!await(MediaCache::file(server.baseUrlText() + QStringLiteral("/media/a.png"))));
        // The server does have the file, so an empty request list shows that the cache gave up
        // before asking, not that a download failed.
        QVERIFY(server.requests().isEmpty());
        // Reset once more, so that no cache state from the refused folder reaches later tests.
        MediaCache::resetForTests();
        QVERIFY(QDir(elsewhere).isEmpty());
        QCOMPARE(QFile::permissions(elsewhere), before);
        if (squatter == QLatin1String("owner")) {
            QCOMPARE(QFile::permissions(name), before);
            QVERIFY(QDir(name).isEmpty());
        }
    }

    void windowSetUp() {
        QWidget window;
        initDesktopWindow(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(window.minimumSize(), QSize(400, 600));
        window.resize(100, 100);
        // The request for 100 by 100 is held at the minimum size set above.
        QVERIFY(window.width() >= 400 && window.height() >= 600);

        setAppWindow(nullptr);
        QVERIFY(appWindowFocused()); // cannot tell: counts as focused
        setAppWindow(&window);
        window.showMinimized();
        QVERIFY(!appWindowFocused());
        bringAppToFront();
        QVERIFY(!window.isMinimized());
        // The window is a local object, so its pointer is withdrawn before it is destroyed.
        setAppWindow(nullptr);
    }
};

QUORVANE_TEST(PlatformTest)
#include "platform_test.moc"
