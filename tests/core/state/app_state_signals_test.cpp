/*
 * Applies one operation at a time to the shared AppState and counts the signals it sends:
 * changed() once, and of four narrower signals just those the table row names. A second test
 * carries the rule to the screen, where a framed tile must stay unpainted through list changes and
 * repaint after a frame change. Both work on the same singleton, so init() resets the stores and
 * the state before each test and each table row.
 */
#include "core/app_state.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/frames.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using StateOperation = std::function<void(AppState&)>;
// Lets QTest keep the function in a data column, which is handled by metatype. The macro must
// stand at global scope, so the alias does too.
Q_DECLARE_METATYPE(StateOperation)

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The watched widget becomes the parent and deletes the counter with itself, so a plain new
    // needs no matching delete.
    explicit PaintCounter(QWidget* watched)
        : QObject(watched) {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        // False passes the event on, so the widget still paints while it is counted.
        return false;
    }
};

} // namespace

// Beside changed(), the state tells what a change concerned, so a view repaints only for its own kind.
class AppStateSignalsTest : public QObject {
    Q_OBJECT

    using Operation = StateOperation;

private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        AppState::resetForTests();
    }

    void eachChangeNamesItsKind_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("theme mode") << Operation([](AppState& s) { s.setThemeMode(ThemeMode::Light); })
                                    << QStringList{"look"};
        QTest::newRow("chat frame") << Operation([](AppState& s) { s.setFrames({.chat = "outline"}); })
                                    << QStringList{"look"};
        QTest::newRow("energy saving")
            << Operation([](AppState& s) { s.setDeviceSettings({.energySaving = true}); })
            << QStringList{"look"};
        QTest::newRow("pin") << Operation([](AppState& s) { s.togglePin("c1"); }) << QStringList{"lists"};
        QTest::newRow("mute") << Operation([](AppState& s) { s.muteFor("c1", std::nullopt); })
                              << QStringList{"lists"};
        QTest::newRow("own record") << Operation([](AppState& s) {
            s.applyServerUser({{"id", "u1"}});
        }) << QStringList{"session"};
        // The same record as in the row above plus is_premium: the session changes again, and now
        // the look with it.
        QTest::newRow("premium from the server") << Operation([](AppState& s) {
            s.applyServerUser({{"id", "u1"}, {"is_premium", true}});
        }) << QStringList{"look", "session"};
        QTest::newRow("new passcode")
            << Operation([](AppState& s) { s.setPasscode("1234"); }) << QStringList{"lock"};
        // An empty list means that changed() is sent but none of the four narrower signals.
        QTest::newRow("mute everything")
            << Operation([](AppState& s) { s.setMuteAll(true); }) << QStringList{};
    }
    void eachChangeNamesItsKind() {
        QFETCH(Operation, operation);
        QFETCH(QStringList, kinds);
        AppState& s = AppState::instance();
        QSignalSpy changed(&s, &AppState::changed);
        QSignalSpy look(&s, &AppState::lookChanged);
        QSignalSpy session(&s, &AppState::sessionChanged);
        QSignalSpy lists(&s, &AppState::listsChanged);
        QSignalSpy lock(&s, &AppState::lockChanged);
        operation(s);
        // The counts are read with no event loop turn after the operation, so the signals must be
        // sent during the call. The premium row expects changed 1, look 1, session 1, lists 0 and
        // lock 0.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(look.count(), kinds.contains("look") ? 1 : 0);
        QCOMPARE(session.count(), kinds.contains("session") ? 1 : 0);
        QCOMPARE(lists.count(), kinds.contains("lists") ? 1 : 0);
        QCOMPARE(lock.count(), kinds.contains("lock") ? 1 : 0);
    }

    void framedTileRepaintsForLookChangesOnly() {
        AppState& s = AppState::instance();
        s.setChatSettings({.animations = false}); // no clock: only the state makes it repaint
        QWidget host;
        host.resize(300, 120);
        FramedBox* tile = FramedBox::forChatTile(new QLabel(QStringLiteral("Алиса")), &host);
        tile->setGeometry(10, 10, 280, 72);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        auto* paints = new PaintCounter(tile);
        QVERIFY(testsupport::transitionsDone(tile));
        testsupport::settle();
        // Showing the window and its transitions paint the tile too. Those paints are let through
        // first, then dropped from the count.
        paints->count = 0;

        s.togglePin("c1");
        s.muteFor("c2", std::nullopt);
        testsupport::settle(); // a repaint asked for is a posted event
        QCOMPARE(paints->count, 0);

        s.setFrames({.chat = "outline"});
        // The repaint arrives through the event loop, so this polls. One look change may cause
        // several paints, hence no exact number.
        QTRY_VERIFY(paints->count > 0);
        QVERIFY(tile->look().has_value());
    }
};

QUORVANE_TEST(AppStateSignalsTest)
#include "app_state_signals_test.moc"
