// The music search sheet of the story composer: search the catalogue, listen to previews, pick one.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <optional>

// Opens the sheet over `context`'s window; completes with the picked track ({id, title, artist,
// cover, preview} as the server sent it), or nothing when the sheet is dismissed.
QCoro::Task<std::optional<QJsonObject>> showMusicSearch(QWidget* context);
