/*
 * Builds one direct chat between u1 and u2 whose messages cover the kinds of media content,
 * together with the files they point to. The small builders each return only the keys that set one
 * kind apart, and add() lays those over a plain seeded message and appends it. Files go into the
 * media table and messages refer to them by "/media/" plus the name, so both sides must use the
 * same name constants. The messages are dated by a shared countdown, which makes the order of the
 * add() calls the order in the chat.
 */
#include "media_showcase.h"
#include "message_seed.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

namespace mediashowcase {

namespace {

// Takes the seeded text message, changes its kind, then applies the fields last, so they win over
// any key set before.
void add(DemoData& d, const QString& id, const QString& sender, const QString& kind, const QString& text,
         qint64 ago, const QJsonObject& fields = {}) {
    QJsonObject r = seed::message(d, id, kMediaChat, sender, text, ago);
    r["kind"] = kind;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        r[it.key()] = it.value();
    // The array is changed as a copy and has to be stored back, or the new message would be lost.
    QJsonArray list = d.messages.value(kMediaChat);
    list.append(r);
    d.messages[kMediaChat] = list;
}

// The call data sits two levels down, under "extra" and then "call".
QJsonObject call(const QString& status, bool video, double duration = 0) {
    return QJsonObject{
        {"extra",
         QJsonObject{{"call", QJsonObject{{"status", status}, {"video", video}, {"duration", duration}}}}}};
}

// Two nested objects share the name "gift": the outer one describes this copy (serial, anonymous,
// from_quorvane), the inner one its type (rarity, title, supply).
QJsonObject gift(const QString& rarity, const QString& title, int serial, bool anonymous, bool fromService) {
    return QJsonObject{{"extra", QJsonObject{{"gift", QJsonObject{{"gift", QJsonObject{{"rarity", rarity},
                                                                                       {"title", title},
                                                                                       {"supply", 1000}}},
                                                                  {"serial", serial},
                                                                  {"anonymous", anonymous},
                                                                  {"from_quorvane", fromService}}}}}};
}

// Both kinds of story point at the painted photo; only "kind" tells a video from an image.
QJsonObject showcaseStory(const QString& ownerId, const QString& ownerName, bool video) {
    return QJsonObject{{"extra", QJsonObject{{"story", QJsonObject{{"owner_id", ownerId},
                                                                   {"owner_name", ownerName},
                                                                   {"media_url", QString("/media/" + kPhoto)},
                                                                   {"kind", video ? "video" : "image"}}}}}};
}

// The "file_name" key is left out altogether when no name is given, as for photos and voice notes.
QJsonObject media(const QString& name, const QString& fileName = QString()) {
    QJsonObject o{{"media_url", QString("/media/" + name)}};
    if (!fileName.isEmpty()) o["file_name"] = fileName;
    return o;
}

} // namespace

QByteArray paintPicture(int width, int height, QRgb from, QRgb to) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor::fromRgb(from));
    g.setColorAt(1, QColor::fromRgb(to));
    // A new QImage starts with undefined pixels, so this fill has to cover the whole picture
    // before anything is drawn on it.
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 120));
    p.setPen(Qt::NoPen);
    // The radius is a quarter of the shorter side, so the circle fits either orientation: 1200 by
    // 800 gives 200, 600 by 1000 gives 150.
    const int r = qMin(width, height) / 4;
    p.drawEllipse(QPoint(width / 2, height / 2), r, r);
    // Painting is finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void addMediaShowcase(DemoData& d, const Makers& makers, const QString& outsideBase) {
    d.media.insert(kPhoto, paintPicture(1200, 800, 0xFF3B82F6, 0xFFA855F7));
    d.media.insert(kTallPhoto, paintPicture(600, 1000, 0xFF22C55E, 0xFF0EA5E9));
    // Calling an empty std::function throws, hence the checks. Without a maker the file is not
    // stored, but the messages that point to it are still added.
    if (makers.video) d.media.insert(kVideo, makers.video());
    if (makers.voice) d.media.insert(kVoice, makers.voice());

    d.chats.insert(
        kMediaChat,
        QJsonObject{{"id", kMediaChat},
                    {"type", "direct"},
                    {"title", "Медиа"},
                    {"avatar_url", QJsonValue::Null},
                    {"unread_count", 0},
                    {"member_ids", QJsonArray{"u1", "u2"}},
                    {"owner_id", "u1"},
                    {"created_at", QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate)},
                    {"ttl_seconds", 0},
                    {"members_can_send", true},
                    {"e2e", false}});
    // Clears messages left from an earlier run, so ids are not repeated.
    d.messages.insert(kMediaChat, QJsonArray{});

    qint64 ago = 4000;
    // Subtracts first and then answers, so the first message is 3940 seconds old and each later
    // one a minute younger. With the outside photo there are 36 messages and the last is 1840
    // seconds old; adding many more would bring the age down towards zero.
    auto next = [&ago] { return ago -= 60; };
    add(d, "md_photo_in", "u2", "image", "", next(), media(kPhoto));
    add(d, "md_photo_own", "u1", "image", "", next(), media(kTallPhoto));
    if (!outsideBase.isEmpty())
        add(d, "md_photo_outside", "u2", "image", "", next(),
            QJsonObject{{"media_url", QString(outsideBase + "/media/" + kPhoto)}});
    // Nothing is stored here under this name, which gives a photo that fails to load.
    add(d, "md_photo_broken", "u2", "image", "", next(), media("missing.png"));
    add(d, "md_video_in", "u2", "video", "", next(), media(kVideo, "прогулка.mp4"));
    add(d, "md_video_own", "u1", "video", "", next(), media(kVideo, "clip.mp4"));
    // The file messages reuse the photo's bytes under other names, so the extension in "file_name"
    // differs from the one in the address.
    add(d, "md_file_in", "u2", "file", "", next(), media(kPhoto, "отчёт.final.pdf"));
    add(d, "md_file_own", "u1", "file", "", next(), media(kPhoto, "archive.backup"));
    add(d, "md_voice_in", "u2", "voice", "wave:2000:0123456789abcdefghijklmnopqrstuv", next(), media(kVoice));
    add(d, "md_voice_own", "u1", "voice", "wave:2000:vutsrqponmlkjihgfedcba9876543210", next(),
        media(kVoice));

    const QStringList statuses = {"missed", "busy", "declined", "failed", "completed"};
    int n = 0;
    for (const QString& status : statuses) {
        // Five statuses, without and with video, from both sides make 20 records. The number n is
        // shared by the received and the own message of a pair: 0 is missed without video, 1
        // missed with video, 9 completed with video.
        for (const bool video : {false, true}) {
            // Only a completed call has a length, and it is deliberately not a whole number.
            const double duration = status == "completed" ? 125.4 : 0;
            add(d, QStringLiteral("md_call_in_%1").arg(n), "u2", "call", "", next(),
                call(status, video, duration));
            add(d, QStringLiteral("md_call_own_%1").arg(n), "u1", "call", "", next(),
                call(status, video, duration));
            ++n;
        }
    }

    add(d, "md_gift_common", "u2", "gift", "С днём рождения!", next(),
        gift("common", "Плюшевый мишка", 12, false, false));
    // The text is nothing but spaces, which differs from the empty text of the next gift. The
    // record still names u2 as its sender although the gift is marked anonymous.
    add(d, "md_gift_rare", "u2", "gift", "   ", next(), gift("rare", "Ракета", 7, true, false));
    add(d, "md_gift_epic", "u5", "gift", "", next(), gift("epic", "Кристалл", 3, false, true));
    add(d, "md_gift_legendary", "u1", "gift", "Тебе!", next(), gift("legendary", "Корона", 1, true, false));

    // The owner is u1 by id while the owner name says somebody else, so only the id shows that
    // this is u1's own story.
    add(d, "md_story_own", "u2", "text", "Классная история!", next(), showcaseStory("u1", "Кто-то другой", false));
    add(d, "md_story_other", "u1", "text", "Где это?", next(), showcaseStory("u2", "Борис", true));
}

} // namespace mediashowcase
