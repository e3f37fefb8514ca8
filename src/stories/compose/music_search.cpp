#include "stories/compose/music_search.h"

QCoro::Task<std::optional<QJsonObject>> showMusicSearch(QWidget* context) {
    Q_UNUSED(context);
    co_return std::nullopt;
}
