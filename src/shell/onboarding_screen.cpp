#include "shell/onboarding_screen.h"

QCoro::Task<> maybeShowOnboarding(QWidget*) {
    co_return;
}
