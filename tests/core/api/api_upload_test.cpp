/*
 * Runs file uploads through Api and checks the bytes and form fields that arrive, the progress
 * reported, and how an upload ends on errors, silence, cancelling or a 401. Most tests talk to the
 * in-process server; where the pace of the transfer matters, the base URL is pointed at a
 * PacedUploadSink or a ThrottlingProxy instead. signedInServer resets the process-wide client
 * state and sets the base URL, so a test shortens time limits, installs hooks or redirects the
 * client after that call.
 */
#include "api_test_support.h"
#include "task_outcome.h"
#include "test_registry.h"
#include "throttling_proxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace apitest;

namespace {

// An existing file of the same name is overwritten. The QFile closes on return, so the bytes are
// flushed before the caller uploads from the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The buffer starts uninitialised because the loop sets each byte, to a value from 0 to 255.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Fetches a URL through the client's own network manager, blocking in a local event loop for up to
// 5 seconds. A failed or late reply is not reported as such: the caller gets whatever has arrived,
// and its comparison of the bytes fails.
QByteArray download(const QString& url) {
    QNetworkReply* reply = Api::network().get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(5000);
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return bytes;
}

// A server that takes uploads at its own pace: every `pauseMs` it reads one `chunk` of the request, and
// once the whole body is in it answers with a stored address. A zero chunk never reads at all.
class PacedUploadSink : public QObject {
public:
    // Listens on a port the system picks, which baseUrl then reports. The timer ticks from the
    // start; until a client connects, its ticks do nothing.
    PacedUploadSink(qint64 chunk, int pauseMs)
        : m_chunk(chunk) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Takes the socket over from the server object, so it is deleted with the sink's
                // other children.
                socket->setParent(this);
                // A small window, so that what the sender has handed over is close to what was read.
                socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 128 * 1024);
                // In Qt a read buffer size of 0 means no limit, so a zero chunk is given 1 byte.
                // Otherwise the socket would pull in the body on its own and the sender would
                // never be held up.
                socket->setReadBufferSize(m_chunk > 0 ? m_chunk : 1);
                m_socket = socket;
            }
        });
        QObject::connect(&m_pace, &QTimer::timeout, this, [this] { readOneChunk(); });
        m_pace.start(pauseMs);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Counts the request head as well as the body, so a complete upload gives more than the size
    // of the file.
    qint64 received() const { return m_received.size(); }

private:
    // Takes at most one chunk per tick and looks at the whole request so far again. It answers
    // once the head is complete and as many body bytes as Content-Length states have followed.
    void readOneChunk() {
        if (!m_socket || m_chunk <= 0 || m_answered) return;
        m_received += m_socket->read(m_chunk);
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        // Stays 0 when the head has no Content-Length, and the answer then goes out as soon as the
        // head is complete.
        qint64 length = 0;
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed removes; 15 is the length of "content-length:".
        for (const QByteArray& line : m_received.left(headEnd).split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line that ends the head. With headEnd at 200 and a length of 1000,
        // the request is complete at 1204 bytes.
        if (m_received.size() < headEnd + 4 + length) return;
        const QByteArray answer = R"({"url":"/media/paced.bin"})";
        // Connection: close keeps the client from sending another request on this connection,
        // which would get no answer.
        m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
        m_answered = true;
    }

    QTcpServer m_server;
    // Becomes null by itself when the socket is deleted, which readOneChunk checks on each tick.
    QPointer<QTcpSocket> m_socket;
    QTimer m_pace;
    qint64 m_chunk;
    QByteArray m_received;
    // Set once and not cleared, so a sink serves a single upload.
    bool m_answered = false;
};

} // namespace

// The directory is shared by all tests of the class and removed with it. The class is declared in
// a .cpp, so its moc output has to be included below it.
class ApiUploadTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs before each test and each data row, which brings back the time limits that the previous
    // one shortened.
    void init() { resetApi(); }

    void uploadedFileIsServedBack() {
        auto server = signedInServer();
        const QByteArray bytes = randomBytes(200 * 1024);
        const QString path = writeFile(m_dir, QStringLiteral("фото \"отпуск\".jpg"), bytes);
        const QJsonObject reply = testsupport::await(Api::uploadPath(path));
        const QString url = reply.value("url").toString();
        QVERIFY(url.startsWith("/media/"));
        // The replace turns %22 back into a quote, so the expected name is exactly the one given
        // to writeFile: the quotes must survive the trip through the multipart header.
        QCOMPARE(reply.value("file_name").toString(),
                 QStringLiteral("фото %22отпуск%22.jpg").replace("%22", "\""));
        QCOMPARE(download(Api::kBaseUrl() + url), bytes);

        const TestServer::Request request = server->requestsTo("POST", "/upload").first();
        QCOMPARE(request.bearer(), *Api::accessToken);
        QVERIFY(request.header("content-type").startsWith("multipart/form-data; boundary="));
    }

    void streamedUploadReportsProgressToTheEnd() {
        // The admin upload needs this user; the next test shows that u1 is refused with 403.
        auto server = signedInServer(QStringLiteral("u5"));
        const QByteArray bytes = randomBytes(3 * 1024 * 1024);
        QList<double> progress;
        Api::FileUpload file{writeFile(m_dir, QStringLiteral("cover.mp4"), bytes), std::nullopt,
                             [&progress](double value) { progress.append(value); }};
        const QJsonObject reply = testsupport::await(Api::adminShopMedia(file));
        QCOMPARE(reply.value("kind").toString(), QStringLiteral("video"));
        QVERIFY(reply.value("preview_url").toString().startsWith("/media/"));
        QVERIFY(!progress.isEmpty());
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(progress.last(), 1.0);
        QVERIFY(progress.first() > 0.0);
        // Media is keyed by the part after "/media/", which is 7 characters long: "/media/abc" is
        // looked up as "abc".
        QCOMPARE(server->data().media.value(reply.value("url").toString().mid(7)), bytes);
        // The light authorised call comes first, so a dead token is refreshed before the body streams.
        const QList<TestServer::Request>& log = server->requests();
        QCOMPARE(log.at(log.size() - 2).path, QStringLiteral("/admin/release"));
    }

    void streamedUploadStopsOnTheFirstCallsFailure() {
        auto server = signedInServer(QStringLiteral("u1"));
        const QString path = writeFile(m_dir, QStringLiteral("a.png"), "png");
        const auto error = apiErrorOf(Api::adminShopMedia({path, std::nullopt, {}}));
        QVERIFY(error);
        QCOMPARE(error->statusCode, 403);
        // The 403 therefore came from the call that precedes the upload, and no part of the file
        // was sent.
        QVERIFY(server->requestsTo("POST", "/admin/shop/media").isEmpty());
    }

    void onlyStatus200IsSuccess() {
        auto server = signedInServer();
        const QString path = writeFile(m_dir, QStringLiteral("a.txt"), "hello");
        server->route("POST", "/upload", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"url", "/media/x"}}, 201);
        });
        auto error = apiErrorOf(Api::uploadPath(path));
        QVERIFY(error);
        QCOMPARE(error->statusCode, 201);
        // The reply carries no error message of its own, so the client builds one with the status
        // in it. The next case shows that a message from the server is passed on instead.
        QCOMPARE(error->message, QStringLiteral("Ошибка загрузки (201)"));

        server->route("POST", "/upload", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::error(413, QStringLiteral("Не больше 64 МБ"));
        });
        error = apiErrorOf(Api::uploadPath(path));
        QCOMPARE(error->message, QStringLiteral("Не больше 64 МБ"));

        server->route("POST", "/upload", [](const TestServer::Request&, const QStringList&) {
            // Valid JSON with status 200, but an array where the client needs an object, so it
            // counts as a format failure.
            return TestServer::Reply::raw(200, "[1]", "application/json");
        });
        QVERIFY(failsWith<FormatError>(Api::uploadPath(path)));
    }

    // A file that cannot be opened fails as one of the product's failures, before anything is sent.
    void unreadableFileIsAFormatFailure() {
        auto server = signedInServer();
        const QString missing = m_dir.filePath(QStringLiteral("нет такого.bin"));
        QVERIFY(failsWith<FormatError>(Api::uploadPath(missing)));
        QVERIFY(server->requestsTo("POST", "/upload").isEmpty());
    }

    void uploadsIgnoreTheJsonTimeLimit() {
        auto server = signedInServer(QStringLiteral("u5"));
        Api::defaultTimeoutMs = 200;
        // The pattern matches just the two upload paths, so the /admin/release call that
        // adminShopMedia makes first is not slowed. The 900 ms wait is well over the 200 ms limit
        // for JSON calls.
        server->addFault(
            {.method = "POST", .path = QRegularExpression("^/(upload|admin/shop/media)$"), .delayMs = 900});
        const QString path = writeFile(m_dir, QStringLiteral("slow.bin"), randomBytes(1024));
        QVERIFY(testsupport::await(Api::uploadPath(path)).value("url").toString().startsWith("/media/"));
        QVERIFY(
            testsupport::await(Api::adminShopMedia({path, QStringLiteral("slow.png"), {}})).contains("url"));
        // The same wait fails a JSON call.
        server->addFault({.path = QRegularExpression("^/me$"), .delayMs = 900});
        QVERIFY(failsWith<TimeoutError>(Api::me()));
    }

    // A stalled upload ends in the time-out failure instead of staying busy for ever: silence after the
    // last byte (the server never answers) and silence while the body goes up (the server stops reading).
    void silentUploadTimesOut_data() {
        QTest::addColumn<bool>("stallsBody");
        QTest::newRow("no answer after the last byte") << false;
        QTest::newRow("no byte taken while sending") << true;
    }
    void silentUploadTimesOut() {
        QFETCH(bool, stallsBody);
        auto server = signedInServer();
        std::unique_ptr<PacedUploadSink> sink;
        if (stallsBody) {
            // A chunk of 0 makes the sink accept the connection but read nothing, so the body gets
            // stuck on the way.
            sink = std::make_unique<PacedUploadSink>(0, 50);
            Api::setBaseUrl(sink->baseUrl());
        } else {
            server->addFault({.method = "POST", .path = QRegularExpression("^/upload$"), .stall = true});
        }
        apinet::uploadIdleTimeoutMs = 300;
        // Far more than the socket buffers hold, so a server that reads nothing stops the sending.
        const QString path = writeFile(m_dir, QStringLiteral("stalled.bin"),
                                       QByteArray(stallsBody ? 24 * 1024 * 1024 : 4096, 'q'));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(failsWith<TimeoutError>(Api::uploadPath(path)));
        QVERIFY2(clock.elapsed() < testsupport::patientMs(8000),
                 qPrintable(QString::number(clock.elapsed())));
        // In the other row the upload went to the sink, so the server's log has nothing to say
        // about it.
        if (!stallsBody) QCOMPARE(server->requestsTo("POST", "/upload").size(), 1);
    }

    // The limit is on silence, not on the whole upload: one that keeps moving may take far longer.
    void movingUploadOutlastsTheLimit() {
        auto server = signedInServer();
        // 256 KiB every 20 ms: the sender's buffer (4 MiB at most) drains well within the limit, while
        // the whole upload takes about twice the limit.
        PacedUploadSink sink(256 * 1024, 20);
        Api::setBaseUrl(sink.baseUrl());
        // 20 MiB in reads of 256 KiB is 80 reads, and at 20 ms each that is about 1.6 seconds
        // against a limit of 0.8.
        apinet::uploadIdleTimeoutMs = 800;
        const QString path = writeFile(m_dir, QStringLiteral("paced.bin"), QByteArray(20 * 1024 * 1024, 'p'));
        QElapsedTimer clock;
        clock.start();
        const QJsonObject reply = testsupport::await(Api::uploadPath(path));
        QCOMPARE(reply.value("url").toString(), QStringLiteral("/media/paced.bin"));
        QVERIFY2(clock.elapsed() > 800, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(sink.received() > 20 * 1024 * 1024);
    }

    // Cancelling while the body goes aborts it and ends the call in UploadCancelled; once the whole body
    // is sent the handle no longer stops anything, as the server may be storing the file.
    void cancelStopsOnlyWhileTheBodyGoes() {
        auto server = signedInServer();
        {
            // At 64 KiB every 10 ms the 16 MiB body needs 256 reads, over 2.5 seconds, so the
            // cancel comes well before the end.
            PacedUploadSink sink(64 * 1024, 10);
            Api::setBaseUrl(sink.baseUrl());
            // Shared between the progress callback, which cancels, and the upload, which has to
            // notice it.
            auto cancel = std::make_shared<ApiUploadCancel>();
            Api::FileUpload file{
                writeFile(m_dir, QStringLiteral("big.bin"), QByteArray(16 * 1024 * 1024, 'b')), std::nullopt,
                [cancel](double sent) {
                    // 5 percent of 16 MiB is about 0.8 MiB, so the body is already moving when the
                    // cancel comes. Later reports may call cancel again.
                    if (sent > 0.05) cancel->cancel();
                },
                cancel};
            QVERIFY(failsWith<UploadCancelled>(Api::detail::upload(
                QStringLiteral("/upload"), {}, file.path, std::nullopt, false, file.onProgress, cancel)));
            QVERIFY(cancel->requested());
            QVERIFY(sink.received() < 16 * 1024 * 1024);
        }
        Api::setBaseUrl(server->baseUrlText());
        // The server takes the body and never answers, so after the last byte the idle limit is
        // what ends the call. A TimeoutError instead of UploadCancelled shows that the late cancel
        // had no effect.
        server->addFault({.method = "POST", .path = QRegularExpression("^/upload$"), .stall = true});
        apinet::uploadIdleTimeoutMs = 400;
        auto late = std::make_shared<ApiUploadCancel>();
        const QString small = writeFile(m_dir, QStringLiteral("small.bin"), QByteArray(4096, 's'));
        const ProgressFn cancelAtTheEnd = [late](double sent) {
            if (sent >= 1.0) late->cancel();
        };
        QVERIFY(failsWith<TimeoutError>(Api::detail::upload(QStringLiteral("/upload"), {}, small,
                                                            std::nullopt, false, cancelAtTheEnd, late)));
        QVERIFY(late->bodySent());
        // A cancel that comes after the body is sent is not even recorded as requested.
        QVERIFY(!late->requested());
    }

    // The tests' proxy: held, it lets nothing reach the server until resumed; slowed, the upload reports
    // many steps on its way; either way the server gets the bytes unchanged.
    void proxyHoldsSlowsAndForwardsUploads() {
        auto server = signedInServer();
        testsupport::ThrottlingProxy proxy(server->port());
        Api::setBaseUrl(proxy.baseUrl());
        const QByteArray bytes = randomBytes(2 * 1024 * 1024);
        const QString path = writeFile(m_dir, QStringLiteral("through.bin"), bytes);
        QList<double> progress;
        const ProgressFn note = [&progress](double sent) { progress.append(sent); };

        // Paused before the upload starts, so that no byte can slip through to the server.
        proxy.pause();
        // Starts the upload without waiting for it, so the test can look at the proxy while the
        // call is still open.
        auto held = testsupport::start(
            Api::detail::upload(QStringLiteral("/upload"), {}, path, std::nullopt, false, note));
        // Progress counts what the client has handed to its socket, so it moves even though the
        // proxy passes nothing on.
        QTRY_VERIFY(!progress.isEmpty());
        // The upload's bytes wait at the paused proxy: nothing passes it until it resumes.
        QTRY_VERIFY(!proxy.idle());
        testsupport::settle();
        QVERIFY(!held->done);
        QVERIFY(server->requestsTo("POST", "/upload").isEmpty());
        QCOMPARE(proxy.forwardedUp(), 0);
        proxy.resume();
        QTRY_VERIFY_WITH_TIMEOUT(held->done, testsupport::patientMs(10000));
        QCOMPARE(download(Api::kBaseUrl() + held->value.value("url").toString()), bytes);

        // Larger than the sockets' buffers, so the slowed part shows in the sender's progress; slow enough
        // that progress, sent at most every 100 ms, has many steps midway even on a loaded machine.
        progress.clear();
        // Repeating one random block 256 times gives 16 MiB without drawing a random number for
        // each byte.
        const QByteArray large = randomBytes(64 * 1024).repeated(256);
        const QString largePath = writeFile(m_dir, QStringLiteral("slowed.bin"), large);
        proxy.throttle(8 * 1024 * 1024);
        const QJsonObject slowed = testsupport::await(
            Api::detail::upload(QStringLiteral("/upload"), {}, largePath, std::nullopt, false, note));
        QCOMPARE(server->data().media.value(slowed.value("url").toString().mid(7)), large);
        // Leaves out both ends, where filling or emptying buffers can make the progress jump.
        const auto midway =
            std::count_if(progress.begin(), progress.end(), [](double v) { return v > 0.2 && v < 0.8; });
        QVERIFY2(midway >= 5, qPrintable(QString::number(midway)));
    }

    void upload401IsRefreshedOnceAndNeverEndsTheSession() {
        auto server = signedInServer();
        int ended = 0;
        Api::onSessionEnded = [&ended] { ++ended; };
        const QString path = writeFile(m_dir, QStringLiteral("b.bin"), randomBytes(4096));
        server->data().expireAccessTokens();
        QVERIFY(testsupport::await(Api::uploadPath(path)).contains("url"));
        // One request with the dead token and one with the refreshed token.
        QCOMPARE(server->requestsTo("POST", "/upload").size(), 2);
        // The resend must carry the whole file again and not continue from where the first attempt
        // had read to.
        QCOMPARE(server->requestsTo("POST", "/upload").last().body.size(),
                 server->requestsTo("POST", "/upload").first().body.size());

        server->route("POST", "/upload", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::error(401, QStringLiteral("Сессия истекла"));
        });
        const auto error = apiErrorOf(Api::uploadPath(path));
        QCOMPARE(error->statusCode, 401);
        // Two more on top of the first two: this upload is also sent again once after a refresh,
        // and then gives up.
        QCOMPARE(server->requestsTo("POST", "/upload").size(), 4);
        // Unlike the 401 of a call such as Api::me(), a second 401 on an upload is just this
        // call's error and leaves the user signed in.
        QCOMPARE(ended, 0);
    }

    void multipartFieldsInOrder() {
        auto server = signedInServer(QStringLiteral("u5"));
        const QString path = writeFile(m_dir, QStringLiteral("Quorvane-1.2.exe"), randomBytes(10000));
        Api::Release release;
        release.version = "1.2.0";
        release.build = 12;
        release.notes = "Исправления";
        release.mandatory = true;
        release.path = path;
        const QJsonObject published = testsupport::await(Api::adminPublishRelease(release));
        QCOMPARE(published.value("build").toInt(), 12);
        const TestServer::Request request = server->requestsTo("POST", "/admin/release").first();
        QList<QByteArray> names;
        // Picks out the header line of each form part; trimmed removes the carriage return that
        // the split leaves behind.
        for (const QByteArray& line : request.body.split('\n')) {
            if (line.startsWith("Content-Disposition")) names.append(line.trimmed());
        }
        // The extra parentheses keep the macro from taking the commas in the list as argument
        // separators.
        QCOMPARE(names, (QList<QByteArray>{
                            "Content-Disposition: form-data; name=\"platform\"",
                            "Content-Disposition: form-data; name=\"version\"",
                            "Content-Disposition: form-data; name=\"build\"",
                            "Content-Disposition: form-data; name=\"notes\"",
                            "Content-Disposition: form-data; name=\"mandatory\"",
                            "Content-Disposition: form-data; name=\"file\"; filename=\"Quorvane-1.2.exe\"",
                        }));
        // The update check now offers it.
        const std::optional<QJsonObject> update = testsupport::await(Api::checkUpdate());
        QVERIFY(update);
        QCOMPARE(update->value("url_direct").toString(), update->value("url").toString());

        // With a src address and no path there is nothing to stream, so the form must have no file
        // part.
        const QJsonObject image = testsupport::await(
            Api::adminGiftImage({.removeBg = false, .src = "https://img.example.org/g.png"}));
        QCOMPARE(image.value("removed_bg").toBool(), false);
        const QByteArray giftBody = server->requestsTo("POST", "/admin/gifts/image").first().body;
        // The blank line separates a part's headers from its value; the flag is sent as the text
        // "false" and not left out.
        QVERIFY(giftBody.contains("name=\"remove_bg\"\r\n\r\nfalse\r\n"));
        QVERIFY(giftBody.contains("name=\"src\"\r\n\r\nhttps://img.example.org/g.png\r\n"));
        QVERIFY(!giftBody.contains("name=\"file\""));
    }
};

QUORVANE_TEST(ApiUploadTest)
#include "api_upload_test.moc"
