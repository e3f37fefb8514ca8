// The passcode: the pad's taps, the new-code page's two stages, the lock over the window after the
// auto-lock minutes, and the settings page with its auto-lock sheet.
#include "account_fixtures.h"
#include "auth/lock_overlay.h"
#include "auth/passcode_screen.h"
#include "test_registry.h"

using namespace accounttest;

namespace {

// The keys are found by object name, "key" plus the digit. There is no wait between taps, so a tap
// after the fourth digit lands while the check is still running.
void press(PinPad* pad, const QString& digits) {
    for (const QChar d : digits)
        QTest::mouseClick(find(pad, QStringLiteral("key") + d), Qt::LeftButton, {}, QPoint(36, 36));
}

// The line under the dots; null text when the pad has none.
QString padMessage(QWidget* pad) {
    auto* label = pad->findChild<TextLabel*>(QStringLiteral("padMessage"));
    // A label that exists but is hidden counts as no message, so the tests can compare with
    // QString() in both cases.
    return label && label->isVisible() ? label->text() : QString();
}

QString padTitle(QWidget* pad) {
    return find<TextLabel>(pad, "padTitle")->text();
}

} // namespace

// The same PinPad is tested alone, inside the setup page and inside the lock. AppState is one
// instance for the whole process, so the tests rely on init() to start without a passcode from the
// test before.
class PasscodeScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    void init() {
        server = freshInstall();
        signInAll({"alice"});
    }
    void cleanup() {
        QApplication::processEvents();
        server.reset();
    }

    // 0, 1, 5 and 60 have wordings of their own. 15 stands for any other number, which gets the
    // short general form.
    void lockLabels_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QString::fromUtf8("Сразу");
        QTest::newRow("1") << 1 << QString::fromUtf8("Через 1 минуту");
        QTest::newRow("5") << 5 << QString::fromUtf8("Через 5 минут");
        QTest::newRow("60") << 60 << QString::fromUtf8("Через час");
        QTest::newRow("15") << 15 << QString::fromUtf8("Через 15 мин");
    }
    void lockLabels() {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(PasscodeSettingsScreen::_lockLabel(minutes), text);
    }

    // The check gets the four digits; a fifth tap and taps during the check are ignored; back on an
    // empty code does nothing; a "no" shakes, and the dots empty either way.
    void padTaps() {
        QStringList asked;
        // Captured by reference, so changing it later changes what the next check returns. Like
        // the list above, it is declared before the pad and so outlives it.
        bool answer = false;
        // The code is taken by value because a coroutine can go on after the caller's string is
        // gone.
        PinPad pad(QStringLiteral("T"), QStringLiteral("S"), [&](QString code) -> QCoro::Task<bool> {
            asked << code;
            co_return answer;
        });
        pad.show();
        press(&pad, "0");
        QTest::mouseClick(find(&pad, "keyBack"), Qt::LeftButton, {}, QPoint(36, 36));
        QCOMPARE(pad.code(), QString());
        QTest::mouseClick(find(&pad, "keyBack"), Qt::LeftButton, {}, QPoint(36, 36));
        QCOMPARE(pad.code(), QString());
        // The fourth digit starts the check without a confirm key, and the pad is already busy
        // when the tap returns.
        press(&pad, "1234");
        QVERIFY(pad.isBusy());
        press(&pad, "5");
        QTest::mouseClick(find(&pad, "keyBack"), Qt::LeftButton, {}, QPoint(36, 36));
        // Neither the fifth digit nor the back key may alter the code while it is being checked.
        QCOMPARE(pad.code(), QStringLiteral("1234"));
        QTRY_COMPARE(asked, QStringList{"1234"});
        QTRY_COMPARE(pad.code(), QString());
        // Read right after the dots empty, while the shake is still running.
        QVERIFY(pad.isShaking());
        answer = true;
        // Typed without waiting for the shake to end: the digits must count during it.
        press(&pad, "9876");
        QTRY_COMPARE(asked.size(), 2);
        QCOMPARE(asked.last(), QStringLiteral("9876"));
        QTRY_COMPARE(pad.code(), QString());
        QVERIFY(!pad.isBusy());
        // The offset is zero at both ends, so the shake starts and finishes with the pad in its
        // place.
        QCOMPARE(PinPad::shakeOffsetAt(0), 0.0);
        QCOMPARE(PinPad::shakeOffsetAt(1), 0.0);
        // Either direction passes; only the size of the swing matters.
        QVERIFY(std::abs(PinPad::shakeOffsetAt(1.0 / 12)) > 10);
    }

    void setupMismatchThenMatch() {
        Window w;
        auto* settings = w.push(new PasscodeSettingsScreen);
        // Without a passcode these rows are missing altogether, not just hidden.
        QVERIFY(!find(settings, "changePasscode"));
        QVERIFY(!find(settings, "lockNow"));
        tap(find(settings, "enablePasscode"));
        w.settle();
        auto* setup = qobject_cast<PasscodeSetup*>(w.nav()->top());
        QVERIFY(setup);
        QCOMPARE(padTitle(setup->pad()), QString::fromUtf8("Придумай код-пароль"));
        press(setup->pad(), "1234");
        // The first code is stored only when the pad's check has run, some time after the last
        // tap, so the stage is polled.
        QTRY_VERIFY(setup->hasFirstCode());
        QTRY_COMPARE(padTitle(setup->pad()), QString::fromUtf8("Повтори код-пароль"));
        press(setup->pad(), "4321");
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Коды не совпали — попробуй снова"));
        // A mismatch drops the first code as well, so the user starts over and does not just
        // repeat the second entry.
        QVERIFY(!setup->hasFirstCode());
        QCOMPARE(padTitle(setup->pad()), QString::fromUtf8("Придумай код-пароль"));
        QCOMPARE(setup->pad()->code(), QString());
        QVERIFY(!AppState::instance().hasPasscode());

        // If 1234 were still remembered, this entry would be compared with it and fail. Instead it
        // has to count as a new first code.
        press(setup->pad(), "2580");
        QTRY_VERIFY(setup->hasFirstCode());
        press(setup->pad(), "2580");
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Код-пароль включён"));
        w.settle();
        QCOMPARE(w.nav()->top(), settings);
        QVERIFY(AppState::instance().checkPasscode("2580"));
        // Switching the passcode on must not lock the app at once.
        QVERIFY(!AppState::instance().locked());
        // The settings page was open underneath all along and has to show the new rows without
        // being reopened.
        QTRY_VERIFY(find(settings, "changePasscode") && find(settings, "lockNow"));
    }

    // The new code can be typed as on the lock: the keys reach the pad from the moment the page shows,
    // in both stages and after a mismatch.
    void setupByKeyboard() {
        Window w;
        auto* settings = w.push(new PasscodeSettingsScreen);
        tap(find(settings, "enablePasscode"));
        w.settle();
        auto* setup = qobject_cast<PasscodeSetup*>(w.nav()->top());
        QVERIFY(setup);
        // The focus widget is looked up again for each digit, so a stage change that lost the
        // focus would show up here. QVERIFY returns from the enclosing function on failure, so the
        // lambda must return nothing.
        const auto type = [](const char* digits) {
            for (const char* d = digits; *d; ++d) {
                QWidget* target = QApplication::focusWidget();
                QVERIFY(target);
                QTest::keyClick(target, *d);
            }
        };
        type("13");
        QCOMPARE(setup->pad()->code(), QStringLiteral("13"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(setup->pad()->code(), QStringLiteral("1"));
        // Backspace left "1", so these three digits complete 1357 and the page moves to its second
        // stage.
        type("357");
        QTRY_COMPARE(padTitle(setup->pad()), QString::fromUtf8("Повтори код-пароль"));
        type("9999");
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Коды не совпали — попробуй снова"));
        QCOMPARE(padTitle(setup->pad()), QString::fromUtf8("Придумай код-пароль"));
        // Typed straight after the mismatch without a click: the focus must still be on the pad.
        type("2468");
        QTRY_COMPARE(padTitle(setup->pad()), QString::fromUtf8("Повтори код-пароль"));
        type("2468");
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Код-пароль включён"));
        QVERIFY(AppState::instance().checkPasscode("2468"));
        QCOMPARE(w.nav()->top(), settings);
    }

    void autoLockCoversTheWindow() {
        AppState& s = AppState::instance();
        s.setPasscode("2580");
        s.setAutoLock(1);
        Window w;
        auto* settings = w.push(new PasscodeSettingsScreen);
        QuorvaneApp* app = w.app;
        app->setForeground(false);
        // Moves the recorded time back instead of waiting: 61 seconds is just over the one minute
        // set above. This has to happen between leaving and returning, since the return is what
        // decides whether to lock.
        s.lockForTests().pausedAtForTests() =
            QDateTime::currentDateTime().addSecs(-61); // away for the auto-lock minute
        app->setForeground(true);
        QVERIFY(s.locked());
        LockOverlay* lock = app->lockOverlay();
        QTRY_VERIFY(lock->isVisible());
        saveBoth(w.window.get(), "passcode_lock");

        // Nothing below gets a click or a key.
        const QPoint onRow = find(settings, "lockNow")->mapTo(app, QPoint(20, 20));
        QVERIFY(lock->isAncestorOf(app->childAt(onRow)) || app->childAt(onRow) == lock);
        QTest::mouseClick(app->childAt(onRow), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_5); // the pad's: a digit
        // Escape must neither lift the lock nor close the page under it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(s.locked());
        QCOMPARE(lock->pad()->code(), QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(lock->pad()->code(), QString());
        QCOMPARE(w.nav()->top(), settings);

        press(lock->pad(), "1111");
        press(lock->pad(), "2"); // during the check: ignored
        QCOMPARE(lock->pad()->code(), QStringLiteral("1111"));
        QTRY_VERIFY(lock->pad()->isShaking());
        QTRY_COMPARE(lock->pad()->code(), QString());
        QVERIFY(s.locked());
        press(lock->pad(), "2580");
        QTRY_VERIFY(!s.locked());
        QTRY_VERIFY(!lock->isVisible());
        // The pad is empty after unlocking too, so the next lock does not start with old digits.
        QCOMPARE(lock->pad()->code(), QString());
    }

    // The keyboard works the lock as the keys do: row and keypad digits, Backspace, Enter; a wrong
    // code is said in words too, until the next digit.
    void lockByKeyboard() {
        AppState& s = AppState::instance();
        s.setPasscode("2580");
        Window w;
        w.push(new PasscodeSettingsScreen);
        s.lockNow();
        LockOverlay* lock = w.app->lockOverlay();
        QTRY_VERIFY(lock->isVisible());
        PinPad* pad = lock->pad();
        // Row and keypad digits share the same key values and differ only in the modifier, so both
        // are passed along.
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::keyClick(target, k, mods);
        };
        key(Qt::Key_1);
        key(Qt::Key_2, Qt::KeypadModifier);
        QCOMPARE(pad->code(), QStringLiteral("12"));
        key(Qt::Key_Backspace);
        QCOMPARE(pad->code(), QStringLiteral("1"));
        key(Qt::Key_Return); // a short code is not sent
        key(Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(pad->code(), QStringLiteral("1"));
        QCOMPARE(padMessage(pad), QString());
        // The "1" still on the pad and these three make 1111, which is checked without Enter.
        for (Qt::Key k : {Qt::Key_1, Qt::Key_1, Qt::Key_1})
            key(k);
        QTRY_VERIFY(pad->isShaking());
        QTRY_COMPARE(pad->code(), QString());
        QCOMPARE(padMessage(pad), QString::fromUtf8("Неверный код-пароль"));
        // The picture is taken after the shake, when the pad stands still but the message is still
        // shown.
        QTRY_VERIFY(!pad->isShaking());
        saveBoth(w.window.get(), "passcode_lock_wrong_code");
        QVERIFY(s.locked());
        // One digit is enough to remove the message, and it counts as the first of 2580.
        key(Qt::Key_2, Qt::KeypadModifier);
        QCOMPARE(padMessage(pad), QString());
        for (Qt::Key k : {Qt::Key_5, Qt::Key_8, Qt::Key_0})
            key(k, Qt::KeypadModifier);
        QTRY_VERIFY(!s.locked());
        QTRY_VERIFY(!lock->isVisible());
    }

    void settingsWithAutoLockSheet() {
        AppState& s = AppState::instance();
        s.setPasscode("2580");
        s.setAutoLock(15); // set outside the four choices
        Window w;
        auto* settings = w.push(new PasscodeSettingsScreen);
        auto* autoLock = find<ListRow>(settings, "autoLock");
        QCOMPARE(autoLock->subtitle(), QString::fromUtf8("Через 15 мин"));
        saveBoth(w.window.get(), "passcode_settings"); // a change of theme redraws the page
        // Looked up again because the redraw for the pictures can replace the row found earlier.
        tap(find(settings, "autoLock"));
        auto* sheet = w.topContent<AppSheet>();
        QVERIFY(sheet);
        QList<ListRow*> rows;
        for (int m : {0, 1, 5, 60})
            rows << find<ListRow>(sheet, QStringLiteral("lock:%1").arg(m));
        QCOMPARE(rows.at(3)->title(), QString::fromUtf8("Через час"));
        // 15 matches none of the four choices, so no row is marked.
        QVERIFY(!find(sheet, "checkMark"));
        // Index 2 is the five-minute row; the tap both stores the choice and closes the sheet.
        tap(rows.at(2));
        QTRY_VERIFY(w.overlays()->entries().isEmpty());
        QCOMPARE(s.autoLock(), 5);
        // The row is searched for on every try, since the page may build a new one for the new
        // value.
        QTRY_COMPARE(find<ListRow>(settings, "autoLock")->subtitle(), QString::fromUtf8("Через 5 минут"));

        tap(find(settings, "autoLock"));
        QVERIFY(find(w.topContent<AppSheet>(), "lock:5")->findChild<QWidget*>("checkMark"));
        saveBoth(w.window.get(), "passcode_autolock_sheet");
        w.overlays()->closeAll();

        // Locking now closes the page and the lock comes.
        tap(find(settings, "lockNow"));
        QVERIFY(s.locked());
        QTRY_VERIFY(w.app->lockOverlay()->isVisible());
        w.settle();
        QVERIFY(w.nav()->top() != settings);
    }

    // The dialog's confirmation is enough: the passcode is dropped without being typed again.
    void switchingOff() {
        AppState::instance().setPasscode("2580");
        Window w;
        auto* settings = w.push(new PasscodeSettingsScreen);
        tap(find(settings, "disablePasscode"));
        QCOMPARE(w.dialog()->title(), QString::fromUtf8("Выключить код-пароль?"));
        QTest::mouseClick(actionOf(w.dialog(), QString::fromUtf8("Выключить")), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Код-пароль выключен"));
        QVERIFY(!AppState::instance().hasPasscode());
        // The page stays open and goes back to offering the passcode.
        QTRY_VERIFY(find(settings, "enablePasscode"));
    }
};

QUORVANE_TEST(PasscodeScreenTest)
#include "passcode_screen_test.moc"
