#include "core/api.h"
#include "core/app_state.h"
#include "gifts/gift_image.h"
#include "gifts/gift_loaders.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/anim_clock.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// GET requests to `path` are answered with `status` and `body` (once).
TestServer::Fault answer(const QString& path, int status, const QJsonObject& body) {
    TestServer::Fault fault;
    fault.method = "GET";
    fault.path = QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(path) + QLatin1Char('$'));
    fault.status = status;
    fault.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    fault.times = 1;
    return fault;
}

TestServer::Fault dropped(const QString& path) {
    TestServer::Fault fault;
    fault.path = QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(path) + QLatin1Char('$'));
    fault.drop = true; // for good: the client tries a dropped read again by itself
    return fault;
}

TestServer::Fault late(const QString& path, int ms) {
    TestServer::Fault fault;
    fault.path = QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(path) + QLatin1Char('$'));
    fault.delayMs = ms;
    fault.times = 1;
    return fault;
}

QJsonArray named(const QStringList& names) {
    QJsonArray list;
    for (const QString& name : names)
        list.append(QJsonObject{{"name", name}, {"symbol", name}, {"pct", 10}});
    return list;
}

QString nameAt(const std::optional<QJsonObject>& look, const char* part) {
    return look ? look->value(QLatin1String(part)).toObject().value("name").toString() : QString();
}

const QStringList kAssetIds{"rose",    "chocolate", "coffee",  "balloon",   "teddy",
                            "bouquet", "cake",      "gamepad", "champagne", "ring",
                            "trophy",  "rocket",    "diamond", "crown",     "dragon"};

} // namespace

// What the gift sheets load and keep: the catalogue and its balance, the working copy of an owned gift,
// and the make-unique preview's clock.
class GiftLoadersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    qint64 opening = 0;

private Q_SLOTS:
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        opening = AppState::instance().coins();
        // The server's balance moves on after sign-in, so the sheet's and the server's figures differ.
        server->data().addCoins("u1", 880, "daily", "Бонус");
    }
    void cleanup() {
        AnimClock::instance().setManualForTests(false);
        server.reset();
    }

    // One load against different answers: what the sheet then holds.
    void catalogueAnswers_data() {
        QTest::addColumn<int>("status"); // 0: the server's own answer, -1: the connection drops
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("gifts");       // -1: still none, -2: the whole catalogue
        QTest::addColumn<QString>("balance"); // "opening", "server" or a number
        QTest::addColumn<QString>("error");
        QTest::newRow("full") << 0 << QJsonObject() << -2 << "server"
                              << "";
        QTest::newRow("without balance")
            << 200 << QJsonObject{{"gifts", QJsonArray{QJsonObject{{"id", "x"}}, 5}}} << 1 << "opening"
            << "";
        QTest::newRow("without gifts") << 200 << QJsonObject{{"balance", 12.9}} << 0 << "12"
                                       << "";
        QTest::newRow("gifts not a list") << 200 << QJsonObject{{"gifts", "x"}, {"balance", 3}} << 0 << "3"
                                          << "";
        QTest::newRow("server error") << 500 << QJsonObject{{"detail", "Каталог закрыт"}} << -1 << "opening"
                                      << "Каталог закрыт";
        QTest::newRow("no connection") << -1 << QJsonObject() << -1 << "opening"
                                       << "Нет соединения с сервером";
    }
    void catalogueAnswers() {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(int, gifts);
        QFETCH(QString, balance);
        QFETCH(QString, error);
        if (status > 0) server->addFault(answer("/gifts/catalog", status, body));
        if (status < 0) server->addFault(dropped("/gifts/catalog"));
        GiftShopLoader shop;
        QCOMPARE(shop.balance(), opening);
        QVERIFY(!shop.gifts());
        QSignalSpy changes(&shop, &GiftShopLoader::changed);
        testsupport::await(shop.load());
        QCOMPARE(changes.count(), 1);
        const qint64 expected = balance == "opening"  ? opening
                                : balance == "server" ? opening + 880
                                                      : balance.toLongLong();
        QCOMPARE(shop.balance(), expected);
        QCOMPARE(shop.error().value_or(QString()), error);
        if (gifts == -1) {
            QVERIFY(!shop.gifts());
        } else {
            QVERIFY(shop.gifts());
            QCOMPARE(shop.gifts()->size(), gifts == -2 ? server->data().giftCatalogue.size() : gifts);
        }
        // The app's own balance is the wallet's to change.
        QCOMPARE(AppState::instance().coins(), opening);
    }

    // A failed load shows its text; coming back from the wallet loads again and shows the catalogue and
    // the new balance; a later failure keeps both.
    void failureThenReload() {
        server->addFault(dropped("/gifts/catalog"));
        GiftShopLoader shop;
        testsupport::await(shop.load());
        QCOMPARE(shop.error(), std::optional<QString>(QStringLiteral("Нет соединения с сервером")));
        QVERIFY(!shop.gifts());
        server->clearFaults();
        testsupport::await(shop.load());
        QVERIFY(!shop.error());
        QVERIFY(shop.gifts());
        QCOMPARE(shop.gifts()->first().value("id").toString(), QStringLiteral("rose"));
        QCOMPARE(shop.balance(), opening + 880);
        server->addFault(answer("/gifts/catalog", 500, {{"detail", "Сбой"}}));
        testsupport::await(shop.load());
        QCOMPARE(shop.error(), std::optional<QString>(QStringLiteral("Сбой")));
        QCOMPARE(shop.gifts()->size(), server->data().giftCatalogue.size());
        QCOMPARE(shop.balance(), opening + 880);
    }

    // An answer that arrives after the sheet closed, or after it is gone, changes nothing.
    void answerAfterClosing_data() {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }
    void answerAfterClosing() {
        QFETCH(bool, destroyed);
        server->addFault(late("/gifts/catalog", 100));
        auto shop = std::make_unique<GiftShopLoader>();
        QSignalSpy changes(shop.get(), &GiftShopLoader::changed);
        QCoro::Task<> loading = shop->load();
        if (destroyed)
            shop.reset();
        else
            shop->close();
        testsupport::await(std::move(loading));
        QCOMPARE(server->requestsTo("GET", "/gifts/catalog").size(), 1);
        if (destroyed) return; // the answer met no sheet, and nothing broke
        QCOMPARE(changes.count(), 0);
        QVERIFY(!shop->gifts());
        QVERIFY(!shop->error());
        QCOMPARE(shop->balance(), opening);
    }

    // The details copy starts as the opening record; answers merge key by key, keeping keys the
    // client does not know; an upgrade replaces it whole.
    void detailsCopy() {
        const QJsonObject opening{{"id", "og1"}, {"hidden", false}, {"note_from_server", "x"}};
        GiftDetailsCopy copy(opening);
        QSignalSpy changes(&copy, &GiftDetailsCopy::changed);
        QCOMPARE(copy.record(), opening);
        copy.merge({{"hidden", true}, {"pinned", true}});
        QCOMPARE(copy.record(),
                 (QJsonObject{{"id", "og1"}, {"hidden", true}, {"pinned", true}, {"note_from_server", "x"}}));
        copy.replace({{"id", "og1"}, {"unique", QJsonObject{{"no", 1}}}});
        QCOMPARE(copy.record(), (QJsonObject{{"id", "og1"}, {"unique", QJsonObject{{"no", 1}}}}));
        QCOMPARE(changes.count(), 2);
    }

    // The preview walks backdrop tick mod n and pattern 3·tick mod m, one step every 900 ms of the clock;
    // with one of each, every tick shows the same look.
    void previewClock_data() {
        QTest::addColumn<QStringList>("backdrops");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QStringList>("looks"); // "backdrop/pattern" for ticks 0..4
        QTest::newRow("three and four")
            << QStringList{"b0", "b1", "b2"} << QStringList{"p0", "p1", "p2", "p3"}
            << QStringList{"b0/p0", "b1/p3", "b2/p2", "b0/p1", "b1/p0"};
        QTest::newRow("one of each") << QStringList{"b0"} << QStringList{"p0"}
                                     << QStringList{"b0/p0", "b0/p0", "b0/p0", "b0/p0", "b0/p0"};
        QTest::newRow("no patterns") << QStringList{"b0", "b1"} << QStringList{}
                                     << QStringList{"/", "/", "/", "/", "/"};
    }
    void previewClock() {
        QFETCH(QStringList, backdrops);
        QFETCH(QStringList, patterns);
        QFETCH(QStringList, looks);
        AnimClock::instance().setManualForTests(true);
        server->addFault(answer("/gifts/upgrade_info", 200,
                                {{"backdrops", named(backdrops)}, {"patterns", named(patterns)}}));
        UpgradePreviewLoader preview;
        QVERIFY(!preview.info());
        testsupport::await(preview.open());
        QVERIFY(preview.info());
        QCOMPARE(preview.tick(), 0);
        QSignalSpy changes(&preview, &UpgradePreviewLoader::changed);
        AnimClock::instance().advanceForTests(899);
        QCOMPARE(preview.tick(), 0);
        AnimClock::instance().advanceForTests(1);
        QCOMPARE(preview.tick(), 1);
        QCOMPARE(changes.count(), 1);
        AnimClock::instance().advanceForTests(900 * 3);
        QCOMPARE(preview.tick(), 4);
        for (int tick = 0; tick < looks.size(); ++tick) {
            const std::optional<QJsonObject> look = preview.uniqueAt(tick);
            QCOMPARE(nameAt(look, "backdrop") + "/" + nameAt(look, "pattern"), looks.at(tick));
            QCOMPARE(bool(look), looks.at(tick) != "/");
        }
        QCOMPARE(preview.unique(), preview.uniqueAt(4));
    }

    // Failing to get the looks is silent and the clock still runs; closing stops it at its next tick and
    // drops an answer still on its way.
    void previewFailureAndClose() {
        AnimClock::instance().setManualForTests(true);
        server->addFault(answer("/gifts/upgrade_info", 500, {{"detail", "Сбой"}}));
        UpgradePreviewLoader failed;
        testsupport::await(failed.open());
        AnimClock::instance().advanceForTests(1800);
        QCOMPARE(failed.tick(), 2);
        // A long stall (the window away) gives one step when time comes back, not a burst of the missed ones.
        AnimClock::instance().advanceForTests(4500, 4500);
        QCOMPARE(failed.tick(), 3);
        AnimClock::instance().advanceForTests(900);
        QCOMPARE(failed.tick(), 4);
        QVERIFY(!failed.info());
        QVERIFY(!failed.unique());

        UpgradePreviewLoader closing;
        QSignalSpy changes(&closing, &UpgradePreviewLoader::changed);
        QCoro::Task<> first = closing.open();
        closing.close();
        // Opened again and closed again: the clock of the first opening does not run on beside the second.
        QCoro::Task<> second = closing.open();
        AnimClock::instance().advanceForTests(900);
        QCOMPARE(closing.tick(), 1);
        closing.close();
        testsupport::await(std::move(first));
        testsupport::await(std::move(second));
        AnimClock::instance().advanceForTests(2700);
        QCOMPARE(server->requestsTo("GET", "/gifts/upgrade_info").size(), 3);
        QCOMPARE(closing.tick(), 1);
        QVERIFY(!closing.info());
        QCOMPARE(changes.count(), 1);
    }

    // Every drawn picture is in the library: square, transparent round the object, the object filling it.
    void assetsLoad() {
        for (const QString& id : kAssetIds) {
            QVERIFY2(giftHasAsset(id), qPrintable(id));
            const QImage image(giftAssetPath(id));
            QVERIFY2(!image.isNull(), qPrintable(id));
            QCOMPARE(image.size(), QSize(512, 512));
            QVERIFY2(image.hasAlphaChannel() && qAlpha(image.pixel(0, 0)) == 0, qPrintable(id));
            QRect opaque;
            for (int y = 0; y < image.height(); y += 4) {
                for (int x = 0; x < image.width(); x += 4) {
                    if (qAlpha(image.pixel(x, y)) > 128) opaque |= QRect(x, y, 1, 1);
                }
            }
            QVERIFY2(std::max(opaque.width(), opaque.height()) >= 420, qPrintable(id));
        }
        QVERIFY(!giftHasAsset(QStringLiteral("comet")));
    }

    // A catalogue type's server picture is answered as an image at the address the client fetches.
    void servedPictureIsAnImage() {
        const QJsonObject catalogue = testsupport::await(Api::giftCatalog());
        QString url;
        for (const QJsonValue& gift : catalogue.value("gifts").toArray()) {
            if (gift.toObject().value("image_url").isString())
                url = gift.toObject().value("image_url").toString();
        }
        QVERIFY(url.startsWith(QLatin1String("/media/gifts/")));
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(giftImageAddress(url)))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), testsupport::patientMs(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
        const QImage image = QImage::fromData(reply->readAll());
        QVERIFY(!image.isNull());
        QVERIFY(qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(128, 128)) == 255);
    }
};

QUORVANE_TEST(GiftLoadersTest)
#include "gift_loaders_test.moc"
