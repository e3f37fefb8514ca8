#include "demo_data.h"

#include <QDateTime>
#include <QUuid>

namespace {

QString isoAgo(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate);
}

QJsonObject person(const QString& id, const QString& username, const QString& name, const QString& email,
                   bool premium = false, bool admin = false) {
    return QJsonObject{
        {"id", id},
        {"username", username},
        {"display_name", name},
        {"last_name", ""},
        {"email", email},
        {"handle", username},
        {"bio", ""},
        {"phone", ""},
        {"avatar_url", QJsonValue::Null},
        {"lastseen_privacy", "all"},
        {"is_admin", admin},
        {"is_premium", premium},
        {"premium_until", premium ? QJsonValue(QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate))
                                  : QJsonValue::Null},
        {"has_cloud_password", false},
        {"read_receipts", true},
        {"privacy", QJsonObject{}},
        {"notify", QJsonObject{{"private", true}, {"groups", true}, {"channels", true}, {"preview", true},
                               {"reactions", true}}},
        {"is_verified", false},
        {"coins", premium ? 500 : 120},
        {"online", false},
        {"is_bot", false},
    };
}

QJsonObject message(const QString& id, const QString& chatId, const QString& senderId, const QString& senderName,
                    const QString& text, qint64 secondsAgo) {
    return QJsonObject{
        {"id", id},           {"chat_id", chatId},        {"kind", "text"},
        {"text", text},       {"sender_id", senderId},     {"sender_name", senderName},
        {"created_at", isoAgo(secondsAgo)}, {"reactions", QJsonArray{}}, {"read", true},
        {"edited", false},    {"pinned", false},
    };
}

} // namespace

QString DemoData::findLogin(const QString& login) const {
    const QString wanted = login.trimmed().toLower();
    for (auto it = users.constBegin(); it != users.constEnd(); ++it) {
        const QJsonObject& u = *it;
        if (u.value("email").toString().toLower() == wanted || u.value("username").toString().toLower() == wanted ||
            u.value("handle").toString().toLower() == wanted)
            return it.key();
    }
    return {};
}

QPair<QString, QString> DemoData::issueTokens(const QString& userId) {
    const QString access = QStringLiteral("at_") + QUuid::createUuid().toString(QUuid::Id128);
    const QString refresh = QStringLiteral("rt_") + QUuid::createUuid().toString(QUuid::Id128);
    accessTokens.insert(access, userId);
    refreshTokens.insert(refresh, userId);
    return {access, refresh};
}

DemoData DemoData::minimal() {
    DemoData d;
    d.users.insert("u1", person("u1", "alice", "Алиса", "alice@example.com"));
    d.users.insert("u2", person("u2", "bob", "Борис", "bob@example.com"));
    d.passwords.insert("u1", "password1");
    d.passwords.insert("u2", "password1");
    return d;
}

DemoData DemoData::demo() {
    DemoData d = minimal();
    d.users["u1"]["bio"] = "Люблю горы и хороший кофе";
    d.users.insert("u3", person("u3", "vera", "Вера", "vera@example.com", true));
    d.users.insert("u4", person("u4", "grisha", "Григорий", "grisha@example.com"));
    d.users.insert("u5", person("u5", "admin", "Администратор", "admin@example.com", true, true));
    QJsonObject bot = person("u6", "weather_bot", "Погодный бот", "bot@example.com");
    bot["is_bot"] = true;
    bot["description"] = "Пришлю прогноз погоды по запросу";
    bot["commands"] = QJsonArray{QJsonObject{{"command", "/weather"}, {"description", "Погода сейчас"}}};
    d.users.insert("u6", bot);
    for (const QString& id : {"u3", "u4", "u5"})
        d.passwords.insert(id, "password1");

    auto chat = [&](const QString& id, const QString& type, const QString& title, const QStringList& members) {
        QJsonObject c{{"id", id}, {"type", type}, {"title", title}, {"avatar_url", QJsonValue::Null},
                      {"unread_count", 0}, {"member_ids", QJsonArray::fromStringList(members)},
                      {"owner_id", members.first()}, {"description", ""}};
        d.chats.insert(id, c);
    };
    chat("c1", "direct", "Борис", {"u1", "u2"});
    chat("c2", "direct", "Вера", {"u1", "u3"});
    chat("c3", "group", "Походы по выходным", {"u1", "u2", "u3", "u4"});
    chat("c4", "channel", "Новости Quorvane", {"u5", "u1", "u2", "u3", "u4"});
    chat("c5", "direct", "Погодный бот", {"u1", "u6"});

    d.messages["c1"] = QJsonArray{
        message("m1", "c1", "u2", "Борис", "Привет! Как дела?", 3600),
        message("m2", "c1", "u1", "Алиса", "Отлично, собираюсь в горы 🏔", 3500),
        message("m3", "c1", "u2", "Борис", "Возьми тёплую куртку, там холодно", 3400),
    };
    d.messages["c2"] = QJsonArray{
        message("m4", "c2", "u3", "Вера", "Фотографии с выставки пришлю вечером", 7200),
    };
    d.messages["c3"] = QJsonArray{
        message("m5", "c3", "u4", "Григорий", "Кто едет в субботу?", 86400),
        message("m6", "c3", "u2", "Борис", "Я еду, место в машине есть", 86000),
        message("m7", "c3", "u3", "Вера", "И я! Беру термос с чаем", 85000),
    };
    d.messages["c4"] = QJsonArray{
        message("m8", "c4", "u5", "Администратор", "Добро пожаловать в Quorvane! Здесь мы рассказываем о новинках.",
                172800),
    };
    d.messages["c5"] = QJsonArray{
        message("m9", "c5", "u6", "Погодный бот", "Напиши /weather, и я пришлю прогноз", 600),
    };

    d.stories.append(QJsonObject{{"id", "s1"}, {"user_id", "u3"}, {"media_url", "/media/story1.jpg"},
                                 {"kind", "image"}, {"created_at", isoAgo(3600)}, {"views", 3}});
    d.giftCatalogue.append(QJsonObject{{"id", "g1"}, {"title", "Букет"}, {"price", 25}, {"emoji", "💐"}});
    d.giftCatalogue.append(QJsonObject{{"id", "g2"}, {"title", "Торт"}, {"price", 50}, {"emoji", "🎂"}});
    d.shopItems.append(QJsonObject{{"id", "i1"}, {"kind", "frame"}, {"title", "Золотая рамка"}, {"price", 120}});
    d.shopItems.append(QJsonObject{{"id", "i2"}, {"kind", "wallpaper"}, {"title", "Звёздная ночь"}, {"price", 80}});
    return d;
}
