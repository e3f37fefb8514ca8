#include "shell/shell_events.h"

ShellEvents::ShellEvents(QObject* owner)
    : QObject(owner) {}
