// The entries that open the story screens: a user's stories (from the store or the server), the viewer
// on a list of groups, and the composer. The viewer and the composer are stand-in pages for now.
#pragma once

#include "app/placeholder_page.h"
#include "stories/stories_bar.h"
#include "stories/story_item.h"
#include "stories/story_ring.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

// Opens the viewer on the user's stories: the store's group when it has stories, else the server's
// list of that user; an empty one toasts "Активных историй нет". Completes when the viewer has closed.
QCoro::Task<> openStoriesOf(QWidget* context, QString userId);

// The viewer on `groups` at `groupIndex`, at story `startAt` (the group's first unseen one without it).
QCoro::Task<> openStoryViewer(QWidget* context, QList<StoryGroup> groups, int groupIndex,
                              std::optional<int> startAt = std::nullopt);
QCoro::Task<> openStoryCreate(QWidget* context);

// Holds what the viewer was opened with until the viewer itself lands.
class StoryViewerStandIn : public PlaceholderPage {
    Q_OBJECT
public:
    StoryViewerStandIn(QList<StoryGroup> groups, int groupIndex, int startAt);
    const QList<StoryGroup>& groups() const { return m_groups; }
    int groupIndex() const { return m_groupIndex; }
    int startAt() const { return m_startAt; }

private:
    QList<StoryGroup> m_groups;
    int m_groupIndex;
    int m_startAt;
};
