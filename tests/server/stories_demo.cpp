/*
 * Fills the demo data with a fixed set of stories, and gives tests the means to announce stories,
 * delay or fail requests and read back which views were posted. Each story starts from one plain
 * template and is changed in the few fields that make its case before it is appended. The data
 * helpers change DemoData alone and send nothing; the server helpers send frames, queue faults or
 * read the request log. A test that adds a story while clients are connected therefore has to
 * announce it as well.
 */
#include "stories_demo.h"

#include "test_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace storiesdemo {

namespace {

QString ago(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate);
}

// A story lives 86400 seconds from its creation: one made 600 seconds ago expires in 85800. With
// an age above a day the expiry falls in the past, which is how the inactive story gets its dates.
QJsonObject demoStory(const QString& id, const QString& userId, const QString& caption, qint64 secondsAgo,
                  const QString& picture = QStringLiteral("story2.png")) {
    return QJsonObject{
        {"id", id},
        {"user_id", userId},
        {"media_url", QString("/media/" + picture)},
        {"kind", "image"},
        {"caption", caption},
        {"audience", "all"},
        {"pinned", false},
        {"active", true},
        {"created_at", ago(secondsAgo)},
        {"expires_at", QDateTime::currentDateTimeUtc().addSecs(86400 - secondsAgo).toString(Qt::ISODate)},
        {"overlays", QJsonArray{}},
        {"music_url", QJsonValue::Null},
        {"music_title", QJsonValue::Null},
        {"viewers", QJsonArray{}}};
}

QJsonObject text(const QString& words, const QString& style, const QString& color, double y,
                 const QString& font = QStringLiteral("Manrope")) {
    return QJsonObject{{"type", "text"}, {"text", words}, {"style", style}, {"font", font}, {"color", color},
                       {"x", 0.5},       {"y", y},        {"scale", 1.0},   {"rot", 0.0}};
}

// Takes the record by value, so the caller's object stays as it was; place keys already in it are
// overwritten.
QJsonObject placed(QJsonObject record, double x, double y, double scale = 1.0, double rot = 0.0) {
    record["x"] = x;
    record["y"] = y;
    record["scale"] = scale;
    record["rot"] = rot;
    return record;
}

} // namespace

// The texts share x 0.5 and are told apart by y, which runs from 0.06 to 0.53. The stickers, emoji
// and chips below them, from 0.62 to 0.93, are also spread sideways. Keep the steps when adding
// one, or overlays will cover each other.
QJsonArray everyOverlay() {
    return QJsonArray{
        text("Просто текст", "plain", "#FFFFFF", 0.06),
        text("В рамке", "box", "#FFE14D", 0.13),
        text("Неон", "neon", "#FF4D6D", 0.2),
        text("Контур", "outline", "#FFE14D", 0.27, "Unbounded"),
        text("Радуга", "gradient", "#FFFFFF", 0.34),
        text("Волна\nи ещё", "wave", "#3ABEFF", 0.43, "Caveat"),
        text("печатаю…", "typewriter", "#2EE59D", 0.53),
        placed({{"type", "sticker"}, {"id", "st_cat"}}, 0.2, 0.66, 0.6),
        placed({{"type", "sticker"}, {"id", "quorvane"}}, 0.65, 0.62, 0.8, -0.1),
        placed({{"type", "sticker"}, {"id", "cool"}}, 0.7, 0.72),
        placed({{"type", "sticker"}, {"id", "hello"}}, 0.3, 0.8),
        placed({{"type", "emoji"}, {"emoji", "🎉"}}, 0.85, 0.85, 0.7),
        placed({{"type", "weather"},
                {"temp", 21.5},
                {"emoji", "☀️"},
                {"text", "Ясно"},
                {"city", "Казань"},
                {"style", "glass"}},
               0.3, 0.92),
        placed({{"type", "time"}, {"time", "12:45"}, {"date", "15 декабря"}, {"style", "solid"}}, 0.75, 0.93),
    };
}

// The ids are fixed and the stories are appended without a look at what is there, so call this
// once for each DemoData.
void addStoriesDemo(DemoData& d, const QByteArray& video) {
    if (!video.isEmpty()) d.media.insert(kVideo, video);

    QJsonObject own = demoStory(kOwn, "u1", "Мои наклейки", 600, "story1.png");
    own["overlays"] = everyOverlay();
    d.stories.append(own);
    // Twenty days old, so its expiry lies nineteen days back.
    QJsonObject inactive = demoStory(kInactive, "u1", "Весной", 86400 * 20, "story3.png");
    inactive["active"] = false;
    inactive["pinned"] = true;
    d.stories.append(inactive);

    d.stories.append(demoStory(kUnseen, "u2", "Новый велосипед", 900));
    QJsonObject contacts = demoStory(kContacts, "u2", "Только своим", 1200, "story3.png");
    contacts["audience"] = "contacts";
    d.stories.append(contacts);
    QJsonObject clip = demoStory(kVideoStory, "u2", "Прогулка", 1500);
    // The kind and the address change together, as the template describes a picture.
    clip["kind"] = "video";
    clip["media_url"] = QString("/media/" + kVideo);
    d.stories.append(clip);
    QJsonObject music = demoStory(kMusic, "u2", "Под музыку", 1800, "story1.png");
    music["music_url"] = "/media/sd_tune.m4a";
    music["music_title"] = "Летний вечер";
    d.stories.append(music);

    QJsonObject seen = demoStory(kSeen, "u3", "Уже смотрели", 2400, "story1.png");
    // An entry for u1 among the viewers is what marks the story as seen by that user; the null
    // reaction means seen without reacting.
    seen["viewers"] = QJsonArray{QJsonObject{{"user_id", "u1"}, {"reaction", QJsonValue::Null}}};
    d.stories.append(seen);
    QJsonObject pinned = demoStory(kPinned, "u3", "Закреплённая", 3000, "story3.png");
    pinned["pinned"] = true;
    pinned["viewers"] = QJsonArray{QJsonObject{{"user_id", "u1"}, {"reaction", "🔥"}}};
    d.stories.append(pinned);

    QJsonObject hidden = demoStory(kHidden, kHiddenUser, "Только в профиле", 3600);
    hidden["feed_hidden"] = true;
    d.stories.append(hidden);
}

// Sends the frame and nothing else: the stories in the data stay as they are, and a client that
// connects later does not get it.
void announceNew(TestServer& server, const QString& storyId) {
    server.sendToAll(QJsonObject{{"type", "story_new"}, {"story_id", storyId}});
}

void announceDeleted(TestServer& server, const QString& storyId) {
    server.sendToAll(QJsonObject{{"type", "story_deleted"}, {"story_id", storyId}});
}

void slowFeed(TestServer& server, int delayMs, int times) {
    TestServer::Fault fault;
    fault.method = QStringLiteral("GET");
    // Anchored at both ends, so /stories/user/<id> and the view requests keep their speed. With no
    // status set in the fault, the usual answer is sent, only late.
    fault.path = QRegularExpression(QStringLiteral("^/stories$"));
    fault.delayMs = delayMs;
    fault.times = times;
    server.addFault(fault);
}

QList<ViewPost> viewPosts(const TestServer& server) {
    static const QRegularExpression viewPath(QStringLiteral("^/stories/([^/]+)/view$"));
    QList<ViewPost> posts;
    for (const TestServer::Request& request : server.requests()) {
        const QRegularExpressionMatch match = viewPath.match(request.path);
        if (request.method != QLatin1String("POST") || !match.hasMatch()) continue;
        // Only the exact value "true" counts; a request without the query item reads as not
        // stealth.
        posts.append({match.captured(1), request.query.queryItemValue(QStringLiteral("stealth")) == "true"});
    }
    return posts;
}

void addViewers(DemoData& data, const QString& storyId, const QList<QPair<QString, QJsonValue>>& viewers) {
    for (QJsonObject& demoStory : data.stories) {
        if (demoStory.value("id").toString() != storyId) continue;
        QJsonArray list = demoStory.value("viewers").toArray();
        // Counts up with each viewer: the first viewed 60 seconds ago, the second 120, the third
        // 180.
        int minutes = 1;
        for (const auto& [userId, reaction] : viewers)
            list.append(
                QJsonObject{{"user_id", userId}, {"viewed_at", ago(60 * minutes++)}, {"reaction", reaction}});
        // toArray() gave a copy, so the longer list has to be put back. Earlier viewers stay in
        // front; an unknown story id changes nothing.
        demoStory["viewers"] = list;
    }
}

void faultNext(TestServer& server, const QString& method, const QString& pathPattern, int status, int delayMs,
               int times) {
    TestServer::Fault fault;
    fault.method = method;
    // The pattern may match anywhere in the path: "/stories" would also catch /stories/<id>/view,
    // so anchor it with ^ and $ to hit one path.
    fault.path = QRegularExpression(pathPattern);
    fault.delayMs = delayMs;
    // Leaving the status unset is what lets the request through to its normal handler.
    if (status > 0) {
        fault.status = status;
        fault.body = QJsonDocument(QJsonObject{{"detail", QStringLiteral("Сбой сервера")}}).toJson();
    }
    fault.times = times;
    server.addFault(fault);
}

} // namespace storiesdemo
