/*
 * Turns the server's JSON maps into stories and author groups, and answers questions about them
 * from the stored map. Reading checks the types of the text, count and list keys before anything
 * is kept, so a wrongly typed value shows up at the read and not later in a getter. The getters
 * look their value up at each call, which makes a setter's change visible at once. A group holds
 * its stories through a shared pointer, so a story marked as seen through one copy of the group
 * also counts in hasUnseen and startIndex of the other copies.
 */
#include "stories/story_item.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"

#include <cmath>
#include <limits>

namespace {

QJsonValue valueOf(const QJsonObject& map, const char* key) {
    return map.value(QLatin1String(key));
}

// A text key that may be absent or null; any other kind of value fails the read.
std::optional<QString> optionalText(const QJsonObject& map, const char* key) {
    const QJsonValue value = valueOf(map, key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString())
        throw FormatError(QStringLiteral("story: %1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

void checkText(const QJsonObject& map, const char* key) {
    optionalText(map, key);
}

// Qt reports whole and fractional numbers alike as double, so 3 and 3.5 both pass; the count
// getters hand the value to wholeNumberOf. Absent and null pass too.
void checkCount(const QJsonObject& map, const char* key) {
    const QJsonValue value = valueOf(map, key);
    if (value.isUndefined() || value.isNull() || value.isDouble()) return;
    throw FormatError(QStringLiteral("story: %1 is not a number").arg(QLatin1String(key)));
}

// Absent and null both read as an empty list. The type of the entries is left to the caller:
// overlays skip a wrong one, stories throw.
QJsonArray optionalList(const QJsonObject& map, const char* key) {
    const QJsonValue value = valueOf(map, key);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isArray())
        throw FormatError(QStringLiteral("story: %1 is not a list").arg(QLatin1String(key)));
    return value.toArray();
}

} // namespace

// ---------------------------------------------------------------- StoryItem

StoryItem StoryItem::fromMap(const QJsonObject& map) {
    // The id is the one key that has to be there: an absent or null id fails, unlike the texts
    // checked next.
    if (!valueOf(map, "id").isString()) throw FormatError(QStringLiteral("story without an id"));
    for (const char* key : {"user_id", "media_url", "kind", "caption", "audience", "my_reaction", "music_url",
                            "music_title", "created_at"})
        checkText(map, key);
    checkCount(map, "views_count");
    checkCount(map, "reactions_count");

    StoryItem item;
    // Bounded after the checks, which therefore judge the values as they arrived. The overlays
    // below come from map, not from this copy.
    item.m_json = textbounds::boundedStory(map);
    for (const QJsonValue& overlay : optionalList(map, "overlays")) {
        if (overlay.isObject()) item.m_overlays.append(overlay.toObject());
    }
    // A missing, null or unreadable time becomes the moment of the read, so two reads of the same
    // map can give different times.
    item.m_createdAt = parseServerTime(optionalText(map, "created_at").value_or(QString()))
                           .value_or(QDateTime::currentDateTime());
    return item;
}

QString StoryItem::id() const {
    return valueOf(m_json, "id").toString();
}
QString StoryItem::userId() const {
    return valueOf(m_json, "user_id").toString();
}
QString StoryItem::mediaUrl() const {
    return valueOf(m_json, "media_url").toString();
}
// An absent or null kind counts as an image, which makes isVideo() false for it.
QString StoryItem::kind() const {
    return valueOf(m_json, "kind").toString(QStringLiteral("image"));
}
QString StoryItem::caption() const {
    return valueOf(m_json, "caption").toString();
}
QString StoryItem::audience() const {
    return valueOf(m_json, "audience").toString(QStringLiteral("all"));
}
// Compared with a real boolean, so a 1 or a text "true" does not pin the story. fromMap leaves the
// flags unchecked: a wrong type gives the default here and throws nothing.
bool StoryItem::pinned() const {
    return valueOf(m_json, "pinned") == QJsonValue(true);
}
// The default is reversed here: anything but an explicit false, an absent key included, means
// active.
bool StoryItem::active() const {
    return valueOf(m_json, "active") != QJsonValue(false);
}
bool StoryItem::seen() const {
    return valueOf(m_json, "seen") == QJsonValue(true);
}
qint64 StoryItem::viewsCount() const {
    return records::wholeNumberOf(valueOf(m_json, "views_count"));
}
qint64 StoryItem::reactionsCount() const {
    return records::wholeNumberOf(valueOf(m_json, "reactions_count"));
}
std::optional<QString> StoryItem::myReaction() const {
    return optionalText(m_json, "my_reaction");
}
std::optional<QString> StoryItem::musicUrl() const {
    return optionalText(m_json, "music_url");
}
std::optional<QString> StoryItem::musicTitle() const {
    return optionalText(m_json, "music_title");
}

bool StoryItem::mine() const {
    const std::optional<QString>& me = AppState::instance().userId();
    return me && *me == userId();
}

void StoryItem::setSeen(bool seen) {
    m_json.insert(QStringLiteral("seen"), seen);
}
void StoryItem::setPinned(bool pinned) {
    m_json.insert(QStringLiteral("pinned"), pinned);
}
// No reaction is stored as null, which optionalText reads back as nullopt.
void StoryItem::setMyReaction(const std::optional<QString>& emoji) {
    m_json.insert(QStringLiteral("my_reaction"), emoji ? QJsonValue(*emoji) : QJsonValue());
}

// ---------------------------------------------------------------- StoryGroup

StoryGroup::StoryGroup(QString id, QString displayName, std::optional<QString> avatarUrl, bool isPremium,
                       bool isMe, QList<StoryItem> stories)
    : id(std::move(id))
    , displayName(textbounds::bounded(displayName, textbounds::kName))
    , avatarUrl(avatarUrl && avatarUrl->size() > textbounds::kLink ? std::nullopt : std::move(avatarUrl))
    , isPremium(isPremium)
    , isMe(isMe)
    , stories(std::make_shared<QList<StoryItem>>(std::move(stories))) {}

StoryGroup StoryGroup::fromMap(const QJsonObject& map) {
    const QJsonValue userValue = valueOf(map, "user");
    if (!userValue.isUndefined() && !userValue.isNull() && !userValue.isObject())
        throw FormatError(QStringLiteral("story group: user is not a map"));
    // An undefined or null user becomes an empty object, so the reads below give an empty id and
    // name, no avatar and not premium.
    const QJsonObject user = userValue.toObject();
    QList<StoryItem> items;
    for (const QJsonValue& entry : optionalList(map, "stories")) {
        if (!entry.isObject()) throw FormatError(QStringLiteral("story group: a story is not a map"));
        items.append(StoryItem::fromMap(entry.toObject()));
    }
    return StoryGroup(optionalText(user, "id").value_or(QString()),
                      optionalText(user, "display_name").value_or(QString()),
                      optionalText(user, "avatar_url"), valueOf(user, "is_premium") == QJsonValue(true),
                      valueOf(map, "is_me") == QJsonValue(true), std::move(items));
}

// Reads the stories one by one, then runs fromMap on a map with just the user and is_me, so a bad
// story cannot make that call throw. Of three stories whose second has a number as its caption,
// the first and third are kept.
std::optional<StoryGroup> StoryGroup::fromFeedMap(const QJsonObject& map) {
    const QJsonValue list = valueOf(map, "stories");
    if (!list.isUndefined() && !list.isNull() && !list.isArray()) return std::nullopt;
    QList<StoryItem> items;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject()) continue;
        try {
            items.append(StoryItem::fromMap(entry.toObject()));
        } catch (const FormatError&) {
        }
    }
    try {
        StoryGroup group = fromMap(QJsonObject{{QStringLiteral("user"), map.value(QLatin1String("user"))},
                                               {QStringLiteral("is_me"), map.value(QLatin1String("is_me"))}});
        *group.stories = std::move(items);
        return group;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

bool StoryGroup::hasUnseen() const {
    for (const StoryItem& item : *stories) {
        if (!item.seen()) return true;
    }
    return false;
}

// For seen, seen, unseen this gives 2; when all are seen, viewing starts over at 0. An empty list
// gives 0 as well, so check that there are stories before using it as an index.
int StoryGroup::startIndex() const {
    for (int i = 0; i < stories->size(); ++i) {
        if (!stories->at(i).seen()) return i;
    }
    return 0;
}
