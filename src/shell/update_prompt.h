// Asks the server for a newer installer and offers it in a dialog.
#pragma once

#include <QCoroTask>

class QWidget;

// Runs once after the home shell's first frame; `shell` may close meanwhile.
QCoro::Task<> checkForUpdate(QWidget* shell);
