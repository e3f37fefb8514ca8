#include "stories/story_views.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "stories/stories_store.h"
#include "stories/story_viewer.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/navigator.h"

#include <QPointer>

namespace {

// The server's list of one user's stories as one group; throws FormatError on a malformed reply.
StoryGroup groupFromReply(const QString& userId, const QJsonObject& reply) {
    const QJsonValue list = reply.value(QLatin1String("stories"));
    if (!list.isArray() && !list.isUndefined() && !list.isNull())
        throw FormatError(QStringLiteral("user stories: not a list"));
    QList<StoryItem> items;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject()) throw FormatError(QStringLiteral("user stories: a story is not a map"));
        items.append(StoryItem::fromMap(entry.toObject()));
    }
    const QJsonObject user = reply.value(QLatin1String("user")).toObject();
    const QJsonValue name = user.value(QLatin1String("display_name"));
    const QJsonValue avatar = user.value(QLatin1String("avatar_url"));
    const bool isMe = AppState::instance().userId() == userId;
    return StoryGroup(userId, name.isString() ? name.toString() : QString(),
                      avatar.isString() ? std::optional<QString>(avatar.toString()) : std::nullopt,
                      user.value(QLatin1String("is_premium")) == QJsonValue(true), isMe, std::move(items));
}

} // namespace

QCoro::Task<> openStoriesOf(QWidget* context, QString userId) {
    QPointer<QWidget> self(context);
    const int index = stories().indexOf(userId);
    // A group with no stories left would open an empty page: ask the server instead.
    if (index >= 0 && !stories().groups().at(index).stories->isEmpty()) {
        co_await openStoryViewer(context, stories().groups(), index);
        co_return;
    }
    auto load = [&]() -> QCoro::Task<StoryGroup> {
        const QJsonObject reply = co_await Api::userStories(userId);
        co_return groupFromReply(userId, reply);
    };
    const auto group = co_await attempt(load());
    if (!self) co_return;
    if (!group) {
        toast(self, group.error(), true);
        co_return;
    }
    if (group->stories->isEmpty()) {
        toast(self, QStringLiteral("Активных историй нет"), false, bold(icons::circleDashed));
        co_return;
    }
    // Named first: a braced list inside co_await trips GCC 12.
    const QList<StoryGroup> one{*group};
    co_await openStoryViewer(self, one, 0);
}

QCoro::Task<> openStoryViewer(QWidget* context, QList<StoryGroup> groups, int groupIndex,
                              std::optional<int> startAt) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav || groups.isEmpty()) co_return;
    const int index = std::clamp(groupIndex, 0, int(groups.size()) - 1);
    // The viewer is not opaque: the page under it shows while it is dragged down.
    const QPixmap below = nav->top() ? nav->top()->grab() : QPixmap();
    auto* viewer = new StoryViewerScreen(std::move(groups), index, startAt, below);
    if (viewer->groups().isEmpty()) {
        delete viewer;
        co_return;
    }
    RouteOptions options;
    // The viewer draws its own opening and closing movement.
    options.transition = QStringLiteral("none");
    co_await nav->pushForResult(viewer, options);
    stories().resort();
}
