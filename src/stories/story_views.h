// The entries that open the story screens: a user's stories (from the store or the server), the viewer
// on a list of groups, and the composer (stories/compose/story_entry.h).
#pragma once

#include "stories/compose/story_entry.h"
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

// The viewer on `groups` at `groupIndex` (clamped), at story `startAt` (the group's first unseen one
// without it). Completes once the viewer has closed and the store has been resorted.
QCoro::Task<> openStoryViewer(QWidget* context, QList<StoryGroup> groups, int groupIndex,
                              std::optional<int> startAt = std::nullopt);
