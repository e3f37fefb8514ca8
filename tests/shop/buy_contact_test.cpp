// Buying through the seller: the order message, the seller's outside name, the shared shop read, both
// ways to the seller and the rouble plan picker, against the demo server in a window like the program's.
#include "../shell/shell_fixtures.h"
#include "conversation/chat_screen.h"
#include "conversation/composer.h"
#include "shop/buy_contact.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/open_link.h"
#include "ui/overlay_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>

// Named, not anonymous: the folder's tests share batches, and these functions' names are common ones.
namespace buycontacttest {

// Gives an empty string when the host, the bar or its content is missing, so a test can poll it
// before the toast has appeared.
QString toastShown(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* bar = host ? host->messageBar() : nullptr;
    auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    return content ? content->text() : QString();
}

// The empty optional keeps "no toast" apart from every real icon, so comparing the result with a
// glyph is simply false when nothing is shown.
std::optional<Glyph> toastIcon(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* bar = host ? host->messageBar() : nullptr;
    auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    return content ? std::optional<Glyph>(content->icon()) : std::nullopt;
}

// The open, not closing, sheet whose content has this name.
QWidget* openSheet(QWidget* window, const QString& name) {
    // Finding the widget is not enough, since a sheet on its way out can still be in the tree. It
    // counts as open only while its overlay entry exists and is not closed.
    auto* body = window->findChild<QWidget*>(name);
    OverlayEntry* entry = body ? OverlayEntry::of(body) : nullptr;
    return entry && !entry->isClosed() ? body : nullptr;
}

// QVERIFY returns from this helper alone: for a null widget the failure is recorded and no click
// is sent, but the calling test goes on to its next line.
void tapOn(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Accepts a null root, and gives an empty string for that as well as for a missing label.
QString textOf(QWidget* root, const QString& name) {
    auto* label = root ? root->findChild<TextLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

// The list has three places whatever the sheet holds. A missing step leaves an empty string in its
// place, so the others keep their positions and a failed comparison shows which one is absent.
QStringList stepTexts(QWidget* sheet) {
    QStringList texts;
    for (int n = 1; n <= 3; ++n) {
        auto* step = sheet->findChild<_Step*>(QStringLiteral("step-%1").arg(n));
        texts << (step ? step->text() : QString());
    }
    return texts;
}

// The text a conversation address carries, decoded.
QString prefilledText(const QUrl& address) {
    // Percent sequences are decoded here but a plus sign is not turned into a space, so a space
    // written as a plus would come back wrong and fail the comparison with the order.
    return QUrlQuery(address).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

// The page colour of the theme in force.
class ThemedPage : public QWidget {
protected:
    // The theme is read at each paint, so the page takes the new colour when it is repainted after
    // setLight().
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::current().background); }
};

// Alice signed in against a fresh demo server, a plain page of the program's window in front; every
// outside launch is caught and answered with `opens`.
struct SellerSession {
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    // Clears itself when the page is destroyed, so it cannot dangle after the window has gone.
    QPointer<QWidget> page;
    QList<QUrl> launched;
    // Read at the moment of a launch, so a test may change it after begin(), which sets it back to
    // true.
    bool opens = true;

    // False when the window did not come up. Tests wrap the call in QVERIFY and go no further
    // then.
    bool begin(QSize size = QSize(480, 900)) {
        // The shop reply is kept for the whole process. One left by an earlier test would answer
        // without a request and upset both the request counts and the server settings a test
        // makes.
        resetShopCacheForTests();
        launched.clear();
        opens = true;
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        appState().setChatSettings({.animations = false});
        // The launcher holds a pointer to this session, which is why end() has to replace it with
        // an empty one.
        setLinkLauncher([this](const QUrl& url) {
            launched << url;
            return opens;
        });
        page = new ThemedPage;
        return w.open(page, size) != nullptr;
    }
    // Also runs after a begin() that failed halfway, or was never called: resetting an empty
    // pointer does nothing. The window goes before the server its pages talk to, and the kept shop
    // reply is dropped so that it does not reach the next test.
    void end() {
        setLinkLauncher({});
        w.window.reset();
        server.reset();
        resetShopCacheForTests();
    }

    // Counts what reached the server, failed answers included: one refused read followed by a good
    // one makes 2.
    int shopRequests() const { return int(server->requestsTo("GET", "/coins/shop").size()); }
    // With 1 only the next read is refused and the one after it succeeds. The default is for tests
    // where the shop stays down throughout. The pattern is anchored at both ends, so other
    // addresses under the same path are not affected.
    void failShop(int times = -1) {
        TestServer::Fault fault;
        fault.method = QStringLiteral("GET");
        fault.path = QRegularExpression(QStringLiteral("^/coins/shop$"));
        fault.status = 503;
        fault.times = times;
        server->addFault(fault);
    }
    // Opens the seller sheet and waits for it.
    QWidget* contactSheet(QCoro::Task<>& running, const QString& what, const QString& price,
                          std::optional<QJsonObject> seller = std::nullopt, bool premium = false) {
        // The task goes into the caller's variable because tests ask it later whether it is ready:
        // it is still running while the sheet stays open and ends after the sheet has closed.
        running = showBuyContact(page, what, price, std::move(seller), premium);
        // Null after three seconds without a sheet, so callers check the result before using it.
        if (!testsupport::waitUntil([this] { return openSheet(w.window.get(), "buyContactSheet"); }, 3000))
            return nullptr;
        return openSheet(w.window.get(), "buyContactSheet");
    }
    QWidget* sheet(const QString& name) const { return openSheet(w.window.get(), name); }
};

} // namespace buycontacttest

using namespace buycontacttest;

// The tests of the texts need neither window nor server and never call begin(), so cleanup() then
// ends a session that was not started. The others begin one of their own and share nothing through
// it.
class BuyContactTest : public QObject {
    Q_OBJECT
    SellerSession ss;

private Q_SLOTS:
    void cleanup() { ss.end(); }

    // ---- texts ----

    void orderTextNamesTheAccountAndSurvivesTheAddress_data() {
        // The first column is the profile put in place, the other two are the pieces expected in
        // the message. An empty handle falls back to the user name without an at sign, and an
        // empty display name drops the brackets with it.
        QTest::addColumn<QJsonObject>("me");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("id");
        const QJsonObject full{
            {"id", "u77"}, {"username", "tina"}, {"handle", "tina_k"}, {"display_name", "Тина"}};
        QJsonObject noHandle = full;
        noHandle["handle"] = "";
        QJsonObject noName = full;
        noName["display_name"] = "";
        // Text that an address must carry through: separators, a plus, a hash, brackets.
        QJsonObject unruly = full;
        unruly["display_name"] = "A&B #1 +7 (x=y?)";
        QTest::newRow("handle, name, id") << full << "@tina_k (Тина)"
                                          << "u77";
        QTest::newRow("no handle: user name") << noHandle << "tina (Тина)"
                                              << "u77";
        QTest::newRow("no display name: no brackets") << noName << "@tina_k"
                                                      << "u77";
        // Nobody signed in: no profile at all.
        QTest::newRow("unknown id") << QJsonObject() << ""
                                    << "—";
        QTest::newRow("unsafe characters") << unruly << "@tina_k (A&B #1 +7 (x=y?))"
                                           << "u77";
    }
    void orderTextNamesTheAccountAndSurvivesTheAddress() {
        QFETCH(QJsonObject, me);
        QFETCH(QString, account);
        QFETCH(QString, id);
        // Only the "unknown id" row has an empty profile. It needs a state in which no user was
        // ever applied, and the message then has nothing after the account label and a dash for
        // the id.
        if (me.isEmpty()) {
            testsupport::resetStores();
            AppState::resetForTests();
        } else {
            freshAppState();
            appState().applyServerUser(me);
        }
        const QString order = _orderText("500 кристаллов", "449 ₽");
        QCOMPARE(order,
                 QString("Привет! Хочу купить 500 кристаллов за 449 ₽.\nМой "
                         "аккаунт "
                         "в "
                         "Quorvane: " +
                         account + "\nID: " + id));

        const QUrl address = messengerChatAddress("quorvane_sales", order);
        QVERIFY(address.isValid());
        QVERIFY(address.toString(QUrl::FullyEncoded)
                    .startsWith(QString(outsideMessenger().linkPrefix + "quorvane_sales?text=")));
        // The round trip must give back the same text, including the line breaks between the
        // greeting, the account and the id.
        QCOMPARE(prefilledText(address), order);
        // One component: nothing in it may read as another parameter, a fragment or a space.
        QCOMPARE(QUrlQuery(address).queryItems().size(), 1);
        QVERIFY(!address.hasFragment());
        // In a query a plus may be read as a space. The "+7" of the unruly name therefore has to
        // travel as %2B, and spaces must not be written as pluses either.
        QVERIFY(!address.query(QUrl::FullyEncoded).contains('+'));
    }

    void sellerNameIsPlainOrTheDefault_data() {
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<QString>("used");
        const QString fallback = outsideMessenger().defaultSeller;
        QTest::newRow("at sign in front") << QJsonValue("@a_b") << "a_b";
        // At signs are removed wherever they stand, so "@@sel@ler_9" becomes "seller_9".
        QTest::newRow("at signs anywhere") << QJsonValue("@@sel@ler_9") << "seller_9";
        // Other unfit characters are not cut out: the whole name is given up, since a slash, a
        // question mark or a hash would change the meaning of the address it goes into.
        QTest::newRow("path and query") << QJsonValue("x/../y?z#") << fallback;
        QTest::newRow("space") << QJsonValue("a b") << fallback;
        QTest::newRow("not Latin") << QJsonValue("продавец") << fallback;
        // Nothing is left once the signs are removed, and an empty name counts as no name.
        QTest::newRow("only at signs") << QJsonValue("@@") << fallback;
        QTest::newRow("a number") << QJsonValue(42) << fallback;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << fallback;
    }
    void sellerNameIsPlainOrTheDefault() {
        QFETCH(QJsonValue, name);
        QFETCH(QString, used);
        QJsonObject seller{{"user_id", "u5"}};
        // For the "absent" row the key is left out altogether, so the record holds only the
        // account id.
        if (!name.isUndefined()) seller[outsideMessenger().sellerKey] = name;
        QCOMPARE(messengerUserName(seller), used);
    }

    // A shop reply whose seller name would leave the conversation path: the sheet and the address name
    // the default seller.
    void unsafeSellerNameFromTheShopGivesTheDefaultSeller() {
        QVERIFY(ss.begin());
        // Has to be set before the sheet opens: begin() emptied the kept reply, and the first good
        // one stays for all later reads.
        ss.server->data().sellerNameUnsafe = true;
        QCoro::Task<> running;
        QWidget* sheet = ss.contactSheet(running, "100 кристаллов", "99 ₽");
        QVERIFY(sheet);
        const OutsideMessenger& outside = outsideMessenger();
        QCOMPARE(textOf(sheet, "sellerFooter"),
                 QString("@" + outside.defaultSeller + " в " + outside.name +
                         " · оплата картой прямо в приложении скоро появится"));
        tapOn(sheet->findChild<PrimaryButton*>("writeOutside"));
        // Checked without waiting, so the launch has to happen within the click itself.
        QCOMPARE(ss.launched.size(), 1);
        QVERIFY(ss.launched.first()
                    .toString(QUrl::FullyEncoded)
                    .startsWith(QString(outside.linkPrefix + outside.defaultSeller + "?text=")));
    }

    // ---- the shop read ----

    void concurrentShopReadsShareOneRequest() {
        QVERIFY(ss.begin());
        // A QCoro task starts running when it is called, so all three reads are under way before
        // the first one is awaited below. Awaiting each call inside this loop would only test the
        // kept reply.
        std::vector<QCoro::Task<std::optional<QJsonObject>>> calls;
        for (int i = 0; i < 3; ++i)
            calls.push_back(loadShop());
        QList<std::optional<QJsonObject>> replies;
        for (auto& call : calls)
            replies << testsupport::await(std::move(call));
        QCOMPARE(ss.shopRequests(), 1);
        for (const auto& reply : replies) {
            QVERIFY(reply);
            QCOMPARE(reply->value("premium_plans").toArray().size(), 3);
        }
        // Kept for the process: later reads ask nothing, even after the server's plans changed, and each
        // gets the whole reply.
        ss.server->data().shopWithoutPlans = true;
        // Two reads, because handing the kept reply itself to the first reader would leave the
        // second with less than the whole.
        for (int i = 0; i < 2; ++i) {
            const std::optional<QJsonObject> later = testsupport::await(loadShop());
            QVERIFY(later);
            QCOMPARE(later->value("premium_plans").toArray().size(), 3);
        }
        QCOMPARE(ss.shopRequests(), 1);
    }

    void failedShopReadIsNotKept() {
        QVERIFY(ss.begin());
        // The fault is used up by the first read. The second must go out again, which makes two
        // requests, and a failure that was kept would show as a count of 1.
        ss.failShop(1);
        QVERIFY(!testsupport::await(loadShop()));
        const std::optional<QJsonObject> second = testsupport::await(loadShop());
        QCOMPARE(ss.shopRequests(), 2);
        QVERIFY(second);
        QVERIFY(second->value("seller").isObject());
    }

    // ---- the seller sheet ----

    void writingInsideNeedsAnotherSellerAccount_data() {
        QTest::addColumn<QString>("seller"); // JSON; empty: none given, the shop's
        QTest::addColumn<bool>("shopDown");
        QTest::addColumn<QString>("refusal"); // empty: the direct chat opens
        QTest::addColumn<bool>("infoIcon");
        const QString unavailable =
            QString("Продавец сейчас недоступен — напиши в " + outsideMessenger().name);
        // A record given by the caller is used as it stands: without an account id the writing is
        // refused, although the shop's own seller does have an account.
        QTest::newRow("record without an account")
            << R"({"messenger":"shop_x"})" << false << unavailable << false;
        // With no record and no shop reply the default seller is left, who can be reached only
        // outside.
        QTest::newRow("shop down: default seller") << QString() << true << unavailable << false;
        // This is the id of the signed-in user, and nobody can open a direct chat with themselves
        // here.
        QTest::newRow("own account") << R"({"user_id":"u1"})" << false
                                     << "Это твой аккаунт продавца 🙂" << true;
        QTest::newRow("the shop's seller") << QString() << false << QString() << false;
    }
    void writingInsideNeedsAnotherSellerAccount() {
        QFETCH(QString, seller);
        QFETCH(bool, shopDown);
        QFETCH(QString, refusal);
        QFETCH(bool, infoIcon);
        QVERIFY(ss.begin());
        if (shopDown) ss.failShop();
        std::optional<QJsonObject> record;
        // Stays empty when the row gives no seller, so the sheet has to find one itself.
        if (!seller.isEmpty()) record = QJsonDocument::fromJson(seller.toUtf8()).object();
        QCoro::Task<> running;
        QWidget* sheet = ss.contactSheet(running, "500 кристаллов", "449 ₽", record);
        QVERIFY(sheet);
        // The count before the tap is the base line, so the checks below see only what the tap
        // caused.
        const int chatsAsked = int(ss.server->requestsTo("POST", "/chats").size());
        tapOn(sheet->findChild<PrimaryButton*>("writeInside"));

        if (!refusal.isEmpty()) {
            QTRY_COMPARE(toastShown(ss.page), refusal);
            // Compares two truth values: the notice about one's own account must carry the info
            // icon, and the other refusals must not.
            QCOMPARE(toastIcon(ss.page) == bold(icons::info), infoIcon);
            // A refusal leaves the sheet open and its task running, so the buyer can still choose
            // the way outside, and no chat is asked for.
            QVERIFY(ss.sheet("buyContactSheet"));
            QVERIFY(!running.isReady());
            QCOMPARE(int(ss.server->requestsTo("POST", "/chats").size()), chatsAsked);
            return;
        }
        QTRY_VERIFY(qobject_cast<ChatScreen*>(ss.w.nav()->top()));
        auto* chat = qobject_cast<ChatScreen*>(ss.w.nav()->top());
        // The order waits in the composer of the opened chat, ready for the buyer to send.
        QCOMPARE(chat->composer()->text(), _orderText("500 кристаллов", "449 ₽"));
        const auto asked = ss.server->requestsTo("POST", "/chats");
        QCOMPARE(int(asked.size()), chatsAsked + 1);
        // The shop's seller has the account u5, and the chat is asked for with that one member.
        QCOMPARE(asked.last().jsonObject().value("member_ids").toArray(), QJsonArray{"u5"});
        QTRY_VERIFY(!ss.sheet("buyContactSheet"));
        QTRY_VERIFY(running.isReady());
    }

    // The order goes to the clipboard first; an opened conversation closes the sheet, a launch that
    // fails keeps it and names the seller to look for.
    void writingOutsideCopiesThenOpensTheConversation_data() {
        QTest::addColumn<bool>("opens");
        QTest::newRow("opened") << true;
        QTest::newRow("not opened") << false;
    }
    void writingOutsideCopiesThenOpensTheConversation() {
        QFETCH(bool, opens);
        QVERIFY(ss.begin());
        // Must follow begin(), which sets it to true.
        ss.opens = opens;
        // Other text is put there first, so an order left on the clipboard by an earlier test
        // cannot pass for a fresh copy.
        QGuiApplication::clipboard()->setText("что-то другое");
        QCoro::Task<> running;
        QWidget* sheet = ss.contactSheet(running, "1500 кристаллов", "1199 ₽");
        QVERIFY(sheet);
        tapOn(sheet->findChild<PrimaryButton*>("writeOutside"));

        const QString order = _orderText("1500 кристаллов", "1199 ₽");
        const OutsideMessenger& outside = outsideMessenger();
        // The copy does not depend on the launch: it is expected in both rows, before the outcome
        // is looked at.
        QCOMPARE(QGuiApplication::clipboard()->text(), order);
        QCOMPARE(ss.launched.size(), 1);
        QVERIFY(ss.launched.first()
                    .toString(QUrl::FullyEncoded)
                    .startsWith(QString(outside.linkPrefix + "quorvane_sales?text=")));
        QCOMPARE(prefilledText(ss.launched.first()), order);
        if (opens) {
            QTRY_COMPARE(toastShown(ss.page),
                         QString("Текст заказа скопирован — отправь его в " + outside.name));
            QTRY_VERIFY(!ss.sheet("buyContactSheet"));
            QTRY_VERIFY(running.isReady());
        } else {
            // The name is shown with its at sign so that the buyer can look the seller up by hand
            // and paste the copied order.
            QTRY_COMPARE(toastShown(ss.page), QString("Не удалось открыть " + outside.name +
                                                      ". Ник: @quorvane_sales (текст скопирован)"));
            QVERIFY(ss.sheet("buyContactSheet"));
            QVERIFY(!running.isReady());
        }
    }

    void orderBoxCopiesTheOrder() {
        QVERIFY(ss.begin());
        QGuiApplication::clipboard()->setText("что-то другое");
        QCoro::Task<> running;
        QWidget* sheet = ss.contactSheet(running, "100 кристаллов", "99 ₽");
        QVERIFY(sheet);
        auto* box = sheet->findChild<_OrderBox*>();
        QVERIFY(box);
        QCOMPARE(box->findChild<QLabel*>("orderText")->text(), _orderText("100 кристаллов", "99 ₽"));
        tapOn(box->findChild<IconButton*>("copyOrder"));
        QCOMPARE(QGuiApplication::clipboard()->text(), _orderText("100 кристаллов", "99 ₽"));
        QTRY_COMPARE(toastShown(ss.page), QStringLiteral("Скопировано"));
        // Copying alone is not a choice of a way to the seller, so the sheet remains.
        QVERIFY(ss.sheet("buyContactSheet"));
    }

    // ---- the rouble picker ----

    void withoutPlansThePickerSaysSo_data() {
        QTest::addColumn<bool>("shopDown");
        QTest::newRow("no plans") << false;
        QTest::newRow("shop down") << true;
    }
    void withoutPlansThePickerSaysSo() {
        QFETCH(bool, shopDown);
        QVERIFY(ss.begin());
        // Two different causes with one result: a read that fails, and a good reply that holds no
        // plans.
        if (shopDown)
            ss.failShop();
        else
            ss.server->data().shopWithoutPlans = true;
        // The task ends by itself because no sheet opens to wait for, so the toast can be read
        // straight after it.
        testsupport::await(showPremiumRubPicker(ss.page));
        QCOMPARE(toastShown(ss.page), QStringLiteral("Не удалось загрузить тарифы, попробуй позже"));
        QVERIFY(!ss.sheet("premiumRubPicker"));
    }

    void pickerHighlightsTheYearAndOpensTheSellerForThePlan_data() {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("price");
        // Each row gives the plan id that names the tile to tap, then the title and the price the
        // seller sheet must show for it.
        QTest::newRow("month") << "m1"
                               << "Premium на 1 месяц"
                               << "299 ₽";
        QTest::newRow("year") << "p12"
                              << "Premium на 12 месяцев"
                              << "2 790 ₽";
    }
    void pickerHighlightsTheYearAndOpensTheSellerForThePlan() {
        QFETCH(QString, plan);
        QFETCH(QString, what);
        QFETCH(QString, price);
        QVERIFY(ss.begin());
        QCoro::Task<> running = showPremiumRubPicker(ss.page);
        QTRY_VERIFY(ss.sheet("premiumRubPicker"));
        QWidget* picker = ss.sheet("premiumRubPicker");
        QStringList ids, highlighted, savings;
        // Collects the ids in the order of the tiles, so the comparison below fixes that order as
        // well as the set.
        for (_PlanTile* tile : picker->findChildren<_PlanTile*>()) {
            ids << tile->plan().value("id").toString();
            if (tile->highlighted()) highlighted << ids.last();
            savings << tile->savingText();
        }
        QCOMPARE(ids, QStringList({"m1", "m3", "p12"}));
        // The year stands out in both rows, whichever plan is tapped afterwards.
        QCOMPARE(highlighted, QStringList{"p12"});
        QCOMPARE(savings, QStringList({"", "выгода 10%", "выгода 20%"}));

        // Tiles are named after their plan, as in "plan-m1" for the month.
        tapOn(picker->findChild<_PlanTile*>("plan-" + plan));
        QTRY_VERIFY(ss.sheet("buyContactSheet"));
        QWidget* sheet = ss.sheet("buyContactSheet");
        // The picker has to be closed, or at least closing, by the time the seller sheet is open.
        QVERIFY(!ss.sheet("premiumRubPicker"));
        QCOMPARE(textOf(sheet, "buyHeading"), QString("Покупка: " + what));
        QVERIFY(sheet->findChild<_Badge*>()->premium());
        QCOMPARE(stepTexts(sheet), QStringList({"Напиши продавцу — текст заказа уже готов",
                                                "Оплати удобным способом: банковским переводом",
                                                "Premium включится сразу после оплаты"}));
        QCOMPARE(sheet->findChild<_OrderBox*>()->text(), _orderText(what, price));
        QCOMPARE(ss.shopRequests(), 1); // the picker's read serves the sheet
        // The picker's task covers the seller sheet it led to, so it is not over while that sheet
        // is open.
        QVERIFY(!running.isReady());
    }

    // ---- pictures ----

    void pictures() {
        QVERIFY(ss.begin(QSize(440, 900)));
        // Each tone gives three pictures: the seller sheet for crystals, the same for Premium, and
        // the plan picker. Light ones have no ending, dark ones end in "_dark".
        for (const bool light : {true, false}) {
            ss.w.setLight(light);
            const QString tone = light ? QString() : QStringLiteral("_dark");
            for (const bool premium : {false, true}) {
                QCoro::Task<> running;
                QWidget* sheet = premium ? ss.contactSheet(running, "Premium на 12 месяцев", "2790 ₽",
                                                           std::nullopt, true)
                                         : ss.contactSheet(running, "500 кристаллов", "449 ₽");
                QVERIFY(sheet);
                // Only the last step depends on what is bought, so it shows that the premium flag
                // reached the sheet.
                QCOMPARE(stepTexts(sheet).last(),
                         QString(premium ? "Premium включится сразу после оплаты"
                                         : "Кристаллы придут на баланс сразу после оплаты"));
                testsupport::stillFrame(sheet);
                ss.w.save(QStringLiteral("buy_contact") + (premium ? "_premium" : "") + tone);
                // Each sheet is dismissed and its task finished before the next opens. Both seller
                // sheets have the same object name, and a search by name could otherwise meet the
                // earlier one.
                OverlayEntry::of(sheet)->dismiss();
                QTRY_VERIFY(running.isReady());
            }
            QCoro::Task<> picking = showPremiumRubPicker(ss.page);
            QTRY_VERIFY(ss.sheet("premiumRubPicker"));
            testsupport::stillFrame(ss.page);
            ss.w.save(QStringLiteral("premium_rub_picker") + tone);
            OverlayEntry::of(ss.sheet("premiumRubPicker"))->dismiss();
            QTRY_VERIFY(picking.isReady());
        }
    }
};

// The moc include below is needed because a class with Q_OBJECT is declared in a source file, not
// in a header.
QUORVANE_TEST(BuyContactTest)
#include "buy_contact_test.moc"
