// The story feed of the signed-in account, in memory: the groups, the posting limits that came with
// them and the incognito switch. One process-wide instance, stories().
#pragma once

#include "stories/story_item.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <optional>

class ShopTimer;

class StoriesStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshDelayMs = 400;

    static StoriesStore& instance();

    // Loads the feed of the account signed in now; never fails. A reply that comes back after the account
    // changed is dropped, so one account's feed never shows under another.
    QCoro::Task<> refresh();
    // One refresh kRefreshDelayMs after the last call.
    void refreshSoon();
    // Own groups first, then others with unseen stories, then the rest; the order inside each is kept.
    void resort();
    // Marks the first unseen story with this id seen; notifies only when something changed.
    void markSeen(const QString& storyId);

    const QList<StoryGroup>& groups() const { return m_groups; }
    const QJsonObject& limits() const { return m_limits; }
    void setLimits(const QJsonObject& limits) { m_limits = limits; }
    bool loaded() const { return m_loaded; }
    bool incognito() const { return m_incognito; }
    void setIncognito(bool on) { m_incognito = on; }

    std::optional<StoryGroup> mine() const;
    QList<StoryGroup> others() const;
    std::optional<StoryGroup> groupOf(const QString& userId) const;
    // The index of the user's group in groups(), or -1.
    int indexOf(const QString& userId) const;
    bool hasActive(const QString& userId) const { return groupOf(userId).has_value(); }
    bool hasUnseen(const QString& userId) const;

    // Back to a fresh process: no feed, no account, no listener.
    void resetForTests();

Q_SIGNALS:
    void changed();

private:
    StoriesStore() = default;
    void listen();

    QList<StoryGroup> m_groups;
    QJsonObject m_limits;
    bool m_loaded = false;
    bool m_incognito = false;
    bool m_listening = false;
    ShopTimer* m_debounce = nullptr; // a shop timer, so that a test moves the pause on by hand
    std::optional<QString> m_uid;
};

// The one store.
inline StoriesStore& stories() {
    return StoriesStore::instance();
}
