/*
 * Tests the download cache for media: a URL is turned into a file name, fetched at most once, kept
 * in a private folder and answered from there afterwards. MediaCache::file does the fetching and
 * waits for the result, while peek answers at once and only for what this run already knows. Most
 * tests use the test server, with faults added for delays, errors and redirects; CuttingServer
 * supplies bodies shorter than announced, which have to be rejected by their length. The checks
 * combine the returned path, the bytes on disk, the files left in the folder and the number of
 * requests. Cache state and folder are shared, so init clears both.
 */
#include "core/api.h"
#include "core/io/local_files_io.h"
#include "core/media_cache.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using testsupport::await;

namespace {

// The content follows from size and seed alone, so a test can build the expected bytes again
// instead of keeping them. With seed 3 it runs 3, 10, 17 and so on, wrapping within one byte, and
// a misplaced or missing piece shows up in a comparison.
QByteArray pictureBytes(int size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// An unreadable file gives the same empty result as an empty one, which no expected picture here
// equals.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QStringList filesIn(const QString& folder) {
    // Hidden files are listed too, so a leftover under a dotted name would be noticed. A folder
    // that does not exist counts as having no files.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// A server that announces more body than it sends on its first `truncated` connections: it either
// closes the connection half-way, or ends a well-framed (chunked) body that is shorter than announced.
class CuttingServer : public QTcpServer {
public:
    CuttingServer(QByteArray body, int truncated, bool framed)
        : m_body(std::move(body))
        , m_truncated(truncated)
        , m_framed(framed) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Answers once the blank line that ends the request head has arrived. The
                    // property marks the socket as answered, so further data on it neither counts
                    // as a request nor draws a second answer.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++requests;
                    // The counter has already gone up, so with m_truncated at 2 the first two
                    // requests are cut and the third is whole.
                    const bool cut = requests <= m_truncated;
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
                    // The full length is announced even when half is sent; this is what the
                    // received size can be checked against.
                    head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
                    if (cut && m_framed) {
                        const QByteArray half = m_body.left(m_body.size() / 2);
                        // The single chunk carries its size in hex, 8000 for half of a 64 KiB
                        // body, and the zero chunk ends the body properly. The transfer thus looks
                        // finished, and only the announced length tells that half is missing.
                        head += "Transfer-Encoding: chunked\r\n\r\n";
                        socket->write(head + QByteArray::number(half.size(), 16) + "\r\n" + half +
                                      "\r\n0\r\n\r\n");
                    } else {
                        socket->write(head + "\r\n" + (cut ? m_body.left(m_body.size() / 2) : m_body));
                    }
                    // Qt closes the connection only after the pending bytes are written, so the
                    // client gets all that was meant for it. In the unframed case this close is
                    // what cuts the body short.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free one, which url() then reads back, so two of these
        // servers can run in one test.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    // Counts answered requests over all connections, so a test can tell how many attempts were
    // made.
    int requests = 0;

private:
    QByteArray m_body;
    int m_truncated;
    bool m_framed;
};

} // namespace

class MediaCacheTest : public QObject {
    Q_OBJECT
private:
    TestServer* server = nullptr;

    // What the test server's own media route serves, by name.
    QHash<QString, QByteArray>& served() { return server->data().media; }

    QString mediaUrl(const QString& name) const {
        return server->baseUrlText() + QStringLiteral("/media/") + name;
    }
    // Counts what reached the server. An answer from the cache leaves the number as it was.
    int getsOf(const QString& name) const {
        return int(server->requestsTo(QStringLiteral("GET"), QStringLiteral("/media/") + name).size());
    }

private Q_SLOTS:
    void init() {
        // The state in memory and the files on disk are cleared separately, since resetting the
        // first leaves the second in place.
        MediaCache::resetForTests();
        QDir(privateTempDir()).removeRecursively();
        server = new TestServer(this);
        QVERIFY(server->start());
        served().insert(QStringLiteral("cover.png"), pictureBytes(300 * 1024, 3));
        served().insert(QStringLiteral("shop.webp"), pictureBytes(4096, 5));
        served().insert(QStringLiteral("empty.png"), QByteArray());
    }

    void cleanup() {
        // Drops the base URL and the token that the redirect tests set, so they do not reach the
        // next test.
        Api::resetForTests();
        delete server;
        server = nullptr;
        MediaCache::resetForTests();
    }

    void fileNameKeepsAShortExtension_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "http://h/media/p.jpg"
                               << ".jpg";
        QTest::newRow("with query") << "http://h/media/p.jpg?size=1.25"
                                    << ".jpg";
        // Five characters after the dot are still taken as an extension; the next row has six and
        // gets none.
        QTest::newRow("five after the dot") << "http://h/media/clip.abcde"
                                            << ".abcde";
        QTest::newRow("six after the dot") << "http://h/media/clip.abcdef"
                                           << "";
        // The last dot lies in a folder name, so cutting at the last dot of the whole address
        // would take "v2/photo" for an extension.
        QTest::newRow("dot before the last slash") << "http://h/media.v2/photo"
                                                   << "";
        QTest::newRow("dot only in the query") << "http://h/media/photo?name=a.png"
                                               << "";
        QTest::newRow("bare dot") << "http://h/media/photo."
                                  << "";
        // Short enough at five characters after the dot, so it is refused for its percent sign and
        // not for its length.
        QTest::newRow("odd characters") << "http://h/media/p.a%5Cb"
                                        << "";
    }
    void fileNameKeepsAShortExtension() {
        QFETCH(QString, url);
        QFETCH(QString, extension);
        const QString name = MediaCache::fileName(url);
        // The name must come out the same each time, as a file from an earlier run is found again
        // by it alone.
        QCOMPARE(name, MediaCache::fileName(url));
        QVERIFY(name.endsWith(extension));
        // Where no extension is expected the stem is the whole name, so the hex check also shows
        // that no dot or stray character got in.
        const QString stem = name.chopped(extension.size());
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(stem).hasMatch(), qPrintable(name));
    }

    // The query and the host both count: two versions of a picture, or the same path on two
    // servers, must not share a file.
    void namesDifferByWholeAddress() {
        const QString a = MediaCache::fileName(QStringLiteral("http://h/media/p.jpg?v=1"));
        const QString b = MediaCache::fileName(QStringLiteral("http://h/media/p.jpg?v=2"));
        const QString c = MediaCache::fileName(QStringLiteral("http://other/media/p.jpg?v=1"));
        QVERIFY(a != b);
        QVERIFY(a != c);
    }

    void concurrentRequestsShareOneDownload() {
        TestServer::Fault slow;
        slow.path = QRegularExpression(QStringLiteral("^/media/"));
        // The delay keeps the first download running while the second request for the same address
        // comes in.
        slow.delayMs = 150;
        server->addFault(slow);
        const QString url = mediaUrl(QStringLiteral("cover.png"));
        QVERIFY(!MediaCache::peek(url));
        std::optional<QString> first, second;
        // Both tasks are started before either is awaited; awaiting the first at once would run
        // them one after the other and prove nothing about sharing. The lambda is kept in a
        // variable because the coroutine reaches its captures through the lambda object, which has
        // to outlive the task.
        auto both = [&]() -> QCoro::Task<> {
            auto a = MediaCache::file(url);
            auto b = MediaCache::file(url);
            first = co_await a;
            second = co_await b;
        };
        await(both());
        QVERIFY(first);
        QCOMPARE(second, first);
        QCOMPARE(getsOf(QStringLiteral("cover.png")), 1);
        QCOMPARE(readAll(*first), served().value(QStringLiteral("cover.png")));
        // Now that the file is there, peek gives the same path that it did not know before the
        // download.
        QCOMPARE(MediaCache::peek(url), first);

        // The file lives in an owner-only folder of the private temporary folder, with no leftovers.
        const QFileInfo info(*first);
        QCOMPARE(info.absolutePath(),
                 QFileInfo(privateTempDir() + QStringLiteral("/media_cache")).absoluteFilePath());
        QCOMPARE(info.fileName(), MediaCache::fileName(url));
        // All the permission bits of group and others; masking the folder's mode with them must
        // leave nothing.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(info.absolutePath()).permissions() & others, QFile::Permissions());
        // The picture is the only file, so no partial download stayed behind.
        QCOMPARE(filesIn(info.absolutePath()), QStringList{info.fileName()});

        // Different addresses download side by side.
        const QString other = mediaUrl(QStringLiteral("shop.webp"));
        std::optional<QString> third, fourth;
        // One address is already cached and the other is new, so only the second has to reach the
        // server.
        auto two = [&]() -> QCoro::Task<> {
            auto a = MediaCache::file(url);
            auto b = MediaCache::file(other);
            third = co_await a;
            fourth = co_await b;
        };
        await(two());
        QCOMPARE(third, first);
        QVERIFY(fourth && fourth != first);
        QCOMPARE(readAll(*fourth), served().value(QStringLiteral("shop.webp")));
        QCOMPARE(getsOf(QStringLiteral("cover.png")), 1);
    }

    void missingFileGivesNothingAfterTwoImmediateAttempts() {
        const QString url = mediaUrl(QStringLiteral("gone.png"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!await(MediaCache::file(url)));
        // Two attempts with the pause used after broken transfers would take longer than this
        // bound.
        QVERIFY2(clock.elapsed() < 600, "a status other than 200 is retried without a pause");
        QCOMPARE(getsOf(QStringLiteral("gone.png")), 2);
        QVERIFY(!MediaCache::peek(url));
        QVERIFY(filesIn(MediaCache::folder()).isEmpty());

        // A later request tries again.
        QVERIFY(!await(MediaCache::file(url)));
        // Two more requests on top of the first two: a failure is not remembered, so a file that
        // appears later can still be fetched.
        QCOMPARE(getsOf(QStringLiteral("gone.png")), 4);
    }

    void downloadedFileIsFoundAgainAfterRestart() {
        const QString url = mediaUrl(QStringLiteral("cover.png"));
        const std::optional<QString> path = await(MediaCache::file(url));
        QVERIFY(path);
        // Forgets what this run knows but leaves the files, which is the state after a program
        // start.
        MediaCache::resetForTests();
        server->clearRequests();

        // The file is on disk, but peek does not search for it; it answers only after file() has
        // found it once.
        QVERIFY(!MediaCache::peek(url)); // nothing known yet in this run
        QCOMPARE(await(MediaCache::file(url)), path);
        // The path came from the folder alone, without a single request.
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(MediaCache::peek(url), path);
        QCOMPARE(readAll(*path), served().value(QStringLiteral("cover.png")));
    }

    // Past the total cap the files used longest ago go: first one an earlier run left untouched, then
    // the one of this run not used since; what was used again stays.
    void totalCapDropsTheLeastRecentlyUsed() {
        // Each file is 1000 bytes, so the cap of 2500 set below has room for two of them but not
        // for three.
        for (const char* name : {"a.png", "b.png", "c.png"})
            served().insert(QString::fromLatin1(name), pictureBytes(1000, name[0]));
        const QString earlier =
            MediaCache::folder() + QLatin1Char('/') + MediaCache::fileName(mediaUrl("old.png"));
        QFile old(earlier);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(pictureBytes(1000, 'o'));
        // Dated a day back, so this file counts as used longer ago than anything fetched in this
        // run.
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        old.close();
        MediaCache::setTotalCapForTests(2500);

        const std::optional<QString> a = await(MediaCache::file(mediaUrl("a.png")));
        const std::optional<QString> b = await(MediaCache::file(mediaUrl("b.png")));
        QVERIFY(a && b);
        // The trim runs aside and may wait its turn on a busy machine.
        QVERIFY(testsupport::waitUntil([&earlier] { return !QFile::exists(earlier); }, 15000));
        QVERIFY(QFile::exists(*a) && QFile::exists(*b));

        // Served from the cache, yet it counts as a use and makes b the one used longest ago.
        QCOMPARE(await(MediaCache::file(mediaUrl("a.png"))), a); // used again
        const std::optional<QString> c = await(MediaCache::file(mediaUrl("c.png")));
        QVERIFY(c);
        // Adding c makes 3000 bytes again. Going by download order a would have to go, but the
        // last use decides, so b goes.
        QVERIFY(testsupport::waitUntil([&b] { return !QFile::exists(*b); }, 15000));
        QVERIFY(QFile::exists(*a) && QFile::exists(*c));
        // Dropping the file also ends its entry in memory; otherwise peek would hand out a path to
        // nothing.
        QVERIFY(!MediaCache::peek(mediaUrl("b.png")));
        QCOMPARE(MediaCache::peek(mediaUrl("a.png")), a);
        QCOMPARE(getsOf(QStringLiteral("a.png")), 1);

        // Asked for again, the dropped one is downloaded again.
        QCOMPARE(await(MediaCache::file(mediaUrl("b.png"))), b);
        QCOMPARE(getsOf(QStringLiteral("b.png")), 2);
    }

    void emptyLeftoverIsDownloadedAgain() {
        const QString url = mediaUrl(QStringLiteral("cover.png"));
        // The place where a finished download would lie, so the cache finds the empty file there
        // when it looks for this address.
        const QString target = MediaCache::folder() + QLatin1Char('/') + MediaCache::fileName(url);
        QFile leftover(target);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        // Half a picture under the .part name must neither be taken for the result nor be left
        // lying around.
        QFile part(target + QStringLiteral(".part"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write("half a picture");
        part.close();

        QCOMPARE(await(MediaCache::file(url)), std::optional<QString>(target));
        // The one request shows that the empty file did not pass as a finished download.
        QCOMPARE(getsOf(QStringLiteral("cover.png")), 1);
        QCOMPARE(readAll(target), served().value(QStringLiteral("cover.png")));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
    }

    void bodyCutShortIsNeverTakenAsComplete_data() {
        QTest::addColumn<bool>("framed");
        QTest::newRow("connection closed half-way") << false;
        QTest::newRow("shorter than announced") << true;
    }
    void bodyCutShortIsNeverTakenAsComplete() {
        QFETCH(bool, framed);
        const QByteArray body = pictureBytes(64 * 1024, 9);
        // Both attempts get half a body, so the request as a whole has to fail.
        CuttingServer cutting(body, 2, framed);
        QVERIFY(cutting.isListening());
        const QString url = cutting.url(QStringLiteral("/media/round.mp4"));
        QVERIFY(!await(MediaCache::file(url)));
        QCOMPARE(cutting.requests, 2);
        // Neither a half picture nor a partial file remains, so a later request cannot find it and
        // take it for complete.
        QVERIFY(filesIn(MediaCache::folder()).isEmpty());

        // Cut once, then whole: the second attempt (after the pause) gives the complete file.
        CuttingServer once(body, 1, framed);
        const QString onceUrl = once.url(QStringLiteral("/media/round.mp4"));
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> path = await(MediaCache::file(onceUrl));
        QVERIFY(path);
        // A broken transfer is tried again only after a pause, unlike a status other than 200,
        // which is retried at once.
        QVERIFY(clock.elapsed() >= 550);
        QCOMPARE(once.requests, 2);
        QCOMPARE(readAll(*path), body);
        QCOMPARE(filesIn(MediaCache::folder()), QStringList{QFileInfo(*path).fileName()});
    }

    void downloadPastTheCapLeavesNoFile_data() {
        QTest::addColumn<bool>("announced");
        QTest::newRow("length announced above the cap") << true;
        QTest::newRow("body grows past the cap") << false;
    }
    void downloadPastTheCapLeavesNoFile() {
        QFETCH(bool, announced);
        const QByteArray body = served().value(QStringLiteral("cover.png"));
        // Without an announced length the cap can act only on the bytes as they arrive; otherwise
        // the header alone is enough to stop.
        if (!announced) {
            TestServer::Fault unannounced;
            unannounced.path = QRegularExpression(QStringLiteral("^/media/"));
            unannounced.status = 200;
            unannounced.body = body;
            unannounced.unannounced = true;
            server->addFault(unannounced);
        }
        const QString url = mediaUrl(QStringLiteral("cover.png"));
        // The picture is 300 × 1024 = 307,200 bytes, so the cap of 307,199 is exceeded by a single
        // byte.
        MediaCache::setSizeCapForTests(body.size() - 1);
        QVERIFY(!await(MediaCache::file(url)));
        // Stopped for good: the same file would be as large again.
        QCOMPARE(getsOf(QStringLiteral("cover.png")), 1);
        QVERIFY(filesIn(MediaCache::folder()).isEmpty());
        QVERIFY(!MediaCache::peek(url));

        // A file of exactly the cap is kept.
        MediaCache::setSizeCapForTests(body.size());
        const std::optional<QString> path = await(MediaCache::file(url));
        QVERIFY(path);
        QCOMPARE(readAll(*path), body);
    }

    void transportFailuresAreRetriedOnce_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("times"); // -1: every request
        QTest::addColumn<bool>("obtained");
        QTest::addColumn<int>("requests");
        // The first request hangs and the second brings the file, hence two requests and a result.
        QTest::newRow("stalled once") << "stall" << 1 << true << 2;
        QTest::newRow("stalled always") << "stall" << -1 << false << 2;
        // A 200 with no content is a failure like the others: it is tried a second time and gives
        // no file.
        QTest::newRow("empty body") << "empty" << -1 << false << 2;
        // The network layer itself may resend a request whose connection closed before any answer.
        QTest::newRow("dropped once") << "drop" << 1 << true << -1;
        QTest::newRow("dropped always") << "drop" << -1 << false << -1;
    }
    void transportFailuresAreRetriedOnce() {
        QFETCH(QString, failure);
        QFETCH(int, times);
        QFETCH(bool, obtained);
        QFETCH(int, requests);
        // Short limits make a stalled request fail soon enough for the test to see the second
        // attempt.
        MediaCache::setTimeoutsForTests(200, 2000);
        QString name = QStringLiteral("cover.png");
        // The server holds a file without content for this row, so it needs no fault.
        if (failure == QLatin1String("empty")) {
            name = QStringLiteral("empty.png");
        } else {
            TestServer::Fault fault;
            fault.path = QRegularExpression(QStringLiteral("^/media/"));
            fault.drop = failure == QLatin1String("drop");
            fault.stall = failure == QLatin1String("stall");
            fault.times = times;
            server->addFault(fault);
        }
        const QString url = mediaUrl(name);
        const std::optional<QString> path = await(MediaCache::file(url));
        QCOMPARE(bool(path), obtained);
        // A row with -1 has no exact number. Two requests are the least that two attempts make,
        // and the upper bound leaves room for repeats by the network layer while still catching
        // endless retrying.
        if (requests > 0)
            QCOMPARE(getsOf(name), requests);
        else
            QVERIFY(getsOf(name) >= 2 && getsOf(name) <= 6);
        if (obtained)
            QCOMPARE(readAll(*path), served().value(name));
        else
            QVERIFY(filesIn(MediaCache::folder()).isEmpty());
    }

    void emptiedFolderIsMadeAgain() {
        const QString url = mediaUrl(QStringLiteral("shop.webp"));
        const std::optional<QString> path = await(MediaCache::file(url));
        QVERIFY(path);
        // Removes the cache folder and the folder around it without telling the cache, as a
        // cleaner of temporary files might.
        QVERIFY(QDir(privateTempDir()).removeRecursively());

        // The path was known in this run, but peek must not return it once the file is gone.
        QVERIFY(!MediaCache::peek(url));
        QCOMPARE(await(MediaCache::file(url)), path);
        // The first download and the one after the folder vanished; the new file gets the same
        // path as before.
        QCOMPARE(getsOf(QStringLiteral("shop.webp")), 2);
        QCOMPARE(readAll(*path), served().value(QStringLiteral("shop.webp")));
    }

    // The token goes with a media GET to the server's own host only: a redirect to another host is
    // refused, or followed without it. The server on 127.0.0.2 records what reaches it.
    void redirectsNeverTakeTheTokenToAnotherHost_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }
    void redirectsNeverTakeTheTokenToAnotherHost() {
        QFETCH(int, status);
        TestServer other;
        if (!other.start(0, QHostAddress(QStringLiteral("127.0.0.2"))))
            QSKIP("127.0.0.2 cannot be listened on here");
        // The other host really has the picture, so a redirect that is followed succeeds and its
        // requests can be examined.
        other.data().media.insert(QStringLiteral("moved.png"), pictureBytes(2048, 9));
        // Makes the first server the one the token belongs to; to the cache the second is a
        // foreign host.
        Api::setBaseUrl(server->baseUrlText());
        Api::accessToken = QStringLiteral("secret-access-token");
        TestServer::Fault redirect;
        redirect.method = QStringLiteral("GET");
        redirect.path = QRegularExpression(QStringLiteral("^/media/moved\\.png$"));
        redirect.status = status;
        redirect.headers.append(
            qMakePair(QByteArray("Location"),
                      QStringLiteral("http://127.0.0.2:%1/media/moved.png").arg(other.port()).toUtf8()));
        server->addFault(redirect);

        const std::optional<QString> file = await(MediaCache::file(mediaUrl(QStringLiteral("moved.png"))));
        // Lets requests still under way arrive, so that the other server's record is complete
        // before it is examined.
        QVERIFY(testsupport::networkQuiet());
        // The server's own host got the token; the other host never did.
        QVERIFY(getsOf(QStringLiteral("moved.png")) >= 1);
        QCOMPARE(
            server->requestsTo(QStringLiteral("GET"), QStringLiteral("/media/moved.png")).first().bearer(),
            QStringLiteral("secret-access-token"));
        // If the redirect was refused there are no requests and the loop checks nothing; the last
        // branch below covers that case.
        for (const TestServer::Request& request : other.requests())
            QVERIFY2(request.header("authorization").isEmpty(), request.header("authorization").constData());
        // Followed without the token, the picture is the other host's; refused, there is none.
        if (file)
            QCOMPARE(readAll(*file), pictureBytes(2048, 9));
        else
            QVERIFY(other.requests().isEmpty());
    }

    // On the server's own host a redirect keeps working, the token with it.
    void redirectOnTheOwnHostKeepsTheToken() {
        Api::setBaseUrl(server->baseUrlText());
        Api::accessToken = QStringLiteral("secret-access-token");
        TestServer::Fault redirect;
        redirect.method = QStringLiteral("GET");
        redirect.path = QRegularExpression(QStringLiteral("^/media/old\\.webp$"));
        redirect.status = 307;
        redirect.headers.append(
            qMakePair(QByteArray("Location"), mediaUrl(QStringLiteral("shop.webp")).toUtf8()));
        server->addFault(redirect);
        // Nothing is stored under old.webp, so the picture can only come through the redirect.
        const std::optional<QString> file = await(MediaCache::file(mediaUrl(QStringLiteral("old.webp"))));
        QVERIFY(file);
        // These are the bytes init stored for shop.webp, the target of the redirect.
        QCOMPARE(readAll(*file), pictureBytes(4096, 5));
        // Looks at the request that followed the redirect, not at the first one, since that is
        // where the token could have been lost.
        QCOMPARE(
            server->requestsTo(QStringLiteral("GET"), QStringLiteral("/media/shop.webp")).first().bearer(),
            QStringLiteral("secret-access-token"));
    }

    void onlyWebAddressesAreFetched_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("relative path") << "/media/cover.png";
        // A local path must not be opened and copied into the cache as if it were a download.
        QTest::newRow("local file") << "file:///etc/hostname";
        // Has a web scheme but no host, so checking the scheme alone would let it through.
        QTest::newRow("not an address") << "http://";
    }
    void onlyWebAddressesAreFetched() {
        QFETCH(QString, url);
        QVERIFY(!await(MediaCache::file(url)));
        // Rejected before the network is used: the relative path names a file this server has, yet
        // no request for it arrives.
        QVERIFY(server->requests().isEmpty());
        QVERIFY(filesIn(MediaCache::folder()).isEmpty());
    }
};

QUORVANE_TEST(MediaCacheTest)
#include "media_cache_test.moc"
