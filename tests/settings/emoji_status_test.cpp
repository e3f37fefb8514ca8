// The emoji status picker against the test server: what a tap sends, the premium gate for free
// accounts, the dimmed panel during a save, and failures that leave the status as it was.
#include "look_pickers_fixture.h"
#include "settings/emoji_status_picker.h"
#include "test_registry.h"
#include "ui/overlay_host.h"
#include "ui/tiles.h"

#include <QJsonDocument>

namespace {

// Object name of a status cell: "🔥" gives status_🔥 and an empty value gives statusNone. Both start
// with "status", which lets the gate test find every cell with one pattern.
QString cellName(const QString& value) {
    return value.isEmpty() ? QStringLiteral("statusNone") : QStringLiteral("status_") + value;
}

} // namespace

// Taps cells and compares three things: the PATCH the server received, the status in the app state
// and the cell the picker marks. init() gives each row a fresh server, and open() must run before
// the picker is used, since it fills alice's status, signs her in and builds the picker.
class EmojiStatusTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    EmojiStatusPicker* picker = nullptr;

    // Alice signed in with this status on the server, the picker under its section label.
    bool open(bool premium, const QString& status = QString(), QSize size = {440, 760}) {
        // A reference into the server's own data, so these edits change what sign-in reads and
        // must come before it.
        QJsonObject& me = server->data().users["u1"];
        me["is_premium"] = premium;
        // No status is stored as JSON null, not as an empty string.
        me["emoji_status"] = status.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(status);
        testsupport::signIn("alice");
        appState().setChatSettings({.animations = false});
        auto* panel = new QWidget;
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new SectionLabel(QStringLiteral("Эмодзи-статус")));
        // The layout hands the picker to the panel, so this pointer doesn't own it. Each open()
        // sets it anew.
        picker = new EmojiStatusPicker;
        column->addWidget(picker);
        return lookpickers::openOnPage(w, panel, size) != nullptr;
    }
    QWidget* cell(const QString& value) const { return picker->findChild<QWidget*>(cellName(value)); }
    // The name of the marked cell, if any.
    QStringList marked() const {
        // No value means that no cell is marked, while an empty string means the "none" cell is.
        // The first gives an empty list, the second statusNone.
        const std::optional<QString> status = picker->markedStatus();
        return status ? QStringList{cellName(*status)} : QStringList();
    }
    // Keeps only the profile changes that carry the status key, whatever its value, so a PATCH for
    // other fields doesn't disturb the counts.
    QList<TestServer::Request> statusPatches() const {
        QList<TestServer::Request> out;
        for (const TestServer::Request& r : server->requestsTo("PATCH", "/me"))
            if (r.jsonObject().contains("emoji_status")) out << r;
        return out;
    }

private Q_SLOTS:
    void init() { server = testsupport::freshInstall(); }
    void cleanup() {
        // The window goes first, so its widgets are gone before the server they talk to.
        w.window.reset();
        server.reset();
    }

    void aTapSendsTheEmojiAsItIs_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("before");
        QTest::newRow("heart") << QStringLiteral("\u2764\uFE0F") << QString();
        QTest::newRow("sun") << QStringLiteral("\u2600\uFE0F") << QString();
        // This emoji lies outside the 16-bit range and takes two QChars, so it is built from UCS-4
        // and checks that the pair is sent whole.
        QTest::newRow("weight lifter") << QString::fromUcs4(U"\U0001F3CB\uFE0F") << QString();
        QTest::newRow("aeroplane") << QStringLiteral("\u2708\uFE0F") << QStringLiteral("🔥");
        // Tapping the marked cell sends the same status again; it doesn't clear it. Only the
        // "none" cell does that.
        QTest::newRow("the marked one again") << QStringLiteral("🔥") << QStringLiteral("🔥");
        QTest::newRow("none clears it") << QString() << QStringLiteral("🔥");
    }
    void aTapSendsTheEmojiAsItIs() {
        QFETCH(QString, value);
        QFETCH(QString, before);
        QVERIFY(open(true, before));
        QCOMPARE(marked(), QStringList{cellName(before)});
        // Drops the requests made while signing in, so that only the tap's own are counted.
        server->clearRequests();
        lookpickers::click(cell(value));
        QTRY_COMPARE(statusPatches().size(), 1);
        // The exact text, its variation selector included.
        QCOMPARE(statusPatches().first().jsonObject().value("emoji_status").toString().toUcs4(),
                 value.toUcs4());
        // Polled, since the app state and the mark change only after the reply, which comes later
        // than the request seen above.
        QTRY_COMPARE(appState().emojiStatus().value_or(QString()), value);
        QTRY_COMPARE(marked(), QStringList{cellName(value)});
        QTRY_VERIFY(!picker->isBusy());
    }

    void withoutPremiumEveryCellOpensTheGate() {
        QVERIFY(open(false, QStringLiteral("🌸")));
        const QList<QWidget*> cells = picker->findChildren<QWidget*>(QRegularExpression("^status"));
        // The count includes the "none" cell, so the gate also covers clearing a status. Adding or
        // removing an emoji in the picker means changing this number.
        QCOMPARE(cells.size(), 37);
        server->clearRequests();
        for (QWidget* c : cells) {
            lookpickers::click(c);
            QVERIFY2(overlayNamed(picker, "premiumGate"), qPrintable(c->objectName()));
            // Exactly one overlay: a tap must not stack a second gate. Each gate is dismissed and
            // gone before the next cell is tapped.
            QCOMPARE(w.app->overlays()->entries().size(), 1);
            w.app->overlays()->topmost()->dismiss();
            QTRY_VERIFY(!overlayNamed(picker, "premiumGate"));
        }
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(statusPatches().isEmpty());
        // The status the server still carries stays shown and marked.
        QCOMPARE(marked(), QStringList{cellName(QStringLiteral("🌸"))});
        QCOMPARE(appState().emojiStatus(), std::optional<QString>(QStringLiteral("🌸")));
    }

    void marksFollowTheStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QString() << QStringList{"statusNone"};
        QTest::newRow("one of ours") << QStringLiteral("🦊")
                                     << QStringList{cellName(QStringLiteral("🦊"))};
        // An emoji the picker doesn't offer marks nothing at all, not even "none", because a
        // status is set.
        QTest::newRow("set elsewhere, not ours") << QStringLiteral("🦄") << QStringList();
    }
    void marksFollowTheStatus() {
        QFETCH(QString, status);
        QFETCH(QStringList, expected);
        QVERIFY(open(true));
        QCOMPARE(marked(), QStringList{"statusNone"});
        // Another device changed it: the profile read again moves the mark.
        server->data().users["u1"]["emoji_status"] = status.isEmpty() ? QJsonValue() : QJsonValue(status);
        // The server's data changed without the app knowing, so only this read can move the mark.
        testsupport::await(appState().refreshMe());
        QCOMPARE(marked(), expected);
    }

    void tapsDuringASaveSendNothing() {
        QVERIFY(open(true));
        TestServer::Fault slow;
        slow.method = "PATCH";
        slow.path = QRegularExpression("^/me$");
        // Leaves 800 ms in which the picker is busy and the extra taps can be made.
        slow.delayMs = 800;
        server->addFault(slow);
        server->clearRequests();
        lookpickers::click(cell(QStringLiteral("🔥")));
        QTRY_COMPARE(statusPatches().size(), 1);
        QVERIFY(picker->isBusy());
        QCOMPARE(picker->drawnOpacity(), 0.5);
        lookpickers::click(cell(QStringLiteral("💎")));
        lookpickers::click(cell(QString()));
        // The cell being saved is tapped again too, so neither another value nor the same one gets
        // through.
        lookpickers::click(cell(QStringLiteral("🔥")));
        QTRY_VERIFY(!picker->isBusy());
        QCOMPARE(picker->drawnOpacity(), 1.0);
        // Counted after the save has ended, so this also shows that the ignored taps weren't kept
        // and sent later.
        QCOMPARE(statusPatches().size(), 1);
        QCOMPARE(appState().emojiStatus(), std::optional<QString>(QStringLiteral("🔥")));
        QVERIFY(!overlayNamed(picker, "premiumGate"));
    }

    void aFailedSaveShowsItsTextAndKeepsTheMark_data() {
        // Chooses the fault built below; "text" is the toast it must lead to.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("the server refuses") << "refused" << QStringLiteral("Статус сейчас недоступен");
        QTest::newRow("a reply without the user's id") << "no id" << QStringLiteral("Что-то пошло не так");
        QTest::newRow("the connection drops") << "drop" << QStringLiteral("Нет соединения с сервером");
    }
    void aFailedSaveShowsItsTextAndKeepsTheMark() {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        QVERIFY(open(true, QStringLiteral("🌸")));
        TestServer::Fault fault;
        fault.method = "PATCH";
        fault.path = QRegularExpression("^/me$");
        if (failure == "refused") {
            fault.status = 400;
            // The expected text is put into the reply itself, so the toast must show the server's
            // own words. The other two failures get texts from the app.
            fault.body = QJsonDocument(QJsonObject{{"detail", text}}).toJson(QJsonDocument::Compact);
        } else if (failure == "no id") {
            // A success code whose body lacks the user's id. It names 🔥, yet the app state must
            // stay at 🌸, so such a reply may not be applied even in part.
            fault.status = 200;
            fault.body = QJsonDocument(QJsonObject{{"emoji_status", "🔥"}, {"is_premium", true}})
                             .toJson(QJsonDocument::Compact);
        } else {
            fault.drop = true;
        }
        server->addFault(fault);
        lookpickers::click(cell(QStringLiteral("🔥")));
        bool error = false;
        // Each poll also fills the error flag, so the check after it speaks of the toast that
        // matched.
        QTRY_COMPARE(lookpickers::toastText(w, &error), text);
        QVERIFY(error);
        QTRY_VERIFY(!picker->isBusy());
        QCOMPARE(picker->drawnOpacity(), 1.0);
        // The failed save changes neither the app state nor the mark, so there is nothing to roll
        // back on screen.
        QCOMPARE(appState().emojiStatus(), std::optional<QString>(QStringLiteral("🌸")));
        QCOMPARE(marked(), QStringList{cellName(QStringLiteral("🌸"))});
    }

    void pictures_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(380, 760);
        QTest::newRow("wide") << QSize(1000, 760);
    }
    void pictures() {
        QFETCH(QSize, size);
        // The size replaces the default of 440 by 760, and the heart is the marked cell in both
        // pictures.
        QVERIFY(open(true, QStringLiteral("\u2764\uFE0F"), size));
        testsupport::stillFrame(w.window.get());
        // Makes sure this cell is shown at both widths before the pictures are saved.
        QVERIFY(cell(QStringLiteral("🛸"))->isVisible());
        lookpickers::savePictures(w, QStringLiteral("emoji_status_%1").arg(QTest::currentDataTag()));
    }
};

QUORVANE_TEST(EmojiStatusTest)
#include "emoji_status_test.moc"
