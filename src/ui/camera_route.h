// The way from the media picker to the camera's capture page, which lives above the UI kit; defined with
// the other routes at the top of the tree (src/app/).
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace routes {

// A photo, or a video of at most `maxDurationSec`, from the capture page; nothing when the page was left.
// Raises PickError (ui/media_picker.h) when no camera opens.
QCoro::Task<std::optional<QString>> captureFromCamera(QWidget* context, bool video, int maxDurationSec);

} // namespace routes
