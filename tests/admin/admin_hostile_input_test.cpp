// Replies of hostile shapes on the console's tabs: texts of hostile sizes are laid out cut to their
// bounds, ids too long to send back leave a tab on its error view, and odd numbers and null lists show
// short figures or the error view; never a crash, a freeze or a success message.
#include "admin/admin_users.h"
#include "admin/chats_tab.h"
#include "admin/economy_tab.h"
#include "admin/gifts_tab.h"
#include "admin/premium_tab.h"
#include "admin/promo_tab.h"
#include "admin/release_tab.h"
#include "admin/reports_tab.h"
#include "admin/shop_tab.h"
#include "admin/stats_tab.h"
#include "admin/stories_tab.h"
#include "admin/support_chat.h"
#include "admin/support_tab.h"
#include "admin/user_detail_screen.h"
#include "core/api.h"
#include "hostile_texts.h"
#include "lists_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/badges.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <algorithm>
#include <functional>

using namespace liststest;

namespace {

using hostile::boundedFrom;
using textbounds::kBody;
using textbounds::kName;
using textbounds::kPreview;

// What a label may add around the server's texts: "Версия ", " · сборка 3", a date.
constexpr qsizetype kFrame = 64;

// A well-formed time for fields that are not under test, so that a record is judged by its hostile
// texts and not by a bad date.
const QString kTime = QStringLiteral("2026-03-05T14:07:00Z");

// Every text a person reads under `root`, on labels and on rows that paint their own.
QStringList shownTexts(QWidget* root) {
    // findChildren walks the whole subtree and does not ask about visibility, so hidden widgets
    // count too, and a text may appear twice. Neither harms the checks, which look for the longest
    // text or for any match. A widget that paints its own text has to be added here, or its text
    // goes unchecked.
    QStringList out;
    for (TextLabel* label : root->findChildren<TextLabel*>())
        out << label->text();
    for (NameBadges* name : root->findChildren<NameBadges*>())
        out << name->name();
    for (ListRow* row : root->findChildren<ListRow*>())
        out << row->title() << row->subtitle();
    for (AdminPill* pill : root->findChildren<AdminPill*>())
        out << pill->text();
    for (AdminGiftRow* row : root->findChildren<AdminGiftRow*>())
        out << row->title() << row->rarityLine();
    for (AdminStoryTile* tile : root->findChildren<AdminStoryTile*>())
        out << tile->authorName();
    for (ShopItemRow* row : root->findChildren<ShopItemRow*>())
        out << row->title() << row->kindLine();
    for (ShopCollectionCard* card : root->findChildren<ShopCollectionCard*>())
        out << card->title() << card->line();
    for (AdminCounterCard* card : root->findChildren<AdminCounterCard*>())
        out << card->value().value_or(QString());
    for (SupportRow* row : root->findChildren<SupportRow*>())
        out << row->title() << row->subtitle();
    for (AdminChatRow* row : root->findChildren<AdminChatRow*>())
        out << row->subtitle();
    return out;
}

qsizetype longest(const QStringList& texts) {
    // Lengths are QString sizes, that is UTF-16 units and not visible characters: an emoji outside
    // the basic plane counts as 2. With no texts at all the result is 0.
    qsizetype most = 0;
    for (const QString& text : texts)
        most = std::max(most, text.size());
    return most;
}

QByteArray bodyOf(const QJsonValue& reply) {
    // QJsonDocument takes only an array or an object at the top, so a value that is neither comes
    // out as "{}". A reply of bare null therefore cannot be made here; numbers_data writes its
    // bodies as raw bytes.
    return (reply.isArray() ? QJsonDocument(reply.toArray()) : QJsonDocument(reply.toObject()))
        .toJson(QJsonDocument::Compact);
}

TestServer::Fault rawAnswer(const QString& pattern, const QByteArray& body) {
    // The body goes out exactly as given with status 200, so the client meets the odd shape in
    // what looks like a successful answer. The path is a regular expression; its ^ and $ keep
    // "/admin/users" from also catching "/admin/users/u9".
    TestServer::Fault fault;
    fault.method = QStringLiteral("GET");
    fault.path = QRegularExpression(pattern);
    fault.status = 200;
    fault.body = body;
    return fault;
}

// The path each tab reads its list or report from.
QString pathOf(const QString& tab) {
    // The names are the keys shared with openTab and hostileReply. The ids in the paths belong to
    // them too: c6 and u9 are the ones openTab gives to SupportChat and UserDetailScreen, and
    // changing one side alone would leave the prepared answer unused.
    static const QHash<QString, QString> paths{
        {"chats", "^/admin/chats$"},     {"reports", "^/admin/reports$"},
        {"support", "^/admin/support$"}, {"supportChat", "^/admin/support/c6$"},
        {"stories", "^/admin/stories$"}, {"promo", "^/admin/promo$"},
        {"gifts", "^/admin/gifts$"},     {"people", "^/admin/users$"},
        {"premium", "^/admin/premium$"}, {"shop", "^/admin/shop/items$"},
        {"economy", "^/admin/economy$"}, {"stats", "^/admin/stats$"},
        {"release", "^/admin/release$"}, {"userDetail", "^/admin/users/u9$"},
    };
    return paths.value(tab);
}

// Stands for the hostile text while a reply is written: texts of megabytes are put in as bytes afterwards,
// which is quicker than writing them out as JSON values (they hold nothing JSON escapes).
const QString kMark = QStringLiteral("HOSTILE-TEXT-MARK");

// The reply of a tab whose every server text is `text`.
QJsonValue hostileReply(const QString& tab, const QString& text) {
    // Ids and most numbers stay ordinary on purpose: an id past the bound makes the whole reply
    // unreadable, as overlongIds shows, and then no text would reach a label. What varies is the
    // text fields, including some the tab does not print as they are, such as avatar addresses.
    const QString& t = text;
    if (tab == "chats")
        return QJsonArray{QJsonObject{{"id", "c1"},
                                      {"type", "group"},
                                      {"title", t},
                                      {"handle", t},
                                      {"owner_id", "u2"},
                                      {"owner_name", t},
                                      {"avatar_url", t},
                                      {"member_count", 3},
                                      {"messages", 4}}};
    if (tab == "reports")
        return QJsonArray{QJsonObject{
            {"id", "r1"}, {"target_id", "u2"}, {"target_name", t}, {"reason", t}, {"time", kTime}}};
    if (tab == "support")
        return QJsonArray{QJsonObject{{"chat_id", "c6"},
                                      {"user", QJsonObject{{"display_name", t}, {"avatar_url", t}}},
                                      {"last_text", t},
                                      {"last_time", kTime},
                                      {"waiting", true}}};
    if (tab == "supportChat")
        return QJsonArray{QJsonObject{{"id", "m1"}, {"kind", "text"}, {"text", t}, {"created_at", kTime}},
                          QJsonObject{{"id", "m2"}, {"kind", t}, {"sender_is_bot", true}, {"created_at", t}}};
    if (tab == "stories")
        return QJsonArray{QJsonObject{
            {"id", "s1"}, {"kind", "photo"}, {"media_url", t}, {"user", QJsonObject{{"display_name", t}}}}};
    if (tab == "gifts")
        return QJsonArray{QJsonObject{
            {"id", "g1"}, {"title", t}, {"status", t}, {"rarity", t}, {"price", 10}, {"sold", 1}}};
    if (tab == "people")
        return QJsonArray{
            QJsonObject{{"id", "u9"}, {"display_name", t}, {"username", t}, {"email", t}, {"handle", t}}};
    if (tab == "premium")
        return QJsonArray{QJsonObject{{"id", "u9"},
                                      {"display_name", t},
                                      {"email", t},
                                      {"emoji_status", t},
                                      {"avatar_url", t},
                                      {"premium_until", "2027-01-01T00:00:00Z"}}};
    if (tab == "shop")
        return QJsonArray{QJsonObject{{"id", "i1"},
                                      {"title", t},
                                      {"kind", "cover"},
                                      {"rarity", "common"},
                                      {"tags", t},
                                      {"collection", t},
                                      {"status", "on_sale"},
                                      {"media_url", t},
                                      {"price", 5}}};
    if (tab == "economy")
        return QJsonObject{
            {"gifts", QJsonArray{QJsonObject{{"id", "g1"}, {"title", t}, {"sold", 1}, {"price", 5}}}},
            {"top",
             QJsonArray{QJsonObject{{"id", "u2"}, {"display_name", t}, {"avatar_url", t}, {"coins", 5}}}},
            {"transactions",
             QJsonArray{QJsonObject{{"name", t}, {"title", t}, {"amount", 5}, {"created_at", kTime}}}}};
    // Here the hostile text stands where counters are expected, so the cards must bound a figure
    // that arrived as text.
    if (tab == "stats") return QJsonObject{{"users", t}, {"online", t}, {"daily_users", QJsonArray{}}};
    if (tab == "release")
        return QJsonObject{
            {"windows", QJsonObject{{"version", t}, {"build", 3}, {"notes", t}, {"released_at", kTime}}},
            {"history", QJsonArray{QJsonObject{{"platform", "windows"},
                                               {"version", t},
                                               {"build", 3},
                                               {"notes", t},
                                               {"by", t},
                                               {"at", kTime}}}}};
    if (tab == "userDetail")
        return QJsonObject{{"id", "u9"},
                           {"display_name", t},
                           {"emoji_status", t},
                           {"handle", t},
                           {"email", t},
                           {"sessions", QJsonArray{QJsonObject{
                                            {"platform", t}, {"city", t}, {"ip", t}, {"last_active", t}}}}};
    // A name without a branch, such as "promo", gives a null value, which bodyOf writes as "{}".
    return {};
}

template <typename Tab> std::function<bool()> loadEnded(Tab* tab) {
    // Asks for at least one finished load, so a tab that has loaded again by the time it is polled
    // still counts. The raw pointer is captured, so the tab has to stay alive while the condition
    // is in use.
    return [tab] { return tab->loadsFinished() >= 1; };
}

} // namespace

// Each check runs the same way: serve() prepares the answer, openTab() builds the tab and waits
// for its first load, and shownTexts() collects what came of it. The session is a member shared by
// all of these, and it must be begun before any of them is used.
class AdminHostileInputTest : public QObject {
    Q_OBJECT
    ListsSession s;

    // The tab alone on the window's first page, once its first load has ended.
    QWidget* openTab(const QString& tab) {
        // The tabs have no common type with a load counter here, so each branch stores the widget
        // as a QWidget and its own end condition as a function. A new tab needs a branch here and
        // a path in pathOf.
        QWidget* shown = nullptr;
        std::function<bool()> ended;
        if (tab == "chats") {
            auto* made = new ChatsTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "reports") {
            auto* made = new ReportsTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "support") {
            auto* made = new SupportTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "supportChat") {
            auto* made = new SupportChat(QStringLiteral("c6"), QStringLiteral("Алиса"));
            shown = made, ended = loadEnded(made);
        } else if (tab == "stories") {
            auto* made = new StoriesTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "promo") {
            auto* made = new PromoTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "gifts") {
            auto* made = new AdminGiftsTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "people") {
            auto* made = new AdminUsersTab;
            // For this tab the end of the load is read from loading() instead of a count of
            // finished loads.
            shown = made, ended = [made] { return !made->loading(); };
        } else if (tab == "premium") {
            auto* made = new PremiumTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "shop") {
            auto* made = new AdminShopTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "economy") {
            auto* made = new EconomyTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "stats") {
            auto* made = new StatsTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "release") {
            auto* made = new AdminReleaseTab;
            shown = made, ended = loadEnded(made);
        } else if (tab == "userDetail") {
            auto* made = new UserDetailScreen(QStringLiteral("u9"));
            shown = made, ended = loadEnded(made);
        }
        // An unknown name yields null, and the caller's QVERIFY then fails the row. Null also
        // stands for a window that did not open or a load that did not end in time.
        if (!shown) return nullptr;
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        // Without margins the tab gets the full 440 pixels of the window, so its texts are laid
        // out at the width it would have as a page of its own.
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(shown);
        if (!s.w.open(page, QSize(440, 820))) return nullptr;
        // A minute leaves room for replies of megabytes to be sent, read and laid out. A load that
        // hangs still ends as a failed row and does not block the run for good.
        if (!testsupport::waitUntil(ended, 60'000)) return nullptr;
        // The labels are read only after the window has settled, so that work still pending when
        // the load ends is included in what the checks see.
        testsupport::settle();
        return shown;
    }

    void serve(const QString& tab, const QByteArray& body) {
        // Has to come before openTab: the tab asks for its data on opening, and an answer added
        // later would miss that first load.
        s.server->addFault(rawAnswer(pathOf(tab), body));
        // The shop tab reads its collections from a second path. An empty list there leaves the
        // items as the only odd reply, so the result can be put down to them.
        if (tab == "shop") s.server->addFault(rawAnswer("^/admin/shop/collections$", "[]"));
    }

    static bool errorShown(QWidget* root) {
        auto* error = shownChild<EmptyState>(root, QStringLiteral("adminError"));
        // Both the view and its text must match. The wording is the general one, since a reply
        // that arrived with status 200 but could not be read carries no message from the server.
        return error && error->subtitle() == QStringLiteral("Что-то пошло не так");
    }

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row, so every row gets its own session. The
    // loop in texts() goes through several tabs within one row and therefore renews the session
    // itself.
    void init() { s.begin(); }
    void cleanup() { s.end(); }

    // Every text of a record is hostile, on every tab: each label holds a bounded copy; a name is cut to a
    // name's length and the tab's longest field (a reason, a note, a message) to its own bound, never to a
    // name's.
    void texts_data() { hostile::addTextRows(); }
    void texts() {
        QFETCH(QString, text);
        struct Tab {
            const char* name;
            bool named;     // a label shows one of the record's names alone
            qsizetype body; // the bound of the tab's longest field
        };
        // The third value is the bound of the longest field: kBody for a reason, a message or
        // release notes, kPreview for the last line of a support chat, kName where nothing longer
        // than a name is shown. The two tabs marked false are checked by that longer field alone.
        const QList<Tab> tabs{
            {"chats", true, kName},        {"reports", true, kBody}, {"support", true, kPreview},
            {"supportChat", false, kBody}, {"stories", true, kName}, {"gifts", true, kName},
            {"people", true, kName},       {"premium", true, kName}, {"shop", true, kName},
            {"economy", true, kName},      {"stats", true, kName},   {"release", false, kBody},
            {"userDetail", true, kName},
        };
        const QByteArray bytes = text.toUtf8();
        for (const Tab& tab : tabs) {
            const QByteArray name(tab.name);
            // Ends the session that init or the previous tab began and starts another, so the
            // prepared answers and toasts of one tab cannot affect the next.
            s.end();
            s.begin();
            // The mark is written as JSON first and then swapped for the raw bytes at each place
            // it occurs. The chats record holds it four times, so a text of 1,000,000 bytes gives
            // a body of a little over 4,000,000.
            const QByteArray body = bodyOf(hostileReply(tab.name, kMark)).replace(kMark.toUtf8(), bytes);
            serve(tab.name, body);
            QWidget* root = openTab(tab.name);
            QVERIFY2(root, name);
            QVERIFY2(toastShown(root).isEmpty(), name);
            // A reply past the client's limit is read no further: the tab says it could not load.
            const bool oversized = body.size() > Api::kMaxReplyBytes;
            // Checked in both directions: an oversized reply must show the error view, and a
            // readable one must not, however odd its texts are.
            QVERIFY2((shownChild<QWidget>(root, QStringLiteral("adminErrorView")) != nullptr) == oversized,
                     name);
            if (oversized) continue;
            const QStringList texts = shownTexts(root);
            // One label may join a name, the tab's longest field and some fixed words, hence the
            // sum. For chats this comes to twice kName plus 64.
            QVERIFY2(longest(texts) <= kName + tab.body + kFrame, name);
            // True when some shown text is longer than `low` and is a copy of the hostile text
            // bounded by `high`. A `low` of 0 rules out empty labels; a `low` of kName rules out a
            // long field that was cut as if it were a name.
            const auto cutTo = [&](qsizetype low, qsizetype high) {
                return std::any_of(texts.begin(), texts.end(), [&](const QString& shown) {
                    return shown.size() > low && boundedFrom(shown, text, high);
                });
            };
            if (tab.named) QVERIFY2(cutTo(0, kName), name);
            // Needed only where the longest field has a larger bound than a name; with equal
            // bounds the check above already covers it.
            if (tab.body > kName) QVERIFY2(cutTo(kName, tab.body), name);
        }
    }

    // An id longer than a name cannot be sent back as it came: the reply is unreadable, and the tab says
    // so instead of listing records it could not act on.
    void overlongIds_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QJsonValue>("reply");
        // One character past the bound is the shortest id that must be refused, so a comparison
        // that is off by one would show here.
        const QString id(kName + 1, QLatin1Char('x'));
        QTest::newRow("chats") << "chats"
                               << QJsonValue(QJsonArray{QJsonObject{{"id", id}, {"title", "Клуб"}}});
        QTest::newRow("reports") << "reports"
                                 << QJsonValue(QJsonArray{QJsonObject{{"id", id}, {"reason", "Спам"}}});
        // The id goes by another key on some tabs: chat_id for support and code for promo. Each
        // row puts the long value under the key its tab acts on.
        QTest::newRow("support") << "support" << QJsonValue(QJsonArray{QJsonObject{{"chat_id", id}}});
        QTest::newRow("stories") << "stories" << QJsonValue(QJsonArray{QJsonObject{{"id", id}}});
        QTest::newRow("promo") << "promo" << QJsonValue(QJsonArray{QJsonObject{{"code", id}, {"days", 3}}});
        QTest::newRow("gifts") << "gifts"
                               << QJsonValue(QJsonArray{QJsonObject{{"id", id}, {"title", "Тыква"}}});
        QTest::newRow("people") << "people" << QJsonValue(QJsonArray{QJsonObject{{"id", id}}});
        QTest::newRow("premium") << "premium" << QJsonValue(QJsonArray{QJsonObject{{"id", id}}});
        QTest::newRow("shop") << "shop"
                              << QJsonValue(QJsonArray{QJsonObject{{"id", id}, {"title", "Туман"}}});
    }
    void overlongIds() {
        QFETCH(QString, tab);
        QFETCH(QJsonValue, reply);
        serve(tab, bodyOf(reply));
        QWidget* root = openTab(tab);
        QVERIFY(root);
        // The error view is required and the toast must be empty, so the failure is told once, in
        // the place of the list.
        QVERIFY(errorShown(root));
        QCOMPARE(toastShown(root), QString());
    }

    // Numbers as texts, 1e300, negative amounts and null lists: short figures, an empty list or the
    // error view.
    void numbers_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QByteArray>("reply");
        // The bodies are raw bytes so that each number keeps its written form. 1e300 is valid JSON
        // but far past the roughly 9.2e18 a 64-bit integer can hold, so it cannot simply be
        // converted to one; "12" is a text where a number is expected.
        QTest::newRow("chat counts as texts and 1e300")
            << "chats" << QByteArray(R"([{"id":"c1","title":"Клуб","member_count":"12","messages":1e300}])");
        QTest::newRow("negative chat counts")
            << "chats" << QByteArray(R"([{"id":"c1","title":"Клуб","member_count":-5,"messages":-1e300}])");
        QTest::newRow("promo terms") << "promo"
                                     << QByteArray(
                                            R"([{"code":"A1","days":"30","coins":1e300,"uses_left":-3}])");
        QTest::newRow("gift numbers")
            << "gifts" << QByteArray(R"([{"id":"g1","title":"Тыква","price":1e300,"sold":"5","supply":-3}])");
        QTest::newRow("people's coins")
            << "people" << QByteArray(R"([{"id":"u9","display_name":"Вера","coins":1e300}])");
        QTest::newRow("shop prices")
            << "shop"
            << QByteArray(R"([{"id":"i1","title":"Туман","price":-50,"final_price":"7","sold":1e300}])");
        // One reply mixes a huge number, a number as text, a negative total and three null lists,
        // so the tab has to cope with each field separately and with lists that are present but
        // null.
        QTest::newRow("economy figures and null lists")
            << "economy"
            << QByteArray(
                   R"({"coins_issued":1e300,"coins_spent":"9","gifts_total":-4,"gifts":null,"top":null,"transactions":null})");
        QTest::newRow("economy amounts")
            << "economy"
            << QByteArray(
                   R"({"top":[{"id":"u2","display_name":"Вера","coins":-1e300}],"transactions":[{"title":"Подарок","amount":1e300}]})");
        QTest::newRow("stats counters and null series")
            << "stats" << QByteArray(R"({"users":1e300,"online":"12","banned":-7,"daily_users":null})");
        QTest::newRow("release numbers and null history")
            << "release"
            << QByteArray(
                   R"({"windows":{"version":1e300,"build":"30","file":{"size":1e300}},"history":null})");
        QTest::newRow("user figures and null sessions")
            << "userDetail"
            << QByteArray(
                   R"({"id":"u9","display_name":"Вера","chats":"3","messages":1e300,"bots":-2,"sessions":null})");
        // Here null is the whole reply and not a field in it: valid JSON, but neither the array
        // these tabs list nor an object.
        QTest::newRow("null list of reports") << "reports" << QByteArray("null");
        QTest::newRow("null list of support chats") << "support" << QByteArray("null");
        QTest::newRow("null list of stories") << "stories" << QByteArray("null");
        QTest::newRow("null list of messages") << "supportChat" << QByteArray("null");
    }
    void numbers() {
        QFETCH(QString, tab);
        QFETCH(QByteArray, reply);
        serve(tab, reply);
        QWidget* root = openTab(tab);
        QVERIFY(root);
        const QStringList texts = shownTexts(root);
        // The bound is kName alone, without the frame or a body, because the texts in these
        // replies are only a few letters long. A label past it could come only from a figure
        // written out at length. On failure the message lists all the texts, joined by bars.
        QVERIFY2(longest(texts) <= kName, qPrintable(texts.join(QLatin1Char('|'))));
        const QString toast = toastShown(root);
        // Either outcome is allowed, figures shown or a general error, so a toast is accepted only
        // with that error's wording. Any other toast, such as one reporting success, fails the
        // row.
        QVERIFY2(toast.isEmpty() || toast == QStringLiteral("Что-то пошло не так"), qPrintable(toast));
    }
};

QUORVANE_TEST(AdminHostileInputTest)
#include "admin_hostile_input_test.moc"
