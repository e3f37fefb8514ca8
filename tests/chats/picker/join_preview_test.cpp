/*
 * Checks what happens when a join link is opened: the line with the chat's size, and the way from
 * the code to the chat. start() runs showJoinPreview() and gives a shared outcome, where done
 * means it ended and value holds the chat or nothing. A member gets the chat at once; an outsider
 * first sees a sheet, which waitSheet() finds, and its button sends the join request. The tests
 * therefore look at the outcome, the number of open overlays and the server's request log
 * together.
 */
#include "picker_fixture.h"
#include "test_registry.h"
#include "test_support.h"

using namespace pickertest;

class JoinPreviewTest : public QObject {
    Q_OBJECT
    PickerSession ps;

    // The sheet appears some time after the call, so this polls for up to three seconds. The
    // condition stores the pointer as it tests it; if the time runs out the result is null, which
    // callers check.
    _JoinBody* waitSheet() {
        _JoinBody* body = nullptr;
        testsupport::waitUntil(
            [&] { return (body = OverlayHost::of(ps.host)->findChild<_JoinBody*>("joinBody")); }, 3000);
        return body;
    }

private Q_SLOTS:
    void init() { ps.begin(); }
    void cleanup() { ps.end(); }

    void sizeLine_data() {
        QTest::addColumn<QJsonObject>("preview");
        QTest::addColumn<QString>("line");
        // Russian has three plural forms, and the last digit alone does not decide: 1 and 21 take
        // the singular, 3 the second form, but 11 the third although it ends in 1.
        QTest::newRow("group of 1") << QJsonObject{{"type", "group"}, {"member_count", 1}}
                                    << "Группа · 1 участник";
        QTest::newRow("group of 3") << QJsonObject{{"type", "group"}, {"member_count", 3}}
                                    << "Группа · 3 участника";
        QTest::newRow("group of 11") << QJsonObject{{"type", "group"}, {"member_count", 11}}
                                     << "Группа · 11 участников";
        QTest::newRow("channel of 21")
            << QJsonObject{{"type", "channel"}, {"member_count", 21}} << "Канал · 21 подписчик";
        QTest::newRow("no count") << QJsonObject{{"type", "group"}} << "Группа · 0 участников";
        QTest::newRow("channel without count") << QJsonObject{{"type", "channel"}} << "Канал · 0 подписчиков";
        // 3.7 is cut to 3 first, and the word form follows the whole number.
        QTest::newRow("fraction dropped")
            << QJsonObject{{"type", "group"}, {"member_count", 3.7}} << "Группа · 3 участника";
        // A number written as text is not converted; it counts as 0, like a missing count.
        QTest::newRow("count as text")
            << QJsonObject{{"type", "group"}, {"member_count", "5"}} << "Группа · 0 участников";
        QTest::newRow("negative count is none")
            << QJsonObject{{"type", "group"}, {"member_count", -5}} << "Группа · 0 участников";
        // 1e300 fits no integer type, so the count is held at a limit. That limit lies below 2^53
        // = 9007199254740992, up to which a double holds every whole number exactly.
        QTest::newRow("huge count held at the exact bound")
            << QJsonObject{{"type", "channel"}, {"member_count", 1e300}}
            << "Канал · 9000000000000000 подписчиков";
        QTest::newRow("null count") << QJsonObject{{"type", "group"}, {"member_count", QJsonValue()}}
                                    << "Группа · 0 участников";
        QTest::newRow("unknown type is a group")
            << QJsonObject{{"type", "x"}, {"member_count", 2}} << "Группа · 2 участника";
    }
    void sizeLine() {
        QFETCH(QJsonObject, preview);
        QFETCH(QString, line);
        QCOMPARE(joinSizeLine(preview), line);
    }

    // A member goes straight into the chat, also when the preview has no id.
    void memberOpensTheChatWithoutASheet_data() {
        QTest::addColumn<bool>("withoutId");
        QTest::newRow("preview with id") << false;
        QTest::newRow("preview without id") << true;
    }
    void memberOpensTheChatWithoutASheet() {
        QFETCH(bool, withoutId);
        // Makes the server leave the id out of the preview, so the chat cannot be fetched by id.
        ps.server()->data().invitePreviewWithoutId = withoutId;
        auto out = start(showJoinPreview(ps.host, "invc3code"));
        QTRY_VERIFY(out->done);
        QVERIFY(out->value.has_value());
        QCOMPARE(out->value->value("id").toString(), QString("c3"));
        QCOMPARE(out->value->value("type").toString(), QString("group"));
        // Nothing may be left open, since a member is not asked anything.
        QCOMPARE(openOverlays(ps.host), 0);
        // With an id the chat is fetched by one GET and no join is sent. Without one the join
        // request is sent once instead and supplies the chat. The result checked above is the same
        // either way.
        QCOMPARE(ps.server()->requestsTo("GET", "/chats/c3").size(), withoutId ? 0 : 1);
        QCOMPARE(ps.server()->requestsTo("POST", "/join/invc3code").size(), withoutId ? 1 : 0);
    }

    void outsiderJoinsThroughTheSheet() {
        auto out = start(showJoinPreview(ps.host, "invc7code"));
        _JoinBody* body = waitSheet();
        QVERIFY(body);
        QCOMPARE(body->findChild<TextLabel*>("joinTitle")->text(), QString("Любители кофе"));
        QCOMPARE(body->findChild<TextLabel*>("joinSize")->text(), QString("Группа · 2 участника"));
        QCOMPARE(body->findChild<TextLabel*>("joinDescription")->text(),
                 QString("Обсуждаем зёрна, турки и кофейни"));
        QCOMPARE(body->button()->label(), QString("Вступить в группу"));
        tap(body->button());
        QTRY_VERIFY(out->done);
        // The fallback to an empty object turns a missing result into a failed comparison instead
        // of a read from an empty optional.
        QCOMPARE(out->value.value_or(QJsonObject()).value("id").toString(), QString("c7"));
        // Read from the server's own data, so this shows that the join took place and not just
        // that the sheet closed.
        QVERIFY(ps.server()->data().chats.value("c7").value("member_ids").toArray().contains("u1"));
    }

    void failedJoinKeepsTheSheet() {
        // Fails one join only; the second tap further down then gets the normal answer.
        ps.server()->addFault({.method = "POST",
                               .path = QRegularExpression("^/join/"),
                               .status = 403,
                               .body = R"({"detail":"Тебя заблокировали в этом чате"})",
                               .times = 1});
        auto out = start(showJoinPreview(ps.host, "invc7code"));
        _JoinBody* body = waitSheet();
        QVERIFY(body);
        tap(body->button());
        QTRY_COMPARE(toastText(ps.host), QString("Тебя заблокировали в этом чате"));
        QVERIFY(!body->busy());
        // After an error the call is still running and its sheet stays open, so the caller has no
        // result yet.
        QVERIFY(!out->done);
        QCOMPARE(openOverlays(ps.host), 1);
        // Ready for another try.
        tap(body->button());
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.value_or(QJsonObject()).value("id").toString(), QString("c7"));
    }

    void dismissingGivesNothing() {
        auto out = start(showJoinPreview(ps.host, "invc7code"));
        QVERIFY(waitSheet());
        // Closing the sheet also ends the call: it is done, but without a value, and no join
        // request was sent.
        QVERIFY(OverlayHost::of(ps.host)->dismissTopmost());
        QTRY_VERIFY(out->done);
        QVERIFY(!out->value.has_value());
        QVERIFY(ps.server()->requestsTo("POST", "/join/invc7code").isEmpty());
    }

    void unknownCodeToastsTheServersText() {
        auto out = start(showJoinPreview(ps.host, "nosuchcode"));
        QTRY_VERIFY(out->done);
        // A code the server does not know ends the call without a value and without a sheet, so
        // the toast is the only sign of it.
        QVERIFY(!out->value.has_value());
        QCOMPARE(toastText(ps.host), QString("Ссылка недействительна"));
        QCOMPARE(openOverlays(ps.host), 0);
    }

    void channelSheetSubscribes() {
        // Has to be changed before the preview is requested. Only the type differs from the group
        // test, so the two members stay and just the wording changes.
        ps.server()->data().chats["c7"]["type"] = "channel";
        auto out = start(showJoinPreview(ps.host, "invc7code"));
        _JoinBody* body = waitSheet();
        QVERIFY(body);
        QCOMPARE(body->findChild<TextLabel*>("joinSize")->text(), QString("Канал · 2 подписчика"));
        QCOMPARE(body->button()->label(), QString("Подписаться"));
    }
};

QUORVANE_TEST(JoinPreviewTest)
#include "join_preview_test.moc"
