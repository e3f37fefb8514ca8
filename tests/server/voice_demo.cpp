/*
 * Fills the in-memory data with one group chat of seven voice messages whose sounds are generated
 * at run time, and builds faults that hit the download of a single note. One note table feeds the
 * chat builder, the name lookup and the fault pattern, so an id leads to the same file name in all
 * three. The chat has to be added before a download is cut off, because that helper measures the
 * stored sound at the moment it is called.
 */
#include "voice_demo.h"
#include "message_seed.h"
#include "test_server.h"

#include "media/test_media.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace voicedemo {

namespace {

struct Note {
    QString id;
    QString sender;
    int ms;
    QString text;
    QString name;
};

// Built anew on each call, in list order: the position in this table also decides the message's
// place in the chat.
QList<Note> notes() {
    const QString bars = QString(24, QLatin1Char('6')) + QString(24, QLatin1Char('v'));
    QString foreign;
    // Steps of 7 modulo 32 visit every symbol before repeating, so neighbouring bars differ: 0, 7,
    // e, l, s, 3 and so on for 300 bars, against 48 in the other waves.
    for (int i = 0; i < 300; ++i)
        foreign.append(QLatin1Char("0123456789abcdefghijklmnopqrstuv"[(i * 7) % 32]));
    return {
        {kOwnFirst, "u1", 3000, "wave:3000:" + bars, "voice_v1.m4a"},
        {kBorisA, "u2", 3000, "wave:3000:" + bars, "voice_v2.m4a"},
        {kOwnSecond, "u1", 2000, "wave:2000:" + bars, "voice_v3.m4a"},
        {kVeraB, "u3", 2000, "", "voice_v4.m4a"},
        {kBorisC, "u2", 2000, "wave:2000:" + foreign, "voice_v5_noext"},
        {kOwnLast, "u1", 1000, "wave:1000:" + bars, "voice_v6.m4a"},
        {kVeraLast, "u3", 1000, "wave:1000:" + bars, "voice_v7.m4a"},
    };
}

// Returns an empty array when the sound can't be made or read. Failures are not cached, so the
// next call tries again. The bytes are kept in memory because the temporary directory is deleted
// on return.
QByteArray makeSound(int ms) {
    static QHash<int, QByteArray> made; // one file per length for the whole run
    if (made.contains(ms)) return made.value(ms);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/note.m4a");
    if (!dir.isValid() || !testmedia::makeAudio(path, ms)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    made.insert(ms, file.readAll());
    return made.value(ms);
}

TestServer::Fault mediaFault(const QString& messageId, int times) {
    TestServer::Fault fault;
    fault.method = QStringLiteral("GET");
    // Escaping makes the dot in "voice_v1.m4a" match only a dot, and the anchors keep the fault
    // off every other note.
    fault.path = QRegularExpression(QStringLiteral("^/media/") +
                                    QRegularExpression::escape(mediaName(messageId)) + "$");
    fault.times = times;
    return fault;
}

} // namespace

// An unknown id gives an empty name.
QString mediaName(const QString& messageId) {
    for (const Note& note : notes()) {
        if (note.id == messageId) return note.name;
    }
    return {};
}

bool addVoiceChat(DemoData& d) {
    const QStringList members{"u1", "u2", "u3"};
    QJsonObject chat = DemoData::makeChat(kChat, "group", "Голосовые", members, 2 * 86400);
    chat["invite_code"] = "invvoicecode";
    d.chats.insert(kChat, chat);
    QJsonArray list;
    const QList<Note> all = notes();
    bool ok = true;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Note& note = all.at(i);
        const QByteArray sound = makeSound(note.ms);
        // A failed sound does not stop the loop: the note is still added with empty media, and
        // only the result tells the caller.
        ok = ok && !sound.isEmpty();
        d.media.insert(note.name, sound);
        // The last argument falls by 60 per note, from 600 for the first to 240 for the seventh.
        QJsonObject message = seed::message(d, note.id, kChat, note.sender, note.text, 600 - 60 * i);
        message["kind"] = "voice";
        message["media_url"] = QString(QStringLiteral("/media/") + note.name);
        list.append(message);
    }
    d.messages.insert(kChat, list);
    return ok;
}

void slowDownload(TestServer& server, const QString& messageId, int delayMs, int times) {
    TestServer::Fault fault = mediaFault(messageId, times);
    fault.delayMs = delayMs;
    server.addFault(fault);
}

void cutOffMidBody(TestServer& server, const QString& messageId, int times) {
    const QByteArray whole = server.data().media.value(mediaName(messageId));
    TestServer::Fault fault = mediaFault(messageId, times);
    fault.status = 200;
    // Integer division rounds down: of 1001 bytes, 500 are sent while the header announces 1001.
    fault.body = whole.left(whole.size() / 2);
    fault.headers = {{"Content-Length", QByteArray::number(whole.size())}};
    // Keeps the server from announcing the length of the shortened body, so the full length in the
    // header above is the one the client sees.
    fault.unannounced = true;
    server.addFault(fault);
}

} // namespace voicedemo
