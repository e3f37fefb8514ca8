// Stories, outside content (GIFs, music, translation, built-in bots), own bots and the version check.
#include "routes.h"

#include "media/test_gif.h"
#include "media/test_media.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <QUuid>

using namespace routes;

namespace {

// Counted over a rolling 24 hours and not per calendar day, as limitsFor shows.
constexpr int kStoriesPerDay = 3;
constexpr int kPremiumStoriesPerDay = 10;

// Works the allowance out afresh from data.stories on each call and keeps no counter, so deleting
// a story from the last day gives its place back. next_at stays null while places are left. A free
// user who posted at 10:00, 12:00 and 15:00 has left 0 and next_at 10:00 the next day, when the
// oldest of the three drops out of the window.
QJsonObject limitsFor(const DemoData& data, const QString& userId) {
    const bool premium = data.users.value(userId).value("is_premium").toBool();
    const int limit = premium ? kPremiumStoriesPerDay : kStoriesPerDay;
    // Times are compared as text. That gives the right order as long as created_at is UTC in this
    // same ISO form, which is how POST /stories writes it; another zone or format would break the
    // count.
    const QString dayAgo = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
    int used = 0;
    QString oldest;
    for (const QJsonObject& story : data.stories) {
        const QString created = story.value("created_at").toString();
        // The comparison is strict, so a story exactly 24 hours old no longer counts. This also
        // skips a story with no created_at, because an empty string sorts before any date.
        if (story.value("user_id").toString() == userId && created > dayAgo) {
            ++used;
            if (oldest.isEmpty() || created < oldest) oldest = created;
        }
    }
    // Clamped because the store can hold more stories than the limit allows: five recent stories
    // against a limit of 3 give 0 and not -2.
    const int left = qMax(0, limit - used);
    QJsonValue nextAt = QJsonValue::Null;
    if (left == 0 && !oldest.isEmpty())
        nextAt = QDateTime::fromString(oldest, Qt::ISODate).addDays(1).toString(Qt::ISODate);
    return QJsonObject{{"left", left}, {"limit", limit}, {"premium", premium}, {"next_at", nextAt}};
}

// The order of the checks matters. The owner passes first, so their own privacy setting cannot
// hide their stories from them; then the owner's block list and the privacy setting "none" outrank
// the audience of the single story. The active flag is not looked at here, so callers that list
// stories test it themselves.
bool canSee(const DemoData& data, const QJsonObject& story, const QString& viewerId) {
    const QString owner = story.value("user_id").toString();
    if (owner == viewerId) return true;
    if (data.blocks.value(owner).contains(viewerId)) return false;
    if (data.users.value(owner).value("privacy").toObject().value("stories").toString() == "none")
        return false;
    // Being a contact means having a direct chat with the owner. Any audience value other than
    // "contacts" falls through to visible.
    if (story.value("audience").toString() == "contacts")
        return !directChatOf(data, owner, viewerId).isEmpty();
    return true;
}

// Returns a position and not a copy, so that callers can edit or remove the stored story itself.
// The position holds only until the list changes, so look it up again after an append or a
// removal. An unknown id gives -1, which callers must test before indexing.
qsizetype storyIndex(const DemoData& data, const QString& storyId) {
    for (qsizetype i = 0; i < data.stories.size(); ++i) {
        if (data.stories.at(i).value("id").toString() == storyId) return i;
    }
    return -1;
}

// The short profile card sent along with stories. For an unknown id the lookup gives an empty
// object: the name and avatar keys are then left out, since a JSON object does not store undefined
// values, while both flags still appear as false.
QJsonObject storyUser(const DemoData& data, const QString& userId) {
    const QJsonObject user = data.users.value(userId);
    return QJsonObject{{"id", userId},
                       {"display_name", user.value("display_name")},
                       {"avatar_url", user.value("avatar_url")},
                       {"is_premium", user.value("is_premium").toBool()},
                       {"is_verified", user.value("is_verified").toBool()}};
}

// A bot lives in two records under one id: data.bots holds the owner, username and token,
// data.users the profile that other people see. This joins them for the bot's owner. The reply
// carries the token, so use it only after checking ownership, as the /bots routes do.
QJsonObject botView(const QJsonObject& bot, const QJsonObject& user) {
    return QJsonObject{{"id", bot.value("id")},
                       {"username", bot.value("username")},
                       {"display_name", user.value("display_name")},
                       {"avatar_url", user.value("avatar_url")},
                       {"bio", user.value("bio")},
                       {"commands", user.value("commands").toArray()},
                       {"token", bot.value("token")}};
}

// Drops the one-letter prefix of the id and adds 32 random hex digits, so "u57" gives "57:" and
// the digits. A second call for the same bot gives a different token.
QString newBotToken(const QString& botId) {
    return botId.mid(1) + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::Id128);
}

// The windows entry a release switch publishes.
QJsonObject switchedRelease(DemoData::ReleaseSwitch which) {
    using Switch = DemoData::ReleaseSwitch;
    // Build11 is the one switch value that gives the older release; the rest start from build 12
    // and may then have one field altered below.
    const bool newer = which != Switch::Build11;
    QJsonObject entry{{"version", newer ? "1.0.12" : "1.0.11"},
                      {"build", newer ? 12 : 11},
                      {"mandatory", false},
                      {"notes", "Быстрее открываются чаты.\nНовые рамки для аватаров."},
                      {"url", newer ? "https://example.com/quorvane-setup-12.exe"
                                    : "https://example.com/quorvane-setup-11.exe"},
                      {"url_telegram", QJsonValue::Null}};
    // The variants differ in ways a client has to tell apart: a url key that is absent, notes that
    // are present but empty, and a url with a file scheme in place of https.
    if (which == Switch::Build12WithoutUrl) entry.remove("url");
    if (which == Switch::Build12EmptyNotes) entry["notes"] = "";
    if (which == Switch::Build12FileUrl) entry["url"] = "file:///tmp/quorvane-setup-12.exe";
    return entry;
}

} // namespace

namespace {

// The outside GIF host of the demo: the server's own port under the name "localhost", so that the
// client treats it as a host other than the base address's.
// One short AAC clip for every preview of the catalogue, made once per run.
QByteArray musicClip() {
    // Kept for the life of the process, and an empty value means "not made yet". A failed attempt
    // returns empty bytes without marking anything, so the next call tries again.
    static QByteArray clip;
    if (!clip.isEmpty()) return clip;
    // The directory and the clip in it are deleted when this function returns, so the bytes must
    // be read into memory before that. The file object is declared later and therefore closes
    // before the directory is removed.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/clip.m4a");
    if (!dir.isValid() || !testmedia::makeAudio(path, 1500)) return {};
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) clip = file.readAll();
    return clip;
}

// Draws the same picture for the same seed, so covers stay stable between requests and can be told
// apart by hue: seed 1 gives hue 67, seed 4 gives 268. The modulo keeps the hue within the 0 to
// 359 that fromHsv accepts.
QByteArray musicCover(int seed) {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 67) % 360, 160, 220));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(48, 48), 26, 26);
    painter.setBrush(QColor::fromHsv((seed * 67) % 360, 200, 120));
    painter.drawEllipse(QPointF(48, 48), 8, 8);
    // Painting must be finished before the image is saved, so the painter is ended by hand and not
    // left to its destructor at the end of the function.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Both the GIF search and the GIF import build their addresses from this, which is why the import
// recognises what the search handed out. Change the host in one place and the prefix check
// follows. The port is read at call time.
QString gifHostUrl(const TestServer& server) {
    return QStringLiteral("http://localhost:%1").arg(server.port());
}

// A real animated GIF per address, its colours picked from the address.
QByteArray demoGif(const QString& seed) {
    // One hash gives two hues: the remainder by 360 for the first colour, and the remainder of the
    // quotient for the second. A hash of 1000 gives 280 and 2. Taking the remainder before the
    // cast to int keeps the value from turning negative.
    const uint hash = qHash(seed);
    return makeAnimatedGif(56, 44, 4, QColor::fromHsv(int(hash % 360), 160, 230),
                           QColor::fromHsv(int((hash / 360) % 360), 90, 120));
}

} // namespace

// Registers the handlers on the server. They run later, once per request, and those that need
// state hold the server by reference and read server.data() afresh, so a change made through one
// route shows in the next request. signedIn supplies the id of the caller; the GIF pictures and
// the version check are registered without it.
void installStoryRoutes(TestServer& server) {
    server.route("GET", "/stories",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     const DemoData& data = server.data();
                     // The hash has no useful order, so this list fixes the order of the groups:
                     // the caller first, then the other authors as their first visible story turns
                     // up in data.stories.
                     QStringList authors{userId};
                     QHash<QString, QJsonArray> byAuthor;
                     for (const QJsonObject& story : data.stories) {
                         // A story without an active flag counts as active, so seeded stories need
                         // not set it.
                         if (!story.value("active").toBool(true) || !canSee(data, story, userId)) continue;
                         // A demo author whose stories only their own list shows.
                         if (story.value("feed_hidden").toBool()) continue;
                         const QString owner = story.value("user_id").toString();
                         if (!authors.contains(owner)) authors.append(owner);
                         byAuthor[owner].append(storyView(story, userId));
                     }
                     QJsonArray groups;
                     for (const QString& author : authors) {
                         // The caller was put in the list up front and may have no stories, in
                         // which case no empty group is sent.
                         if (!byAuthor.contains(author)) continue;
                         groups.append(QJsonObject{{"user", storyUser(data, author)},
                                                   {"is_me", author == userId},
                                                   {"stories", byAuthor.value(author)}});
                     }
                     return Reply::json(QJsonObject{{"groups", groups}, {"limits", limitsFor(data, userId)}});
                 }));

    // Unlike the feed, this list does not skip feed_hidden stories. A viewer whom the owner has
    // blocked still gets the profile card with an empty list; 404 is kept for ids that do not
    // exist.
    server.route(
        "GET", "/stories/user/{id}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            const QString owner = captures.value(0);
            if (!data.users.contains(owner))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            QJsonArray stories;
            for (const QJsonObject& story : data.stories) {
                if (story.value("user_id").toString() == owner && story.value("active").toBool(true) &&
                    canSee(data, story, userId))
                    stories.append(storyView(story, userId));
            }
            return Reply::json(QJsonObject{{"user", storyUser(data, owner)}, {"stories", stories}});
        }));

    server.route("GET", "/stories/limits",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     // A non-empty storyLimits replaces the answer of this route alone. The feed
                     // and the posting route go on using the real count, so a test can show one
                     // allowance here while another is enforced.
                     if (!server.data().storyLimits.isEmpty()) return Reply::json(server.data().storyLimits);
                     return Reply::json(limitsFor(server.data(), userId));
                 }));

    // The checks run from the form of the request to the rights of the user: media, lifetime
    // value, Premium, then the daily allowance. The first failure decides the status, and nothing
    // is stored or announced until the last one has passed.
    server.route(
        "POST", "/stories",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            if (in.value("media_url").toString().isEmpty())
                return Reply::validation(422, "media_url", QStringLiteral("Нужна фотография или видео"));
            const bool premium = data.users.value(userId).value("is_premium").toBool();
            // The default covers a missing value and also one that is not a whole number, so "48"
            // sent as a string or 12.5 is read as 24.
            const int hours = in.value("hours").toInt(24);
            if (hours != 6 && hours != 12 && hours != 24 && hours != 48)
                return Reply::validation(422, "hours", QStringLiteral("Недопустимое время жизни"));
            // 24 hours is the one lifetime open to everybody. A value such as 30 was already
            // refused with 422 above, for Premium users too.
            if (hours != 24 && !premium)
                return Reply::error(403, QStringLiteral("Другое время жизни доступно с Premium"));
            // Checked before the new story is added, so a free user's fourth story within 24 hours
            // is the first to be refused.
            if (limitsFor(data, userId).value("left").toInt() <= 0)
                return Reply::error(429, QStringLiteral("Лимит историй на сегодня исчерпан"));
            const QString storyId = data.newId(QStringLiteral("s"));
            // created_at has to keep this UTC ISO form because limitsFor compares it as text.
            // viewers starts as an empty array that the view and react routes extend. Lifetimes
            // are passed to isoIn in seconds, so 48 hours becomes 172800.
            const QJsonObject story{{"id", storyId},
                                    {"user_id", userId},
                                    {"media_url", in.value("media_url")},
                                    {"kind", in.value("kind").toString("image")},
                                    {"caption", in.value("caption").toString()},
                                    {"audience", in.value("audience").toString("all")},
                                    {"pinned", in.value("pinned").toBool()},
                                    {"active", true},
                                    {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                    {"expires_at", isoIn(qint64(hours) * 3600)},
                                    {"overlays", in.value("overlays").toArray()},
                                    {"music_url", in.value("music_url")},
                                    {"music_title", in.value("music_title")},
                                    {"viewers", QJsonArray{}}};
            data.stories.append(story);
            // The event goes to everybody and names just the author, not the story. Who may see
            // the story is decided by canSee when a client asks for the feed again.
            server.sendToAll(QJsonObject{{"type", "story_new"}, {"user_id", userId}});
            QJsonObject view = storyView(story, userId);
            // Worked out after the append, so the limits in the reply already count this story and
            // the client needs no second request.
            view["limits"] = limitsFor(data, userId);
            return Reply::json(view);
        }));

    server.route("POST", "/stories/{id}/view",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const qsizetype index = storyIndex(data, captures.value(0));
                     if (index < 0) return Reply::error(404, QStringLiteral("История не найдена"));
                     // A reference into the stored list, so the assignment to viewers further down
                     // changes the demo data itself.
                     QJsonObject& story = data.stories[index];
                     // Stealth needs both the query flag and Premium. A free user who sends
                     // stealth=true is recorded like anyone else and gets the same reply.
                     const bool stealth = query(request, "stealth") == QLatin1String("true") &&
                                          data.users.value(userId).value("is_premium").toBool();
                     if (stealth || story.value("user_id").toString() == userId)
                         return Reply::json(QJsonObject{{"ok", true}});
                     QJsonArray viewers = story.value("viewers").toArray();
                     // Keeps one entry per user. A repeated view returns early, so the first
                     // viewed_at and any reaction already given stay as they were.
                     for (const QJsonValue& viewer : viewers) {
                         if (viewer.toObject().value("user_id").toString() == userId)
                             return Reply::json(QJsonObject{{"ok", true}});
                     }
                     viewers.append(QJsonObject{
                         {"user_id", userId}, {"viewed_at", isoNow()}, {"reaction", QJsonValue::Null}});
                     // toArray gave a copy, so the extended list has to be stored back or the view
                     // would be lost.
                     story["viewers"] = viewers;
                     return Reply::json(QJsonObject{{"ok", true}});
                 }));

    server.route(
        "POST", "/stories/{id}/react",
        signedIn(
            server, [&server](const Request& request, const QStringList& captures, const QString& userId) {
                DemoData& data = server.data();
                const qsizetype index = storyIndex(data, captures.value(0));
                if (index < 0) return Reply::error(404, QStringLiteral("История не найдена"));
                QJsonObject& story = data.stories[index];
                // Setting and clearing share this route: a string sets the reaction, anything
                // else, such as null, clears it on an existing entry.
                const QJsonValue emoji = body(request).value("emoji");
                QJsonArray viewers = story.value("viewers").toArray();
                bool found = false;
                for (qsizetype i = 0; i < viewers.size(); ++i) {
                    QJsonObject viewer = viewers.at(i).toObject();
                    if (viewer.value("user_id").toString() == userId) {
                        viewer["reaction"] = emoji.isString() ? emoji : QJsonValue(QJsonValue::Null);
                        // The entry was taken out as a copy, so it must be put back into the
                        // array, and the array back into the story below.
                        viewers[i] = viewer;
                        found = true;
                    }
                }
                // Reacting counts as viewing: someone with no entry yet, for example after a
                // stealth view, joins the viewers here with the current time.
                if (!found)
                    viewers.append(
                        QJsonObject{{"user_id", userId}, {"viewed_at", isoNow()}, {"reaction", emoji}});
                story["viewers"] = viewers;
                // The author hears about a reaction being set or changed, but not about one being
                // cleared.
                if (emoji.isString()) {
                    server.sendToUser(story.value("user_id").toString(),
                                      QJsonObject{{"type", "story_reaction"},
                                                  {"story_id", story.value("id")},
                                                  {"name", data.users.value(userId).value("display_name")},
                                                  {"emoji", emoji}});
                }
                return Reply::json(QJsonObject{{"ok", true}});
            }));

    server.route(
        "DELETE", "/stories/{id}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const qsizetype index = storyIndex(data, captures.value(0));
            if (index < 0) return Reply::error(404, QStringLiteral("История не найдена"));
            // Existence is tested before ownership, so a foreign story answers 403 and an unknown
            // id 404.
            if (data.stories.at(index).value("user_id").toString() != userId)
                return Reply::error(403, QStringLiteral("Это не твоя история"));
            // The story leaves the list altogether and is not just marked inactive. That is what
            // makes limitsFor stop counting it.
            data.stories.removeAt(index);
            // The id comes from the address because the stored story is already gone at this
            // point.
            server.sendToAll(QJsonObject{{"type", "story_deleted"}, {"story_id", captures.value(0)}});
            return Reply::empty();
        }));

    server.route(
        "PUT", "/stories/{id}/pin",
        signedIn(
            server, [&server](const Request& request, const QStringList& captures, const QString& userId) {
                DemoData& data = server.data();
                const qsizetype index = storyIndex(data, captures.value(0));
                if (index < 0) return Reply::error(404, QStringLiteral("История не найдена"));
                QJsonObject& story = data.stories[index];
                if (story.value("user_id").toString() != userId)
                    return Reply::error(403, QStringLiteral("Это не твоя история"));
                // The body states the wanted value and does not toggle it, so repeating a request
                // changes nothing. A missing or non-boolean value unpins the story.
                story["pinned"] = body(request).value("pinned").toBool();
                return Reply::json(QJsonObject{{"id", story.value("id")}, {"pinned", story.value("pinned")}});
            }));

    server.route(
        "GET", "/stories/{id}/viewers",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            const qsizetype index = storyIndex(data, captures.value(0));
            if (index < 0) return Reply::error(404, QStringLiteral("История не найдена"));
            const QJsonObject story = data.stories.at(index);
            if (story.value("user_id").toString() != userId)
                return Reply::error(403, QStringLiteral("Это не твоя история"));
            QJsonArray list;
            // Entries hold just the user id; the profile is looked up now, so a changed name or
            // avatar shows for old views too. The list keeps the order in which people were first
            // recorded.
            for (const QJsonValue& value : story.value("viewers").toArray()) {
                const QJsonObject viewer = value.toObject();
                list.append(QJsonObject{{"user", storyUser(data, viewer.value("user_id").toString())},
                                        {"viewed_at", viewer.value("viewed_at")},
                                        {"reaction", viewer.value("reaction")}});
            }
            return Reply::json(list);
        }));

    server.route("GET", "/stories/weather",
                 signedIn(server, [](const Request& request, const QStringList&, const QString&) {
                     // Only the presence of both coordinates matters, not their values. They
                     // change the city label and leave the rest of the reply fixed, so tests can
                     // compare it exactly.
                     const bool placed =
                         request.query.hasQueryItem("lat") && request.query.hasQueryItem("lon");
                     return Reply::json(QJsonObject{
                         {"temp", -3},
                         {"emoji", "🌨"},
                         {"text", "Снег"},
                         {"city", placed ? QStringLiteral("Рядом с тобой") : QStringLiteral("Москва")}});
                 }));

    // ---- outside content ----

    server.route("GET", "/ext/gifs",
                 signedIn(server, [&server](const Request& request, const QStringList&, const QString&) {
                     // Text that is not a number converts to 0, and a negative offset is raised to
                     // 0, so either one answers with the first page.
                     const int offset = qMax(0, query(request, "offset").toInt());
                     const QString text = query(request, "q").trimmed();
                     QJsonArray items;
                     // Two sizes let both paging cases be tried: the trending list fills two pages
                     // of 12, while a search ends after one.
                     const int total = text.isEmpty() ? 24 : 12;
                     for (int i = offset; i < qMin(total, offset + 12); ++i) {
                         const QString url =
                             gifHostUrl(server) + QStringLiteral("/gifs/%1/%2.gif")
                                                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(
                                                          text.isEmpty() ? "trending" : text)))
                                                      .arg(i);
                         // The same address serves as picture and preview. It starts with
                         // gifHostUrl, so it can be sent to /ext/gifs/import unchanged.
                         items.append(QJsonObject{{"url", url}, {"preview", url}});
                     }
                     // next is the offset to ask for, or null at the end. Trending gives 12 for
                     // offset 0 and null for offset 12, since 24 is not below the total. An offset
                     // past the end gives no items and null.
                     const QJsonValue next =
                         offset + 12 < total ? QJsonValue(offset + 12) : QJsonValue(QJsonValue::Null);
                     return Reply::json(
                         QJsonObject{{"items", items},
                                     {"next", next},
                                     {"categories", QJsonArray{"Привет", "Спасибо", "Смешно", "Грустно"}}});
                 }));

    // The outside GIF host: the same port under another host name, open to anyone.
    server.route("GET", "/gifs/{query}/{name}", [](const Request&, const QStringList& captures) {
        // The name carries the running number of the result, so results of one search get seeds of
        // their own, while asking again for one address in the same run draws the same picture.
        return Reply::raw(200, demoGif(captures.value(0) + captures.value(1)), "image/gif");
    });

    server.route("POST", "/ext/gifs/import",
                 signedIn(server, [&server](const Request& request, const QStringList&, const QString&) {
                     const QString url = body(request).value("url").toString();
                     const QString ours = gifHostUrl(server) + QStringLiteral("/gifs/");
                     // Accepts https addresses and, although it is plain http, this server's own
                     // GIF host. Other schemes and an empty url are refused.
                     if (!url.startsWith("https://") && !url.startsWith(ours))
                         return Reply::validation(422, "url", QStringLiteral("Нужна ссылка на GIF"));
                     // Nothing is downloaded: the stored GIF is drawn from the address text. The
                     // seed here is the whole address, not the two path parts the GIF host uses,
                     // so do not expect the copy to have the colours of the preview.
                     return Reply::json(QJsonObject{
                         {"url", storeMedia(server.data(), QStringLiteral("gif.gif"), demoGif(url))}});
                 }));

    // The catalogue answers real short clips (and covers) kept under its own /media/ addresses.
    server.route(
        "GET", "/ext/music", signedIn(server, [&server](const Request& request, const QStringList&, const QString&) {
            const QString text = query(request, "q").trimmed();
            QJsonArray found;
            // A blank search answers an empty list straight away and puts no clips into the media
            // store.
            if (text.isEmpty()) return Reply::json(found);
            const QString media = server.baseUrlText() + QStringLiteral("/media/");
            for (int i = 1; i <= 5; ++i) {
                const QString id = QStringLiteral("t%1").arg(i);
                const QString clip = QStringLiteral("music_%1.m4a").arg(id);
                // Clips enter the media store on the first search and are reused afterwards. The
                // five keys are distinct, but a fresh insert takes the same cached clip for each
                // of them.
                if (!server.data().media.contains(clip)) server.data().media.insert(clip, musicClip());
                // The five tracks cover three cases: 1 and 4 have a real cover, 3 has an address
                // for which nothing is stored here, and 2 and 5 have null.
                QJsonValue cover = QJsonValue::Null;
                if (i == 1 || i == 4) {
                    const QString picture = QStringLiteral("music_%1.png").arg(id);
                    if (!server.data().media.contains(picture))
                        server.data().media.insert(picture, musicCover(i));
                    cover = QString(media + picture);
                } else if (i == 3) {
                    cover = QString(media + QStringLiteral("music_missing.png")); // a cover that fails to load
                }
                found.append(QJsonObject{{"id", id},
                                         {"title", QStringLiteral("%1 — трек %2").arg(text).arg(i)},
                                         {"artist", QStringLiteral("Исполнитель %1").arg(i)},
                                         {"cover", cover},
                                         {"preview", QString(media + clip)}});
            }
            return Reply::json(found);
        }));

    // Takes an outside address or one of its own previews and keeps a real clip of its own.
    server.route("POST", "/ext/music/import",
                 signedIn(server, [&server](const Request& request, const QStringList&, const QString&) {
                     const QString url = body(request).value("url").toString();
                     const QString ours = server.baseUrlText() + QStringLiteral("/media/");
                     QByteArray clip;
                     if (url.startsWith(ours)) {
                         // What follows the prefix is the key in the media store: an address
                         // ending in /media/music_t2.m4a looks up "music_t2.m4a". The search puts
                         // those clips there, so importing a preview before any search has stored
                         // it gives 404.
                         clip = server.data().media.value(url.mid(ours.size()));
                         if (clip.isEmpty()) return Reply::error(404, QStringLiteral("Трек не найден"));
                     } else if (url.startsWith("https://")) {
                         // The outside address is not fetched; the built-in clip stands for
                         // whatever it points to, so tests need no network.
                         clip = musicClip();
                     } else {
                         return Reply::validation(422, "url", QStringLiteral("Нужна ссылка на трек"));
                     }
                     // The clip is stored again under a new media entry, so the address returned
                     // is separate from the catalogue preview.
                     return Reply::json(
                         QJsonObject{{"url", storeMedia(server.data(), QStringLiteral("clip.m4a"), clip)}});
                 }));

    server.route("POST", "/ext/translate",
                 signedIn(server, [](const Request& request, const QStringList&, const QString&) {
                     const QJsonObject in = body(request);
                     const QString to = in.value("to").toString();
                     if (to.isEmpty())
                         return Reply::validation(422, "to", QStringLiteral("Нужен язык перевода"));
                     // The "translation" is the text with the target language in front: "Привет"
                     // to "en" gives "[en] Привет". Both values go into one arg call, so a %1 or
                     // %2 inside the user's text is left as it is. The source language is reported
                     // as "ru" whatever was sent.
                     return Reply::json(
                         QJsonObject{{"text", QStringLiteral("[%1] %2").arg(to, in.value("text").toString())},
                                     {"from", "ru"}});
                 }));

    server.route("GET", "/ext/bots",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString&) {
                     QJsonArray list;
                     // Passed on as stored and the same for every caller, unlike /bots below,
                     // which filters by owner.
                     for (const QJsonObject& bot : server.data().builtinBots)
                         list.append(bot);
                     return Reply::json(list);
                 }));

    // ---- own bots ----

    server.route("GET", "/bots",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     const DemoData& data = server.data();
                     QJsonArray list;
                     for (const QJsonObject& bot : data.bots) {
                         // The bot's id is also its user id, which is how the profile half for
                         // botView is found.
                         if (bot.value("owner_id").toString() == userId)
                             list.append(botView(bot, data.users.value(bot.value("id").toString())));
                     }
                     return Reply::json(list);
                 }));

    server.route(
        "POST", "/bots",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            const QString name = in.value("name").toString().trimmed();
            const QString username = in.value("username").toString().trimmed();
            if (name.isEmpty()) return Reply::validation(422, "name", QStringLiteral("Укажи имя бота"));
            // The ending is compared in lower case, so "WeatherBot" passes and "botany" does not.
            // The username is stored with the case it was typed in.
            if (!validHandle(username) || !username.toLower().endsWith(QLatin1String("bot")))
                return Reply::validation(422, "username",
                                         QStringLiteral("Логин бота должен оканчиваться на bot"));
            // Checked before an id is taken or anything is inserted, so a refused login leaves no
            // half-made bot behind.
            if (!data.findLogin(username).isEmpty())
                return Reply::error(409, QStringLiteral("Этот логин уже занят"));
            // The id comes from the "u" prefix because a bot is also a user: the same id becomes
            // the key in data.users and in data.bots.
            const QString botId = data.newId(QStringLiteral("u"));
            QJsonObject user = DemoData::makeUser(botId, username, name, QString());
            user["is_bot"] = true;
            user["commands"] = QJsonArray{};
            data.users.insert(botId, user);
            const QJsonObject bot{
                {"id", botId}, {"owner_id", userId}, {"username", username}, {"token", newBotToken(botId)}};
            // Both records must exist under this id. The profile edits write to the user record
            // and the token route to this one, and botView reads from the two together.
            data.bots.insert(botId, bot);
            return Reply::json(botView(bot, user));
        }));

    server.route("PATCH", "/bots/{id}",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString botId = captures.value(0);
                     // An unknown bot yields an empty owner, so it fails the same test as somebody
                     // else's bot and both answer 404. The test also has to come before the
                     // users[botId] access below, which would create an empty user for an id that
                     // is not there.
                     if (data.bots.value(botId).value("owner_id").toString() != userId)
                         return Reply::error(404, QStringLiteral("Бот не найден"));
                     const QJsonObject in = body(request);
                     QJsonObject& user = data.users[botId];
                     // A fixed list of editable fields. Other keys in the body, such as username
                     // or token, are ignored. A listed key that is missing keeps its old value,
                     // while one sent as null overwrites it.
                     for (const char* key : {"display_name", "bio", "avatar_url", "commands"}) {
                         if (in.contains(QLatin1String(key)))
                             user[QLatin1String(key)] = in.value(QLatin1String(key));
                     }
                     return Reply::json(botView(data.bots.value(botId), user));
                 }));

    server.route(
        "DELETE", "/bots/{id}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString botId = captures.value(0);
            if (data.bots.value(botId).value("owner_id").toString() != userId)
                return Reply::error(404, QStringLiteral("Бот не найден"));
            data.bots.remove(botId);
            // The profile made together with the bot has to go as well, or a user without a bot
            // record would stay behind.
            data.users.remove(botId);
            return Reply::empty();
        }));

    server.route(
        "POST", "/bots/{id}/token",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString botId = captures.value(0);
            if (data.bots.value(botId).value("owner_id").toString() != userId)
                return Reply::error(404, QStringLiteral("Бот не найден"));
            // The ownership test above guarantees that the entry exists, so the indexing edits it
            // and does not add one. The old token is overwritten and not kept anywhere in the
            // record.
            data.bots[botId]["token"] = newBotToken(botId);
            return Reply::json(QJsonObject{{"token", data.bots[botId].value("token")}});
        }));

    // ---- the version check (no sign-in needed) ----

    server.route("GET", "/app_version", [&server](const Request&, const QStringList&) {
        const DemoData& data = server.data();
        // AsStored sends the whole releases object from the demo data. Any other switch value
        // replaces it with an object holding just the "windows" entry, so stored entries for other
        // keys do not appear.
        if (data.releaseSwitch == DemoData::ReleaseSwitch::AsStored) return Reply::json(data.releases);
        return Reply::json(QJsonObject{{"windows", switchedRelease(data.releaseSwitch)}});
    });
}
