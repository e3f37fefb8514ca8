// The one way into story composing: the posting quota, the limit sheet, the choice of picture or video
// and the length check before the compose screen opens.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// Completes when the compose screen has closed, or at once when nothing opens.
QCoro::Task<> openStoryCreate(QWidget* context);

namespace storyentry {

constexpr int kPictureQuality = 90;
constexpr int kPictureMaxWidth = 1440;
constexpr int kPremiumVideoSec = 60;
constexpr int kFreeVideoSec = 30;

// "7 мар, 09:05" in local time; empty for a missing or unreadable time.
QString _fmtDate(const QString& text);

// The stories the quota still allows (missing: 1).
int storiesLeft(const QJsonObject& limits);
// Whether a video of `lengthMs` is within the limit of `limitSec` seconds (one second of grace).
bool videoFits(qint64 lengthMs, int limitSec);

// The compose step, replaceable in tests; null restores the compose screen.
using ComposeStep = std::function<QCoro::Task<>(QWidget* context, QString path, QString kind)>;
void setComposeStepForTests(ComposeStep step);

// How a video's length is measured, replaceable in tests; null restores the real measurement.
using VideoLength = std::function<QCoro::Task<std::optional<qint64>>(QString path)>;
void setVideoLengthForTests(VideoLength measure);

} // namespace storyentry
