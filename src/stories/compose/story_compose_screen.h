// The full-screen story editor: the picked photo or video, its overlays, music, caption and choices.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

// Pushes the compose screen for the local file `path` ("image" or "video" in `kind`) on `context`'s
// navigator as a full-screen page; completes once the screen has closed.
QCoro::Task<> runStoryCompose(QWidget* context, QString path, QString kind);
