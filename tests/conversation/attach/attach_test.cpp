/*
 * Sends attachments by three ways in, the attach sheet, the pick functions and drops on the
 * conversation, and checks both ends: the uploads and posts that reached the demo server, and the
 * toast and provisional message on the screen. The fakes have to hold their answers before a pick
 * begins. Sending goes on after a drop returns, so posts are polled for; the refused video and the
 * read-only chat are judged once the network has fallen quiet.
 */
#include "attach_fixture.h"
#include "test_registry.h"
#include "ui/effects.h"

using namespace attachtest;

class AttachTest : public QObject {
    Q_OBJECT
    ScreenSession ss;
    Seams seams;
    // Lives as long as the test object, not one slot, so a file is written over when a later test
    // makes the same name.
    Files files;

    // The pattern's %1 counts from 0: three names from "p%1.png" are p0.png, p1.png and p2.png, in
    // that order. The drop test relies on the order to tell which files were kept.
    QStringList makeMany(int n, const QString& pattern) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << files.make(pattern.arg(i));
        return out;
    }

private Q_SLOTS:
    void init() {
        ss.begin();
        seams.install();
    }
    void cleanup() {
        // The session ends first, while the fakes are still installed, so what it closes does not
        // meet the product's pickers.
        ss.end();
        seams.remove();
    }

    // What follows the last dot decides, in either case of letters: a.b.heic reads as heic,
    // photo.jpg.txt as txt. No dot, or nothing after it, makes a plain file.
    void kinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("upper-case JPG") << "photo.JPG"
                                        << "image";
        QTest::newRow("heic") << "a.b.heic"
                              << "image";
        QTest::newRow("gif") << "x.gif"
                             << "image";
        QTest::newRow("upper-case MKV") << "clip.MKV"
                                        << "video";
        QTest::newRow("3gp") << "old.3gp"
                             << "video";
        QTest::newRow("zip") << "archive.zip"
                             << "file";
        QTest::newRow("no dot") << "README"
                                << "file";
        QTest::newRow("dot at the end") << "strange."
                                        << "file";
        QTest::newRow("jpg in the middle") << "photo.jpg.txt"
                                           << "file";
    }
    void kinds() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QCOMPARE(mediaKindForName(name), kind);
    }

    // Through the attach sheet: twelve photos picked, the first ten sent, nothing said about the rest.
    void twelvePickedPhotosSendTen() {
        // Set before the tap, because the fake hands out whatever the field holds when the tile
        // calls it.
        seams.pickers->images = makeMany(12, "p%1.png");
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        tap(screen->composer()->inputBar()->attachButton());
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = overlayNamed(screen, "attachSheet")));
        for (const char* label : {"Фото", "Видео", "Файл", "Место", "Контакт"})
            QVERIFY2(sheet->findChild<QWidget*>(QString("attach-") + label), label);
        tap(sheet->findChild<QWidget*>("attach-Фото"));
        QTRY_COMPARE_WITH_TIMEOUT(posts(ss.s.server.get(), "c1").size(), 10, 8000);
        // Counted apart from the posts: an upload for an eleventh picture would show here even
        // without a message.
        QCOMPARE(uploads(ss.s.server.get()), 10);
        for (const QJsonObject& post : posts(ss.s.server.get(), "c1"))
            QCOMPARE(post.value("kind").toString(), QString("image"));
        // The pictures went through the image step: scaled copies, not the originals.
        const QByteArray body = ss.s.server->requestsTo("POST", "/upload").first().body;
        QVERIFY(body.contains("_upload.jpg"));
        QVERIFY(!body.contains("p0.png"));
        QCOMPARE(toastText(screen), QString());
    }

    void pickerFailuresSayWhat_data() {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("message");
        QTest::newRow("photos") << 0 << "Нет доступа к галерее";
        QTest::newRow("video") << 1 << "Нет доступа к видео";
        QTest::newRow("file") << 2 << "Не удалось выбрать файл";
    }
    // Calls the pick functions directly, without the sheet. The await runs to the end of the task,
    // so the failure has been turned into a toast by then and no polling is needed.
    void pickerFailuresSayWhat() {
        QFETCH(int, tile);
        QFETCH(QString, message);
        seams.pickers->fail = true;
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        if (tile == 0) testsupport::await(pickMultiImages(screen));
        if (tile == 1) testsupport::await(pickVideo(screen));
        if (tile == 2) testsupport::await(pickFile(screen));
        QCOMPARE(toastText(screen), message);
        QCOMPARE(uploads(ss.s.server.get()), 0);
    }

    // The picked video's length read from the file: over ten minutes is refused with a word; a length
    // that cannot be read lets the video go as before.
    void videoLengthLimit_data() {
        QTest::addColumn<int>("seconds"); // 0: not a video the probe can read
        QTest::addColumn<bool>("sent");
        QTest::newRow("590 s goes") << 590 << true;
        QTest::newRow("620 s is refused") << 620 << false;
        QTest::newRow("unreadable length goes") << 0 << true;
    }
    void videoLengthLimit() {
        QFETCH(int, seconds);
        QFETCH(bool, sent);
        // clip gives an empty path when GStreamer fails; the next check catches that, before a
        // missing clip could pass for an unreadable one. For 0 seconds, clip.mp4 holds text and
        // not a video.
        seams.pickers->video = seconds > 0 ? files.clip("clip.webm", seconds) : files.make("clip.mp4");
        QVERIFY(!seams.pickers->video->isEmpty());
        if (seconds > 0) {
            const std::optional<qint64> length = testsupport::await(videoDuration(*seams.pickers->video));
            // Three seconds of slack, more than one frame of two seconds, still keep the rows
            // apart: 590 s may read as nearly 593 s and 620 s as little over 617 s, on either side
            // of the 600 s limit.
            QVERIFY(length && qAbs(*length - seconds * 1000) < 3000);
        }
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        testsupport::await(pickVideo(screen));
        if (sent) {
            QTRY_COMPARE(posts(ss.s.server.get(), "c1").size(), 1);
            QCOMPARE(posts(ss.s.server.get(), "c1").first().value("kind").toString(), QString("video"));
            QVERIFY(toastText(screen) != QStringLiteral("Видео должно быть не длиннее 10 минут"));
        } else {
            QCOMPARE(toastText(screen), QStringLiteral("Видео должно быть не длиннее 10 минут"));
            // An upload that started late would be missed by an immediate count.
            QVERIFY(testsupport::networkQuiet());
            QCOMPARE(uploads(ss.s.server.get()), 0);
            QVERIFY(posts(ss.s.server.get(), "c1").isEmpty());
        }
    }

    void pickedFileGoesWithItsBareName() {
        seams.pickers->file = files.make("отчёт.pdf");
        seams.pickers->video = files.make("clip.mp4");
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        testsupport::await(pickFile(screen));
        testsupport::await(pickVideo(screen));
        QTRY_COMPARE(posts(ss.s.server.get(), "c1").size(), 2);
        // Keyed by kind with the file name as the value, which works because one of each kind is
        // sent. The picker gave full paths in the temporary folder; the post carries the last
        // part.
        QMap<QString, QString> kindByName;
        for (const QJsonObject& post : posts(ss.s.server.get(), "c1"))
            kindByName.insert(post.value("kind").toString(), post.value("file_name").toString());
        QCOMPARE(kindByName.value("file"), QString("отчёт.pdf"));
        QVERIFY(kindByName.contains("video"));
    }

    // Dropped files: folders left out, ten at most, each with a word when it applies.
    void drops_data() {
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("twelve files") << 12 << false << 10 << "За раз — не больше 10 файлов";
        QTest::newRow("a folder and two files") << 2 << true << 2 << "Папки не отправляются — только файлы";
        QTest::newRow("both: the second word stays") << 11 << true << 10 << "За раз — не больше 10 файлов";
        QTest::newRow("three files") << 3 << false << 3 << "";
    }
    void drops() {
        QFETCH(int, fileCount);
        QFETCH(bool, folder);
        QFETCH(int, sent);
        QFETCH(QString, message);
        QStringList paths;
        if (folder) paths << files.folder("album");
        paths << makeMany(fileCount, "doc%1.txt");
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        dropFiles(screen, paths);
        QCOMPARE(toastText(screen), message);
        QTRY_COMPARE_WITH_TIMEOUT(posts(ss.s.server.get(), "c1").size(), sent, 8000);
        QCOMPARE(uploads(ss.s.server.get()), sent);
        QStringList names;
        for (const QJsonObject& post : posts(ss.s.server.get(), "c1"))
            names << post.value("file_name").toString();
        // Posts may arrive in another order than the files were dropped, so sorted names are
        // compared. The expected ones run from doc0.txt to the number sent, which shows that the
        // first files are kept and the tail is cut.
        names.sort();
        QStringList expected;
        for (int i = 0; i < sent; ++i)
            expected << QString("doc%1.txt").arg(i);
        expected.sort();
        QCOMPARE(names, expected);
    }

    void droppedKindsAndBareNames() {
        const QStringList paths{files.make("photo.JPG"), files.make("clip.MKV"), files.make("archive.zip"),
                                files.make("README")};
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        dropFiles(screen, paths);
        QTRY_COMPARE(posts(ss.s.server.get(), "c1").size(), 4);
        QMap<QString, QString> kindOf;
        for (const QJsonObject& post : posts(ss.s.server.get(), "c1"))
            kindOf.insert(post.value("file_name").toString(), post.value("kind").toString());
        // The kind follows the name: clip.MKV holds text and still goes as a video. photo.JPG
        // keeps its name in the post, though pictures are uploaded as scaled copies.
        const QMap<QString, QString> expected{
            {"photo.JPG", "image"}, {"clip.MKV", "video"}, {"archive.zip", "file"}, {"README", "file"}};
        QCOMPARE(kindOf, expected);
        // No folder of the sender's machine travels with a name.
        for (const QJsonObject& post : posts(ss.s.server.get(), "c1"))
            QVERIFY(!post.value("file_name").toString().contains('/'));
    }

    void highlightWhileDragging() {
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        QMimeData mime;
        QVERIFY(dragIn(screen, {files.make("a.txt")}, mime));
        QVERIFY(screen->dropWrap()->dragOver());
        QWidget* highlight = screen->dropWrap()->highlight();
        QVERIFY(highlight->isVisible());
        QCOMPARE(highlight->geometry(), dropBody(screen)->rect());
        QVERIFY(highlight->testAttribute(Qt::WA_TransparentForMouseEvents));
        QDragLeaveEvent leave;
        QApplication::sendEvent(dropBody(screen), &leave);
        QVERIFY(!screen->dropWrap()->dragOver());
        QVERIFY(!highlight->isVisible());
    }

    void readOnlyChatTakesNoDrop() {
        seedBottomRowChats(ss.s.server->data());
        ChatScreen* screen = ss.open(chatRef("c3", "group", "Походы по выходным"));
        QVERIFY(screen);
        // The right to send is settled after the chat has opened; a drag sent earlier could still
        // be taken.
        QTRY_VERIFY(!screen->controller()->canSend());
        QMimeData mime;
        QVERIFY(!dragIn(screen, {files.make("a.txt")}, mime));
        QVERIFY(!screen->dropWrap()->highlight()->isVisible());
        dropFiles(screen, {files.make("b.txt")});
        // Goes past the drag events straight to the handler, so the refusal has to be made there
        // too and not just on enter.
        screen->dropWrap()->_drop(urlsOf({files.make("c.txt")}));
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(uploads(ss.s.server.get()), 0);
    }

    void uploadSendsUploadThenStop() {
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        TypingLog typing;
        typing.watch(ss.s.server.get(), "c1");
        const QString path = files.make("notes.txt");
        dropFiles(screen, {path});
        // The provisional message shows at once with the local file.
        const Message* temp = lastMessage(screen);
        QVERIFY(temp && temp->isTemp());
        QVERIFY(temp->uploading);
        QCOMPARE(temp->kind, QString("file"));
        QCOMPARE(temp->localPath.value_or(QString()), path);
        QCOMPARE(temp->fileName.value_or(QString()), QString("notes.txt"));
        QTRY_COMPARE(typing.states, (QStringList{"upload", "stop"}));
        QTRY_VERIFY(!lastMessage(screen)->isTemp());
        QCOMPARE(lastMessage(screen)->localPath.value_or(QString()), path);
        QVERIFY(lastMessage(screen)->mediaUrl.value_or(QString()).startsWith("/media/"));
    }

    void failedUploadLeavesTheMessageFailed() {
        // The text in detail is what the toast must show, word for word. The provisional message
        // stays as failed with its local path, and typing is stopped as after a success.
        ss.s.server->addFault({.method = "POST",
                               .path = QRegularExpression("^/upload$"),
                               .status = 507,
                               .body = R"({"detail":"Диск сервера переполнен"})"});
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        TypingLog typing;
        typing.watch(ss.s.server.get(), "c1");
        const QString path = files.make("big.png");
        dropFiles(screen, {path});
        QTRY_COMPARE(toastText(screen), QString("Диск сервера переполнен"));
        const Message* failed = lastMessage(screen);
        QVERIFY(failed->isTemp());
        QVERIFY(failed->failed);
        QVERIFY(!failed->uploading);
        QCOMPARE(failed->localPath.value_or(QString()), path);
        QCOMPARE(failed->kind, QString("image"));
        QTRY_COMPARE(typing.states, (QStringList{"upload", "stop"}));
        QVERIFY(posts(ss.s.server.get(), "c1").isEmpty());
    }

    // Closing the chat during an upload: it still finishes and "stop" still goes out.
    void closingDuringAnUploadLetsItFinish() {
        // The delay keeps the upload under way long enough for the window to be closed in the
        // middle of it.
        ss.s.server->addFault({.method = "POST", .path = QRegularExpression("^/upload$"), .delayMs = 400});
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        TypingLog typing;
        typing.watch(ss.s.server.get(), "c1");
        dropFiles(screen, {files.make("late.txt")});
        QTRY_COMPARE(typing.states, QStringList{"upload"});
        // Destroys the screen, so its pointer must not be used from here on; the rest is read from
        // the server's side alone.
        ss.w.window.reset();
        QTRY_COMPARE_WITH_TIMEOUT(posts(ss.s.server.get(), "c1").size(), 1, 5000);
        QTRY_COMPARE(typing.states, (QStringList{"upload", "stop"}));
    }
};

QUORVANE_TEST(AttachTest)
#include "attach_test.moc"
