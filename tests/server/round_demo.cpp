/*
 * Builds a group chat of round video notes from one table of seeds, which also answers what length
 * a note's text names. Each seed becomes a message, and its clip is stored under the name the
 * message's address points to, except for the one note that stays without a file.
 */
#include "round_demo.h"
#include "message_seed.h"

#include "media/test_media.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace rounddemo {

namespace {

struct RoundSeed {
    QString id;
    QString sender;
    int ms;
    QString text;
};

QList<RoundSeed> roundSeeds() {
    return {
        {kOwnFirst, "u1", 2000, "round:2000"}, {kBoris, "u2", 2000, "round:2000"},
        {kNoLength, "u3", 1000, "round:"},     {kOwnSecond, "u1", 1000, "round:1000"},
        {kVera, "u3", 1000, "round:1000"},     {kMissing, "u2", 1000, "round:1000"},
    };
}

// Clips are kept by length, so the five stored notes need only two videos, of 1000 and 2000 ms. A
// failure returns empty bytes and is not remembered, so the next call tries again.
QByteArray makeClip(int ms) {
    static QHash<int, QByteArray> made; // one file per length for the whole run
    if (made.contains(ms)) return made.value(ms);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/round.mp4");
    if (!dir.isValid() || !testmedia::makeVideo(path, ms, {240, 240})) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    made.insert(ms, file.readAll());
    return made.value(ms);
}

} // namespace

QString mediaName(const QString& messageId) {
    return QStringLiteral("round_") + messageId + QStringLiteral(".mp4");
}

// Skips the six characters of "round:", so "round:2000" gives 2000; "round:" leaves an empty text,
// which converts to 0.
int lengthOf(const QString& messageId) {
    for (const RoundSeed& note : roundSeeds())
        if (note.id == messageId) return note.text.mid(6).toInt();
    return 0;
}

bool addRoundChat(DemoData& d) {
    const QStringList members{"u1", "u2", "u3"};
    QJsonObject chat = DemoData::makeChat(kChat, "group", "Кружочки", members, 2 * 86400);
    chat["invite_code"] = "invroundcode";
    d.chats.insert(kChat, chat);
    QJsonArray list;
    const QList<RoundSeed> all = roundSeeds();
    bool ok = true;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const RoundSeed& note = all.at(i);
        if (note.id != kMissing) {
            const QByteArray clip = makeClip(note.ms);
            // One failure keeps `ok` false, yet the loop goes on, so the chat still gets all its
            // messages.
            ok = ok && !clip.isEmpty();
            d.media.insert(mediaName(note.id), clip);
        }
        // Ages run from 600 seconds for the first note down to 300 for the sixth, oldest first.
        QJsonObject message = seed::message(d, note.id, kChat, note.sender, note.text, 600 - 60 * i);
        message["kind"] = "round";
        message["media_url"] = QString(QStringLiteral("/media/") + mediaName(note.id));
        list.append(message);
    }
    d.messages.insert(kChat, list);
    return ok;
}

} // namespace rounddemo
