// The QR sign-in panel on the login page against the demo server: the picture a phone can read, the
// code to type, the 2 s polls (on a tenth of the clock), the renewals (with late answers about a replaced
// sign-in), the approvals and the failures, with pictures of each state.
#include "auth/qr_login.h"
#include "auth/two_factor_screen.h"
#include "auth/verify_code_screen.h"
#include "core/api.h"
#include "register_fixtures.h"
#include "test_registry.h"
#include "ui/text_label.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <zbar.h>

using namespace reg;

namespace {

// Every QR text zbar finds in the picture.
QStringList decodeQr(const QImage& picture) {
    using namespace zbar; // its C interface sits in this namespace under C++
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    for (int y = 0; y < gray.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)), gray.width());
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(gray.width()), unsigned(gray.height()));
    zbar_image_set_data(image, pixels.constData(), unsigned(pixels.size()), nullptr);
    zbar_scan_image(scanner, image);
    QStringList found;
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
        found << QString::fromUtf8(zbar_symbol_get_data(s));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return found;
}

TestServer::Fault qrFault(const QString& method, const QString& pathPattern) {
    TestServer::Fault fault;
    fault.method = method;
    fault.path = QRegularExpression(pathPattern);
    fault.times = 1;
    return fault;
}

} // namespace

class QrLoginTest : public QObject {
    Q_OBJECT

    // The panel's 2 s polls run every 200 ms.
    static constexpr double kScale = 0.1;
    static constexpr int kPollMs = int(QrLoginPanel::kPollMs * kScale);

    std::unique_ptr<TestServer> server;
    std::unique_ptr<Window> window;
    LoginScreen* login = nullptr;
    QrLoginPanel* panel = nullptr;
    qint64 now = 0; // the panel's clock, in milliseconds
    // When each QR request reached the server, on a clock started before the panel.
    QElapsedTimer clock;
    QHash<QString, QList<qint64>> pollTimes; // by token
    QList<qint64> startTimes;

    // A limit for what takes the given number of polls on an idle machine.
    static int polling(double times) { return testsupport::patientMs(int(times * kPollMs)); }

    void open(QSize size = {480, 900}) {
        clock.start();
        pollTimes.clear();
        startTimes.clear();
        QObject::connect(
            server.get(), &TestServer::requestReceived, this, [this](const TestServer::Request& r) {
                if (r.method == QLatin1String("POST") && r.path == QLatin1String("/auth/qr/start"))
                    startTimes << clock.elapsed();
                else if (r.method == QLatin1String("GET") && r.path.startsWith(QLatin1String("/auth/qr/")))
                    pollTimes[r.path.mid(9)] << clock.elapsed();
            });
        login = new LoginScreen;
        panel = login->qrPanel();
        panel->setClock([this] { return now; });
        window = std::make_unique<Window>(login, size);
    }

    int starts() const {
        return server->requestsTo(QStringLiteral("POST"), QStringLiteral("/auth/qr/start")).size();
    }
    int polls(const QString& token) const {
        return server->requestsTo(QStringLiteral("GET"), QStringLiteral("/auth/qr/") + token).size();
    }
    int allPolls() const {
        int count = 0;
        for (const TestServer::Request& r : server->requests())
            count += r.method == QLatin1String("GET") && r.path.startsWith(QLatin1String("/auth/qr/"));
        return count;
    }
    QString pendingToken() {
        [&] { QTRY_COMPARE_WITH_TIMEOUT(panel->status(), QStringLiteral("pending"), polling(25)); }();
        return panel->token().value_or(QString());
    }
    // The token's polls never come closer than the timer allows after `from` (a coarse timer may fire up
    // to 5 % early): one timer, one poll a tick.
    void checkPace(const QString& token, qint64 from) {
        const QList<qint64> times = pollTimes.value(token);
        for (int k = 0; k < times.size(); ++k)
            QVERIFY2(times[k] - from >= (k + 1) * kPollMs * 0.95,
                     qPrintable(
                         QStringLiteral("poll %1 at %2 ms, from %3 ms").arg(k + 1).arg(times[k]).arg(from)));
    }
    void savePanel(const QString& name) {
        window->useTheme(Brightness::Dark);
        testsupport::stillFrame(panel);
        testsupport::saveScreen(panel, name + QStringLiteral("_dark"));
        window->useTheme(Brightness::Light);
        testsupport::stillFrame(panel);
        testsupport::saveScreen(panel, name + QStringLiteral("_light"));
        window->useTheme(Brightness::Dark);
    }
    // Only the panel's own timer runs, and only one.
    int runningTimers() const {
        int running = 0;
        for (QTimer* t : panel->findChildren<QTimer*>())
            running += t->isActive() && t->interval() == kPollMs;
        return running;
    }

private Q_SLOTS:
    void init() {
        server = freshInstall();
        now = 0;
        QrLoginPanel::setTimeScaleForTests(kScale);
    }
    void cleanup() {
        window.reset();
        server.reset();
        QrLoginPanel::setTimeScaleForTests(1);
    }

    void prettyCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("8") << QStringLiteral("K7QF2M9X") << QStringLiteral("K7QF-2M9X");
        QTest::newRow("6") << QStringLiteral("123456") << QStringLiteral("123456");
        QTest::newRow("9") << QStringLiteral("ABCDEFGHJ") << QStringLiteral("ABCDEFGHJ");
        QTest::newRow("none") << QString() << QString();
    }
    void prettyCode() {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QCOMPARE(QrLoginPanel::prettyCode(code), shown);
    }

    // What a phone reads from the picture is the server's text; the code reads XXXX-XXXX.
    void pictureDecodesToTheServersText() {
        open();
        const QString token = pendingToken();
        QVERIFY(!token.isEmpty());
        QCOMPARE(panel->qr(), std::optional<QString>(QStringLiteral("quorvane://login/") + token));
        const QStringList read = decodeQr(panel->picture()->grab().toImage());
        QCOMPARE(read, QStringList{*panel->qr()});
        const QString serverCode = server->data().qrLogins.value(token).value("code").toString();
        QCOMPARE(panel->codeLabel()->text(), serverCode.left(4) + "-" + serverCode.right(4));
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z0-9]{4}-[A-Z0-9]{4}$"))
                    .match(panel->codeLabel()->text())
                    .hasMatch());
        QVERIFY(panel->visibleTexts().contains(QStringLiteral("Нет камеры? Введи код на телефоне:")));
        QVERIFY(panel->visibleTexts().contains(QStringLiteral("Наведи камеру на этот код")));
        savePanel(QStringLiteral("qr_panel_pending"));
    }

    void pollsEveryTwoSecondsAndShowsScanned() {
        open();
        const QString token = pendingToken();
        QCOMPARE(panel->pollTimer()->interval(), 200); // 2 s on a tenth of the clock
        QTRY_VERIFY_WITH_TIMEOUT(polls(token) >= 3, polling(6));
        checkPace(token, 0);

        server->data().scanQr(token);
        QTRY_COMPARE_WITH_TIMEOUT(panel->status(), QStringLiteral("scanned"), polling(3));
        QVERIFY(panel->visibleTexts().contains(QStringLiteral("Подтверди вход на телефоне")));
        QVERIFY(!panel->visibleTexts().contains(QStringLiteral("Открой Quorvane на телефоне")));
        savePanel(QStringLiteral("qr_panel_scanned"));
    }

    // 110 whole seconds still poll; at 111 the next tick fetches a new QR sign-in, and one timer runs.
    void renewsAt111Seconds() {
        open();
        const QString first = pendingToken();
        now = 110'999;
        QTRY_VERIFY_WITH_TIMEOUT(polls(first) >= 1, polling(3));
        QCOMPARE(starts(), 1);
        now = 111'000;
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 2, polling(3));
        const QString second = pendingToken();
        QVERIFY(second != first);
        QCOMPARE(runningTimers(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(polls(second) >= 2, polling(4));
        // The old sign-in is polled no more once the new one starts; the new one at the timer's pace.
        for (const qint64 at : pollTimes.value(first))
            QVERIFY2(at < startTimes.at(1), qPrintable(QString::number(at)));
        checkPace(second, startTimes.at(1));
        QCOMPARE(runningTimers(), 1);
    }

    void expiredStartsANewSignIn() {
        open();
        const QString first = pendingToken();
        const QString firstQr = *panel->qr();
        server->data().qrLogins.remove(first);
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 2, polling(3));
        QVERIFY(pendingToken() != first);
        QVERIFY(*panel->qr() != firstQr);
        QCOMPARE(runningTimers(), 1);
    }

    // A poll about the replaced QR sign-in answers after the renewal: nothing shown changes, nothing
    // starts, and the polls keep their pace.
    void lateAnswersAboutAReplacedSignIn_data() {
        QTest::addColumn<QString>("late");
        QTest::newRow("expired") << QStringLiteral("expired");
        QTest::newRow("scanned") << QStringLiteral("scanned");
    }
    void lateAnswersAboutAReplacedSignIn() {
        QFETCH(QString, late);
        TestServer::Fault slow = qrFault(QStringLiteral("GET"), QStringLiteral("^/auth/qr/"));
        slow.delayMs = 10 * kPollMs; // long after the renewal, however slow the machine
        slow.status = 200;
        slow.body = QJsonDocument(QJsonObject{{"status", late}}).toJson();
        server->addFault(slow);
        open();
        const QString first = pendingToken();
        int answered = 0;  // polls about the first sign-in that have had their answer
        QObject listening; // the connection ends with the test
        QObject::connect(&Api::network(), &QNetworkAccessManager::finished, &listening,
                         [&](QNetworkReply* reply) {
                             answered += reply->url().path() == QLatin1String("/auth/qr/") + first;
                         });
        QTRY_VERIFY_WITH_TIMEOUT(polls(first) >= 1, polling(3)); // the first one answers late
        now = 111'000;
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 2, polling(3));
        const QString second = pendingToken();
        QTRY_COMPARE_WITH_TIMEOUT(answered, polls(first), polling(20)); // the late answer among them
        QCOMPARE(starts(), 2);
        QCOMPARE(panel->token(), std::optional<QString>(second));
        QCOMPARE(panel->status(), QStringLiteral("pending"));
        QCOMPARE(runningTimers(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(polls(second) >= 2, polling(4));
        checkPace(second, startTimes.at(1));
    }

    void approvalReachesTheShell() {
        open();
        const QString token = pendingToken();
        server->data().approveQr(token, QStringLiteral("u1"));
        QTRY_COMPARE_WITH_TIMEOUT(window->topName(), QStringLiteral("homeShell"),
                                  testsupport::patientMs(5000));
        QCOMPARE(window->nav()->depth(), 1);
        QCOMPARE(AppState::instance().userId(), std::optional<QString>(QStringLiteral("u1")));
        QVERIFY(AppState::instance().onboardingDone());
    }

    // A new-device step cannot be answered on this road: a toast and a new QR, no code page.
    void newDeviceApprovalGivesAToastAndANewQr() {
        open();
        const QString token = pendingToken();
        server->data().approveQr(token, QStringLiteral("u4"));
        QTRY_COMPARE_WITH_TIMEOUT(window->toastText(),
                                  QStringLiteral("Не удалось войти по QR-коду — войди с паролем"),
                                  testsupport::patientMs(4000));
        QCOMPARE(window->nav()->depth(), 1);
        QTRY_COMPARE(starts(), 2);
        QVERIFY(pendingToken() != token);
        QVERIFY(!panel->isDone());
        QCOMPARE(runningTimers(), 1);
        QVERIFY(!AppState::instance().hasSession());
    }

    // The cloud-password step works with the ticket alone; leaving it brings a fresh QR.
    void cloudPasswordStepLeftGivesANewQr() {
        open();
        const QString token = pendingToken();
        server->data().approveQr(token, QStringLiteral("u3"));
        QTRY_VERIFY_WITH_TIMEOUT(window->topAs<TwoFactorScreen>(), testsupport::patientMs(4000));
        QCOMPARE(starts(), 1);
        tap(window->top()->findChild<QWidget*>(QStringLiteral("backButton")));
        QTRY_COMPARE(window->top(), login);
        QTRY_COMPARE(starts(), 2);
        QVERIFY(pendingToken() != token);
        QCOMPARE(window->toastText(), QString());
        QCOMPARE(runningTimers(), 1);
    }

    void approvalThatCannotBeUsedShowsWhyAndRenews() {
        TestServer::Fault broken = qrFault(QStringLiteral("GET"), QStringLiteral("^/auth/qr/"));
        broken.status = 200;
        broken.body = R"({"status": "approved", "user": {"id": "u1", "username": "alice"}})";
        server->addFault(broken);
        open();
        pendingToken();
        QTRY_COMPARE_WITH_TIMEOUT(window->toastText(), QStringLiteral("Что-то пошло не так"),
                                  testsupport::patientMs(4000));
        QTRY_COMPARE(starts(), 2);
        pendingToken();
        QVERIFY(!panel->isDone());
        QCOMPARE(runningTimers(), 1);
        QVERIFY(!AppState::instance().hasSession());
    }

    void failedStartWaitsForRetry() {
        {
            TestServer gone; // gone when the block ends: nothing listens on its port any more
            gone.start();
            Api::setBaseUrl(gone.baseUrlText());
        }
        open();
        QTRY_COMPARE(panel->status(), QStringLiteral("error"));
        QVERIFY(panel->visibleTexts().contains(QStringLiteral("Нет связи с сервером")));
        QVERIFY(panel->retryButton()->isVisible());
        QCOMPARE(runningTimers(), 0);
        savePanel(QStringLiteral("qr_panel_failed"));
        QVERIFY(testsupport::networkQuiet()); // no poll timer runs and none is on its way: nothing polls
        QCOMPARE(allPolls(), 0);
        QCOMPARE(panel->status(), QStringLiteral("error"));

        Api::setBaseUrl(server->baseUrlText());
        tap(panel->retryButton());
        const QString token = pendingToken();
        QCOMPARE(starts(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(polls(token) >= 1, polling(3));
    }

    // A renewal that fails leaves no dead code or picture behind the error, and nothing polls it.
    void failedRenewalHidesTheDeadCode() {
        open();
        const QString first = pendingToken();
        const QString deadCode = QrLoginPanel::prettyCode(panel->code().value_or(QString()));
        QVERIFY(panel->visibleTexts().contains(deadCode));
        TestServer::Fault drop = qrFault(QStringLiteral("POST"), QStringLiteral("^/auth/qr/start$"));
        drop.drop = true;
        drop.times = -1; // a retried request fails as well
        server->addFault(drop);
        now = 111'000; // the next tick renews
        QTRY_COMPARE_WITH_TIMEOUT(panel->status(), QStringLiteral("error"), polling(25));
        const QStringList texts = panel->visibleTexts();
        QVERIFY(texts.contains(QStringLiteral("Нет связи с сервером")));
        QVERIFY2(!texts.contains(deadCode), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(!panel->codeLabel()->isVisibleTo(panel));
        QVERIFY(!panel->code() && !panel->qr() && !panel->token());
        const int pollsBefore = polls(first);
        QCOMPARE(runningTimers(), 0);
        QVERIFY(testsupport::networkQuiet()); // no poll timer runs and none is on its way: nothing polls
        QCOMPARE(polls(first), pollsBefore);

        server->clearFaults();
        tap(panel->retryButton());
        const QString second = pendingToken();
        QVERIFY(second != first);
        QVERIFY(panel->codeLabel()->isVisibleTo(panel));
    }

    void loadingAndTheWideLoginPage() {
        TestServer::Fault slow = qrFault(QStringLiteral("POST"), QStringLiteral("^/auth/qr/start$"));
        slow.delayMs = 1500;
        server->addFault(slow);
        open({1100, 760});
        QCOMPARE(panel->status(), QStringLiteral("loading"));
        QVERIFY(!panel->qr());
        savePanel(QStringLiteral("qr_panel_loading"));
        pendingToken();
        QVERIFY(login->isWide());
        QVERIFY(login->qrSlot()->rect().contains(panel->geometry()));
        QCOMPARE(panel->width(), LoginScreen::kQrColumnWidth);
        saveBoth(*window, QStringLiteral("signin_login_wide_qr"));
    }
};

QUORVANE_TEST(QrLoginTest)
#include "qr_login_test.moc"
