/*
 * Checks the texts a call shows: talk time, status line, end text with its colour, the microphone
 * notice and the short status of the mini window. A slot ending in _data fills a table, and the
 * slot it is named after runs once per row. Where an engine is needed, the run builds a new one
 * with bareEngine, writes its state through A and passes it to a static function of CallScreen or
 * MiniCall. No window is built, so the state can be written in any order before the text is read.
 */
#include "calls/mini_call.h"
#include "overlay_support.h"
#include "test_registry.h"

using namespace overlay;

class CallTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Time is cut to whole seconds; hours appear from 3600 s on and are not padded, while minutes
    // and seconds keep two digits. For example 3725000 ms is 3725 s, which is 1 h, 2 min and 5 s,
    // so "1:02:05".
    void talkTimeFormat_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "00:00";
        QTest::newRow("five seconds") << qint64(5000) << "00:05";
        // 5999 ms is five whole seconds and 999 ms over; rounding to the nearest second would give
        // 00:06.
        QTest::newRow("part of a second drops") << qint64(5999) << "00:05";
        QTest::newRow("a minute and five") << qint64(65000) << "01:05";
        QTest::newRow("last before an hour") << qint64((59 * 60 + 59) * 1000) << "59:59";
        QTest::newRow("an hour two minutes five") << qint64(3725000) << "1:02:05";
        // Hours are not carried into days: 90000 s stays 25 hours.
        QTest::newRow("past a day") << qint64(25LL * 3600 * 1000) << "25:00:00";
    }
    void talkTimeFormat() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(fmtCallTime(ms), text);
    }

    void statusLine_data() {
        QTest::addColumn<CallPhase>("phase");
        // A list of words; statusLine turns on one state field for each word it finds here.
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << CallPhase::idle << ""
                              << "";
        // Three words at once show the order for an outgoing call: ringing is told first, then
        // offline, then the kind of call.
        QTest::newRow("outgoing ringing beats offline") << CallPhase::outgoing << "ringing offline video"
                                                        << "Звонок…";
        QTest::newRow("outgoing offline") << CallPhase::outgoing << "offline video"
                                          << "Ожидание ответа…";
        QTest::newRow("outgoing video") << CallPhase::outgoing << "video"
                                        << "Видеовызов…";
        QTest::newRow("outgoing voice") << CallPhase::outgoing << ""
                                        << "Вызов…";
        QTest::newRow("incoming video") << CallPhase::incoming << "video"
                                        << "Входящий видеозвонок";
        QTest::newRow("incoming voice") << CallPhase::incoming << ""
                                        << "Входящий звонок";
        // The phase alone decides here: with video on, the text is still the plain connecting one.
        QTest::newRow("connecting") << CallPhase::connecting << "video"
                                    << "Соединение…";
        QTest::newRow("active reconnecting") << CallPhase::active << "reconnecting"
                                             << "Переподключение…";
        // The time is the 65000 ms that statusLine sets for each row; the reconnecting row above
        // has the same time and does not show it.
        QTest::newRow("active talking") << CallPhase::active << ""
                                        << "01:05";
        QTest::newRow("ended gives the end text") << CallPhase::ended << "busy"
                                                  << "Линия занята";
    }
    void statusLine() {
        QFETCH(CallPhase, phase);
        QFETCH(QString, conditions);
        QFETCH(QString, text);
        auto engine = bareEngine();
        CallManager& e = *engine;
        setCall(e, phase);
        // The words are matched as substrings, which works because none of them is part of
        // another. A new word such as "novideo" would also turn video on.
        A::peerRinging(e) = conditions.contains("ringing");
        A::peerOffline(e) = conditions.contains("offline");
        A::video(e) = conditions.contains("video");
        A::reconnecting(e) = conditions.contains("reconnecting");
        // Without this word the reason stays unset, which differs from a reason that holds an
        // empty text.
        if (conditions.contains("busy")) A::endReason(e) = QStringLiteral("busy");
        A::setElapsed(e, 65000);
        QCOMPARE(CallScreen::statusText(e), text);
    }

    void endText_data() {
        // The dash is needed because an empty text would still be written as a reason and so could
        // not stand for an unset one.
        QTest::addColumn<QString>("reason"); // "-": none
        QTest::addColumn<bool>("caller");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("talkMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::newRow("busy") << "busy" << true << "" << qint64(0) << "Линия занята" << true;
        QTest::newRow("declined") << "declined" << true << "" << qint64(0) << "Собеседник отклонил звонок"
                                  << true;
        QTest::newRow("declined by me")
            << "declined_me" << false << "" << qint64(0) << "Звонок отклонён" << true;
        // This reason is worded by side: the caller reads that nobody answers, the callee that a
        // call was missed.
        QTest::newRow("missed, caller") << "missed" << true << "" << qint64(0) << "Не отвечает" << true;
        QTest::newRow("missed, callee")
            << "missed" << false << "" << qint64(0) << "Пропущенный звонок" << true;
        QTest::newRow("cancelled") << "cancelled" << true << "" << qint64(0) << "Звонок отменён" << true;
        QTest::newRow("failed") << "failed" << true << "" << qint64(0) << "Не удалось соединиться" << true;
        QTest::newRow("taken") << "taken" << false << "" << qint64(0) << "Отвечено на другом устройстве"
                               << true;
        // A message, when there is one, replaces the general failure text; the row below, without
        // a message, falls back to it.
        QTest::newRow("privacy with message") << "privacy" << true << "Пользователь ограничил звонки"
                                              << qint64(0) << "Пользователь ограничил звонки" << true;
        QTest::newRow("privacy without")
            << "privacy" << true << "" << qint64(0) << "Звонок не удался" << true;
        QTest::newRow("error with message")
            << "error" << true << "Сервер занят" << qint64(0) << "Сервер занят" << true;
        QTest::newRow("error without") << "error" << true << "" << qint64(0) << "Звонок не удался" << true;
        // 900 ms holds no whole second, so no talk time is added. With 61000 ms the text gains
        // "01:01" after the dot.
        QTest::newRow("ended under a second")
            << "ended" << true << "" << qint64(900) << "Звонок завершён" << false;
        QTest::newRow("ended after 61 s")
            << "ended" << true << "" << qint64(61000) << "Звонок завершён · 01:01" << false;
        // A reason outside the known set takes the wording of a normal end, talk time included,
        // but keeps the red colour. Among these rows only "ended" is not red.
        QTest::newRow("unknown reason")
            << "strange" << true << "" << qint64(5000) << "Звонок завершён · 00:05" << true;
        QTest::newRow("no reason") << "-" << true << "" << qint64(0) << "Звонок завершён" << true;
    }
    void endText() {
        QFETCH(QString, reason);
        QFETCH(bool, caller);
        QFETCH(QString, message);
        QFETCH(qint64, talkMs);
        QFETCH(QString, text);
        QFETCH(bool, red);
        auto engine = bareEngine();
        CallManager& e = *engine;
        setCall(e, CallPhase::ended);
        if (reason != "-") A::endReason(e) = reason;
        // The field is left unset for an empty column, so the rows without a message test a
        // missing one, not an empty one.
        if (!message.isEmpty()) A::endMessage(e) = message;
        A::isCaller(e) = caller;
        A::endedAfterMs(e) = talkMs;
        QCOMPARE(CallScreen::endText(e), text);
        // In the ended phase the status line must give the same text as the end text, for each
        // reason in the table.
        QCOMPARE(CallScreen::statusText(e), text);
        const QColor colour = CallScreen::statusColour(e);
        // The number is read as alpha, red, green, blue: opaque with 255, 180, 180. The other
        // colour is white at alpha 217 of 255, about 85 %.
        QCOMPARE(colour, red ? QColor::fromRgba(0xFFFFB4B4) : QColor(255, 255, 255, 217));
    }

    void micOffChip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("two words") << "Анна Петрова"
                                   << "Анна выключил(а) микрофон";
        // The name is cut to its first word and the fixed words follow after a space, so an empty
        // name leaves that space at the start.
        QTest::newRow("empty name") << ""
                                    << " выключил(а) микрофон";
        QTest::newRow("one word") << "Борис"
                                  << "Борис выключил(а) микрофон";
    }
    void micOffChip() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(CallScreen::micOffText(name), text);
    }

    void miniStatus_data() {
        QTest::addColumn<CallPhase>("phase");
        QTest::addColumn<bool>("reconnecting");
        QTest::addColumn<QString>("text");
        QTest::newRow("outgoing") << CallPhase::outgoing << false << "Вызов…";
        // The mini window has little room: an incoming or connecting call is shown as a bare
        // ellipsis.
        QTest::newRow("incoming") << CallPhase::incoming << false << "…";
        QTest::newRow("connecting") << CallPhase::connecting << false << "…";
        QTest::newRow("reconnecting") << CallPhase::active << true << "Связь…";
        // The 3725000 ms set in miniStatus show here as 1:02:05; in the reconnecting row the same
        // time gives way to the connection text.
        QTest::newRow("talking") << CallPhase::active << false << "1:02:05";
    }
    void miniStatus() {
        QFETCH(CallPhase, phase);
        QFETCH(bool, reconnecting);
        QFETCH(QString, text);
        auto engine = bareEngine();
        setCall(*engine, phase);
        A::reconnecting(*engine) = reconnecting;
        A::setElapsed(*engine, 3725000);
        QCOMPARE(MiniCall::miniStatus(*engine), text);
    }
};

QUORVANE_TEST(CallTextsTest)
#include "call_texts_test.moc"
