// The story records: one story (StoryItem) and one author's stories as the feed delivers them
// (StoryGroup). Both read the server's maps strictly: a value of the wrong type fails the whole read.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// A thin reader over one story map, checked once by fromMap; seen, pinned and the reaction change in place.
class StoryItem {
public:
    // Throws FormatError when a key holds a value of the wrong type or the id is not a text.
    static StoryItem fromMap(const QJsonObject& map);

    QString id() const;
    QString userId() const;
    QString mediaUrl() const;
    QString kind() const;
    QString caption() const;
    QString audience() const;
    bool pinned() const;
    bool active() const;
    QDateTime createdAt() const { return m_createdAt; }
    bool seen() const;
    qint64 viewsCount() const;
    qint64 reactionsCount() const;
    std::optional<QString> myReaction() const;
    // Only the map entries of the list, in order.
    const QList<QJsonObject>& overlays() const { return m_overlays; }
    std::optional<QString> musicUrl() const;
    std::optional<QString> musicTitle() const;

    // The signed-in user's own story; false while nobody is signed in.
    bool mine() const;
    bool isVideo() const { return kind() == QLatin1String("video"); }

    void setSeen(bool seen);
    void setPinned(bool pinned);
    void setMyReaction(const std::optional<QString>& emoji);

    const QJsonObject& json() const { return m_json; }

private:
    QJsonObject m_json;
    QDateTime m_createdAt;
    QList<QJsonObject> m_overlays;
};

// The stories list is shared: copies of a group (the store's and the viewer's) see the same items.
using StoryList = std::shared_ptr<QList<StoryItem>>;

class StoryGroup {
public:
    StoryGroup(QString id, QString displayName, std::optional<QString> avatarUrl, bool isPremium, bool isMe,
               QList<StoryItem> stories);

    // Throws FormatError like StoryItem::fromMap; a missing or null user gives the defaults.
    static StoryGroup fromMap(const QJsonObject& map);
    // The feed's reading: a malformed story is left out and the rest kept, so one bad record never
    // hides the others; none when the group itself cannot be read (its user or its list malformed).
    static std::optional<StoryGroup> fromFeedMap(const QJsonObject& map);

    QString id;
    QString displayName;
    std::optional<QString> avatarUrl;
    bool isPremium = false;
    bool isMe = false;
    StoryList stories;

    bool hasUnseen() const;
    // The first unseen story, else 0.
    int startIndex() const;
};
