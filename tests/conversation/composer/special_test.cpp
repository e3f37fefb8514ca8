/*
 * Covers what opens when the send button is held: effects, silent sending and time capsules. The
 * tests type a text, hold the button until the sheet is up, tap an entry by its object name and
 * then compare the POST, the toast and the field. A finished send clears the field, while a gate,
 * a dismissed sheet or a refused time must leave the text in place and send nothing. Capsule times
 * are worked out from a clock that the tests set on the composer before the sheet opens, so the
 * expected dates are fixed.
 */
#include "composer_fixture.h"
#include "conversation/capsule_time.h"
#include "conversation/special_send.h"
#include "media/message_media.h"
#include "test_registry.h"
#include "test_support.h"

#include <QCalendarWidget>
#include <QTimeEdit>

using namespace composertest;

namespace {

// Holds the send button until the special-send sheet is up, then lets go.
bool holdSend(ChatScreen* screen) {
    MicButton* button = screen->composer()->inputBar()->micButton();
    // Press and release are sent separately because the sheet opens while the button is still
    // down; a plain click would send the text.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    const bool opened =
        testsupport::waitUntil([screen] { return overlayNamed(screen, "specialSendSheet"); }, 3000);
    // Released on both outcomes, so a sheet that never came does not leave the button pressed. The
    // caller learns of it from the result.
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return opened;
}

bool tapNamed(ChatScreen* screen, const QString& name) {
    QWidget* target = nullptr;
    // The lambda stores the widget it finds, so target is set once the wait succeeds. The
    // comparison sits in the condition because the widget may appear only after an earlier tap has
    // been handled.
    if (!testsupport::waitUntil([&] { return (target = overlayNamed(screen, name)) != nullptr; }, 3000))
        return false;
    // A widget that is still moving could miss the tap, so the tap waits until the transition is
    // over.
    if (!testsupport::transitionsDone(target)) return false;
    tap(target);
    return true;
}

// Matches POSTs to c3 alone, and its detail text is what the toast is expected to show.
TestServer::Fault specialFailing(const QString& detail) {
    TestServer::Fault fault;
    fault.method = "POST";
    fault.path = QRegularExpression("^/chats/c3/messages$");
    fault.status = 500;
    fault.body = QJsonDocument(QJsonObject{{"detail", detail}}).toJson(QJsonDocument::Compact);
    return fault;
}

// Gives local time, as the capsule labels do; seconds default to zero.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class ComposerSpecialSendTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // Returns null when the chat did not open, so callers check the result before they use the
    // screen.
    ChatScreen* openWithText(const QString& text) {
        ChatScreen* screen = ss.open(chatRef("c3", "group", "Походы по выходным"));
        if (!screen) return nullptr;
        type(inputOf(screen), text);
        return screen;
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void premiumEffectWithoutPremiumOpensTheGate() {
        testsupport::applyPremium(false);
        ChatScreen* screen = openWithText("С днём рождения");
        QVERIFY(screen);
        // The reply is set up so that the end of the test can show that the gate kept it along
        // with the text.
        Q_EMIT screen->replyRequested("m7");
        QVERIFY(holdSend(screen));
        QVERIFY(tapNamed(screen, "fx-fireworks"));
        QTRY_VERIFY(overlayNamed(screen, "premiumGate"));
        auto* title = qobject_cast<TextLabel*>(overlayNamed(screen, "premiumGateTitle"));
        QCOMPARE(title->text(), QStringLiteral("Эффект «Салют» — в Premium"));
        QVERIFY(overlayNamed(screen, "premiumGateMore"));
        // The gate must not let the message out behind it, and an empty log means something only
        // after the network has gone idle.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(posts(ss.s.server.get(), "c3").isEmpty());
        QCOMPARE(inputOf(screen)->toPlainText(), QStringLiteral("С днём рождения"));
        QCOMPARE(screen->composer()->replyTo()->id, QStringLiteral("m7"));
    }

    void effectGoesOut_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QString>("effect");
        QTest::newRow("free effect") << false << "confetti";
        QTest::newRow("premium effect with premium") << true << "sakura";
    }
    void effectGoesOut() {
        QFETCH(bool, premium);
        QFETCH(QString, effect);
        testsupport::applyPremium(premium);
        ChatScreen* screen = openWithText("Ура!");
        QVERIFY(screen);
        // The spy has to be in place before the send, or it could miss the one signal that plays
        // the effect.
        QSignalSpy played(screen->controller(), &ConversationController::effectRequested);
        Q_EMIT screen->replyRequested("m7");
        QVERIFY(holdSend(screen));
        QVERIFY(tapNamed(screen, "fx-" + effect));
        QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 1);
        const QJsonObject sent = posts(ss.s.server.get(), "c3").first();
        QCOMPARE(sent.value("effect").toString(), effect);
        QCOMPARE(sent.value("text").toString(), QStringLiteral("Ура!"));
        QCOMPARE(sent.value("reply_to_id").toString(), QStringLiteral("m7"));
        // The key must be absent altogether, not sent as false.
        QVERIFY(!sent.contains("silent"));
        QCOMPARE(inputOf(screen)->toPlainText(), QString());
        // Exactly one signal: the effect must not play once for the temporary message and again
        // for the stored one.
        QCOMPARE(played.size(), 1);
        QCOMPARE(played.first().first().toString(), effect);
        QVERIFY(!overlayNamed(screen, "premiumGate"));
    }

    void silentSend_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("accepted") << false;
        QTest::newRow("refused") << true;
    }
    void silentSend() {
        QFETCH(bool, fails);
        ChatScreen* screen = openWithText("Тихо спим");
        QVERIFY(screen);
        if (fails) ss.s.server->addFault(specialFailing("Отправка недоступна"));
        QVERIFY(holdSend(screen));
        QVERIFY(tapNamed(screen, "silentRow"));
        QTRY_COMPARE(toastText(screen),
                     fails ? QStringLiteral("Отправка недоступна") : QStringLiteral("Отправлено без звука"));
        // Counts requests, whether accepted or refused, so this also shows that a refused send is
        // not repeated by itself.
        QCOMPARE(ss.s.server->requestsTo("POST", "/chats/c3/messages").size(), 1);
        const QJsonObject sent = ss.s.server->requestsTo("POST", "/chats/c3/messages").first().jsonObject();
        QCOMPARE(sent.value("silent"), QJsonValue(true));
        // This reference points into the controller's list, so it is read before the next wait and
        // not afterwards.
        const Message& last = screen->controller()->messages().last();
        QCOMPARE(last.failed, fails);
        // The failed one keeps its flag, so a retry can send it silently again.
        QVERIFY(last.silent);
        // Nothing that comes after the answer takes the refusal's place.
        QVERIFY(testsupport::networkQuiet());
        if (fails) QCOMPARE(toastText(screen), QStringLiteral("Отправка недоступна"));
    }

    void dismissingKeepsTheText_data() {
        QTest::addColumn<bool>("capsule");
        QTest::newRow("special-send sheet") << false;
        QTest::newRow("capsule sheet") << true;
    }
    void dismissingKeepsTheText() {
        QFETCH(bool, capsule);
        ChatScreen* screen = openWithText("Потом допишу");
        QVERIFY(screen);
        QVERIFY(holdSend(screen));
        if (capsule) {
            QVERIFY(tapNamed(screen, "capsuleRow"));
            QTRY_VERIFY(overlayNamed(screen, "capsuleSheet"));
        }
        QVERIFY(testsupport::transitionsDone(screen));
        QVERIFY(OverlayHost::of(screen)->dismissTopmost());
        // One dismissal has to leave nothing open, in the capsule row too, so the special-send
        // sheet must not remain beneath the capsule sheet.
        QTRY_COMPARE(openOverlays(screen), 0);
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(posts(ss.s.server.get(), "c3").isEmpty());
        QCOMPARE(inputOf(screen)->toPlainText(), QStringLiteral("Потом допишу"));
    }

    void presets_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QDateTime>("opens");
        // The 37 seconds show which presets keep them: an hour and a week are plain offsets and
        // do, while a month and a year are expected at the full minute.
        const QDateTime jan31 = at(2031, 1, 31, 14, 25, 37);
        QTest::newRow("in an hour") << jan31 << "Через 1 час" << at(2031, 1, 31, 15, 25, 37);
        QTest::newRow("tomorrow morning") << jan31 << "Завтра утром" << at(2031, 2, 1, 9, 0);
        QTest::newRow("in a week") << jan31 << "Через неделю" << at(2031, 2, 7, 14, 25, 37);
        // The month is raised and the day kept, which gives 31 February. February 2031 has 28
        // days, so the three days over run on to 3 March; the result is not pulled back to the
        // 28th.
        QTest::newRow("a month on 31 January rolls over") << jan31 << "Через месяц" << at(2031, 3, 3, 14, 25);
        // In 2032 February has 29 days, so just two days are over and the capsule opens on 2
        // March.
        QTest::newRow("a month in a leap year")
            << at(2032, 1, 31, 8, 5, 9) << "Через месяц" << at(2032, 3, 2, 8, 5);
        // Month 13 has to carry into January of the next year.
        QTest::newRow("a month from December")
            << at(2031, 12, 15, 23, 59) << "Через месяц" << at(2032, 1, 15, 23, 59);
        QTest::newRow("new year") << jan31 << "Новый год" << at(2032, 1, 1, 0, 0);
        // Half an hour before midnight the preset still means the coming 1 January, not the one
        // after it.
        QTest::newRow("new year on 31 December")
            << at(2031, 12, 31, 23, 30) << "Новый год" << at(2032, 1, 1, 0, 0);
        QTest::newRow("in a year") << jan31 << "Через год" << at(2032, 1, 31, 14, 25);
        // 2033 has no 29 February, so the day runs over to 1 March, by the same rule as for
        // months.
        QTest::newRow("in a year from 29 February")
            << at(2032, 2, 29, 12, 0) << "Через год" << at(2033, 3, 1, 12, 0);
    }
    void presets() {
        QFETCH(QDateTime, now);
        QFETCH(QString, label);
        QFETCH(QDateTime, opens);
        const QList<CapsulePreset> presets = capsulePresets(now);
        QCOMPARE(presets.size(), 6);
        // Looks the preset up by its label, so the order of the list does not matter here; a
        // renamed preset ends at the failure below.
        for (const CapsulePreset& preset : presets)
            if (preset.label == label) {
                QCOMPARE(preset.time, opens);
                return;
            }
        QFAIL("no such preset");
    }

    void presetCapsuleIsSealedUntilItsTime() {
        ChatScreen* screen = openWithText("Открой через месяц");
        QVERIFY(screen);
        // The clock is set before the sheet opens, because the rows show their dates as soon as
        // they appear.
        screen->composer()->setClock([] { return at(2031, 1, 31, 10, 0); });
        QVERIFY(holdSend(screen));
        QVERIFY(tapNamed(screen, "capsuleRow"));
        QTRY_VERIFY(overlayNamed(screen, "capsuleSheet"));
        QVERIFY(testsupport::transitionsDone(screen));
        QList<SheetItem*> rows;
        for (SheetItem* row : overlayNamed(screen, "capsuleSheet")->findChildren<SheetItem*>("capsulePreset"))
            rows << row;
        QCOMPARE(rows.size(), 6);
        // Unlike the table test, this one relies on the order of the rows: index 3 has to be the
        // month preset.
        QCOMPARE(rows.at(3)->title(), QStringLiteral("Через месяц"));
        // 31 January plus a month runs over to 3 March, and the row must show the same moment that
        // the tap then sends.
        QCOMPARE(rows.at(3)->subtitle(), QStringLiteral("3 марта 2031, 10:00"));
        tap(rows.at(3));
        QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 1);
        // The opening time travels as milliseconds since the epoch in a JSON number. It is read as
        // a double, which holds values of this size exactly, and then cast for the comparison.
        QCOMPARE(qint64(posts(ss.s.server.get(), "c3").first().value("open_at").toDouble()),
                 at(2031, 3, 3, 10, 0).toMSecsSinceEpoch());
        QTRY_COMPARE(toastText(screen), QStringLiteral("Капсула запечатана до 3 марта 2031, 10:00"));
        QCOMPARE(inputOf(screen)->toPlainText(), QString());
    }

    void customCapsuleTime_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QTime>("chosen");
        QTest::addColumn<bool>("accepted");
        const QDate day(2031, 6, 10);
        // From 10:00:30 to 10:01:00 is 30 seconds, less than the minute required; the next row has
        // 120 seconds and passes.
        QTest::newRow("30 s ahead is refused") << QDateTime(day, QTime(10, 0, 30)) << QTime(10, 1) << false;
        QTest::newRow("2 minutes ahead is sent") << QDateTime(day, QTime(10, 0)) << QTime(10, 2) << true;
    }
    void customCapsuleTime() {
        QFETCH(QDateTime, now);
        QFETCH(QTime, chosen);
        QFETCH(bool, accepted);
        ChatScreen* screen = openWithText("Моё письмо в будущее");
        QVERIFY(screen);
        screen->composer()->setClock([now] { return now; });
        QVERIFY(holdSend(screen));
        QVERIFY(tapNamed(screen, "capsuleRow"));
        QVERIFY(tapNamed(screen, "capsuleCustom"));

        QCalendarWidget* calendar = nullptr;
        // The calendar comes up after the tap has been handled, so the cast is repeated until it
        // yields a widget. The assignment inside the macro keeps that widget for the checks below.
        QTRY_VERIFY((calendar = qobject_cast<QCalendarWidget*>(overlayNamed(screen, "capsuleDate"))));
        // The calendar starts on tomorrow but allows today; for a clock in 2031 the last day is 1
        // January 2036.
        QCOMPARE(calendar->selectedDate(), now.date().addDays(1));
        QCOMPARE(calendar->minimumDate(), now.date());
        QCOMPARE(calendar->maximumDate(), QDate(now.date().year() + 5, 1, 1));
        // Both chosen times lie within minutes of now, so the date has to go back from tomorrow to
        // today or the minute rule would not be tested.
        calendar->setSelectedDate(now.date());
        tap(dialogAction(screen, "Готово"));

        QTimeEdit* clock = nullptr;
        QTRY_VERIFY((clock = qobject_cast<QTimeEdit*>(overlayNamed(screen, "capsuleTime"))));
        // The suggestion is five minutes ahead: 10:00:30 gives 10:05. Hour and minute are compared
        // apart, which leaves the seconds out.
        QCOMPARE(clock->time().hour(), now.addSecs(300).time().hour());
        QCOMPARE(clock->time().minute(), now.addSecs(300).time().minute());
        clock->setTime(chosen);
        tap(dialogAction(screen, "Готово"));

        const QDateTime opens(now.date(), chosen);
        if (!accepted) {
            QTRY_COMPARE(toastText(screen), QStringLiteral("Выбери время хотя бы на минуту позже"));
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(posts(ss.s.server.get(), "c3").isEmpty());
            // The text stays after the refusal, so the person can choose a later time without
            // writing it again.
            QCOMPARE(inputOf(screen)->toPlainText(), QStringLiteral("Моё письмо в будущее"));
            return;
        }
        QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 1);
        QCOMPARE(qint64(posts(ss.s.server.get(), "c3").first().value("open_at").toDouble()),
                 opens.toMSecsSinceEpoch());
        QTRY_COMPARE(toastText(screen),
                     QStringLiteral("Капсула запечатана до ") + media::_capsuleDate(opens));
        // The message in the list must carry the same moment as the request, or the bubble would
        // count down to another time than the toast names.
        QCOMPARE(screen->controller()->messages().last().openAt, std::optional<QDateTime>(opens));
    }
};

QUORVANE_TEST(ComposerSpecialSendTest)
#include "special_test.moc"
