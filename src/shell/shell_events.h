// The home shell's side of the realtime channel: profile refreshes, story-reaction toasts and the
// desktop notifications of new messages and reactions.
#pragma once

#include <QObject>

class ShellEvents : public QObject {
    Q_OBJECT
public:
    // Listens for as long as `owner` (the home shell) lives.
    explicit ShellEvents(QObject* owner);
};
