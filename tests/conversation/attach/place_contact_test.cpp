/*
 * Checks how a place and a contact picked in a chat become messages: the exact text built for
 * each, the post the demo server records and what the screen shows afterwards. The two text tests
 * call the formatting functions directly. The others open chat c1, having first set up the
 * scripted location provider or queued a server fault where the case needs one. They then run
 * pickLocation or pickContact and compare the toast, the recorded posts and the message list. The
 * session begins and the seams are installed before a test runs, and both are undone after it.
 */
#include "attach_fixture.h"
#include "chats/user_picker.h"
#include "test_registry.h"
#include "ui/lazy_list.h"

using namespace attachtest;

class PlaceContactTest : public QObject {
    Q_OBJECT
    ScreenSession ss;
    // Holds the scripted location provider. Tests write its position, enabled, checked and asked
    // fields before picking, and read requests afterwards.
    Seams seams;

private Q_SLOTS:
    // Qt Test calls this before every data row, not just once per test function.
    void init() {
        ss.begin();
        seams.install();
    }
    void cleanup() {
        ss.end();
        seams.remove();
    }

    void locationTexts_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 55.75 << 37.62 << "55.75,37.62";
        QTest::newRow("whole numbers keep one place") << 55.0 << 37.0 << "55.0,37.0";
        QTest::newRow("south and west") << -33.8688 << -151.2093 << "-33.8688,-151.2093";
        // 0.1 + 0.2 is not the double 0.3, so all 17 digits are needed to read the same value
        // back. 1e-7 has to be spelled out, with no exponent in the text.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << 1e-7 << "0.30000000000000004,0.0000001";
        QTest::newRow("zero") << 0.0 << 180.0 << "0.0,180.0";
    }
    void locationTexts() {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, text);
        QCOMPARE(locationText(lat, lon), text);
        const QStringList parts = text.split(',');
        // QCOMPARE on doubles is approximate, so the exact digits are held by the string
        // comparison above. This part shows that the text splits at its comma into two numbers
        // that parse.
        QCOMPARE(parts.value(0).toDouble(), lat);
        QCOMPARE(parts.value(1).toDouble(), lon);
    }

    void contactTexts_data() {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("text");
        QTest::newRow("with handle") << QJsonObject{{"id", "u3"},
                                                    {"display_name", "Вера"},
                                                    {"handle", "vera"}}
                                     << R"({"name":"Вера","handle":"vera","id":"u3"})";
        // A missing handle keeps its key and becomes an empty string.
        QTest::newRow("without handle") << QJsonObject{{"id", "u4"}, {"display_name", "Григорий"}}
                                        << R"({"name":"Григорий","handle":"","id":"u4"})";
        QTest::newRow("quotes escaped, nothing else")
            << QJsonObject{{"id", "u9"}, {"display_name", "Ли \"Лис\""}, {"handle", QJsonValue::Null}}
            << QString("{\"name\":\"Ли \\\"Лис\\\"\",\"handle\":\"\",\"id\":\"u9\"}");
    }
    void contactTexts() {
        QFETCH(QJsonObject, user);
        QFETCH(QString, text);
        // Compared as raw text, so the key order counts: name, handle, id. QJsonObject sorts its
        // keys and would write handle first.
        QCOMPARE(contactText(user), text);
    }

    // Nothing shows before the server answers; then its message joins the list.
    void locationIsSentAsTwoNumbers_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("text");
        QTest::newRow("55.75, 37.62") << 55.75 << 37.62 << "55.75,37.62";
        QTest::newRow("55, 37") << 55.0 << 37.0 << "55.0,37.0";
    }
    void locationIsSentAsTwoNumbers() {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, text);
        seams.location->position = GeoPosition{lat, lon};
        // The 300 ms delay leaves a gap between the arrival of the post and its answer, in which
        // the list can be seen unchanged.
        ss.s.server->addFault(
            {.method = "POST", .path = QRegularExpression("^/chats/c1/messages$"), .delayMs = 300});
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        const int before = int(screen->controller()->messages().size());
        // Shared with the coroutine because a failed check returns from the test at once, and the
        // coroutine may still write the flag later.
        auto done = std::make_shared<bool>(false);
        // The screen and the flag go in as parameters, which are copied into the coroutine frame.
        // Captures would live in the temporary lambda, which is gone by the time the coroutine
        // resumes.
        [](ChatScreen* s, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await pickLocation(s);
            *d = true;
        }(screen, done);
        // Read without waiting: a QCoro task starts at once and runs to its first suspension, so
        // the toast must already be up.
        QCOMPARE(toastText(screen), QString("Определяю геолокацию…"));
        QTRY_COMPARE(posts(ss.s.server.get(), "c1").size(), 1);
        // Must come before the wait for done. Once the answer is in, the list has grown and this
        // would no longer tell whether a temporary message had been shown.
        QCOMPARE(int(screen->controller()->messages().size()), before);
        QTRY_VERIFY(*done);
        const QJsonObject post = posts(ss.s.server.get(), "c1").first();
        QCOMPARE(post.value("kind").toString(), QString("location"));
        QCOMPARE(post.value("text").toString(), text);
        QCOMPARE(int(screen->controller()->messages().size()), before + 1);
        QCOMPARE(lastMessage(screen)->kind, QString("location"));
        QVERIFY(!lastMessage(screen)->isTemp());
    }

    // checked is the permission found at the start, asked is what a request for it would return,
    // and requests counts how often it was asked for. The permissions travel as ints and are cast
    // back in the test.
    void locationRefusals_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("checked");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("position");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        using P = LocationProvider::Permission;
        QTest::newRow("service off") << false << int(P::Granted) << int(P::Granted) << true
                                     << "Включи геолокацию" << 0;
        QTest::newRow("refused when asked")
            << true << int(P::Denied) << int(P::Denied) << true << "Нет доступа к геолокации" << 1;
        // asked is Granted on purpose: if the client did ask, it would get through and the toast
        // and the count of 0 would both fail.
        QTest::newRow("refused for ever, not asked")
            << true << int(P::DeniedForever) << int(P::Granted) << true << "Нет доступа к геолокации" << 0;
        // Permission passes after one request, but there is no position, so the toast is the
        // general one for a failed send.
        QTest::newRow("granted when asked, no position")
            << true << int(P::Denied) << int(P::Granted) << false << "Не удалось отправить геолокацию" << 1;
    }
    void locationRefusals() {
        QFETCH(bool, enabled);
        QFETCH(int, checked);
        QFETCH(int, asked);
        QFETCH(bool, position);
        QFETCH(QString, message);
        QFETCH(int, requests);
        seams.location->enabled = enabled;
        seams.location->checked = LocationProvider::Permission(checked);
        seams.location->asked = LocationProvider::Permission(asked);
        // The row without a position leaves the field unset, so the provider has none to give.
        if (position) seams.location->position = GeoPosition{1, 2};
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        testsupport::await(pickLocation(screen));
        QCOMPARE(toastText(screen), message);
        QCOMPARE(seams.location->requests, requests);
        QVERIFY(posts(ss.s.server.get(), "c1").isEmpty());
    }

    void failedLocationSendSaysSo() {
        seams.location->position = GeoPosition{55.75, 37.62};
        ss.s.server->addFault(
            {.method = "POST", .path = QRegularExpression("^/chats/c1/messages$"), .status = 500});
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        const int before = int(screen->controller()->messages().size());
        testsupport::await(pickLocation(screen));
        // The same toast as for a missing position: the place path shows a fixed text for a failed
        // send.
        QCOMPARE(toastText(screen), QString("Не удалось отправить геолокацию"));
        QCOMPARE(int(screen->controller()->messages().size()), before);
    }

    // The contact of a person chosen in the picker, as it leaves the client.
    void contactFromThePicker() {
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        auto done = std::make_shared<bool>(false);
        [](ChatScreen* s, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await pickContact(s);
            *d = true;
        }(screen, done);
        UserPickerScreen* picker = nullptr;
        // The assignment is part of the polled expression, so each retry casts the screen that is
        // on top at that moment.
        QTRY_VERIFY((picker = qobject_cast<UserPickerScreen*>(ss.w.nav()->top())));
        QTRY_VERIFY(!picker->loading());
        type(picker->searchField()->editor(), "vera");
        QTRY_VERIFY(!picker->results().isEmpty());
        // Kept by value, since it is compared after the tap, when the picker may be gone.
        const QJsonObject vera = picker->results().first();
        QWidget* row = nullptr;
        // Being found is not enough: findChild also returns hidden widgets, and a tap needs a
        // visible row.
        QTRY_VERIFY((row = picker->listView()->findChild<QWidget*>("pickerRow-u3")) && row->isVisible());
        tap(row);
        QTRY_VERIFY(*done);
        const QJsonObject post = posts(ss.s.server.get(), "c1").first();
        QCOMPARE(post.value("kind").toString(), QString("contact"));
        QCOMPARE(post.value("text").toString(), contactText(vera));
        // The check above would still pass if contactText itself changed, since it calls that
        // function. The literal pins the text that leaves the client.
        QCOMPARE(post.value("text").toString(), QString(R"({"name":"Вера","handle":"vera","id":"u3"})"));
        QCOMPARE(lastMessage(screen)->kind, QString("contact"));
    }

    // Unlike a failed place, a refused contact shows the detail text from the server's answer word
    // for word, and the list stays as it was.
    void failedContactSendToastsTheError() {
        ss.s.server->addFault({.method = "POST",
                               .path = QRegularExpression("^/chats/c1/messages$"),
                               .status = 403,
                               .body = R"({"detail":"Нельзя писать в этот чат"})"});
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        const int before = int(screen->controller()->messages().size());
        auto done = std::make_shared<bool>(false);
        [](ChatScreen* s, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await pickContact(s);
            *d = true;
        }(screen, done);
        UserPickerScreen* picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<UserPickerScreen*>(ss.w.nav()->top())));
        QTRY_VERIFY(!picker->loading());
        QWidget* row = nullptr;
        // No search is typed here, so the row for u3 has to be in the list the picker loads first.
        QTRY_VERIFY((row = picker->listView()->findChild<QWidget*>("pickerRow-u3")) && row->isVisible());
        tap(row);
        QTRY_VERIFY(*done);
        QCOMPARE(toastText(screen), QString("Нельзя писать в этот чат"));
        QCOMPARE(int(screen->controller()->messages().size()), before);
    }
};

QUORVANE_TEST(PlaceContactTest)
#include "place_contact_test.moc"
