/*
 * Tests the list of the user's bots with its create sheet, and the page of a single bot, against
 * the demo server. beginWithProfiles sets up the session for each case. Cases on a single bot
 * reach it by tapping its row, so the list page stays beneath it on the navigator and can be
 * checked after a deletion. Results are checked on both sides: in the widgets, and in the requests
 * or data the server holds. Loads and transitions run asynchronously, so waits come before the
 * checks and taps that depend on them.
 */
#include "profile_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QLabel>

using namespace profiletest;

namespace {

// The keys have to go to the editor inside the field, not to the field widget around it.
void typeInto(AppTextField* field, const QString& text) {
    type(field->editor(), text);
}

// Gives nullptr for a null page as well as for a load not over in 5 s, so one QVERIFY in the case
// covers both. A load that failed counts as over too.
BotsScreen* botsLoaded(BotsScreen* page) {
    return page && testsupport::waitUntil([page] { return !page->loading(); }, 5000) ? page : nullptr;
}

// A missing label reads as empty text, so the comparison fails with a message and no null pointer
// is followed.
QString labelText(QWidget* root, const QString& name) {
    auto* label = root->findChild<SectionLabel*>(name);
    return label ? label->text() : QString();
}

// Titles of the command rows from top to bottom, or an empty list when the page has no command
// card.
QStringList commandsShown(BotDetailScreen* page) {
    QStringList out;
    auto* card = page->findChild<QWidget*>("commandsCard");
    if (!card) return out;
    QList<ListRow*> rows;
    for (ListRow* row : card->findChildren<ListRow*>())
        if (row->objectName().startsWith("command-")) rows << row;
    // findChildren() does not promise the order on screen, so the rows are sorted by position. y()
    // is relative to the parent, which means the order holds for rows that share one.
    std::sort(rows.begin(), rows.end(), [](ListRow* a, ListRow* b) { return a->y() < b->y(); });
    for (ListRow* row : rows)
        out << row->title();
    return out;
}

} // namespace

// The list, its limit and creating a bot.
class BotsScreenTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // Waits twice: until the sheet exists, then until its entrance is done, so that typing and
    // taps meet a sheet at rest. A failure of either gives nullptr.
    CreateBotSheet* openCreateSheet(BotsScreen* page) {
        tap(page->createButton());
        CreateBotSheet* sheet = nullptr;
        testsupport::waitUntil(
            [&] { return (sheet = qobject_cast<CreateBotSheet*>(overlayNamed(page, "createBotSheet"))); },
            3000);
        if (!sheet || !testsupport::transitionsDone(sheet)) return nullptr;
        return sheet;
    }

private Q_SLOTS:
    void init() { beginWithProfiles(ss); }
    void cleanup() { ss.end(); }

    void limitByPremium_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("note");
        // Five bots fill the limit without premium, so creating is off and the note explains why.
        // With premium the same five leave room up to 20.
        QTest::newRow("without premium") << false << false << "Боты · 5/5" << true;
        QTest::newRow("with premium") << true << true << "Боты · 5/20" << false;
    }
    void limitByPremium() {
        QFETCH(bool, premium);
        QFETCH(bool, canCreate);
        QFETCH(QString, label);
        QFETCH(bool, note);
        // The bots and the premium flag are set before the page is pushed, so its first load
        // already sees both.
        profiledemo::addOwnBots(ss.s.server->data(), 5);
        AppState::instance().profileForTests().isPremium = premium;
        auto* page = botsLoaded(pushPage(ss, new BotsScreen));
        QVERIFY(page);
        QCOMPARE(page->bots().size(), 5);
        // Both sides are lowered, so the case in which the label is drawn does not matter.
        QCOMPARE(labelText(page, "botsLabel").toLower(), label.toLower());
        // The button exists in both rows and is merely hidden, whereas the note is not there at
        // all when it does not apply.
        QCOMPARE(page->createButton()->isVisible(), canCreate);
        QCOMPARE(page->findChild<QWidget*>("botsNote") != nullptr, note);
        if (note)
            QCOMPARE(page->findChild<TextLabel*>("botsNote")->text(),
                     QStringLiteral("Без Premium — до 5 ботов, с Premium — до 20."));
    }

    void usernames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("refusal");
        const QString bad = "Юзернейм: латиница, цифры, _ и в конце «bot» (напр. weather_bot)";
        // The "@" is dropped but the case is kept, and an ending of "BOT" is accepted as "bot".
        QTest::newRow("at-sign and upper case") << "Погода"
                                                << "@Weather_BOT"
                                                << "Weather_BOT"
                                                << "";
        // The ending is right and all the letters are allowed, so length alone is at fault;
        // likewise the next row differs from a good name by its first digit.
        QTest::newRow("too short") << "Погода"
                                   << "wbot"
                                   << "" << bad;
        QTest::newRow("starts with a digit") << "Погода"
                                             << "1weatherbot"
                                             << "" << bad;
        QTest::newRow("no bot ending") << "Погода"
                                       << "weather"
                                       << "" << bad;
        // The username "weather" would be refused as well, so the text of the toast shows that the
        // name is checked first.
        QTest::newRow("empty name first") << "  "
                                          << "weather"
                                          << ""
                                          << "Придумай имя бота";
    }
    void usernames() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, refusal);
        auto* page = botsLoaded(pushPage(ss, new BotsScreen));
        QVERIFY(page);
        CreateBotSheet* sheet = openCreateSheet(page);
        QVERIFY(sheet);
        typeInto(sheet->nameField(), name);
        typeInto(sheet->usernameField(), typed);
        // Return in the last field submits the sheet, as the create button does in the next case.
        QTest::keyClick(sheet->usernameField()->editor(), Qt::Key_Return);
        if (!refusal.isEmpty()) {
            QTRY_COMPARE(toastText(page), refusal);
            // A request sent despite the refusal would have arrived by now, so the empty log below
            // means something.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(ss.s.server->requestsTo("POST", "/bots").isEmpty());
            // The sheet keeps what was typed, "@" included, so the user can correct it.
            QCOMPARE(sheet->usernameField()->text(), typed);
            return;
        }
        // Exactly one request is expected for one submission. The cast is there because QCOMPARE
        // wants both sides of the same type.
        QTRY_COMPARE(int(ss.s.server->requestsTo("POST", "/bots").size()), 1);
        const QJsonObject body = ss.s.server->requestsTo("POST", "/bots").first().jsonObject();
        QCOMPARE(body.value("username").toString(), sent);
        QCOMPARE(body.value("name").toString(), name);
    }

    // The token shows once in its dialog and goes nowhere else.
    void tokenShownOnceAndStoredNowhere() {
        auto* page = botsLoaded(pushPage(ss, new BotsScreen));
        QVERIFY(page);
        CreateBotSheet* sheet = openCreateSheet(page);
        QVERIFY(sheet);
        typeInto(sheet->nameField(), "Погода");
        typeInto(sheet->usernameField(), "rain_bot");
        tap(sheet->findChild<QWidget*>("botCreate"));
        QTRY_VERIFY(overlayNamed(page, "tokenDialog"));
        // The server gives the bot its id, so the record is found by username. The token read from
        // it is the reference for all the checks below.
        QString botId;
        for (const QJsonObject& bot : ss.s.server->data().bots)
            if (bot.value("username") == "rain_bot") botId = bot.value("id").toString();
        const QString token = ss.s.server->data().bots.value(botId).value("token").toString();
        // An empty token would make the comparison with the dialog worthless, so it is ruled out
        // first.
        QVERIFY(!token.isEmpty());
        auto* shown = overlayNamed(page, "tokenDialog")->findChild<QLabel*>("tokenText");
        QVERIFY(shown);
        QCOMPARE(shown->text(), token);
        // The list behind the dialog already has the new bot, at its end.
        QCOMPARE(page->bots().last().value("username").toString(), QStringLiteral("rain_bot"));

        // Closing the dialog leads on to the new bot's own page. From here on the token must not
        // be found in the page's data, the list, the stored secrets, the files or the example.
        tap(dialogAction(page, QStringLiteral("Готово")));
        BotDetailScreen* detail = nullptr;
        QTRY_VERIFY((detail = qobject_cast<BotDetailScreen*>(ss.w.nav()->top())) != nullptr);
        QCOMPARE(detail->_id(), botId);
        QVERIFY(testsupport::networkQuiet()); // the page's own load of the bot has come
        QVERIFY(!detail->bot().contains("token"));
        for (const QJsonObject& bot : page->bots())
            QVERIFY(!bot.contains("token"));
        for (const QString& value : testsupport::secrets().entries())
            QVERIFY(!value.contains(token));
        // Comparing with an empty list, rather than testing for emptiness, names the files
        // concerned when the check fails.
        QCOMPARE(filesHolding(token.toUtf8()), QStringList());
        QVERIFY(!detail->findChild<QLabel*>("exampleCode")->text().contains(token));
    }

    void failedLoadShowsTheServerText() {
        ss.s.server->addFault(refusal("GET", "^/bots$", "Боты недоступны", 500));
        // botsLoaded() returns the page here too, as loading ends with the refusal.
        auto* page = botsLoaded(pushPage(ss, new BotsScreen));
        QVERIFY(page);
        auto* failed = page->findChild<EmptyState*>("botsFailed");
        QVERIFY(failed);
        QCOMPARE(failed->subtitle(), QStringLiteral("Боты недоступны"));
        // Cleared before the tap, so that the second request gets the real list.
        ss.s.server->clearFaults();
        tap(page->findChild<QWidget*>("retry"));
        QTRY_VERIFY(page->findChild<QWidget*>("botsCard"));
        // The demo data hold one bot of the user, counted against the limit of 5 without premium.
        QCOMPARE(labelText(page, "botsLabel").toLower(), QStringLiteral("боты · 1/5"));
    }
};

// One bot's page: commands, edits and deletion.
class BotDetailTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // Takes the user's way, from the list through the bot's row, and gives nullptr if a step does
    // not happen in time. The list page stays below, which the deletion case needs.
    BotDetailScreen* openWeatherBot() {
        auto* page = botsLoaded(pushPage(ss, new BotsScreen));
        if (!page) return nullptr;
        QWidget* row = nullptr;
        if (!testsupport::waitUntil([&] { return (row = page->findChild<QWidget*>("bot-u6")) != nullptr; },
                                    3000))
            return nullptr;
        tap(row);
        BotDetailScreen* detail = nullptr;
        testsupport::waitUntil(
            [&] { return (detail = qobject_cast<BotDetailScreen*>(ss.w.nav()->top())) != nullptr; }, 3000);
        // The page must have stopped moving, since the cases tap its rows right away.
        if (!detail || !testsupport::transitionsDone(detail)) return nullptr;
        return detail;
    }

    // True means that the button was tapped, not that the command was accepted; callers learn that
    // from the toast, the rows or the requests.
    bool addCommand(BotDetailScreen* page, const QString& command, const QString& description) {
        tap(page->findChild<QWidget*>("addCommandRow"));
        if (!testsupport::waitUntil([page] { return dialogOpen(page); }, 3000)) return false;
        if (!testsupport::transitionsDone(page)) return false;
        auto* commandField = qobject_cast<AppTextField*>(overlayNamed(page, "commandField"));
        auto* descriptionField = qobject_cast<AppTextField*>(overlayNamed(page, "descriptionField"));
        if (!commandField || !descriptionField) return false;
        typeInto(commandField, command);
        typeInto(descriptionField, description);
        tap(dialogAction(page, QStringLiteral("Добавить")));
        return true;
    }

private Q_SLOTS:
    void init() { beginWithProfiles(ss); }
    void cleanup() { ss.end(); }

    void addedCommandGoesLastAndMovesWhenAddedAgain() {
        BotDetailScreen* page = openWeatherBot();
        QVERIFY(page);
        QCOMPARE(commandsShown(page), QStringList{"/weather"});
        // The slash is dropped and the name lowered before sending: "/Start" goes out as "start"
        // and is shown as "/start".
        QVERIFY(addCommand(page, "/Start", ""));
        QTRY_COMPARE(toastText(page), QStringLiteral("Команда /start добавлена"));
        // The toast is awaited first, so there is a PATCH for last() to return. It carries a
        // commands array with the new entry at its end, even when the description is empty.
        const QJsonArray sent =
            ss.s.server->requestsTo("PATCH", "/bots/u6").last().jsonObject().value("commands").toArray();
        QCOMPARE(sent.last().toObject(), (QJsonObject{{"command", "start"}, {"description", ""}}));
        QTRY_COMPARE(commandsShown(page), (QStringList{"/weather", "/start"}));
        QCOMPARE(labelText(page, "commandsLabel").toLower(), QStringLiteral("команды · 2"));
        // A name that exists already is not listed twice but moves to the end: /weather, /start
        // becomes /start, /weather.
        QVERIFY(addCommand(page, "weather", "Снова"));
        QTRY_COMPARE(commandsShown(page), (QStringList{"/start", "/weather"}));
    }

    void badCommandNeverReachesTheServer() {
        BotDetailScreen* page = openWeatherBot();
        QVERIFY(page);
        QVERIFY(addCommand(page, "привет", ""));
        QTRY_COMPARE(toastText(page), QStringLiteral("Команда: латиница в нижнем регистре, цифры и _"));
        // The name is refused on the page itself, before any PATCH is made.
        QVERIFY(ss.s.server->requestsTo("PATCH", "/bots/u6").isEmpty());
    }

    void refusedEditKeepsTheOldValues() {
        // The fault covers the PATCH of this bot alone, so it can be added before the page opens
        // without disturbing its loads.
        ss.s.server->addFault(refusal("PATCH", "^/bots/u6$", "Имя занято", 409));
        BotDetailScreen* page = openWeatherBot();
        QVERIFY(page);
        tap(page->findChild<QWidget*>("botNameRow"));
        QTRY_VERIFY(dialogOpen(page));
        QVERIFY(testsupport::transitionsDone(page));
        auto* field = overlayNamed(page, "askTextField");
        QLineEdit* edit = field ? field->findChild<QLineEdit*>() : nullptr;
        // If nothing was found under that name, the edit field is taken from the topmost overlay,
        // which is the open dialog.
        if (!edit) edit = OverlayHost::of(page)->topmost()->findChild<QLineEdit*>();
        QVERIFY(edit);
        // Typing then replaces the old name; otherwise the new text would be added to it.
        edit->selectAll();
        type(edit, "Новое имя");
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(toastText(page), QStringLiteral("Имя занято"));
        // Read after the toast, when the refusal has been handled: the title must still be the old
        // one.
        QCOMPARE(page->findChild<NameBadges*>("botTitle")->name(), QStringLiteral("Погодный бот"));
    }

    void exampleUsesOurBaseAddress() {
        // The example is made without a page, with {TOKEN} as a literal placeholder where the
        // bot's token would go.
        const QString example = BotDetailScreen::_example();
        QVERIFY(example.contains(Api::kBaseUrl() + "/botapi/{TOKEN}"));
        QVERIFY(example.contains("/poll") && example.contains("/send"));
        QVERIFY(!example.endsWith('\n'));
    }

    void deletingClosesAndTheListReloadsWithoutIt() {
        BotDetailScreen* page = openWeatherBot();
        QVERIFY(page);
        // Index 1 is the list page, above the session's first page and below the bot's. value()
        // gives null for a missing index, which the next check catches.
        auto* bots = qobject_cast<BotsScreen*>(ss.w.nav()->pages().value(1));
        QVERIFY(bots);
        // Counted before the deletion, so the reload can be told from the loads made while opening
        // the pages.
        const int loadsBefore = int(ss.s.server->requestsTo("GET", "/bots").size());
        tap(page->findChild<QWidget*>("deleteBotRow"));
        QTRY_VERIFY(dialogOpen(page));
        // The confirmation must be at rest before its button is tapped.
        QVERIFY(testsupport::transitionsDone(page));
        tap(dialogAction(page, QStringLiteral("Удалить")));
        // The cast gives both sides the type QWidget*, which QCOMPARE needs.
        QTRY_COMPARE(ss.w.nav()->top(), static_cast<QWidget*>(bots));
        // Exactly one more load: coming back after a deletion makes the list ask the server again.
        QTRY_COMPARE(int(ss.s.server->requestsTo("GET", "/bots").size()), loadsBefore + 1);
        // The deleted bot was the only one, so the reloaded list is empty and its empty state
        // appears.
        QTRY_VERIFY(bots->bots().isEmpty());
        QVERIFY(bots->findChild<EmptyState*>("botsEmpty"));
    }
};

QUORVANE_TEST(BotsScreenTest)
QUORVANE_TEST(BotDetailTest)

#include "bots_test.moc"
