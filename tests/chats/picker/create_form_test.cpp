/*
 * Drives the form that creates a group or a channel by tapping and typing, and compares what the
 * user sees with what the test server received. Each test has its own PickerSession: openForm()
 * pushes the form, the test fills it in, and the shared Outcome becomes done when the form ends
 * with a result. creates() reads the server's log, so a refusal is shown by a toast together with
 * an empty log. People are added through the real picker screen, pushed on top of the form.
 */
#include "picker_fixture.h"
#include "test_registry.h"
#include "ui/tiles.h"

using namespace pickertest;

class CreateFormTest : public QObject {
    Q_OBJECT
    PickerSession ps;

    // The outcome is handed out only on request, as tests that never finish the form have no use
    // for it. Callers check the returned pointer before using it.
    CreateChatForm* openForm(bool channel, std::shared_ptr<Outcome<QVariant>>* out = nullptr) {
        auto outcome = ps.push(new CreateChatForm(channel));
        if (out) *out = outcome;
        return ps.waitTop<CreateChatForm>();
    }

    // Parsed bodies of the create requests in the order of the log. Callers wait for the outcome
    // before taking last(), which must not be called on an empty list.
    QList<QJsonObject> creates() const {
        QList<QJsonObject> out;
        for (const TestServer::Request& r : ps.server()->requestsTo("POST", "/chats"))
            out << r.jsonObject();
        return out;
    }

    // Goes through the picker as a user would and comes back to the form. It may be called with
    // people already chosen, because the result is measured against the earlier count.
    void choosePeople(CreateChatForm* form, const QStringList& ids) {
        tap(form->findChild<QWidget*>("inviteRow"));
        UserPickerScreen* picker = ps.waitTop<UserPickerScreen>();
        QVERIFY(picker);
        // Rows can be looked up only once the people are loaded.
        QTRY_VERIFY(!picker->loading());
        for (const QString& id : ids) {
            // Somebody who is not among the rows shown is searched for by the username in the
            // server's data.
            if (!pickerRow(picker, id)) {
                type(picker->searchField(), ps.server()->data().users.value(id).value("username").toString());
                QTRY_VERIFY(!picker->results().isEmpty());
            }
            tap(pickerRow(picker, id));
            // Empties the search, so that the next id is looked up in the full list and not among
            // the last results.
            clearField(picker->searchField());
        }
        const int before = int(form->members().size());
        tap(picker->actionButton());
        QVERIFY(ps.waitTop<CreateChatForm>());
        // With nobody chosen before and two ids this waits for 0 + 2 = 2 members.
        QTRY_COMPARE(int(form->members().size()), before + int(ids.size()));
    }

private Q_SLOTS:
    void init() { ps.begin(); }
    // Qt Test calls this after a failed test too, so a session does not leak into the next one.
    void cleanup() { ps.end(); }

    void linkNames_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name"); // empty: refused
        QTest::newRow("starts with a digit") << "1abc"
                                             << "";
        QTest::newRow("three characters") << "abc"
                                          << "";
        QTest::newRow("starts with an underscore") << "_abc"
                                                   << "";
        // One letter and 32 more make 33 characters, one too many. The last row has 1 + 31 = 32
        // and is still accepted.
        QTest::newRow("33 characters") << "a" + QString(32, 'b') << "";
        QTest::newRow("cyrillic") << "канал"
                                  << "";
        // Only blanks at the ends are cut off; one inside the name refuses it.
        QTest::newRow("inner blank") << "my team"
                                     << "";
        QTest::newRow("@ in front") << "@my_team"
                                    << "my_team";
        QTest::newRow("blanks around") << "  my_team  "
                                       << "my_team";
        QTest::newRow("four characters") << "abcd"
                                         << "abcd";
        QTest::newRow("32 characters") << "a" + QString(31, '9') << "a" + QString(31, '9');
    }
    void linkNames() {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        // A refusal comes back as no value and is turned into the empty text that the table uses
        // for it.
        QCOMPARE(chatLinkName(typed).value_or(QString()), name);
    }

    void blankTitleIsRefused_data() {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("message");
        QTest::newRow("group") << false << "Придумай название группы";
        QTest::newRow("channel") << true << "Придумай название канала";
    }
    void blankTitleIsRefused() {
        QFETCH(bool, channel);
        QFETCH(QString, message);
        CreateChatForm* form = openForm(channel);
        QVERIFY(form);
        // Three blanks count as no title at all.
        type(form->titleField(), "   ");
        tap(form->createButton());
        QTRY_COMPARE(toastText(form), message);
        // The form refuses by itself, before anything is sent.
        QVERIFY(creates().isEmpty());
    }

    void publicLinkIsSentWithoutTheAt() {
        std::shared_ptr<Outcome<QVariant>> out;
        CreateChatForm* form = openForm(true, &out);
        QVERIFY(form);
        type(form->titleField(), "Наш канал");
        type(form->descriptionField(), "О главном");
        // The link field is visible only while the public choice is on.
        tap(form->findChild<QWidget*>("publicRow"));
        QVERIFY(form->handleField()->isVisible());
        // Starts with a digit, so the form must stop it without a request.
        type(form->handleField(), "1team");
        tap(form->createButton());
        QTRY_COMPARE(toastText(form),
                     QString("Ссылка: 4–32 символа, латиница, цифры и _, начинается с буквы"));
        QVERIFY(creates().isEmpty());
        // Replaces the refused name as a whole; the title and description typed before are
        // expected in the request below, so the refusal must not clear them.
        form->handleField()->setText("@my_team");
        tap(form->createButton());
        QTRY_VERIFY(out->done);
        const QJsonObject sent = creates().last();
        QCOMPARE(sent.value("type").toString(), QString("channel"));
        QCOMPARE(sent.value("title").toString(), QString("Наш канал"));
        QCOMPARE(sent.value("description").toString(), QString("О главном"));
        // The @ is accepted in the field but must not reach the server.
        QCOMPARE(sent.value("handle").toString(), QString("my_team"));
        QCOMPARE(out->value.toJsonObject().value("type").toString(), QString("channel"));
        // The form has ended by now, so the toast is looked for on the host, where the refusal
        // above was on the form.
        QCOMPARE(toastText(ps.host), QString("Канал создан 🎉"));
    }

    void privateSendsNoLink() {
        std::shared_ptr<Outcome<QVariant>> out;
        CreateChatForm* form = openForm(false, &out);
        QVERIFY(form);
        type(form->titleField(), "Друзья");
        tap(form->findChild<QWidget*>("publicRow"));
        // The name is valid on purpose: only the switch back to private can keep it out of the
        // request.
        type(form->handleField(), "friends_team");
        tap(form->findChild<QWidget*>("privateRow"));
        QVERIFY(!form->handleField()->isVisible());
        tap(form->createButton());
        QTRY_VERIFY(out->done);
        const QJsonObject sent = creates().last();
        // Leaving the key out and sending null both mean no link.
        QVERIFY(sent.value("handle").isNull() || sent.value("handle").isUndefined());
        // toString() and the toArray() below give an empty value for a missing key too, so these
        // checks also hold if the fields are left out.
        QCOMPARE(sent.value("description").toString(), QString(""));
        QCOMPARE(sent.value("member_ids").toArray(), QJsonArray{});
        QCOMPARE(toastText(ps.host), QString("Группа создана 🎉"));
    }

    void membersLabel_data() {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("two");
        // A group counts its creator, so it starts at 1 and two guests make 3. A channel counts
        // only the people added: 0, then 2.
        QTest::newRow("group") << false << "Участники · 1"
                               << "Участники · 3";
        QTest::newRow("channel") << true << "Подписчики · 0"
                                 << "Подписчики · 2";
    }
    void membersLabel() {
        QFETCH(bool, channel);
        QFETCH(QString, empty);
        QFETCH(QString, two);
        CreateChatForm* form = openForm(channel);
        QVERIFY(form);
        QCOMPARE(form->findChild<TextLabel*>("membersLabel")->text(), empty);
        choosePeople(form, {"u2", "u3"});
        // The members keep the order in which they were tapped. The outer parentheses stop the
        // macro from splitting its arguments at the comma inside the braces.
        QCOMPARE(idsOf(form->members()), (QStringList{"u2", "u3"}));
        QCOMPARE(form->findChild<TextLabel*>("membersLabel")->text(), two);
        // People chosen already are not offered again; more are appended.
        tap(form->findChild<QWidget*>("inviteRow"));
        UserPickerScreen* picker = ps.waitTop<UserPickerScreen>();
        QVERIFY(picker);
        QTRY_VERIFY(!picker->loading());
        QVERIFY(!idsOf(picker->recent()).contains("u2"));
        QVERIFY(!idsOf(picker->recent()).contains("u3"));
        // Going back without confirming must leave the two members as they were.
        tap(picker->findChild<QWidget*>("backButton"));
        QVERIFY(ps.waitTop<CreateChatForm>());
        QCOMPARE(form->members().size(), 2);
        // The remove button takes a person out.
        QWidget* row = form->findChild<QWidget*>("member-u2");
        QVERIFY(row);
        tap(row->findChild<QWidget*>("removeMember"));
        QTRY_COMPARE(idsOf(form->members()), QStringList{"u3"});
    }

    void refusingInviteeIsNamedAndTheChatOpens() {
        // Vera blocked Alice: the server leaves her out and names her.
        ps.server()->data().blocks["u3"] = QStringList{"u1"};
        std::shared_ptr<Outcome<QVariant>> out;
        CreateChatForm* form = openForm(false, &out);
        QVERIFY(form);
        type(form->titleField(), "Походы");
        choosePeople(form, {"u2", "u3"});
        tap(form->createButton());
        QTRY_VERIFY(out->done);
        // The form sends both ids; leaving one out is the server's decision.
        QCOMPARE(creates().last().value("member_ids").toArray(), (QJsonArray{"u2", "u3"}));
        // A refused guest does not stop the creation: the result still holds a chat with an id.
        QVERIFY(!out->value.toJsonObject().value("id").toString().isEmpty());
        QCOMPARE(toastText(ps.host),
                 QString("Создано. Вера запретил(и) приглашать себя — отправь им ссылку"));
    }

    void doublePressSendsOneRequest() {
        // Holds the answer back for 400 ms, so that the second tap lands while the first request
        // is still under way.
        ps.server()->addFault({.method = "POST", .path = QRegularExpression("^/chats$"), .delayMs = 400});
        std::shared_ptr<Outcome<QVariant>> out;
        CreateChatForm* form = openForm(false, &out);
        QVERIFY(form);
        type(form->titleField(), "Двойной клик");
        tap(form->createButton());
        tap(form->createButton());
        // Checked before waiting for the outcome, as the form is busy only while the request runs.
        QVERIFY(form->busy());
        QTRY_VERIFY(out->done);
        QCOMPARE(creates().size(), 1);
    }

    void failureKeepsTheForm() {
        // The answer has the shape of a validation error, with the message inside a list and not
        // as a plain text.
        ps.server()->addFault({.method = "POST",
                               .path = QRegularExpression("^/chats$"),
                               .status = 422,
                               .body = R"({"detail":[{"loc":["body","handle"],"msg":"Ссылка занята"}]})"});
        std::shared_ptr<Outcome<QVariant>> out;
        CreateChatForm* form = openForm(false, &out);
        QVERIFY(form);
        type(form->titleField(), "Группа");
        tap(form->createButton());
        QTRY_VERIFY(!toastText(form).isEmpty());
        // The form must be usable again, or the user could not correct the entry and retry.
        QVERIFY(!form->busy());
        QVERIFY(!out->done);
        // The same object has to be on top, not a fresh form, so what was typed is not lost.
        QCOMPARE(ps.top<CreateChatForm>(), form);
    }
};

QUORVANE_TEST(CreateFormTest)
#include "create_form_test.moc"
