/*
 * Opens the conversation screen in different looks and saves a picture of each: direct and group
 * chats in both themes and two widths, six bubble styles, and an empty chat. Messages, theme and
 * style are set before the screen opens, so its first load already uses them. No pixels are
 * compared: a test passes when the screen reaches the expected state and the picture file exists.
 */
#include "screen_fixture.h"
#include "test_registry.h"

using namespace screentest;

namespace {

// One of everything the bubbles draw, for review pictures.
void seedShowcase(DemoData& data, const QString& chatId, bool group) {
    // In the group the main peer is u3, and x7 comes from u4, so a third sender appears there.
    const QString peer = group ? "u3" : "u2";
    const QString peerName = group ? "Вера" : "Борис";
    auto add = [&](const QString& id, const QString& sender, const QString& text, qint64 ago,
                   const QJsonObject& extra = {}) {
        QJsonObject r = seed::message(data, id, chatId, sender, text, ago);
        r["sender_name"] = sender == "u1" ? "Алиса" : sender == "u4" ? "Григорий" : peerName;
        // Extra fields are written last and replace the basic ones: x5 is created with a phrase as
        // its text but ends up with the coordinates.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            r[it.key()] = it.value();
        // value() returns a copy, so the grown array has to be stored back. Messages the chat
        // already had stay in front.
        QJsonArray list = data.messages.value(chatId);
        list.append(r);
        data.messages[chatId] = list;
    };
    // Ages fall from 900 to 60 seconds through the calls, which keeps the appended records in time
    // order.
    add("x1", peer, "Смотри, что нашёл: https://example.org/trail. Маршрут на выходные", 900);
    add("x2", peer, "Там же есть карта (https://example.org/map)", 860,
        QJsonObject{
            {"reactions", QJsonArray{QJsonObject{{"emoji", "🔥"}, {"user_ids", QJsonArray{"u1", "u2"}}},
                                     QJsonObject{{"emoji", "👍"}, {"user_ids", QJsonArray{"u3"}}}}}});
    add("x3", "u1", "Отлично, беру! Напиши /weather в боте", 700,
        QJsonObject{{"reply_to_id", "x1"}, {"read", true}, {"edited", true}});
    add("x4", "u1", "👍👍👍", 650);
    add("x5", peer, "Встречаемся здесь", 500,
        QJsonObject{{"kind", "location"}, {"text", "55.7558, 37.6173"}});
    add("x6", "u1", R"({"name":"Григорий Лесной","handle":"grisha","id":"u4"})", 450,
        QJsonObject{{"kind", "contact"}});
    add("x7", group ? "u4" : peer, "Переслал из чата клуба", 300,
        QJsonObject{{"forwarded_from", "c7"}, {"forwarded_name", "Любители кофе"}});
    // Expires three hours ahead, so it is still there when the picture is taken.
    add("x8", "u1", "Это сообщение исчезнет", 200,
        QJsonObject{
            {"expires_at", QDateTime::currentDateTimeUtc().addSecs(3 * 3600).toString(Qt::ISODateWithMs)}});
    add("x9", peer, "😊", 100);
    // Replies to an id that none of these records has, to show a quote whose original cannot be
    // found.
    add("x10", "u1", "Жду ответа", 60, QJsonObject{{"reply_to_id", "gone"}});
}

} // namespace

class ConversationScreensTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // Two chats, two themes and two widths give 8 rows. The tag also ends up in the picture's file
    // name, as in conversation_direct_dark_narrow, so it must stay unique.
    void chats_data() {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("width");
        for (const QString& chat : {QStringLiteral("c1"), QStringLiteral("c3")})
            for (bool light : {false, true})
                for (int width : {420, 1100})
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1_%2_%3")
                                       .arg(chat == "c1" ? "direct" : "group", light ? "light" : "dark",
                                            width < 600 ? "narrow" : "wide")))
                        << chat << light << width;
    }
    void chats() {
        QFETCH(QString, chatId);
        QFETCH(bool, light);
        QFETCH(int, width);
        seedShowcase(ss.s.server->data(), chatId, chatId == "c3");
        appState().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
        ChatScreen* screen =
            ss.open(chatRef(chatId, chatId == "c3" ? "group" : "direct", "Чат"), QSize(width, 900));
        QVERIFY(screen);
        QTRY_COMPARE(screen->column()->distanceToEnd(), 0);
        QVERIFY(screen->bubbleFor("x5"));
        // x4 is nothing but emoji, which makes its bubble a jumbo one.
        QVERIFY(screen->bubbleFor("x4")->jumbo());
        const QString path = ss.w.save(QStringLiteral("conversation_") + QTest::currentDataTag());
        QVERIFY(QFile::exists(path));
    }

    void bubbleStyles_data() {
        QTest::addColumn<QString>("style");
        for (const char* style : {"classic", "flat", "round", "glass", "neon", "aurora"})
            QTest::newRow(style) << QString::fromLatin1(style);
    }
    void bubbleStyles() {
        QFETCH(QString, style);
        testsupport::applyPremium(true);
        // Writes the stored value directly, so listeners learn of it only through the notify call
        // that follows.
        appState().lookForTests().valueForTests<QString>(Look::BubbleStyle) = style;
        appState().notifyForTests();
        seedShowcase(ss.s.server->data(), "c1", false);
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"), QSize(520, 900));
        QVERIFY(screen);
        QTRY_COMPARE(screen->column()->distanceToEnd(), 0);
        // Confirms that the chosen style is the one in effect; otherwise the picture would carry
        // the name of one style and show another.
        QCOMPARE(appState().bubbleStyleEff(), style);
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("conversation_bubble_") + style)));
    }

    void loadingAndEmpty() {
        // Replaces whatever the demo data held for c2, so the load finds no messages.
        ss.s.server->data().messages["c2"] = QJsonArray{};
        ChatScreen* screen = ss.open(chatRef("c2", "direct", "Вера"));
        QVERIFY(screen);
        QCOMPARE(screen->base(), ChatScreen::Base::Empty);
        testsupport::stillFrame(screen); // the placeholder's entrance
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("conversation_empty_direct"))));
    }
};

QUORVANE_TEST(ConversationScreensTest)
#include "screens_test.moc"
