// The four-page introduction for a new account.
#pragma once

#include <QCoroTask>

class QWidget;

// Shows the onboarding on the navigator of `context` unless this account has seen it; finishes when it
// is closed or was not shown.
QCoro::Task<> maybeShowOnboarding(QWidget* context);
