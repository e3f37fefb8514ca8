/*
 * Holds the test server's in-memory records and the operations that change them. minimal() makes
 * two people with passwords, and demo() builds on it with chats, stories, gifts, shop items,
 * reports and the pictures their URLs name. The addMany functions add bulk rows on top. Sign-in
 * state is spread over sessions, accessTokens, refreshTokens and sessionOfToken, which have to
 * change together, so tokens are made in newTokenPair and dropped by session in dropTokensOf.
 * Times are computed relative to the moment a record is made.
 */
#include "demo_data.h"

#include "demo_chat_list.h"
#include "shop_demo.h"

#include <QDateTime>
#include <QUuid>
#include <QtEndian>
#include <cmath>

namespace {

// UTC in ISO form with whole seconds; 0 means now.
QString isoSecondsAgo(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate);
}

QString isoSecondsIn(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate);
}

// ---- small PNG pictures for the demo's media, made here so that nothing is downloaded ----

quint32 crc32(const QByteArray& bytes) {
    static quint32 table[256] = {};
    // Entry 1 marks whether the table has been filled. Entry 0 couldn't serve, because it is 0 in
    // the finished table too.
    if (table[1] == 0) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            // One step for each bit of the index, lowest bit first, as the reflected form of the
            // CRC needs.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    // The CRC that PNG uses starts with all bits set and inverts the result at the end; leaving
    // out either step would make readers reject the chunks.
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// PNG stores its integers with the highest byte first, whatever the machine's own order.
QByteArray bigEndian(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// The length counts the payload alone, while the checksum covers type and payload. An empty IEND
// is thus 12 bytes: a zero length, four letters and the checksum.
QByteArray chunk(const QByteArray& type, const QByteArray& payload) {
    return bigEndian(quint32(payload.size())) + type + payload + bigEndian(crc32(type + payload));
}

// A vertical gradient between two colours (0xRRGGBB), size × size pixels.
QByteArray gradientPng(quint32 top, quint32 bottom, int size = 96) {
    QByteArray raw;
    // Each row is one filter byte and three bytes a pixel: 289 × 96 = 27,744 bytes for the default
    // size.
    raw.reserve((size * 3 + 1) * size);
    for (int y = 0; y < size; ++y) {
        raw.append('\0'); // no filter
        // Runs from 0 in the first row to 1 in the last, so both colours appear unmixed. The size
        // must be at least 2, or this divides zero by zero.
        const double t = double(y) / double(size - 1);
        for (int x = 0; x < size; ++x) {
            for (int shift : {16, 8, 0}) {
                // Each channel is mixed separately and may fall as well as rise. For avatar_u1.png
                // red goes from 244 to 124; in row 19 of 96, t is 0.2 and the value is 244 - 24 =
                // 220.
                const int a = int((top >> shift) & 0xFF);
                const int b = int((bottom >> shift) & 0xFF);
                raw.append(char(a + int((b - a) * t)));
            }
        }
    }
    // The header is 13 bytes: width, height, then 8 bits a channel, colour type 2 (RGB), and zeros
    // for compression, filter and interlacing. It has to agree with the three bytes a pixel
    // written above.
    QByteArray header = bigEndian(quint32(size)) + bigEndian(quint32(size));
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    // qCompress puts a 4-byte length in front of the zlib stream PNG wants.
    const QByteArray idat = qCompress(raw).mid(4);
    // The order is fixed by the format: signature, header first, picture data, end marker last.
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", idat) +
           chunk("IEND", {});
}

// A ring of one colour (0xRRGGBB) on a transparent ground, size × size pixels: a profile frame.
QByteArray ringPng(quint32 colour, int size = 96) {
    QByteArray raw;
    // Four bytes a pixel here, since each has its own opacity, plus the filter byte of the row.
    raw.reserve((size * 4 + 1) * size);
    // Half a pixel less than size / 2, so the ring is symmetrical. For 96 pixels the centre is
    // 47.5 and the ring lies between radii 34.56 and 44.16: pixel (8, 47) at about 39.5 is drawn,
    // while the corner at about 67.2 is clear.
    const double centre = (size - 1) / 2.0;
    const double outer = size * 0.46;
    const double inner = size * 0.36;
    for (int y = 0; y < size; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - centre, y - centre);
            const bool on = r >= inner && r <= outer;
            // The colour is written for clear pixels as well, so only opacity changes at the edge
            // and smoothing there doesn't mix in black.
            for (int shift : {16, 8, 0})
                raw.append(char((colour >> shift) & 0xFF));
            raw.append(char(on ? 0xFF : 0));
        }
    }
    QByteArray header = bigEndian(quint32(size)) + bigEndian(quint32(size));
    // Colour type 6 is RGB with opacity and must match the fourth byte written for each pixel.
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray idat = qCompress(raw).mid(4);
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", idat) +
           chunk("IEND", {});
}

// The full user record with defaults, which callers then override key by key. The handle equals
// the username. Premium sets an end 30 days from now and 500 coins in place of 120.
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
        {"birthday", QJsonValue::Null},
        {"avatar_url", QJsonValue::Null},
        {"lastseen_privacy", "all"},
        {"is_admin", admin},
        {"is_premium", premium},
        {"premium_until", premium
                              ? QJsonValue(QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate))
                              : QJsonValue::Null},
        {"has_cloud_password", false},
        {"cloud_password_hint", QJsonValue::Null},
        {"read_receipts", true},
        {"privacy", QJsonObject{}},
        {"notify", QJsonObject{{"private", true},
                               {"groups", true},
                               {"channels", true},
                               {"preview", true},
                               {"reactions", true}}},
        {"is_verified", false},
        {"emoji_status", QJsonValue::Null},
        {"cover_url", QJsonValue::Null},
        {"cover_kind", QJsonValue::Null},
        {"cover_item", QJsonValue::Null},
        {"frame", QJsonValue::Null},
        {"profile_fx", QJsonValue::Null},
        {"avatar_ring", QJsonValue::Null},
        {"coins", premium ? 500 : 120},
        {"online", false},
        {"last_seen", isoSecondsAgo(1800)},
        {"is_bot", false},
        {"created_at", isoSecondsAgo(86400 * 90)},
    };
}

// A read text message without reactions. Callers change the kind or add a media URL on the
// returned object.
QJsonObject message(const QString& id, const QString& chatId, const QString& senderId,
                    const QString& senderName, const QString& text, qint64 secondsAgo) {
    return QJsonObject{
        {"id", id},
        {"chat_id", chatId},
        {"kind", "text"},
        {"text", text},
        {"sender_id", senderId},
        {"sender_name", senderName},
        {"created_at", isoSecondsAgo(secondsAgo)},
        {"reactions", QJsonArray{}},
        {"read", true},
        {"edited", false},
        {"pinned", false},
    };
}

// Resale and upgrade values follow from the price; the upgrade is half of it in whole numbers, so
// 15 gives 7. Without a supply, neither "supply" nor "left" is written.
QJsonObject giftType(const QString& id, const QString& title, const QString& emoji, const QString& rarity,
                     int price, QJsonValue supply = QJsonValue::Null) {
    QJsonObject gift{{"id", id},
                     {"title", title},
                     {"emoji", emoji},
                     {"rarity", rarity},
                     {"price", price},
                     {"convert_value", DemoData::giftConvertValue(price)},
                     {"image_url", QJsonValue::Null},
                     {"colors", QJsonArray{}},
                     {"active", true},
                     {"sale_from", QJsonValue::Null},
                     {"sale_until", QJsonValue::Null},
                     {"sold", 0},
                     {"upgrade_cost", price / 2}};
    // JSON numbers are doubles, so this is true for any number and false for the default null. A
    // third remains, rounded down: a supply of 500 leaves 166 and 100 leaves 33.
    if (supply.isDouble()) {
        gift["supply"] = supply;
        gift["left"] = supply.toInt() / 3;
    }
    return gift;
}

// A catalogue type drawn in its own style; an empty key is left out.
QJsonObject styledGift(QJsonObject gift, const QString& bg, const QString& fx, const QString& anim) {
    for (const auto& [key, value] : {std::pair{"bg", bg}, {"fx", fx}, {"anim", anim}}) {
        if (!value.isEmpty()) gift[QLatin1String(key)] = value;
    }
    return gift;
}

// Between them every background, effect and motion there is, "none", unknown words, a symbol, a gift
// without its object, one and two colours, and a picture the server serves itself.
void addStyledGifts(QList<QJsonObject>& catalogue) {
    // Appended after the plain types in demo(); gifts people own refer to these entries by id, as
    // og4 does to "coffee".
    catalogue.append(
        styledGift(giftType("chocolate", "Шоколад", "🍫", "common", 15), "soft", "sparkles", "float"));
    catalogue.append(styledGift(giftType("coffee", "Кофе", "☕", "common", 12), "glow", "stars", "bounce"));
    QJsonObject balloon =
        styledGift(giftType("balloon", "Шарик", "🎈", "rare", 40), "gradient", "bubbles", "pulse");
    // giftType starts each entry with an empty colour list, so this replaces it with a single
    // colour.
    balloon["colors"] = QJsonArray{"#38BDF8"};
    catalogue.append(balloon);
    catalogue.append(styledGift(giftType("gamepad", "Геймпад", "🎮", "rare", 60), "aurora", "snow", "swing"));
    QJsonObject champagne =
        styledGift(giftType("champagne", "Шампанское", "🍾", "epic", 120), "rays", "embers", "wobble");
    champagne["colors"] = QJsonArray{"#FDE68A", "#B45309"};
    catalogue.append(champagne);
    catalogue.append(
        styledGift(giftType("ring", "Кольцо", "💍", "epic", 200, 300), "starry", "fireflies", "spin"));
    // The motion here is the word "none", stored as such. That differs from the clover below,
    // whose empty motion leaves the key out.
    catalogue.append(
        styledGift(giftType("trophy", "Кубок", "🏆", "legendary", 400), "gold", "hearts", "none"));
    catalogue.append(
        styledGift(giftType("diamond", "Бриллиант", "💎", "epic", 250), "neon", "confetti", "glide"));
    catalogue.append(
        styledGift(giftType("dragon", "Дракон", "🐉", "legendary", 900, 50), "holo", "orbit", "float"));
    QJsonObject clover = styledGift(giftType("clover", "Клевер", "🍀", "common", 8), "pattern", "float", "");
    // Stored with a space on either side, so a reader that wants the bare sign has to trim it.
    clover["symbol"] = " ☘ ";
    catalogue.append(clover);
    QJsonObject moon = styledGift(giftType("moon", "Луна", "🌙", "rare", 35), "velvet", "shine", "swing");
    moon["object"] = false;
    catalogue.append(moon);
    catalogue.append(styledGift(giftType("sunrise", "Рассвет", "🌅", "rare", 45), "sunset", "none", "bounce"));
    catalogue.append(
        styledGift(giftType("mystery", "Загадка", "🎲", "common", 20), "marble", "glitter", "auto"));
    QJsonObject comet =
        styledGift(giftType("comet", "Комета", "☄️", "epic", 180), "none", "stars", "float");
    comet["image_url"] = "/media/gifts/comet.png";
    catalogue.append(comet);
}

// The media and preview addresses both come from the id: i1 gives /media/shop_i1.png. demo() must
// put a picture of that name into `media`. Callers that switch media_url to an animation or video
// leave the preview on the PNG.
QJsonObject shopItem(const QString& id, const QString& kind, const QString& title, const QString& rarity,
                     int price) {
    return QJsonObject{
        {"id", id},
        {"kind", kind},
        {"title", title},
        {"description", ""},
        {"rarity", rarity},
        {"price", price},
        {"discount", 0},
        {"discount_until", QJsonValue::Null},
        {"premium_free", false},
        {"premium_only", false},
        {"sold", 3},
        {"sale_from", QJsonValue::Null},
        {"sale_until", QJsonValue::Null},
        {"is_new", false},
        {"media_url", QStringLiteral("/media/shop_%1.png").arg(id)},
        {"media_kind", "image"},
        {"preview_url", QStringLiteral("/media/shop_%1.png").arg(id)},
        {"collection", QJsonValue::Null},
        {"tags", ""},
        {"active", true},
        {"featured", false},
        {"sort", 0},
    };
}

// A picture story for everyone, posted secondsAgo and living a day; its picture is /media/story<n>.png.
QJsonObject story(const QString& id, const QString& userId, const QString& caption, qint64 secondsAgo) {
    // The number in the picture's name is the id without its first letter, so s1 uses story1.png.
    // The end is a day after posting: a story 3600 seconds old has 82,800 left, and one 40 days
    // old ended 39 days ago. "active" is true even then, so callers must clear it.
    return QJsonObject{{"id", id},
                       {"user_id", userId},
                       {"media_url", QStringLiteral("/media/story%1.png").arg(id.mid(1))},
                       {"kind", "image"},
                       {"caption", caption},
                       {"audience", "all"},
                       {"pinned", false},
                       {"active", true},
                       {"created_at", isoSecondsAgo(secondsAgo)},
                       {"expires_at", isoSecondsIn(86400 - secondsAgo)},
                       {"overlays", QJsonArray{}},
                       {"music_url", QJsonValue::Null},
                       {"music_title", QJsonValue::Null},
                       {"viewers", QJsonArray{}}};
}

// A new access and refresh token of the session, both valid from now on.
QPair<QString, QString> newTokenPair(DemoData& d, const QString& userId, const QString& sessionId) {
    // Random 32-digit ids with a prefix that tells the two kinds apart.
    const QString access = QStringLiteral("at_") + QUuid::createUuid().toString(QUuid::Id128);
    const QString refresh = QStringLiteral("rt_") + QUuid::createUuid().toString(QUuid::Id128);
    d.accessTokens.insert(access, userId);
    d.refreshTokens.insert(refresh, userId);
    // Both tokens point to the session, which is how rotateTokens and dropTokensOf find what
    // belongs together.
    d.sessionOfToken.insert(access, sessionId);
    d.sessionOfToken.insert(refresh, sessionId);
    return {access, refresh};
}

// Both tokens of the session stop working.
void dropTokensOf(DemoData& d, const QString& sessionId) {
    // erase() returns the next position, so the iterator moves on by itself only when nothing was
    // removed. A key is in one of the two token maps, and removing it from the other does nothing.
    for (auto it = d.sessionOfToken.begin(); it != d.sessionOfToken.end();) {
        if (it.value() == sessionId) {
            d.accessTokens.remove(it.key());
            d.refreshTokens.remove(it.key());
            it = d.sessionOfToken.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

// Ignores case and surrounding spaces, and accepts an e-mail, username or handle: " ALICE " finds
// u1. The result is the user id, or an empty string if nobody matches.
QString DemoData::findLogin(const QString& login) const {
    const QString wanted = login.trimmed().toLower();
    for (auto it = users.constBegin(); it != users.constEnd(); ++it) {
        const QJsonObject& u = *it;
        if (u.value("email").toString().toLower() == wanted ||
            u.value("username").toString().toLower() == wanted ||
            u.value("handle").toString().toLower() == wanted)
            return it.key();
    }
    return {};
}

QPair<QString, QString> DemoData::issueTokens(const QString& userId) {
    // With no device id, this sign-in leaves the list of known devices as it was.
    return issueTokens(userId, QStringLiteral("Windows"), QString());
}

QPair<QString, QString> DemoData::issueTokens(const QString& userId, const QString& platform,
                                              const QString& deviceId) {
    // Each sign-in opens its own session, so one user can have several at once and ending one
    // leaves the others.
    const QString sessionId = newId(QStringLiteral("sess"));
    sessions.insert(sessionId,
                    QJsonObject{{"id", sessionId},
                                {"user_id", userId},
                                {"platform", platform.isEmpty() ? QStringLiteral("Windows") : platform},
                                {"city", "Москва"},
                                {"ip", "127.0.0.1"},
                                {"device_id", deviceId},
                                {"last_active", isoSecondsAgo(0)}});
    // A device is listed once however often it signs in, and an empty id isn't listed.
    if (!deviceId.isEmpty() && !knownDevices[userId].contains(deviceId))
        knownDevices[userId].append(deviceId);
    // operator[] creates the list at the first sign-in. New entries go to the front, so the list
    // reads newest first.
    QJsonArray& events = loginEvents[userId];
    events.prepend(QJsonObject{{"platform", platform}, {"city", "Москва"}, {"created_at", isoSecondsAgo(0)}});
    return newTokenPair(*this, userId, sessionId);
}

// Exchanges a refresh token for a new pair within the same session. An unknown or already used
// token gives no value and changes nothing.
std::optional<QPair<QString, QString>> DemoData::rotateTokens(const QString& refreshToken) {
    const auto user = refreshTokens.constFind(refreshToken);
    if (user == refreshTokens.constEnd()) return std::nullopt;
    // User and session are copied out before the old pair is dropped, because dropTokensOf removes
    // the very entry the iterator points to.
    const QString userId = *user;
    const QString sessionId = sessionOfToken.value(refreshToken);
    dropTokensOf(*this, sessionId); // the session's old pair stops working
    // The check keeps operator[] from creating a session record that holds nothing but a time.
    if (sessions.contains(sessionId)) sessions[sessionId]["last_active"] = isoSecondsAgo(0);
    return newTokenPair(*this, userId, sessionId);
}

// Refresh tokens are kept, so a client turned away with its access token can still get a new pair.
// The links to sessions go first, while the keys are still there to read.
void DemoData::expireAccessTokens() {
    for (auto it = accessTokens.constBegin(); it != accessTokens.constEnd(); ++it)
        sessionOfToken.remove(it.key());
    accessTokens.clear();
}

// Both parts are needed: the tokens stop working, and the session leaves the user's list.
void DemoData::endSession(const QString& sessionId) {
    dropTokensOf(*this, sessionId);
    sessions.remove(sessionId);
}

int DemoData::endSessionsOf(const QString& userId) {
    int ended = 0;
    // The keys are copied because endSession removes entries from the map during the loop.
    const QStringList ids = sessions.keys();
    for (const QString& id : ids) {
        if (sessions.value(id).value("user_id").toString() == userId) {
            endSession(id);
            ++ended;
        }
    }
    return ended;
}

void DemoData::approveQr(const QString& token, const QString& userId) {
    // Without this test operator[] would create a login for a token that was never issued. An
    // approval is accepted in any state, so a scan needn't come first.
    if (!qrLogins.contains(token)) return;
    qrLogins[token]["status"] = "approved";
    qrLogins[token]["user_id"] = userId;
}

// Moves only from pending to scanned, so a late scan can't turn an approved login back.
void DemoData::scanQr(const QString& token) {
    if (qrLogins.contains(token) && qrLogins[token].value("status").toString() == QLatin1String("pending"))
        qrLogins[token]["status"] = "scanned";
}

// Returns the unfinished login with the highest serial, pending or scanned, and an empty string if
// there is none. Starting from -1 lets a serial of 0 count.
QString DemoData::newestQr() const {
    QString newest;
    int serial = -1;
    for (auto it = qrLogins.cbegin(); it != qrLogins.cend(); ++it) {
        const QString status = it->value("status").toString();
        if (status != QLatin1String("pending") && status != QLatin1String("scanned")) continue;
        if (it->value("serial").toInt() > serial) {
            serial = it->value("serial").toInt();
            newest = it.key();
        }
    }
    return newest;
}

void DemoData::blockNewPeople(const QString& userId, int count) {
    for (int i = 1; i <= count; ++i) {
        const QString id = newId(QStringLiteral("ub"));
        const QString name = QStringLiteral("Заблокированный %1").arg(i);
        // The block list holds ids alone, so each blocked person also needs a user record to have
        // a name.
        users.insert(
            id, makeUser(id, QStringLiteral("blocked_") + id, name, id + QStringLiteral("@example.com")));
        blocks[userId].append(id);
    }
}

// Coins are a JSON number, hence the way through double. An unknown user has 0.
qint64 DemoData::balance(const QString& userId) const {
    return qint64(users.value(userId).value("coins").toDouble());
}

// Changes the balance and writes the matching history entry together, newest first. A negative
// amount spends; the balance isn't compared here, so that is up to the caller. An unknown user is
// ignored, as operator[] would otherwise create a record with only coins.
void DemoData::addCoins(const QString& userId, qint64 amount, const QString& kind, const QString& title) {
    if (!users.contains(userId)) return;
    users[userId]["coins"] = balance(userId) + amount;
    coinHistory[userId].prepend(
        QJsonObject{{"amount", amount}, {"kind", kind}, {"title", title}, {"created_at", isoSecondsAgo(0)}});
}

// Without an owner the first member gets the chat; an empty member list gives an empty owner id.
// The record isn't stored, so the caller inserts it and, where needed, its message list.
QJsonObject DemoData::makeChat(const QString& id, const QString& type, const QString& title,
                               const QStringList& members, qint64 ageSecs, const QString& owner) {
    return QJsonObject{
        {"id", id},
        {"type", type},
        {"title", title},
        {"avatar_url", QJsonValue::Null},
        {"unread_count", 0},
        {"member_ids", QJsonArray::fromStringList(members)},
        {"owner_id", owner.isEmpty() ? members.value(0) : owner},
        {"description", ""},
        {"handle", ""},
        {"created_at", QDateTime::currentDateTimeUtc().addSecs(-ageSecs).toString(Qt::ISODate)},
        {"ttl_seconds", 0},
        {"is_verified", false},
        {"members_can_send", true},
        {"members_can_add", false},
        {"e2e", false},
        {"invite_code", QStringLiteral("inv%1code").arg(id)}};
}

// A newcomer's record: the defaults of person(), but with no coins and created now.
QJsonObject DemoData::makeUser(const QString& id, const QString& username, const QString& name,
                               const QString& email) {
    QJsonObject user = person(id, username, name, email);
    user["coins"] = 0;
    user["created_at"] = isoSecondsAgo(0);
    return user;
}

void DemoData::addManyPeople(int count) {
    // Numbering continues from the number of users, so repeated calls don't collide: with 6 users
    // the first is m7, and after 100 more the next call starts at m107.
    const int first = users.size();
    for (int i = 1; i <= count; ++i) {
        const QString number = QString::number(first + i);
        const QString id = QStringLiteral("m") + number;
        QJsonObject user = person(id, QStringLiteral("member") + number, QStringLiteral("Участник ") + number,
                                  QStringLiteral("member%1@example.com").arg(number), i % 5 == 0);
        // The flags use different divisors so that they also overlap: i = 35 is both premium and
        // online.
        user["online"] = i % 7 == 0;
        user["is_verified"] = i % 11 == 0;
        user["is_bot"] = i % 97 == 0;
        // Coins go up by 3 and wrap at 1000: i = 333 has 999 and i = 334 has 2.
        user["coins"] = i * 3 % 1000;
        users.insert(id, user);
    }
}

// Ids start at bc1 on each call, so a second call replaces the earlier chats. Every third is a
// channel and every fourth has a handle; i = 12 is both. Each chat is a minute older than the one
// before.
void DemoData::addManyChats(int count) {
    for (int i = 1; i <= count; ++i) {
        const QString id = QStringLiteral("bc%1").arg(i);
        const bool channel = i % 3 == 0;
        QJsonObject chat = makeChat(id, channel ? QStringLiteral("channel") : QStringLiteral("group"),
                                    QStringLiteral("Сообщество %1").arg(i), {"u5", "u1", "u2"}, 60 * i);
        chat["is_verified"] = i % 13 == 0;
        if (i % 4 == 0) chat["handle"] = QStringLiteral("community_%1").arg(i);
        chats.insert(id, chat);
    }
}

void DemoData::addManyStories(int count) {
    const QStringList authors{"u1", "u2", "u3", "u4"};
    // Ids start at s101, clear of the s1 to s3 that demo() adds. Authors rotate, beginning with u2
    // for i = 1 and reaching u1 at i = 4. Each story is 30 seconds older than the last, so from i
    // = 2880 on they are past their day.
    for (int i = 1; i <= count; ++i)
        stories.append(story(QStringLiteral("s%1").arg(100 + i), authors.at(i % authors.size()),
                             QStringLiteral("История номер %1").arg(i), 30 * i));
}

// Odd reports are about a person and even ones about a chat. The four reasons rotate by i % 4, so
// the empty one falls on i = 2, 6 and so on, which are chat reports.
void DemoData::addManyReports(int count) {
    const QStringList reasons{QStringLiteral("Спам"), QStringLiteral("Оскорбления"), QString(),
                              QStringLiteral("Мошенничество: просит перевести коины на чужой счёт")};
    for (int i = 1; i <= count; ++i) {
        QJsonObject report{{"id", QStringLiteral("br%1").arg(i)},
                           {"reason", reasons.at(i % reasons.size())},
                           {"created_at", isoSecondsAgo(45 * i)}};
        if (i % 2) {
            report["target_id"] = "u4";
            report["target_name"] = "Григорий";
        } else {
            report["chat_id"] = "c3";
            report["chat_title"] = "Походы по выходным";
        }
        reports.append(report);
    }
}

// The chat must already exist with a support_bot_id, since that member is the sender of the
// answers and the other member asks the questions.
void DemoData::addSupportMessages(const QString& chatId, int count) {
    const QString bot = chats.value(chatId).value("support_bot_id").toString();
    const QStringList members = [&] {
        QStringList ids;
        for (const QJsonValue& id : chats.value(chatId).value("member_ids").toArray())
            ids.append(id.toString());
        return ids;
    }();
    QString person;
    // If several members aren't the bot, the last of them is taken.
    for (const QString& id : members)
        if (id != bot) person = id;
    QJsonArray& list = messages[chatId];
    for (int i = 1; i <= count; ++i) {
        // Every third message is an answer, so two questions come before each.
        const bool answer = i % 3 == 0;
        const QString sender = answer ? bot : person;
        // Ages count down to 1 second: with count 50 the first is 50 seconds old, which keeps the
        // list oldest first.
        QJsonObject entry = message(QStringLiteral("sm%1").arg(i), chatId, sender, users.value(sender).value("display_name").toString(),
                                    answer ? QStringLiteral("Ответ поддержки %1: проверили, всё в порядке").arg(i)
                                           : QStringLiteral("Вопрос %1: не приходит код на почту, что делать?").arg(i),
                                    count - i + 1);
        // Every tenth message is a picture unless it is an answer: 10, 20 and 40 are pictures, 30
        // stays a text.
        if (!answer && i % 10 == 0) {
            entry["kind"] = "image";
            entry["text"] = "";
            entry["media_url"] = "/media/avatar_u2.png";
        }
        list.append(entry);
    }
}

// Just two people who can sign in; there are no chats, shop items or media.
DemoData DemoData::minimal() {
    DemoData d;
    d.users.insert("u1", person("u1", "alice", "Алиса", "alice@example.com"));
    d.users.insert("u2", person("u2", "bob", "Борис", "bob@example.com"));
    d.passwords.insert("u1", "password1");
    d.passwords.insert("u2", "password1");
    return d;
}

DemoData DemoData::demo() {
    // Starts from minimal(), so the first two users and their passwords are the same in both sets.
    DemoData d = minimal();
    d.users["u1"]["bio"] = "Люблю горы и хороший кофе";
    d.users["u1"]["avatar_url"] = "/media/avatar_u1.png";
    d.users["u2"]["avatar_url"] = "/media/avatar_u2.png";
    d.users["u2"]["online"] = true;
    d.users.insert("u3", person("u3", "vera", "Вера", "vera@example.com", true));
    d.users["u3"]["avatar_url"] = "/media/avatar_u3.png";
    d.users["u3"]["emoji_status"] = "🌸";
    d.users.insert("u4", person("u4", "grisha", "Григорий", "grisha@example.com"));
    // CallRelay reads this setting and refuses invitations to him with the reason "privacy".
    d.users["u4"]["privacy"] = QJsonObject{{"calls", "none"}};
    d.users.insert("u5", person("u5", "admin", "Администратор", "admin@example.com", true, true));
    d.users["u5"]["is_verified"] = true;
    QJsonObject bot = person("u6", "weather_bot", "Погодный бот", "bot@example.com");
    bot["is_bot"] = true;
    bot["email"] = "";
    bot["description"] = "Пришлю прогноз погоды по запросу";
    bot["commands"] = QJsonArray{QJsonObject{{"command", "weather"}, {"description", "Погода сейчас"}}};
    d.users.insert("u6", bot);
    // The bot has two records: the user that chats show, and this one with its owner and token.
    d.bots.insert("u6", QJsonObject{{"id", "u6"},
                                    {"owner_id", "u1"},
                                    {"username", "weather_bot"},
                                    {"display_name", "Погодный бот"},
                                    {"avatar_url", QJsonValue::Null},
                                    {"token", "6:demo-bot-token"}});
    for (const char* id : {"u3", "u4", "u5"})
        d.passwords.insert(id, "password1");
    // Vera has a cloud password; Grisha confirms every new device with a mailed code.
    d.cloudPasswords.insert("u3", QJsonObject{{"password", "oblako123"}, {"hint", "любимое облако"}});
    d.users["u3"]["has_cloud_password"] = true;
    d.users["u3"]["cloud_password_hint"] = "любимое облако";
    d.codeOnNewDevice.insert("u4");

    auto chat = [&](const QString& id, const QString& type, const QString& title,
                    const QStringList& members) {
        // Unlike makeChat, this marks direct chats as "e2e". The owner is the first member, so the
        // order of the lists below matters: u5 owns the channel c4 and u3 owns c7.
        QJsonObject c{{"id", id},
                      {"type", type},
                      {"title", title},
                      {"avatar_url", QJsonValue::Null},
                      {"unread_count", 0},
                      {"member_ids", QJsonArray::fromStringList(members)},
                      {"owner_id", members.first()},
                      {"description", ""},
                      {"handle", ""},
                      {"created_at", isoSecondsAgo(86400 * 30)},
                      {"ttl_seconds", 0},
                      {"is_verified", false},
                      {"members_can_send", true},
                      {"members_can_add", false},
                      {"e2e", type == "direct"},
                      {"invite_code", QStringLiteral("inv%1code").arg(id)}};
        d.chats.insert(id, c);
    };
    chat("c1", "direct", "Борис", {"u1", "u2"});
    chat("c2", "direct", "Вера", {"u1", "u3"});
    chat("c3", "group", "Походы по выходным", {"u1", "u2", "u3", "u4"});
    d.chats["c3"]["admin_ids"] = QJsonArray{"u2"};
    d.chats["c3"]["description"] = "Собираемся в горы и в лес";
    chat("c4", "channel", "Новости Quorvane", {"u5", "u1", "u2", "u3", "u4"});
    d.chats["c4"]["handle"] = "quorvane_news";
    d.chats["c4"]["is_verified"] = true;
    d.chats["c4"]["description"] = "Официальные новости сервиса";
    chat("c5", "direct", "Погодный бот", {"u1", "u6"});
    chat("c6", "direct", "Поддержка Quorvane", {"u1", "u5"});
    d.chats["c6"]["support"] = true;
    // addSupportMessages takes this id as the sender of the service's answers.
    d.chats["c6"]["support_bot_id"] = "u5";
    // Alice is not a member here, so the chat shouldn't count as one of hers.
    chat("c7", "group", "Любители кофе", {"u3", "u2"});
    d.chats["c7"]["handle"] = "coffee_lovers";
    d.chats["c7"]["description"] = "Обсуждаем зёрна, турки и кофейни";

    // Histories are written oldest first, with falling ages.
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
        message("m8", "c4", "u5", "Администратор",
                "Добро пожаловать в Quorvane! Здесь мы рассказываем о новинках.", 172800),
    };
    d.messages["c5"] = QJsonArray{
        message("m9", "c5", "u6", "Погодный бот", "Напиши /weather, и я пришлю прогноз", 600),
    };
    d.messages["c6"] = QJsonArray{
        message("m10", "c6", "u5", "Администратор", "Привет! Чем тебе помочь?", 5000),
    };
    // The person answered with a photo: the conversation waits for the service.
    QJsonObject shot = message("m10p", "c6", "u1", "Алиса", "", 4800);
    shot["kind"] = "image";
    shot["media_url"] = "/media/avatar_u2.png";
    d.messages["c6"].append(shot);
    d.messages["c7"] = QJsonArray{
        message("m11", "c7", "u3", "Вера", "Кто пробовал новую кофейню на углу?", 4000),
    };
    QJsonObject reaction{{"emoji", "👍"}, {"user_ids", QJsonArray{"u2"}}};
    // An array element comes out as a copy, so the changed message must be written back to its
    // place below.
    QJsonObject liked = d.messages["c1"][1].toObject();
    liked["reactions"] = QJsonArray{reaction};
    d.messages["c1"][1] = liked;
    // Unread counts are stored per user id; this gives Alice one unread message and Boris no
    // entry.
    QJsonObject unread{{"u1", 1}};
    d.chats["c1"]["unread"] = unread;
    d.chats["c7"]["unread"] = QJsonObject{};
    // Adds c8, c9 and c10, carrying on the numbering of the chats above.
    addChatListVariants(d);

    QJsonObject exhibition = story("s1", "u3", "Выставка в субботу", 3600);
    exhibition["views"] = 3;
    d.stories.append(exhibition);
    d.stories.append(story("s2", "u2", "Утро в горах", 7200));
    // Long expired, kept on Alice's profile.
    QJsonObject summer = story("s3", "u1", "Прошлым летом", 86400 * 40);
    // story() computes an end 39 days in the past but still marks it active, so both flags are set
    // by hand.
    summer["pinned"] = true;
    summer["active"] = false;
    d.stories.append(summer);

    // These come first in the catalogue. The rocket and the crown have a supply, which the serial
    // numbers on the wall below belong to.
    d.giftCatalogue.append(giftType("rose", "Роза", "🌹", "common", 10));
    d.giftCatalogue.append(giftType("bouquet", "Букет", "💐", "common", 25));
    d.giftCatalogue.append(giftType("cake", "Торт", "🎂", "rare", 50));
    d.giftCatalogue.append(giftType("teddy", "Мишка", "🧸", "rare", 75));
    d.giftCatalogue.append(giftType("rocket", "Ракета", "🚀", "epic", 150, 500));
    d.giftCatalogue.append(giftType("crown", "Корона", "👑", "legendary", 500, 100));
    addStyledGifts(d.giftCatalogue);
    // Alice's wall: ordinary gifts, a legendary one numbered in its edition, one made unique, one she hides
    // and one she pinned.
    const auto owned = [&d](const QString& id, const QString& type, const QString& from, qint64 secondsAgo,
                            QJsonObject extra = {}) {
        // Defaults for a gift on Alice's wall; the extra keys then add to them or replace them.
        QJsonObject gift{{"id", id},        {"gift_id", type},    {"owner_id", "u1"},
                         {"from_id", from}, {"anonymous", false}, {"text", ""},
                         {"hidden", false}, {"pinned", false},    {"created_at", isoSecondsAgo(secondsAgo)}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            gift[it.key()] = it.value();
        d.ownedGifts.insert(id, gift);
    };
    owned("og1", "rose", "u2", 86400 * 3, {{"text", "С днём рождения!"}});
    owned("og2", "bouquet", "u4", 86400 * 2);
    // from_id still holds the sender of an anonymous gift. The flag alone says that the name is to
    // be hidden, so whatever shows the gift has to respect it.
    owned("og3", "crown", "u3", 86400, {{"anonymous", true}, {"serial", 7}});
    owned("og4", "coffee", "u2", 86400 * 5, {{"text", "На бодрое утро"}});
    // The unique part is a nested object with its own number, backdrop and pattern, each of the
    // last two with a share in "pct".
    owned("og5", "teddy", "u3", 86400 * 9,
          {{"unique",
            QJsonObject{
                {"no", 3},
                {"backdrop",
                 QJsonObject{{"name", "Изумруд"}, {"pct", 8}, {"colors", QJsonArray{"#064E3B", "#10B981"}}}},
                {"pattern", QJsonObject{{"symbol", "❄"}, {"name", "Снежинки"}, {"pct", 15}}}}}});
    owned("og6", "cake", "u4", 86400 * 12, {{"hidden", true}});
    // Number 42 out of the supply of 500 in the catalogue.
    owned("og7", "rocket", "u2", 86400 * 20, {{"serial", 42}, {"pinned", true}, {"text", "К звёздам!"}});

    d.shopItems.append(shopItem("i1", "frame", "Золотая рамка", "rare", 120));
    d.shopItems.append(shopItem("i2", "wallpaper", "Звёздная ночь", "common", 80));
    QJsonObject aurora = shopItem("i3", "cover", "Северное сияние", "epic", 300);
    aurora["discount"] = 20;
    // A discount with an end in five days; the neon frame further down has one without an end.
    aurora["discount_until"] = isoSecondsIn(86400 * 5);
    // Must equal the id of the collection added below, as this is the only link between them.
    aurora["collection"] = "winter";
    aurora["featured"] = true;
    d.shopItems.append(aurora);
    QJsonObject snow = shopItem("i4", "effect", "Снегопад", "rare", 150);
    snow["premium_free"] = true;
    snow["collection"] = "winter";
    snow["is_new"] = true;
    d.shopItems.append(snow);
    QJsonObject dragon = shopItem("i5", "frame", "Драконья рамка", "legendary", 900);
    // With 38 of 50 sold, 12 are left. The comets below have 10 of 10 sold and so none left.
    dragon["supply"] = 50;
    dragon["sold"] = 38;
    dragon["premium_only"] = true;
    d.shopItems.append(dragon);
    d.shopItems.append(shopItem("i6", "wallpaper", "Утренний туман", "common", 0));
    // One item for each mark a card shows.
    QJsonObject sunset = shopItem("i17", "cover", "Закатный город", "rare", 200);
    // Some servers send times without a zone: UTC is meant.
    sunset["sale_until"] =
        QDateTime::currentDateTimeUtc().addSecs(2 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    d.shopItems.append(sunset);
    QJsonObject neon = shopItem("i18", "frame", "Неоновая рамка", "epic", 250);
    neon["discount"] = 20;
    neon["is_new"] = true;
    d.shopItems.append(neon);
    d.shopItems.append(shopItem("i19", "wallpaper", "Мятные волны", "rare", 90));
    QJsonObject comet = shopItem("i20", "effect", "Кометы", "legendary", 600);
    comet["supply"] = 10;
    comet["sold"] = 10;
    d.shopItems.append(comet);
    QJsonObject plain = shopItem("i21", "cover", "Старая обложка", "common", 40);
    // The key is missing altogether, which is different from an empty or null kind.
    plain.remove("kind");
    d.shopItems.append(plain);
    // A frame drawn over the avatar (transparent inside), an animated effect and a video cover; the
    // video file itself is made by the demo program at start, the preview is always here.
    QJsonObject amber = shopItem("i22", "frame", "Янтарное кольцо", "epic", 180);
    // On sale since yesterday, written without a zone (UTC).
    amber["sale_from"] =
        QDateTime::currentDateTimeUtc().addDays(-1).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    d.shopItems.append(amber);
    QJsonObject sparks = shopItem("i23", "effect", "Мерцание", "rare", 150);
    // Only the media address changes; preview_url still names shop_i23.png, which is drawn at the
    // end together with the others.
    sparks["media_url"] = QStringLiteral("/media/shop_i23.gif");
    sparks["media_kind"] = QStringLiteral("animation");
    d.shopItems.append(sparks);
    QJsonObject film = shopItem("i24", "cover", "Северный фильм", "legendary", 450);
    film["media_url"] = QStringLiteral("/media/shop_i24.mp4");
    film["media_kind"] = QStringLiteral("video");
    d.shopItems.append(film);
    d.shopCollections.append(QJsonObject{{"id", "winter"},
                                         {"title", "Зимняя коллекция"},
                                         {"subtitle", "Снег, сияние и уют"},
                                         {"banner_url", "/media/banner_winter.png"},
                                         {"banner_kind", "image"},
                                         {"colors", QJsonArray{"#1E3A8A", "#60A5FA"}},
                                         // A start with the zone of Moscow, a week ago.
                                         {"sale_from", QDateTime::currentDateTimeUtc()
                                                           .addDays(-7)
                                                           .toOffsetFromUtc(3 * 3600)
                                                           .toString(Qt::ISODate)},
                                         {"sale_until", QJsonValue::Null},
                                         {"active", true},
                                         {"featured", true},
                                         {"sort", 0}});
    // Alice owns the starry night and wears the mint waves in her chats.
    d.inventory["u1"] = QJsonObject{{"i2", false}, {"i19", true}};

    // uses_left is a number on the code itself, not one per user.
    d.promos.append(QJsonObject{{"code", "WELCOME"}, {"days", 7}, {"coins", 50}, {"uses_left", 100}});
    // Crystals only: no days of premium.
    d.promos.append(QJsonObject{{"code", "CRYSTALS50"}, {"days", 0}, {"coins", 50}, {"uses_left", 100}});
    // A code with a slash: its path segment must be encoded.
    d.promos.append(QJsonObject{{"code", "A/B"}, {"days", 30}, {"coins", 0}, {"uses_left", 1}});
    // Premium days only, and a code that gives nothing at all.
    d.promos.append(QJsonObject{{"code", "DAYS30"}, {"days", 30}, {"coins", 0}, {"uses_left", 100}});
    // A known code with nothing to give, which is a different case from an unknown code.
    d.promos.append(QJsonObject{{"code", "NOTHING"}, {"days", 0}, {"coins", 0}, {"uses_left", 100}});
    // Reports as the console meets them: complete, about a chat only, and with nothing but a time.
    d.reports.append(QJsonObject{{"id", "r1"},
                                 {"target_id", "u4"},
                                 {"target_name", "Григорий"},
                                 {"chat_id", "c1"},
                                 {"chat_title", "Борис"},
                                 {"reason", "Спам в личных сообщениях"},
                                 {"time", isoSecondsAgo(3600)},
                                 {"created_at", isoSecondsAgo(3600)}});
    // There is no target person and the reason is present but empty.
    d.reports.append(QJsonObject{{"id", "r2"},
                                 {"chat_id", "c4"},
                                 {"chat_title", "Новости Quorvane"},
                                 {"reason", ""},
                                 {"created_at", isoSecondsAgo(7200)}});
    // Neither a target, nor a chat, nor a reason, so a reader must cope with each of these keys
    // missing.
    d.reports.append(QJsonObject{{"id", "r3"}, {"created_at", isoSecondsAgo(86400)}});
    d.builtinBots.append(QJsonObject{
        {"id", "u6"}, {"display_name", "Погодный бот"}, {"bio", "Прогноз погоды"}, {"emoji", "⛅"}});

    // The wallet's history is newest first, so the loop below appends ever older entries to the
    // end.
    d.coinHistory["u1"] = QJsonArray{
        QJsonObject{{"amount", 100},
                    {"kind", "daily"},
                    {"title", "Ежедневный бонус"},
                    {"created_at", isoSecondsAgo(86400)}},
        QJsonObject{{"amount", -80},
                    {"kind", "shop"},
                    {"title", "Звёздная ночь"},
                    {"created_at", isoSecondsAgo(86400 * 2)}},
    };
    // A long history, older than the two above: more entries than the wallet lists.
    const QStringList historyKinds{"daily", "gift", "convert", "premium", "promo", "purchase"};
    // Together with the two above this makes 50 entries, titled 3 to 50 and aged 3 to 50 days.
    for (int i = 0; i < 48; ++i) {
        const QString kind = historyKinds.at(i % historyKinds.size());
        // Income and spending alternate: i = 0 gives 10, i = 1 gives -23, i = 2 gives 20 and i =
        // 47 gives -161. As there are six kinds, "daily", "convert" and "promo" are always income
        // here and the other three are spending.
        const qint64 amount = i % 2 == 0 ? 10 + i * 5 : -(20 + i * 3);
        d.coinHistory["u1"].append(QJsonObject{{"amount", amount},
                                               {"kind", kind},
                                               {"title", QStringLiteral("Запись %1").arg(i + 3)},
                                               {"created_at", isoSecondsAgo(86400LL * (3 + i))}});
    }
    // The current release, stored by platform; both download addresses are null.
    d.releases = QJsonObject{{"windows", QJsonObject{{"version", "1.0.11"},
                                                     {"build", 11},
                                                     {"mandatory", false},
                                                     {"notes", "Первый выпуск"},
                                                     {"released_at", isoSecondsAgo(86400LL * 12)},
                                                     {"url", QJsonValue::Null},
                                                     {"url_telegram", QJsonValue::Null}}}};
    // The same build is entered in the history too, so the two lists agree from the start.
    d.releaseHistory = QJsonArray{QJsonObject{{"platform", "windows"},
                                              {"version", "1.0.11"},
                                              {"build", 11},
                                              {"notes", "Первый выпуск"},
                                              {"at", isoSecondsAgo(86400LL * 12)},
                                              {"by", "Администратор"}}};

    // File name, top colour and bottom colour. The names have to match the /media/ addresses in
    // the records above, or those pictures wouldn't be found.
    const QList<std::tuple<QString, quint32, quint32>> pictures{
        {"avatar_u1.png", 0xF472B6, 0x7C3AED}, {"avatar_u2.png", 0x38BDF8, 0x1D4ED8},
        {"avatar_u3.png", 0xFDE68A, 0xF97316}, {"story1.png", 0xA7F3D0, 0x065F46},
        {"story2.png", 0xBFDBFE, 0x1E3A8A},    {"story3.png", 0xFECACA, 0x9F1239},
        {"shop_i1.png", 0xFDE047, 0xB45309},   {"shop_i2.png", 0x312E81, 0x020617},
        {"shop_i3.png", 0x34D399, 0x6D28D9},   {"shop_i4.png", 0xE0F2FE, 0x7DD3FC},
        {"shop_i5.png", 0xF87171, 0x450A0A},   {"shop_i6.png", 0xE5E7EB, 0x9CA3AF},
        {"shop_i17.png", 0xFB923C, 0x7C2D12},  {"shop_i18.png", 0xF0ABFC, 0x0E7490},
        {"shop_i19.png", 0x99F6E4, 0x0F766E},  {"shop_i20.png", 0xFEF08A, 0x1E1B4B},
        {"shop_i21.png", 0xD6D3D1, 0x57534E},  {"shop_i23.png", 0xC4B5FD, 0x4C1D95},
        {"shop_i24.png", 0x0EA5E9, 0x0C4A6E},  {"banner_winter.png", 0x1E3A8A, 0x60A5FA}};
    for (const auto& [name, top, bottom] : pictures)
        d.media.insert(name, gradientPng(top, bottom));
    // Drawn apart from the gradients, because this frame lies over an avatar and needs a clear
    // middle.
    d.media.insert(QStringLiteral("shop_i22.png"), ringPng(0xF59E0B));
    // The moving file of i23; its still preview with the same number came from the table above.
    d.media.insert(QStringLiteral("shop_i23.gif"), loopingGif());
    return d;
}
