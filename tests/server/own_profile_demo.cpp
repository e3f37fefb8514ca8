/*
 * Seeds chats in which u1 has different roles, a long run of chats owned by u1, and a person whose
 * privacy setting concerns gifts. The three entry points are independent of each other and write
 * straight into DemoData, without creating any messages. The chats all pass through one helper
 * that makes the first member the owner, so the order of a member list decides the role; special
 * settings are added to the stored record afterwards.
 */
#include "own_profile_demo.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>

namespace ownprofiledemo {

namespace {

// Counts backwards: 60 means a minute ago, and a negative number would lie in the future.
QString ownProfileIso(qint64 secondsAgo) {
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

// The member list must not be empty, since its first entry becomes the owner. A chat already
// stored under the id is replaced.
void addOwnProfileChat(DemoData& d, const QString& id, const QString& type, const QString& title,
                       const QStringList& members, qint64 secondsAgo) {
    d.chats.insert(id, QJsonObject{{"id", id},
                                   {"type", type},
                                   {"title", title},
                                   {"avatar_url", QJsonValue::Null},
                                   {"unread_count", 0},
                                   {"member_ids", QJsonArray::fromStringList(members)},
                                   {"owner_id", members.first()},
                                   {"description", ""},
                                   {"handle", ""},
                                   {"created_at", ownProfileIso(secondsAgo)},
                                   {"ttl_seconds", 0},
                                   {"is_verified", false},
                                   {"members_can_send", true},
                                   {"members_can_add", false},
                                   {"e2e", false},
                                   {"invite_code", QStringLiteral("inv%1code").arg(id)}});
}

// A soft diagonal gradient with a pale sun, as a PNG.
QByteArray ownProfileCoverPicture() {
    // The pixels are undefined until the gradient fill below covers them all.
    QImage image(QSize(720, 720), QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 720, 720);
    sky.setColorAt(0, QColor(0x3A, 0x1C, 0x71));
    sky.setColorAt(0.55, QColor(0xD7, 0x6D, 0x77));
    sky.setColorAt(1, QColor(0xFF, 0xAF, 0x7B));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 200, 170));
    p.drawEllipse(QPointF(500, 230), 90, 90);
    // The painter is ended before the image is saved, so that it no longer holds the image.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void addOwnChats(DemoData& d) {
    d.media.insert(kCoverFile, ownProfileCoverPicture());
    // Here u1 comes first and owns the channel. The ages grow by a day from chat to chat, which
    // keeps the creation times apart.
    addOwnProfileChat(d, kOwnChannel, "channel", "Заметки Алисы", {"u1", "u2", "u3"}, 86400 * 20);
    // u2 is listed first and owns this group, so u1 is only a member until the next line makes u1
    // an administrator.
    addOwnProfileChat(d, kAdminGroup, "group", "Книжный клуб", {"u2", "u1", "u3", "u4", "u5"}, 86400 * 21);
    // This has to follow the insert: on a missing chat operator[] would create a record with this
    // one key, and a later insert would overwrite it.
    d.chats[kAdminGroup]["admin_ids"] = QJsonArray{"u1"};
    // Owned by u3, with no "admin_ids" key, which leaves u1 a plain member.
    addOwnProfileChat(d, kMemberGroup, "group", "Соседи", {"u3", "u1"}, 86400 * 22);
    addOwnProfileChat(d, kNoCountGroup, "group", "Без счётчика", {"u1", "u2"}, 86400 * 23);
    d.chats[kNoCountGroup]["hide_member_count"] = true;
}

void addManyOwnChats(DemoData& d, int count) {
    for (int i = 0; i < count; ++i) {
        // Every third one is a channel, starting with the first: a count of 4 gives channel,
        // group, group, channel.
        const QString type = i % 3 == 0 ? QStringLiteral("channel") : QStringLiteral("group");
        // Ids count from 0 and titles from 1, so "own0" is titled with number 1. Adding i seconds
        // to the 40 days makes each chat a second older than the one before.
        addOwnProfileChat(d, QStringLiteral("own%1").arg(i), type, QStringLiteral("Сообщество %1").arg(i + 1),
                          {"u1", "u2"}, 86400 * 40 + i);
    }
}

void addGiftHider(DemoData& d) {
    QJsonObject zoya = DemoData::makeUser(kGiftHider, "zoya", "Зоя", "zoya@example.com");
    // Replaces the whole privacy object, so "gifts" is the only key left in it. It is set before
    // the insert because the map keeps its own copy of the record.
    zoya["privacy"] = QJsonObject{{"gifts", "none"}};
    d.users.insert(kGiftHider, zoya);
    // The password makes it possible to sign in as this person too, and not just to look at the
    // profile.
    d.passwords.insert(kGiftHider, "password1");
    for (int i = 0; i < 2; ++i) {
        const QString id = QStringLiteral("og_hider%1").arg(i);
        // Neither gift is marked hidden itself, so the privacy setting above is the only thing
        // here that speaks against showing them. The rose is one day old, the cake two.
        d.ownedGifts.insert(id, QJsonObject{{"id", id},
                                            {"gift_id", i == 0 ? "rose" : "cake"},
                                            {"owner_id", kGiftHider},
                                            {"from_id", "u2"},
                                            {"anonymous", false},
                                            {"text", ""},
                                            {"hidden", false},
                                            {"pinned", false},
                                            {"created_at", ownProfileIso(86400 * (i + 1))}});
    }
}

} // namespace ownprofiledemo
