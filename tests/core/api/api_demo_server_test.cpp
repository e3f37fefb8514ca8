/*
 * Runs a table of client API operations against an in-process demo server and fails a row when its
 * call throws or its reply lacks a key the row asks for. Each row pairs a name with a function
 * that starts the work and the account to sign in as; small coroutine helpers turn calls with
 * different result types into one common task type. The data function hands out row positions, and
 * the test function looks the row up again, signs in, starts the task and waits for it. Uploads
 * are tested apart, because they need a real file on disk and check values as well as keys.
 */
#include "core/api_net.h"
#include "api_test_support.h"
#include "pack_zip.h"
#include "test_registry.h"

#include <QTemporaryDir>

using namespace apitest;

namespace {

// Calls whose failures the client swallows are checked through the request core instead.
QCoro::Task<> answered(QString verb, QString path) {
    // The reply comes back as data with a status, so a refusal has to be turned into an exception
    // here or the row would pass. Rows using this helper spell out verb and path by hand, as in
    // POST /chats/c1/read, so these must be kept in step with the routes the client uses.
    const Api::Response response = co_await Api::raw(verb, path);
    // Both ends are accepted: 200 and 204 pass, while 199, 205 and 404 throw. The thrown status
    // and text end up in the failure message of the row.
    if (response.status < 200 || response.status > 204)
        throw ApiException(Api::err(response), response.status);
}

// Drops the result, whatever its type, so that the task fits Call::run. Exceptions still pass
// through the co_await, so a row built on this checks that the call succeeds but nothing about the
// content of its reply.
template <typename T> QCoro::Task<> done(QCoro::Task<T> task) {
    co_await task;
}

// The keys the callers read: on a map reply, or on the first item of a list reply (which must not be empty).
// Keys are named in one text, apart by spaces (a braced list would not survive inside a coroutine).
void requireKeys(const QJsonObject& reply, const QString& keys) {
    // The names must be parted by exactly one space: "token code qr" gives three lookups, but a
    // doubled or trailing space would give an empty name, which is then looked up like the others.
    for (const QString& key : keys.split(QLatin1Char(' '))) {
        // Only presence counts, so a key whose value is null passes. The first missing key ends
        // the check, and the error carries the whole reply to show what came instead.
        if (!reply.contains(key))
            throw FormatError(
                QStringLiteral("no %1 in %2").arg(key, QString::fromUtf8(apinet::jsonText(reply))));
    }
}

// The key text is taken by value because this is a coroutine: callers pass a literal that becomes
// a temporary QString, and a reference to it could dangle once the task is suspended.
QCoro::Task<> withKeys(QCoro::Task<QJsonObject> task, QString keys) {
    requireKeys(co_await task, keys);
}

// Overload for list replies, chosen by the result type of the task, so rows are written the same
// way for maps and lists.
QCoro::Task<> withKeys(QCoro::Task<QJsonArray> task, QString keys) {
    const QJsonArray reply = co_await task;
    // Without this check the first value of an empty list would be undefined and turn into an
    // empty object, and the failure would blame a missing key instead of the empty list.
    if (reply.isEmpty()) throw FormatError(QStringLiteral("an empty list"));
    // Later items are not looked at. A first item that is not a map becomes an empty object here
    // and fails on the first key.
    requireKeys(reply.first().toObject(), keys);
}

// One operation as a screen would call it against the demo data, and the account it runs as.
struct Call {
    // Used as the tag of the test row, so it is what identifies a failing operation in the test
    // output.
    const char* name;
    // Holding a function rather than a task delays the request until the row runs, after sign-in;
    // building the table sends nothing. The lambdas capture nothing, so rows share no state
    // through them.
    std::function<QCoro::Task<>()> run;
    // Rows that leave this out run as u1. It stays the last field so that the braces of a row can
    // simply end after the function; the administration rows name u5 instead.
    const char* user = "u1";
};

// Does the password step for the rows that test the second step, and returns the ticket linking
// the two. A reply without a ticket gives an empty string, not an error, so the failure would then
// show up in the call that uses it.
QCoro::Task<QString> ticketOfVera() {
    const QJsonObject step = co_await Api::login("vera", "password1", "d1", "Windows");
    co_return step.value("ticket").toString();
}

// Built once on first use and kept for the life of the program. Both test functions therefore see
// the same order, which makes a plain index enough to name a row, and references to rows stay
// valid while a call is being awaited.
const QList<Call>& calls() {
    static const QList<Call> table{
        // sign-in, registration, password reset, QR
        {"login", [] { return done(Api::login("alice", "password1", "d1", "Windows")); }},
        {"login verify",
         [] { return done(Api::loginVerify("grisha", "password1", "123456", "d9", "Windows")); }},
        {"login 2fa",
         []() -> QCoro::Task<> { co_await Api::login2fa(co_await ticketOfVera(), "oblako123"); }},
        {"login 2fa forgot",
         []() -> QCoro::Task<> {
             co_await withKeys(Api::login2faForgot(co_await ticketOfVera()), "email_masked");
         }},
        {"login 2fa reset",
         []() -> QCoro::Task<> {
             // Held in a local because the same ticket must go to both the forgot call and the
             // reset call; asking again would start a second sign-in.
             const QString ticket = co_await ticketOfVera();
             co_await Api::login2faForgot(ticket);
             co_await Api::login2faReset(ticket, DemoData::kCode);
         }},
        {"register code",
         [] { return withKeys(Api::registerCode("new@example.com", "newbie"), "required email_masked"); }},
        {"register",
         [] {
             // Nothing in this row asks for a code first, so it passes only if the demo data
             // accepts kCode without an earlier registerCode call in the same row.
             return done(Api::registerAccount(
                 {"newbie", "new@example.com", "password1", "Новичок", DemoData::kCode, "d1", "Windows"}));
         }},
        {"password forgot", [] { return done(Api::passwordForgot("alice@example.com")); }},
        {"password reset",
         [] { return done(Api::passwordReset("alice@example.com", DemoData::kCode, "password2")); }},
        {"qr start and poll",
         []() -> QCoro::Task<> {
             const QJsonObject started = co_await Api::qrStart("d1", "Windows");
             requireKeys(started, "token code qr");
             // The token from the start reply ties the poll to this sign-in attempt. No step here
             // confirms the code from another device, so the one status accepted is "pending".
             const QJsonObject polled = co_await Api::qrPoll(started.value("token").toString());
             if (polled.value("status").toString() != QLatin1String("pending")) throw FormatError();
         }},
        // session and sessions
        {"upgrade session",
         [] { return withKeys(Api::upgradeSession("d1", "Windows"), "access_token refresh_token user"); }},
        {"logout", [] { return answered("POST", "/auth/logout"); }},
        {"login events", [] { return withKeys(Api::loginEvents(), "platform city created_at"); }},
        {"sessions", [] { return withKeys(Api::sessions(), "id platform city ip current last_active"); }},
        {"terminate session",
         []() -> QCoro::Task<> {
             co_await Api::login("alice", "password1", "d2", "Windows"); // a second session
             QString other;
             for (const QJsonValue session : co_await Api::sessions()) {
                 // Picks a session other than the one in use, which the extra sign-in above is
                 // there to provide. With several candidates the last in the list wins; with none
                 // the id stays empty and is sent as such.
                 if (!session.toObject().value("current").toBool())
                     other = session.toObject().value("id").toString();
             }
             co_await Api::terminateSession(other);
         }},
        {"terminate other sessions", [] { return done(Api::terminateOtherSessions()); }},
        // own account
        {"me", [] { return done(Api::me()); }},
        {"update me",
         [] {
             return done(Api::updateMe(QJsonObject{{"bio", "Горы"}}));
         }},
        {"delete me", [] { return done(Api::deleteMe()); }},
        {"privacy",
         [] {
             return done(Api::setPrivacy({.values = QJsonObject{{"calls", "contacts"}}}));
         }},
        {"notify",
         [] {
             return done(Api::setNotify(QJsonObject{{"groups", false}}));
         }},
        {"cloud password", [] { return done(Api::setCloudPassword(std::nullopt, "oblako123", "облако")); }},
        {"change password", [] { return done(Api::changePassword("password1", "password2")); }},
        {"change e-mail",
         []() -> QCoro::Task<> {
             co_await Api::changeEmailStart("alisa@example.com", "password1");
             // The confirmation repeats the address given in the first step, so both literals have
             // to be changed together.
             co_await Api::changeEmailConfirm("alisa@example.com", DemoData::kCode);
         }},
        // people
        {"user profile",
         [] {
             return withKeys(Api::userProfile("u6"),
                             "online is_bot blocked_by_me has_stories chat_id description commands");
         }},
        {"search users", [] { return done(Api::searchUsers("бор")); }},
        {"block and unblock",
         []() -> QCoro::Task<> {
             // Block, list, unblock: the order gives the unblock call a user who is blocked at
             // that point. The list is only fetched, and whether u4 is in it is not checked.
             co_await Api::blockUser("u4");
             co_await Api::blockedUsers();
             co_await Api::unblockUser("u4");
         }},
        {"user gifts", [] { return withKeys(Api::userGifts("u1"), "gifts count value hidden_by_privacy"); }},
        {"user posts", [] { return done(Api::userPosts("u1")); }},
        {"set handle", [] { return done(Api::setHandle("alice_travel")); }},
        // chats
        {"chats", [] { return done(Api::chats()); }},
        {"chat info", [] { return done(Api::chatInfo("c3")); }},
        {"create chat", [] { return withKeys(Api::createChat({"u2"}, "group", {.title = "Друзья"}), "id"); }},
        {"edit chat",
         [] {
             return done(Api::editChat("c3", QJsonObject{{"members_can_add", true}}));
         }},
        {"delete chat", [] { return done(Api::deleteChat("c2")); }},
        {"leave chat", [] { return done(Api::leaveChat("c3")); }},
        {"join public", [] { return done(Api::joinPublic("c7")); }},
        {"mark read", [] { return answered("POST", "/chats/c1/read"); }},
        {"mute", [] { return answered("PUT", "/chats/c1/mute"); }},
        {"ttl", [] { return withKeys(Api::setChatTtl("c1", 86400), "ttl_seconds"); }},
        {"peer",
         []() -> QCoro::Task<> {
             const std::optional<QJsonObject> peer = co_await Api::peerInfo("c1");
             // An absent peer is reported as an empty optional, not as an exception, so it must be
             // ruled out before the value is dereferenced below.
             if (!peer) throw FormatError(QStringLiteral("no peer"));
             requireKeys(*peer, "online last_seen bio blocked_by_me commands");
         }},
        {"search public chats", [] { return done(Api::searchPublicChats("коф")); }},
        // invite links and reports
        {"invite preview",
         [] {
             return withKeys(Api::invitePreview("invc7code"),
                             "title type avatar_url description member_count is_member");
         }},
        {"join by invite", [] { return done(Api::joinByInvite("invc7code")); }},
        {"regenerate invite", [] { return withKeys(Api::regenerateInvite("c3"), "invite_link"); }},
        {"report", [] { return done(Api::report(QStringLiteral("c3"), "spam", QStringLiteral("m5"))); }},
        // members
        {"members", [] { return done(Api::members("c3")); }},
        {"add members", [] { return withKeys(Api::addMembers("c3", {"u5"}), "added skipped"); }},
        {"kick member", [] { return done(Api::kickMember("c3", "u4")); }},
        {"member role", [] { return done(Api::setMemberRole("c3", "u4", "admin")); }},
        {"transfer ownership", [] { return done(Api::transferOwnership("c3", "u2")); }},
        {"bans and unban",
         []() -> QCoro::Task<> {
             // The kick comes first so that the ban list and the unban call have a member who was
             // just removed to deal with.
             co_await Api::kickMember("c3", "u4");
             co_await Api::chatBans("c3");
             co_await Api::unbanMember("c3", "u4");
         }},
        // messages
        {"messages", [] { return done(Api::messages("c1")); }},
        {"send", [] { return done(Api::sendMessage("c3", "Я тоже еду")); }},
        {"edit message", [] { return done(Api::editMessage("c1", "m2", "Отлично!")); }},
        {"delete message", [] { return done(Api::deleteMessage("c1", "m2")); }},
        {"react", [] { return done(Api::react("c1", "m1", "❤")); }},
        {"pin message", [] { return done(Api::pinMessage("c1", "m1", true)); }},
        {"clear history", [] { return done(Api::clearHistory("c1", false)); }},
        // keys and calls
        {"register key", [] { return withKeys(Api::registerKey("d1", "cHVibGljLWtleQ=="), "key_id"); }},
        {"chat keys", [] { return withKeys(Api::chatKeys("c1"), "enabled keys"); }},
        {"call prepare", [] { return withKeys(Api::callPrepare("c1"), "ice_servers relay peer"); }},
        // stories
        {"stories feed", [] { return withKeys(Api::storiesFeed(), "groups limits"); }},
        {"user stories", [] { return withKeys(Api::userStories("u3"), "user stories"); }},
        {"story limits", [] { return withKeys(Api::storyLimits(), "left limit premium next_at"); }},
        {"create story",
         [] { return withKeys(Api::createStory({.mediaUrl = "/media/story1.png"}), "limits"); }},
        {"view story", [] { return answered("POST", "/stories/s1/view"); }},
        {"react story", [] { return done(Api::reactStory("s1", QStringLiteral("🔥"))); }},
        {"delete story", [] { return done(Api::deleteStory("s3")); }},
        {"pin story", [] { return withKeys(Api::pinStory("s3", false), "pinned"); }},
        {"story viewers", [] { return done(Api::storyViewers("s3")); }},
        {"weather", [] { return withKeys(Api::weather(55.75, 37.62), "temp emoji text city"); }},
        // outside content and bots
        {"gifs", [] { return withKeys(Api::gifs("кот", 0), "items next categories"); }},
        {"gif import", [] { return withKeys(Api::gifImport("https://gifs.example.org/cat.gif"), "url"); }},
        {"music search", [] { return withKeys(Api::musicSearch("лето"), "id title artist cover preview"); }},
        {"music import",
         [] { return withKeys(Api::musicImport("https://music.example.org/summer.mp3"), "url"); }},
        {"translate", [] { return withKeys(Api::translate("Привет", "en"), "text from"); }},
        {"builtin bots", [] { return withKeys(Api::builtinBots(), "id display_name bio emoji"); }},
        {"my bots", [] { return withKeys(Api::myBots(), "id username display_name avatar_url token"); }},
        {"create bot", [] { return withKeys(Api::createBot("Помощник", "helper_bot"), "token"); }},
        {"edit bot",
         [] {
             return done(Api::editBot("u6", QJsonObject{{"bio", "Погода"}}));
         }},
        {"bot token", [] { return withKeys(Api::regenerateBotToken("u6"), "token"); }},
        {"delete bot", [] { return done(Api::deleteBot("u6")); }},
        // shop, coins, premium, gifts
        {"shop home", [] { return withKeys(Api::shopHome(), "balance banners collections kinds"); }},
        {"shop items", [] { return withKeys(Api::shopItems({.kind = "frame"}), "items total"); }},
        {"shop item", [] { return withKeys(Api::shopItem("i1"), "similar"); }},
        {"inventory", [] { return withKeys(Api::shopInventory(), "items"); }},
        {"buy and equip",
         []() -> QCoro::Task<> {
             // Buying precedes equipping because the item has to be owned before it is put on.
             // Note the different arguments: the first two calls take the item id i6, while
             // unequip takes the word wallpaper.
             co_await withKeys(Api::shopBuy("i6"), "balance");
             co_await withKeys(Api::shopEquip("i6"), "me");
             co_await withKeys(Api::shopUnequip("wallpaper"), "me");
         }},
        {"wallet",
         [] {
             return withKeys(Api::wallet(),
                             "balance daily packages premium_plans payments_enabled seller rate");
         }},
        {"coin history", [] { return withKeys(Api::coinHistory(), "amount kind title created_at"); }},
        {"coin shop", [] { return withKeys(Api::shop(), "packages premium_plans seller"); }},
        {"daily", [] { return withKeys(Api::claimDaily(), "reward"); }},
        {"premium status", [] { return withKeys(Api::premiumStatus(), "perks"); }},
        {"redeem promo", [] { return withKeys(Api::redeemPromo("WELCOME"), "promo_days promo_coins"); }},
        {"gift catalogue", [] { return withKeys(Api::giftCatalog(), "gifts balance"); }},
        {"send gift", [] { return withKeys(Api::sendGift("u2", "rose", false, "Тебе"), "balance gift"); }},
        {"hide gift", [] { return withKeys(Api::hideGift("og1", true), "hidden"); }},
        {"pin gift", [] { return withKeys(Api::pinGift("og2", true), "pinned"); }},
        {"convert gift", [] { return withKeys(Api::convertGift("og1"), "balance coins"); }},
        {"upgrade gift", [] { return withKeys(Api::upgradeGift("og1"), "balance gift"); }},
        {"buy coins and wait",
         []() -> QCoro::Task<> {
             const QJsonObject payment = co_await Api::buyCoins("p100");
             // The status is asked for once, with the id from the purchase reply. Only the
             // presence of the keys is checked, so a payment that is still open passes too.
             co_await withKeys(Api::paymentStatus(payment.value("id").toString()), "status coins money");
         }},
        {"premium with coins",
         [] { return withKeys(Api::buyPremiumWithCoins("m1", QStringLiteral("u2")), "coins"); }, "u3"},
        {"upgrade info", [] { return withKeys(Api::giftUpgradeInfo(), "backdrops patterns"); }},
        // administration
        {"stats", [] { return done(Api::adminStats()); }, "u5"},
        {"mail check", [] { return withKeys(Api::adminMailCheck(), "sent status"); }, "u5"},
        {"broadcast", [] { return done(Api::adminBroadcast("Всем привет", "all")); }, "u5"},
        {"users", [] { return done(Api::adminUsers("али")); }, "u5"},
        {"user detail", [] { return done(Api::adminUserDetail("u1")); }, "u5"},
        {"set premium", [] { return done(Api::adminSetPremium("u1", 30)); }, "u5"},
        {"give coins", [] { return done(Api::adminGiveCoins("u1", 100)); }, "u5"},
        {"user coins", [] { return done(Api::adminUserCoins("u1")); }, "u5"},
        {"ban and unban",
         []() -> QCoro::Task<> {
             // The flag selects ban or unban on the same call, so the row covers both directions
             // with u4.
             co_await Api::adminSetBan("u4", true);
             co_await Api::adminSetBan("u4", false);
         },
         "u5"},
        {"delete user", [] { return done(Api::adminDeleteUser("u4")); }, "u5"},
        {"message user", [] { return done(Api::adminMessageUser("u1", "Здравствуйте")); }, "u5"},
        {"verify user", [] { return withKeys(Api::adminVerify("u1", true), "is_verified"); }, "u5"},
        {"gift user", [] { return done(Api::adminGift("u1", "rose", "От команды")); }, "u5"},
        {"logout user", [] { return done(Api::adminLogoutUser("u1")); }, "u5"},
        {"premium users", [] { return done(Api::adminPremiumUsers()); }, "u5"},
        {"admin chats", [] { return done(Api::adminChats("")); }, "u5"},
        {"verify chat", [] { return withKeys(Api::adminVerifyChat("c7", true), "is_verified"); }, "u5"},
        {"admin delete chat", [] { return done(Api::adminDeleteChat("c7")); }, "u5"},
        {"support",
         []() -> QCoro::Task<> {
             co_await Api::adminSupport();
             co_await Api::adminSupportMessages("c6");
             co_await Api::adminSupportReply("c6", "Уже смотрим");
         },
         "u5"},
        {"reports", [] { return done(Api::adminReports()); }, "u5"},
        {"promos",
         []() -> QCoro::Task<> {
             co_await withKeys(Api::adminPromos(), "code days coins uses_left");
             const QJsonObject created = co_await Api::adminCreatePromo(7, 10, std::nullopt, 50);
             // The code is read from the reply of the create call, so the row deletes the promo it
             // has just made and not one of those listed earlier.
             co_await Api::adminDeletePromo(created.value("code").toString());
         },
         "u5"},
        {"economy", [] { return done(Api::adminEconomy()); }, "u5"},
        {"admin stories",
         []() -> QCoro::Task<> {
             co_await Api::adminStories();
             co_await Api::adminDeleteStory("s1");
         },
         "u5"},
        {"gift catalogue editor",
         []() -> QCoro::Task<> {
             // Named maps: the compiler mishandles braced temporaries inside co_await.
             const QJsonObject created{{"id", "star"}, {"title", "Звезда"}, {"emoji", "⭐"}, {"price", 30}};
             // Holds the changed field alone: the row expects an edit to be accepted without the
             // title and emoji, with the id passed beside the body.
             const QJsonObject changed{{"price", 35}};
             co_await Api::adminGifts();
             // Saving without a second argument creates the entry; saving with "star" edits it.
             // The create call must come first, since the edit and the delete refer to the id it
             // introduced.
             co_await Api::adminSaveGift(created);
             co_await Api::adminSaveGift(changed, QStringLiteral("star"));
             co_await withKeys(Api::adminDeleteGift("star"), "deleted");
         },
         "u5"},
        {"gift image",
         [] {
             return withKeys(Api::adminGiftImage({.src = "https://img.example.org/g.png"}), "url removed_bg");
         },
         "u5"},
        {"release", [] { return done(Api::adminRelease()); }, "u5"},
        {"shop editor",
         []() -> QCoro::Task<> {
             // Full bodies for creating, and below them bodies with one field for editing. The ids
             // i9 and spring are repeated as literals in the later calls and must match.
             const QJsonObject item{{"id", "i9"}, {"kind", "frame"}, {"title", "Рамка"}, {"price", 10}};
             const QJsonObject price{{"price", 20}};
             const QJsonObject collection{{"id", "spring"}, {"title", "Весна"}};
             const QJsonObject renamed{{"title", "Весна-2"}};
             co_await Api::adminShopItems();
             co_await Api::adminSaveShopItem(item);
             co_await Api::adminSaveShopItem(price, QStringLiteral("i9"));
             // The reply is checked for "hidden" here, whereas deleting a gift is checked for
             // "deleted"; the two calls do not share a reply format.
             co_await withKeys(Api::adminDeleteShopItem("i9"), "hidden");
             co_await Api::adminShopCollections();
             co_await Api::adminSaveCollection(collection);
             co_await Api::adminSaveCollection(renamed, QStringLiteral("spring"));
             co_await Api::adminDeleteCollection("spring");
         },
         "u5"},
    };
    return table;
}

} // namespace

// The in-process server stands in for the real one while screens are built: every operation of the
// client must reach a route of its own there and get a plausible answer.
class ApiDemoServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and, for a data-driven one, before each row, so
    // client state is reset between operations.
    void init() { resetApi(); }

    // Qt Test pairs this with the test function by the _data suffix. A row carries just an int, so
    // Call need not travel through the test data; index 0, for instance, leads back to "login".
    void everyOperationIsAnswered_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < calls().size(); ++i)
            QTest::newRow(calls().at(i).name) << i;
    }
    void everyOperationIsAnswered() {
        QFETCH(int, index);
        const Call& call = calls().at(index);
        // The server is kept in a local so that it outlives the awaited call and can be asked for
        // its requests afterwards. Several rows use up the same ids, for example og1 is both
        // converted and upgraded, so a row must not build on the effects of an earlier one.
        auto server = signedInServer(QString::fromLatin1(call.user));
        try {
            // The call is started inside the try block too, so an exception raised before the task
            // is even returned is reported in the same way as one raised while waiting.
            testsupport::await(call.run());
        } catch (const ApiException& error) {
            // Handled ahead of the general case to put the status code in the message, for example
            // "404: " followed by the error text. QFAIL leaves the function, so the request check
            // at the end is reached only on success.
            QFAIL(qPrintable(QStringLiteral("%1: %2").arg(error.statusCode).arg(error.message)));
        } catch (const FormatError& error) {
            QFAIL(qPrintable(error.detail));
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        // An operation could finish without an exception and without any traffic, so the server is
        // also asked to have recorded at least one request.
        QVERIFY(!server->requests().isEmpty());
    }

    void uploadsAreAnswered() {
        auto server = signedInServer(QStringLiteral("u5"));
        // Removes the folder and the archive when it goes out of scope, so it has to live until
        // the last upload below has finished.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("catalogue.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(packzip::writeStored({{"shop.json", "{}"}})); // a pack that adds nothing
        // QFile buffers its writes. Closing it puts the whole archive on disk before the uploads
        // open the same path by name.
        file.close();
        // A reply without "url" gives an empty string here, which fails the prefix test, so
        // presence and form are checked in one step.
        QVERIFY(testsupport::await(Api::uploadPath(path)).value("url").toString().startsWith("/media/"));
        const QJsonObject media =
            testsupport::await(Api::adminShopMedia({path, QStringLiteral("cover.png"), {}}));
        // The file sent is still the zip archive; only the name cover.png passed with it suggests
        // a picture, so the expected kind does not rest on the content.
        QCOMPARE(media.value("kind").toString(), QStringLiteral("image"));
        QVERIFY(media.value("url").isString());
        const QJsonObject imported = testsupport::await(Api::adminShopImport({path, std::nullopt, {}}));
        // Qt stores JSON numbers as doubles, so this asks for a numeric count under each key. Zero
        // is fine, as the empty pack should give, while a missing key is undefined and fails with
        // its name as the message.
        for (const char* key : {"items", "collections", "gifts"})
            QVERIFY2(imported.value(key).isDouble(), key);
    }
};

// The class declares Q_OBJECT inside a source file, so the moc output has to be included here,
// after the full class definition, for the test slots to be found and linked.
QUORVANE_TEST(ApiDemoServerTest)
#include "api_demo_server_test.moc"
