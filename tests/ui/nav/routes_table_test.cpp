/*
 * Calls the functions in routes twice, once with an empty table and once with a table of recording
 * callbacks. Each data row pairs a callable, which reduces the route's answer to a QVariant, with
 * the answer expected from the filled table. eachRoute() uses the row's name as the route's name,
 * both in the expected warning and in the list of recorded calls. The installed table is shared by
 * the whole process, so it is saved before the first test and put back after the last.
 */
#include "core/async.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

using testsupport::await;

namespace {

// Asks one route and gives back what it answered as a variant: a pointer as its address, nothing as null.
using Ask = std::function<QVariant()>;

// The marker answer of the recording table. Seeing it come back shows that the route passed on the
// callback's result and did not make up its own.
const QString kFilled = QStringLiteral("filled");

// A null pointer becomes an invalid QVariant, not the number 0, so it compares equal to the null
// answer of the other routes.
QVariant address(const void* pointer) {
    return pointer ? QVariant(quintptr(pointer)) : QVariant();
}

QVariant valueOf(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

// Reduces a list to the id of its first object. value(0) gives an empty object for an empty list,
// so that case yields an empty string and stays distinct from an absent list, which yields null.
QVariant valueOf(const std::optional<QList<QJsonObject>>& value) {
    return value ? QVariant(value->value(0).value(QLatin1String("id")).toString()) : QVariant();
}

} // namespace

// Makes the callable usable as a test column; the macro has to stand outside the unnamed namespace
// that holds the alias.
Q_DECLARE_METATYPE(Ask)

// Every route of the UI kit, asked with the table empty (as before the app's start-up) and filled.
class RoutesTableTest : public QObject {
    Q_OBJECT
    routes::Table kept;
    // The recording table hands out the addresses of these members, and the data rows hold the
    // same addresses as expected values, so they have to live as long as the test object.
    Navigator navigator;
    OverlayHost overlays;
    QWidget signIn;
    QStringList calls;

    // A table whose every entry notes its name and answers something of its own.
    routes::Table recordingTable() {
        routes::Table t;
        // The callbacks copy this lambda, and with it the pointer to the test object. A recording
        // table must therefore not stay installed once the object is gone.
        auto note = [this](const char* name) { calls << QString::fromLatin1(name); };
        auto filled = [] { return doneWith(QVariant(kFilled)); };
        t.rootNavigator = [=, this] {
            note("rootNavigator");
            return &navigator;
        };
        t.rootOverlays = [=, this] {
            note("rootOverlays");
            return &overlays;
        };
        t.enterHome = [=] { note("enterHome"); };
        t.enterSignIn = [=] { note("enterSignIn"); };
        t.signInPage = [=, this] {
            note("signInPage");
            return &signIn;
        };
        // The arguments are dropped here and in the callbacks below: the test checks which entry
        // is reached and what comes back, not what was passed along.
        t.openChat = [=](QWidget*, QJsonObject, std::optional<QString>) {
            note("openChat");
            return filled();
        };
        t.openDirectChat = [=](QWidget*, QString, std::optional<QString>) {
            note("openDirectChat");
            return filled();
        };
        t.openSupportChat = [=](QWidget*) {
            note("openSupportChat");
            return nothing();
        };
        t.openPerson = [=](QWidget*, QString, std::optional<QString>, QString, std::optional<QString>) {
            note("openPerson");
            return filled();
        };
        t.openChatInfo = [=](QWidget*, QString, QJsonObject) {
            note("openChatInfo");
            return filled();
        };
        t.openStories = [=](QWidget*, QString) {
            note("openStories");
            return nothing();
        };
        t.composeStory = [=](QWidget*) {
            note("composeStory");
            return nothing();
        };
        t.pickUsers = [=](QWidget*, QString, bool, QSet<QString>) {
            // One object whose id is the marker, which valueOf() turns back into the plain marker
            // string for the comparison.
            note("pickUsers");
            return doneWith(std::optional<QList<QJsonObject>>(QList<QJsonObject>{{{"id", kFilled}}}));
        };
        t.open = [=](QWidget*, routes::Screen) {
            note("open");
            return filled();
        };
        t.openSection = [=](QWidget*, routes::Screen) {
            note("openSection");
            return filled();
        };
        t.addAccount = [=](QWidget*) { note("addAccount"); };
        t.switchAccount = [=](QWidget*, QJsonObject) {
            note("switchAccount");
            return nothing();
        };
        t.logout = [=](QWidget*) {
            note("logout");
            return nothing();
        };
        t.captureFromCamera = [=](QWidget*, bool, int) {
            note("captureFromCamera");
            return doneWith(std::optional<QString>(kFilled));
        };
        return t;
    }

private Q_SLOTS:
    // Takes a copy of the table found at the start, because the tests below replace it and do not
    // restore it themselves.
    void initTestCase() { kept = routes::installed(); }
    void cleanupTestCase() { routes::install(kept); }
    // Runs before every data row as well, so the calls of one route are not counted for the next.
    void init() { calls.clear(); }

    void eachRoute_data() {
        QTest::addColumn<Ask>("ask");
        // What the filled table answers; unfilled, every route answers null.
        QTest::addColumn<QVariant>("whenFilled");
        const QVariant filled(kFilled);
        const QVariant none;
        // The row name must be spelled exactly like the name noted in recordingTable() and the one
        // in the warning, as eachRoute() compares it with both.
        QTest::newRow("rootNavigator")
            << Ask([] { return address(routes::rootNavigator()); }) << QVariant(quintptr(&navigator));
        QTest::newRow("rootOverlays")
            << Ask([] { return address(routes::rootOverlays()); }) << QVariant(quintptr(&overlays));
        // This route returns nothing, so the row answers null with either table. What tells the
        // two runs apart is the warning in the first and the recorded call in the second.
        QTest::newRow("enterHome") << Ask([] {
            routes::enterHome();
            return QVariant();
        }) << none;
        QTest::newRow("enterSignIn") << Ask([] {
            routes::enterSignIn();
            return QVariant();
        }) << none;
        QTest::newRow("signInPage") << Ask([] { return address(routes::signInPage()); })
                                    << QVariant(quintptr(&signIn));
        QTest::newRow("openChat") << Ask([] {
            return await(routes::openChat(nullptr, {{"id", "c1"}}));
        }) << filled;
        QTest::newRow("openDirectChat")
            << Ask([] { return await(routes::openDirectChat(nullptr, "u2")); }) << filled;
        // The answer carries no value to compare; it is still awaited, so the call has finished
        // before the recorded names are checked.
        QTest::newRow("openSupportChat") << Ask([] {
            await(routes::openSupportChat(nullptr));
            return QVariant();
        }) << none;
        QTest::newRow("openPerson") << Ask([] { return await(routes::openPerson(nullptr, "u2")); }) << filled;
        QTest::newRow("openChatInfo")
            << Ask([] { return await(routes::openChatInfo(nullptr, "c3", {})); }) << filled;
        QTest::newRow("openStories") << Ask([] {
            await(routes::openStories(nullptr, "u2"));
            return QVariant();
        }) << none;
        QTest::newRow("composeStory") << Ask([] {
            await(routes::composeStory(nullptr));
            return QVariant();
        }) << none;
        QTest::newRow("pickUsers") << Ask([] {
            return valueOf(await(routes::pickUsers(nullptr, "Кому", false)));
        }) << filled;
        QTest::newRow("open") << Ask([] { return await(routes::open(nullptr, routes::Screen::Wallet)); })
                              << filled;
        QTest::newRow("openSection") << Ask([] {
            return await(routes::openSection(nullptr, routes::Screen::Privacy));
        }) << filled;
        QTest::newRow("addAccount") << Ask([] {
            routes::addAccount(nullptr);
            return QVariant();
        }) << none;
        QTest::newRow("switchAccount") << Ask([] {
            await(routes::switchAccount(nullptr, {{"login", "bob"}}));
            return QVariant();
        }) << none;
        QTest::newRow("logout") << Ask([] {
            await(routes::logout(nullptr));
            return QVariant();
        }) << none;
        QTest::newRow("captureFromCamera")
            << Ask([] { return valueOf(await(routes::captureFromCamera(nullptr, true, 15))); }) << filled;
    }

    // Before the app fills it, a route logs its name and fails the way its signature allows.
    void eachRoute() {
        QFETCH(Ask, ask);
        QFETCH(QVariant, whenFilled);
        const QString name = QString::fromLatin1(QTest::currentDataTag());

        routes::install({});
        // An announced message that never arrives fails the test, so this demands the warning as
        // well as silencing it. The $ keeps similar names apart: the pattern for open does not
        // match a warning that ends in openChat.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("route asked before the app filled it: %1$")
                                                    .arg(QRegularExpression::escape(name))));
        QCOMPARE(ask(), QVariant());

        routes::install(recordingTable());
        QCOMPARE(ask(), whenFilled);
        // The list must hold this one name: a route that reached another entry, called its own
        // twice or also went through a second one would fail. It also shows that the empty table
        // recorded nothing.
        QCOMPARE(calls, QStringList{name});
    }

    // The name rule needs no table: it answers the same before and after the app fills it.
    void userNameNeedsNoTable() {
        // The empty table stays installed after this test; cleanupTestCase() brings back the saved
        // one.
        routes::install({});
        QCOMPARE(routes::userName({{"display_name", "Борис"}, {"last_name", "Орлов"}}),
                 QStringLiteral("Борис Орлов"));
        QCOMPARE(routes::userName({{"username", "boris"}}), QStringLiteral("boris"));
        // A username that is not a string counts as missing and gives the general word for a user,
        // whereas an empty string, as in the next check, is taken as it is. QString compares empty
        // and null as equal.
        QCOMPARE(routes::userName({{"username", 42}}), QStringLiteral("Пользователь"));
        QCOMPARE(routes::userName({{"username", ""}}), QString());
    }
};

QUORVANE_TEST(RoutesTableTest)
#include "routes_table_test.moc"
