/*
 * Fills the demo data with a person, her story, her chat with u1 and, separately, extra bots. The
 * person and the chat start as copies of u2 and c1, so those records must be in the data first,
 * and any field not replaced here keeps the copied value. Pictures are drawn in memory and stored
 * in the media map under the names that the records' addresses use.
 */
#include "profile_demo.h"

#include "message_seed.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

namespace profiledemo {

namespace {

// Draws a lighter ellipse half the picture's size on a plain ground and returns it as PNG bytes;
// 120x90 gives an ellipse of 60x45 at (30, 22). The painter is ended before the image is saved, so
// that nothing is still drawing on it.
QByteArray picture(const QColor& colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(colour.lighter(140));
    p.drawEllipse(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A negative argument gives a time in the future, which is how the story gets its expiry.
QString iso(qint64 secondsAgo) {
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

// Values in `profileExtra` replace those of the same key made by seed::message. Messages are
// appended, so the order of calls is the order in the chat.
void add(DemoData& d, const QString& id, const QString& sender, const QString& text, qint64 secondsAgo,
         const QJsonObject& profileExtra = {}) {
    QJsonObject message = seed::message(d, id, kChat, sender, text, secondsAgo);
    for (auto it = profileExtra.begin(); it != profileExtra.end(); ++it)
        message[it.key()] = it.value();
    d.messages[kChat].append(message);
}

} // namespace

void addProfilePerson(DemoData& d) {
    QJsonObject marina = d.users.value("u2");
    marina["id"] = kPerson;
    marina["username"] = "marina";
    marina["handle"] = "marina";
    marina["display_name"] = "Марина";
    marina["last_name"] = "Соколова";
    marina["email"] = "marina@example.com";
    marina["bio"] = "Фотографирую горы и варю кофе";
    marina["phone"] = "+7 900 123-45-67";
    marina["birthday"] = "2001-03-05";
    marina["online"] = true;
    marina["is_premium"] = true;
    marina["cover_url"] = "/media/pd_cover.png";
    marina["cover_kind"] = "image";
    d.users.insert(kPerson, marina);
    d.media.insert("pd_cover.png", picture(QColor(0x3B, 0x82, 0xF6), QSize(480, 480)));

    QJsonObject story{{"id", "s40"},
                      {"user_id", kPerson},
                      {"media_url", "/media/pd_story.png"},
                      {"kind", "image"},
                      {"caption", "Рассвет"},
                      {"audience", "all"},
                      {"pinned", true},
                      {"active", true},
                      {"created_at", iso(600)},
                      {"expires_at", iso(-86000)},
                      {"overlays", QJsonArray{}},
                      {"music_url", QJsonValue::Null},
                      {"music_title", QJsonValue::Null},
                      {"viewers", QJsonArray{}}};
    d.stories.append(story);
    d.media.insert("pd_story.png", picture(QColor(0xF5, 0x9E, 0x0B), QSize(90, 160)));

    QJsonObject chat = d.chats.value("c1");
    chat["id"] = kChat;
    chat["title"] = "Марина";
    chat["member_ids"] = QJsonArray{"u1", kPerson};
    d.chats.insert(kChat, chat);
    // The list starts empty, so the chat holds none of the messages of c1.
    d.messages.insert(kChat, QJsonArray{});

    // Counts down by an hour per message, which keeps the list oldest first. The 23 messages after
    // the greeting bring it from 40 days to 39 days and 1 hour, and the goodbye then jumps to 10
    // minutes ago.
    qint64 ago = 40 * 86400;
    add(d, "pd_hello", kPerson, "Привет! Скидываю фотографии из похода", ago);
    // Hues step by 24 degrees, from 0 to 336 for 15 photos, so no two share a colour. Marina sends
    // the even ones and u1 the odd ones, which makes 8 and 7.
    for (int i = 0; i < kPhotos; ++i) {
        const QString name = QStringLiteral("pd_photo_%1.png").arg(i);
        d.media.insert(name, picture(QColor::fromHsv((i * 24) % 360, 160, 220), QSize(120, 90)));
        add(d, QStringLiteral("pd_photo_%1").arg(i), i % 2 ? QStringLiteral("u1") : kPerson, "", ago -= 3600,
            {{"kind", "image"}, {"media_url", QString("/media/" + name)}});
    }
    add(d, "pd_video", kPerson, "", ago -= 3600, {{"kind", "video"}, {"media_url", "/media/pd_clip.mp4"}});
    add(d, "pd_voice_1", kPerson, "", ago -= 3600,
        {{"kind", "voice"}, {"media_url", "/media/pd_voice1.m4a"}});
    // Unlike the first voice message this one carries a file name, so both forms are in the chat;
    // the two files below differ in the same way.
    add(d, "pd_voice_2", "u1", "", ago -= 3600,
        {{"kind", "voice"}, {"media_url", "/media/pd_voice2.m4a"}, {"file_name", "Запись с концерта.m4a"}});
    add(d, "pd_file_1", kPerson, "", ago -= 3600,
        {{"kind", "file"}, {"media_url", "/media/pd_route.gpx"}, {"file_name", "Маршрут.gpx"}});
    add(d, "pd_file_2", "u1", "", ago -= 3600, {{"kind", "file"}, {"media_url", "/media/pd_list.pdf"}});
    add(d, "pd_link_1", kPerson, "Вот прогноз: https://weather.example.org/elbrus (обнови утром)",
        ago -= 3600);
    // The bracket closes right after the address, so link detection has to decide where the
    // address ends.
    add(d, "pd_link_2", "u1", "Билеты тут (http://rail.example.org/tickets)", ago -= 3600);
    add(d, "pd_not_link", kPerson, "HTTP://SHOUTING.EXAMPLE.ORG не ссылка", ago -= 3600);
    add(d, "pd_bye", "u1", "Спасибо, очень красиво!", 600);
}

// Tops up to `count` and never removes: with one bot owned already and a count of 5 it adds ub1 to
// ub4, and with enough bots it does nothing. Each new bot is stored under the same id both as a
// user and as a bot.
void addOwnBots(DemoData& d, int count) {
    int owned = 0;
    for (const QJsonObject& bot : d.bots)
        owned += bot.value("owner_id").toString() == QLatin1String("u1");
    for (int n = 1; owned < count; ++n, ++owned) {
        const QString id = QStringLiteral("ub%1").arg(n);
        const QString username = QStringLiteral("extra%1_bot").arg(n);
        QJsonObject user = DemoData::makeUser(id, username, QStringLiteral("Помощник %1").arg(n), QString());
        user["is_bot"] = true;
        user["commands"] = QJsonArray{};
        d.users.insert(id, user);
        d.bots.insert(
            id, QJsonObject{
                    {"id", id}, {"owner_id", "u1"}, {"username", username}, {"token", QString(id + ":t")}});
    }
}

} // namespace profiledemo
