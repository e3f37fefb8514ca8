#include "shell/update_prompt.h"

QCoro::Task<> checkForUpdate(QWidget*) {
    co_return;
}
