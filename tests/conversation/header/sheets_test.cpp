/*
 * Covers the report sheet, the blocklist screen and the translation sheet, each driven through its
 * widgets against a fresh test server. The tests follow one path: prepare the server's data or a
 * special answer, open the sheet or page, act on widgets found by object name, then compare the
 * recorded requests with what the user sees. Special answers have to be in place before the
 * request they are meant for. Where a test claims that something did not happen, it first waits
 * for the network to fall quiet.
 */
#include "chats/report_sheet.h"
#include "conversation/translate_sheet.h"
#include "header_fixture.h"
#include "settings/blocklist_screen.h"
#include "test_registry.h"
#include "ui/lazy_list.h"
#include "ui/text_field.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace headertest;

namespace {

// Gives the sheets a bare page to open over. The result is null when the window could not show it,
// so a caller can test the pointer before using it.
QWidget* openRoot(ScreenSession& ss, QSize size = QSize(520, 820)) {
    auto* root = new QWidget;
    return ss.w.open(root, size) ? root : nullptr;
}

// Reads the reasons back from the rows on the screen, top to bottom. With no overlay open the list
// is empty, so a comparison fails on its contents and does not crash.
QStringList reasonsShown(QWidget* anywhere) {
    QStringList out;
    OverlayEntry* top = OverlayHost::of(anywhere)->topmost();
    if (!top) return out;
    QList<QWidget*> rows;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (w->objectName().startsWith("reason-")) rows << w;
    // findChildren follows the object tree, which need not match the order on the screen, so the
    // rows are sorted by height. QWidget::y() is relative to the parent, so this holds for rows
    // that share one.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    // The prefix "reason-" is 7 characters long, so "reason-Спам" leaves "Спам".
    for (QWidget* w : rows)
        out << w->objectName().mid(7);
    return out;
}

// Decodes the body of each report request the server has recorded. It is called afresh inside the
// QTRY macros, so every poll sees the current state.
QList<QJsonObject> reports(TestServer* server) {
    QList<QJsonObject> out;
    for (const TestServer::Request& r : server->requestsTo("POST", "/report"))
        out << r.jsonObject();
    return out;
}

} // namespace

// The sheet is opened directly with a chosen kind, except in the last test, which reaches it
// through a channel's menu.
class ReportSheetTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void kinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("reasons");
        // Also serves the unknown kind below, which falls back to these reasons.
        const QStringList person{"Спам",        "Оскорбления и травля", "Мошенничество",
                                 "Порнография", "Фейковый аккаунт",     "Другое"};
        QTest::newRow("person") << "person"
                                << "Пожаловаться на пользователя" << person;
        QTest::newRow("channel") << "channel"
                                 << "Пожаловаться на канал"
                                 << QStringList{
                                        "Спам",      "Насилие и жестокость",     "Порнография",
                                        "Наркотики", "Нарушение авторских прав", "Терроризм / экстремизм",
                                        "Другое"};
        QTest::newRow("bot") << "bot"
                             << "Пожаловаться на бота"
                             << QStringList{"Спам", "Вредоносное поведение", "Мошенничество",
                                            "Фишинг / вирусы", "Другое"};
        // A kind the sheet has no list for still opens it, with a general title and the reasons
        // meant for a person.
        QTest::newRow("unknown kind") << "sticker"
                                      << "Пожаловаться" << person;
    }
    void kinds() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, reasons);
        QWidget* root = openRoot(ss);
        QVERIFY(root);
        showReportSheet(root, QStringLiteral("c1"), kind, QStringLiteral("u2"));
        // The sheet is waited for first, since the title label found in it is dereferenced
        // straight away.
        QVERIFY(waitSheet(root, "reportSheet"));
        QCOMPARE(static_cast<TextLabel*>(overlayNamed(root, "reportTitle"))->text(), title);
        QCOMPARE(reasonsShown(root), reasons);
    }

    // The visible wording of the reason is itself the value sent, so rewording a row changes what
    // the server receives. An ordinary reason goes out on the tap, without a further dialog.
    void reasonIsSentAsShown() {
        QWidget* root = openRoot(ss);
        showReportSheet(root, QStringLiteral("c1"), "person", QStringLiteral("u2"));
        QVERIFY(tapNamed(root, "reason-Мошенничество"));
        QTRY_COMPARE(reports(ss.s.server.get()).size(), 1);
        const QJsonObject sent = reports(ss.s.server.get()).first();
        QCOMPARE(sent.value("reason").toString(), QStringLiteral("Мошенничество"));
        QCOMPARE(sent.value("chat_id").toString(), QStringLiteral("c1"));
        QCOMPARE(sent.value("target_id").toString(), QStringLiteral("u2"));
        QTRY_COMPARE(toastText(root), QStringLiteral("Жалоба отправлена. Спасибо!"));
    }

    void otherTakesTheTrimmedText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // An empty expected text stands for "nothing is sent"; the test branches on it below.
        QTest::newRow("spaces only") << "   " << QString();
        QTest::newRow("text") << "  пишет ночью  "
                              << "пишет ночью";
    }
    void otherTakesTheTrimmedText() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QWidget* root = openRoot(ss);
        // Without a chat the report is about the person alone, which the body must express as a
        // null chat_id.
        showReportSheet(root, std::nullopt, "person", QStringLiteral("u2"));
        QVERIFY(tapNamed(root, "reason-Другое"));
        QTRY_VERIFY(overlayNamed(root, "reportTextDialog"));
        auto* field = static_cast<AppTextField*>(overlayNamed(root, "reportText"));
        type(field->editor(), typed);
        dialogAction(root, "Отправить")->trigger();
        // Both the sheet and the text dialog must be gone, also when the text was only spaces and
        // nothing is sent.
        QTRY_COMPARE(openOverlays(root), 0);
        if (sent.isEmpty()) {
            // There is no event to wait for when nothing should happen, so the quiet network comes
            // before the checks for no request and no toast.
            QVERIFY(testsupport::networkQuiet());
            QCOMPARE(reports(ss.s.server.get()).size(), 0);
            QCOMPARE(toastText(root), QString());
            return;
        }
        QTRY_COMPARE(reports(ss.s.server.get()).size(), 1);
        const QJsonObject report = reports(ss.s.server.get()).first();
        // The typed text takes the place of the reason, so "Другое" itself is not sent. The spaces
        // at both ends are cut and the one between the words stays.
        QCOMPARE(report.value("reason").toString(), sent);
        // isNull() is false for a missing key, which reads as undefined, so the key must be
        // present with a JSON null.
        QVERIFY(report.value("chat_id").isNull());
    }

    // A report the server never took is not thanked for.
    void failureShowsTheErrorNotTheThanks() {
        ss.s.server->addFault(refusal("POST", "^/report$", "Жалобы временно не принимаются"));
        QWidget* root = openRoot(ss);
        showReportSheet(root, QStringLiteral("c4"), "channel", std::nullopt);
        QVERIFY(tapNamed(root, "reason-Спам"));
        QTRY_COMPARE(toastText(root), QStringLiteral("Жалобы временно не принимаются"));
        // The toast is compared again after the traffic has settled, to catch thanks that would
        // replace the error a moment later.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(toastText(root), QStringLiteral("Жалобы временно не принимаются"));
    }

    // Follows the whole way from the channel's menu, where the chat's type has to arrive at the
    // sheet as the kind "channel". There is no person to name, so target_id is a null that is
    // present in the body, and the chat alone identifies the target.
    void chatMenuReportsTheChannel() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c4", "channel", "Новости Quorvane")));
        tap(p.screen->header()->menuButton());
        QVERIFY(tapNamed(p.screen, "menu-Пожаловаться"));
        QVERIFY(waitSheet(p.screen, "reportSheet"));
        QCOMPARE(static_cast<TextLabel*>(overlayNamed(p.screen, "reportTitle"))->text(),
                 QStringLiteral("Пожаловаться на канал"));
        QVERIFY(tapNamed(p.screen, "reason-Наркотики"));
        QTRY_COMPARE(reports(ss.s.server.get()).size(), 1);
        QVERIFY(reports(ss.s.server.get()).first().value("target_id").isNull());
        QCOMPARE(reports(ss.s.server.get()).first().value("chat_id").toString(), QStringLiteral("c4"));
    }
};

// The signed-in user is u1 on the server, so the people this screen lists come from blocks["u1"].
class BlocklistScreenTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // An empty page goes in first and the blocklist is pushed on top of it. The function does not
    // wait for the list, which lets loadingThenList catch the loading view.
    BlocklistScreen* open() {
        if (!ss.w.open(new QWidget, QSize(480, 760))) return nullptr;
        auto* page = new BlocklistScreen;
        ss.w.nav()->push(page);
        return page;
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void loadingThenList() {
        ss.s.server->data().blocks["u1"] = QStringList{"u2"};
        TestServer::Fault slow;
        slow.method = "GET";
        slow.path = QRegularExpression("^/users/blocks$");
        // Holds the first answer back for 400 ms, which leaves time to see the loading view before
        // the list replaces it.
        slow.delayMs = 400;
        slow.times = 1;
        ss.s.server->addFault(slow);
        BlocklistScreen* page = open();
        QVERIFY(page);
        // Compared without polling: the page must already be in this state when it has just been
        // pushed.
        QCOMPARE(page->view(), BlocklistScreen::View::Loading);
        QTRY_COMPARE(page->view(), BlocklistScreen::View::List);
        QCOMPARE(page->list()->rowCount(), 1);
    }

    void failedThenRetry() {
        ss.s.server->data().blocks["u1"] = QStringList{};
        // The refusal is limited to one use before it is added, hence the lambda called on the
        // spot. The first load then fails, and the retry gets the real answer.
        ss.s.server->addFault([] {
            TestServer::Fault f = refusal("GET", "^/users/blocks$", "Сбой");
            f.times = 1;
            return f;
        }());
        BlocklistScreen* page = open();
        QTRY_COMPARE(page->view(), BlocklistScreen::View::Failed);
        QWidget* retry = page->findChild<QWidget*>("retry");
        QVERIFY(retry && retry->isVisible());
        static_cast<DialogAction*>(retry)->trigger();
        // The seeded list has no one in it, so a successful retry ends in the empty view and not
        // in a list with zero rows.
        QTRY_COMPARE(page->view(), BlocklistScreen::View::Empty);
        // One request from opening the page and one from the retry.
        QCOMPARE(ss.s.requestCount("GET", "/users/blocks"), 2);
    }

    // Both rows of a duplicated person go with one unblock; the bar stays for 4 s.
    void unblockRemovesEveryRowOfThePerson() {
        ss.s.server->data().blocks["u1"] = QStringList{"u2", "u3", "u2"};
        BlocklistScreen* page = open();
        QTRY_COMPARE(page->view(), BlocklistScreen::View::List);
        QCOMPARE(page->list()->rowCount(), 3);
        // The button is waited for separately from the row count, since a count alone does not
        // show that the row's widgets are there.
        QTRY_VERIFY(page->findChild<QWidget*>("unblock-u2"));
        // Both rows of u2 carry the same object name, and findChild returns one of them. Either
        // must do, because the unblock concerns the person and not the row: the count goes from 3
        // to 1.
        static_cast<DialogAction*>(page->findChild<QWidget*>("unblock-u2"))->trigger();
        QTRY_COMPARE(page->list()->rowCount(), 1);
        QCOMPARE(page->blocked().first().value("id").toString(), QStringLiteral("u3"));
        QTRY_COMPARE(toastText(page), QStringLiteral("Разблокирован"));
        QVERIFY(testsupport::networkQuiet());
        // The bar's own clock runs 4 s, and only its end takes the bar away.
        QTimer* bar = messageBarTimer(page);
        // The bar must still be up and counting after the network has gone quiet, so the finished
        // request did not take it away early.
        QVERIFY(bar && bar->isActive() && bar->isSingleShot());
        QCOMPARE(bar->interval(), 4000);
        QCOMPARE(toastText(page), QStringLiteral("Разблокирован"));
        // The real clock is stopped and its end is played by hand, which saves the 4 s wait. The
        // signal is invoked by name because QTimer::timeout is a private signal that other code
        // cannot emit.
        bar->stop();
        QMetaObject::invokeMethod(bar, "timeout");
        QTRY_COMPARE(toastText(page), QString());
    }

    // The row may go only once the server has agreed. After a refusal the server's message shows
    // and the count stays at 1.
    void failedUnblockKeepsTheRow() {
        ss.s.server->data().blocks["u1"] = QStringList{"u2"};
        ss.s.server->addFault(refusal("DELETE", "^/users/u2/block$", "Не получилось"));
        BlocklistScreen* page = open();
        QTRY_VERIFY(page->findChild<QWidget*>("unblock-u2"));
        static_cast<DialogAction*>(page->findChild<QWidget*>("unblock-u2"))->trigger();
        QTRY_COMPARE(toastText(page), QStringLiteral("Не получилось"));
        QCOMPARE(page->list()->rowCount(), 1);
    }

    void nameless() {
        // This user has an id and no display_name, which is the case where a row must fall back to
        // "?".
        ss.s.server->data().users["u7"] = QJsonObject{{"id", "u7"}};
        ss.s.server->data().blocks["u1"] = QStringList{"u7"};
        BlocklistScreen* page = open();
        QTRY_VERIFY(page->findChild<TextLabel*>("blockedName"));
        QCOMPARE(page->findChild<TextLabel*>("blockedName")->text(), QStringLiteral("?"));
    }
};

// The sheet asks for a translation as soon as it opens, so tests that need the text wait for
// loading() to become false first.
class TranslateSheetTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // Returns null when the window or the sheet did not come up. It does not wait for the
    // translation itself.
    TranslateSheet* open(const QString& text) {
        QWidget* root = openRoot(ss);
        if (!root) return nullptr;
        showTranslateSheet(root, text);
        if (!waitSheet(root, "translateSheet")) return nullptr;
        return static_cast<TranslateSheet*>(overlayNamed(root, "translateSheet"));
    }

    // Slows the answers for one target language only, by looking for its code in the request body.
    // For "de" the text sought is "to":"de", written as compact JSON with no space after the
    // colon.
    void delayLanguage(const QByteArray& code, int ms) {
        TestServer::Fault slow;
        slow.method = "POST";
        slow.path = QRegularExpression("^/ext/translate$");
        slow.bodyContains = "\"to\":\"" + code + "\"";
        slow.delayMs = ms;
        ss.s.server->addFault(slow);
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // Russian text is translated into English and other text into Russian, judged by counting
    // letters. Equal counts go to Russian: 5 against 5 gives "en", 4 against 5 gives "ru". Text
    // without letters is 0 against 0, so it counts as Russian too.
    void target_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::newRow("russian") << "Привет, как дела?"
                                 << "en";
        QTest::newRow("english") << "See you tomorrow"
                                 << "ru";
        QTest::newRow("5 cyrillic, 5 latin") << "ПриВЕ hello"
                                             << "en";
        QTest::newRow("4 cyrillic, 5 latin") << "Ёжик hello"
                                             << "ru";
        QTest::newRow("no letters") << "12:30 🙂"
                                    << "en";
    }
    void target() {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QCOMPARE(looksRussian(text), target == "en");
        TranslateSheet* sheet = open(text);
        QVERIFY(sheet);
        QCOMPARE(sheet->target(), target);
        QTRY_VERIFY(!sheet->loading());
        // The test server answers with the target code in brackets before the original text, so
        // this checks both the language asked for and the text sent.
        QCOMPARE(sheet->shownText(), QString("[" + target + "] " + text));
        // The left side names the source given in the answer, not the sheet's own guess: it is
        // "Русский" in every row, even for the English text. unknownSourceShowsItsCode shows the
        // same with another source.
        QCOMPARE(sheet->directionText(), QString("Русский → " + languageName(target)));
        QVERIFY(sheet->findChild<QWidget*>("privacyNote")->isVisible());
    }

    // Only the newest request's answer shows, whatever order the answers come in.
    void quickSwitchShowsTheLastChoice() {
        TranslateSheet* sheet = open("Добрый вечер");
        QVERIFY(sheet);
        QTRY_VERIFY(!sheet->loading());
        // Added after the first translation has arrived. The German answer is then held for 700
        // ms, long enough for the French one to overtake it.
        delayLanguage("de", 700);
        tap(sheet->chipFor("de"));
        // The first request came from opening the sheet. Waiting for the second one before tapping
        // French fixes the order in which the two are sent.
        QTRY_COMPARE(ss.s.requestCount("POST", "/ext/translate"), 2);
        tap(sheet->chipFor("fr"));
        QTRY_COMPARE(sheet->shownText(), QStringLiteral("[fr] Добрый вечер"));
        QVERIFY(testsupport::networkQuiet()); // the German answer arrives last
        // Three in all: English on opening, then German and French. The late German answer changes
        // neither the text nor the target and causes no new request.
        QCOMPARE(ss.s.requestCount("POST", "/ext/translate"), 3);
        QCOMPARE(sheet->shownText(), QStringLiteral("[fr] Добрый вечер"));
        QCOMPARE(sheet->target(), QStringLiteral("fr"));
    }

    void failedRetryKeepsTheEarlierTranslationToCopy() {
        TranslateSheet* sheet = open("Добрый вечер");
        QTRY_VERIFY(!sheet->loading());
        // The refusal comes only after the English translation has loaded, since that is the text
        // the copy button has to keep.
        ss.s.server->addFault(refusal("POST", "^/ext/translate$", "Сервис перевода недоступен"));
        tap(sheet->chipFor("de"));
        QTRY_COMPARE(sheet->shownText(), QStringLiteral("Сервис перевода недоступен"));
        QVERIFY(sheet->retryButton()->isVisible());
        sheet->retryButton()->trigger();
        QTRY_VERIFY(!sheet->loading());
        QCOMPARE(sheet->shownText(), QStringLiteral("Сервис перевода недоступен"));
        // The error takes the place of the text on the screen, but the button stays usable and
        // copies the last good translation, "[en] Добрый вечер", and not the message.
        QVERIFY(sheet->copyButton()->isEnabled());
        sheet->copyButton()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("[en] Добрый вечер"));
        QTRY_COMPARE(toastText(sheet), QStringLiteral("Перевод скопирован"));
    }

    // A source language without a known name is shown by its code. The text has only Latin
    // letters, so the target is Russian.
    void unknownSourceShowsItsCode() {
        TestServer::Fault odd;
        odd.method = "POST";
        odd.path = QRegularExpression("^/ext/translate$");
        odd.status = 200;
        odd.body = R"({"text":"Saluton","from":"eo"})";
        ss.s.server->addFault(odd);
        TranslateSheet* sheet = open("Saluton");
        QTRY_VERIFY(!sheet->loading());
        QCOMPARE(sheet->directionText(), QStringLiteral("eo → Русский"));
    }

    // Status 200 and valid JSON are not enough: an array where an object is expected counts as a
    // failure with the general message. No translation has ever arrived here, so there is nothing
    // to copy and the button is disabled.
    void answerThatIsNoMapIsAFailure() {
        TestServer::Fault odd;
        odd.method = "POST";
        odd.path = QRegularExpression("^/ext/translate$");
        odd.status = 200;
        odd.body = R"(["Saluton"])";
        ss.s.server->addFault(odd);
        TranslateSheet* sheet = open("Saluton");
        QTRY_VERIFY(!sheet->loading());
        QCOMPARE(sheet->shownText(), QStringLiteral("Что-то пошло не так"));
        QVERIFY(!sheet->copyButton()->isEnabled());
    }
};

// These classes carry Q_OBJECT inside a .cpp file, so the moc output has to be included below
// them.
QUORVANE_TEST(ReportSheetTest)
QUORVANE_TEST(BlocklistScreenTest)
QUORVANE_TEST(TranslateSheetTest)
#include "sheets_test.moc"
