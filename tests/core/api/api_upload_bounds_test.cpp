// The bounds every upload has: a size limit checked before any request goes, and a total time limit
// beside the limit on silence.
#include "api_test_support.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>

using namespace apitest;

namespace {

enum class UploadKind { ChatFile, ShopFile, GiftPicture, Release };

QCoro::Task<QJsonObject> uploadOf(UploadKind kind, QString path) {
    switch (kind) {
    case UploadKind::ChatFile:
        return Api::uploadPath(path);
    case UploadKind::ShopFile:
        return Api::adminShopMedia(Api::FileUpload{path, std::nullopt, {}, {}});
    case UploadKind::GiftPicture: {
        Api::GiftImage image;
        image.path = path;
        return Api::adminGiftImage(image);
    }
    case UploadKind::Release: {
        Api::Release release;
        release.version = QStringLiteral("1.0.12");
        release.build = 12;
        release.path = path;
        return Api::adminPublishRelease(release);
    }
    }
    Q_UNREACHABLE();
}

} // namespace

class ApiUploadBoundsTest : public QObject {
    Q_OBJECT
    const qint64 kMaxBytes = apinet::uploadMaxBytes;
    const int kTotalMs = apinet::uploadTotalTimeoutMs;
    QTemporaryDir m_dir;

    QString writeFile(const QString& name, qint64 size) {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'q'));
        return file.fileName();
    }

private Q_SLOTS:
    void init() { resetApi(); }
    void cleanup() {
        apinet::uploadMaxBytes = kMaxBytes;
        apinet::uploadTotalTimeoutMs = kTotalMs;
        resetApi();
    }

    // Every kind of upload refuses a file over the limit before anything is sent, the preceding release
    // read included, and names the limit; a file at the limit goes.
    void aFileOverTheLimitIsRefusedBeforeAnythingGoes_data() {
        QTest::addColumn<UploadKind>("kind");
        QTest::newRow("chat file") << UploadKind::ChatFile;
        QTest::newRow("shop file") << UploadKind::ShopFile;
        QTest::newRow("gift picture") << UploadKind::GiftPicture;
        QTest::newRow("release") << UploadKind::Release;
    }
    void aFileOverTheLimitIsRefusedBeforeAnythingGoes() {
        QFETCH(UploadKind, kind);
        auto server = signedInServer(QStringLiteral("u5"));
        apinet::uploadMaxBytes = 2 * 1024 * 1024;
        try {
            testsupport::await(uploadOf(kind, writeFile(QStringLiteral("big.png"), 2 * 1024 * 1024 + 1)));
            QFAIL("an oversized file was taken");
        } catch (const ApiException& refusal) {
            QCOMPARE(refusal.message, QStringLiteral("Файл слишком большой: можно до 2 МБ"));
            QCOMPARE(refusal.statusCode, 413);
        }
        QVERIFY(server->requests().isEmpty());

        testsupport::await(uploadOf(kind, writeFile(QStringLiteral("fits.png"), 2 * 1024 * 1024)));
        QVERIFY(!server->requests().isEmpty());
    }

    // An upload whose answer does not come in time fails as timed out, however far off the silence
    // limit is.
    void theWholeUploadHasATimeLimit() {
        auto server = signedInServer();
        server->addFault(
            {.method = "POST", .path = QRegularExpression("^/upload$"), .delayMs = 30000, .times = 1});
        apinet::uploadTotalTimeoutMs = 300;
        QCOMPARE(apinet::uploadIdleTimeoutMs, 60000);
        QVERIFY(failsWith<TimeoutError>(Api::uploadPath(writeFile(QStringLiteral("late.bin"), 4096))));
        QCOMPARE(server->requestsTo("POST", "/upload").size(), 1);
    }
};

QUORVANE_TEST(ApiUploadBoundsTest)

#include "api_upload_bounds_test.moc"
