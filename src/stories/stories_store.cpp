/*
 * Holds one account's story feed and announces changes to it through changed(). refresh notes the
 * account, awaits the feed, parses it into locals and installs them only if the account is still
 * the same; its first call also starts the realtime listener. Story frames from there lead to
 * refreshSoon, which merges a burst into one refresh. resort and markSeen edit the held groups,
 * and the lookups scan them in order.
 */
#include "stories/stories_store.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/process_wide.h"
#include "core/realtime.h"
#include "shop/shop_timer.h"

StoriesStore& StoriesStore::instance() {
    static const auto store = processwide::keep(new StoriesStore);
    return *store;
}

// ---------------------------------------------------------------- load

QCoro::Task<> StoriesStore::refresh() {
    listen();
    const std::optional<QString> account = AppState::instance().userId();
    if (!account) co_return;
    // The old account's groups go before the request starts, so views do not show them while the
    // new feed loads.
    if (account != m_uid) {
        m_uid = account;
        m_groups = {};
        m_loaded = false;
        Q_EMIT changed();
    }
    // Filled apart from the members, so a failed request leaves the last good feed in place.
    QList<StoryGroup> groups;
    QJsonObject limits;
    try {
        const QJsonObject reply = co_await Api::storiesFeed();
        const QJsonValue list = reply.value(QLatin1String("groups"));
        // A missing or null list counts as an empty feed; any other type drops the whole reply.
        if (!list.isArray() && !list.isNull() && !list.isUndefined()) co_return;
        // A malformed group or story is left out: one author's bad record must not freeze everyone's feed.
        for (const QJsonValue& entry : list.toArray()) {
            if (!entry.isObject()) continue;
            if (std::optional<StoryGroup> group = StoryGroup::fromFeedMap(entry.toObject()))
                groups.append(std::move(*group));
        }
        limits = reply.value(QLatin1String("limits")).toObject();
    } catch (const QuorvaneError&) {
        co_return;
    }
    // Another account signed in while the reply was on its way: it is not this feed.
    if (m_uid != account || AppState::instance().userId() != account) co_return;
    m_groups = std::move(groups);
    m_limits = std::move(limits);
    m_loaded = true;
    // Emitted after all three members are set, since slots read the store straight away.
    Q_EMIT changed();
}

void StoriesStore::listen() {
    if (m_listening) return;
    m_listening = true;
    Realtime::instance().addListener(this, [this](const QJsonObject& frame) {
        const QJsonValue type = frame.value(QLatin1String("type"));
        if (type == QLatin1String("story_new") || type == QLatin1String("story_deleted")) refreshSoon();
    });
}

void StoriesStore::refreshSoon() {
    if (!m_debounce) {
        m_debounce = new ShopTimer(kRefreshDelayMs, ShopTimer::Mode::Once, this);
        connect(m_debounce, &ShopTimer::timeout, this,
                [this] { fireAndForget([this] { return refresh(); }); });
    }
    // Starting again restarts the wait: calls at 0 and 300 ms lead to one refresh at 700 ms.
    m_debounce->start();
}

// ---------------------------------------------------------------- act

void StoriesStore::resort() {
    // Seen A, unseen B, own C, unseen D become C, B, D, A.
    QList<StoryGroup> own, unseen, seen;
    for (const StoryGroup& group : std::as_const(m_groups)) {
        if (group.isMe)
            own.append(group);
        else if (group.hasUnseen())
            unseen.append(group);
        else
            seen.append(group);
    }
    m_groups = own + unseen + seen;
    Q_EMIT changed();
}

void StoriesStore::markSeen(const QString& storyId) {
    for (StoryGroup& group : m_groups) {
        for (StoryItem& item : *group.stories) {
            // Items already seen are passed over, so repeating the call for a single story emits
            // nothing.
            if (item.id() != storyId || item.seen()) continue;
            item.setSeen(true);
            Q_EMIT changed();
            // Leaving at once matters: a slot may have replaced m_groups, which would invalidate
            // both loops.
            return;
        }
    }
}

// ---------------------------------------------------------------- read

std::optional<StoryGroup> StoriesStore::mine() const {
    for (const StoryGroup& group : m_groups) {
        if (group.isMe) return group;
    }
    return std::nullopt;
}

QList<StoryGroup> StoriesStore::others() const {
    QList<StoryGroup> result;
    for (const StoryGroup& group : m_groups) {
        if (!group.isMe) result.append(group);
    }
    return result;
}

int StoriesStore::indexOf(const QString& userId) const {
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].id == userId) return i;
    }
    return -1;
}

std::optional<StoryGroup> StoriesStore::groupOf(const QString& userId) const {
    const int index = indexOf(userId);
    if (index < 0) return std::nullopt;
    return m_groups[index];
}

bool StoriesStore::hasUnseen(const QString& userId) const {
    const std::optional<StoryGroup> group = groupOf(userId);
    // A user without a group counts as having nothing unseen.
    return group && group->hasUnseen();
}

void StoriesStore::resetForTests() {
    // A pending refresh would otherwise fill the store again after the reset.
    if (m_debounce) m_debounce->stop();
    m_groups = {};
    m_limits = {};
    m_loaded = false;
    m_incognito = false;
    m_listening = false;
    m_uid.reset();
}
