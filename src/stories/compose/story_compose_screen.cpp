#include "stories/compose/story_compose_screen.h"

QCoro::Task<> runStoryCompose(QWidget* context, QString path, QString kind) {
    Q_UNUSED(context);
    Q_UNUSED(path);
    Q_UNUSED(kind);
    co_return;
}
