// Asks the server for a newer installer and offers it in a dialog.
#pragma once

#include "core/update_offer.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The preference that remembers the build whose offer was put off.
inline const QString kDismissedUpdateBuildKey = QStringLiteral("dismissed_update_build");

// Runs once after the home shell's first frame; `shell` may close meanwhile.
QCoro::Task<> checkForUpdate(QWidget* shell);

// ---- tests ----
// Where addresses go instead of the desktop's browser; nothing: the desktop again.
void setUrlOpenerForTests(std::function<void(const QUrl&)> open);
