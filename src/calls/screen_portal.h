// Screen sharing on Wayland, where windows cannot be listed: the desktop portal's screen cast, whose own
// dialog lets the person pick what is shared, streamed through PipeWire.
#pragma once

#include <QCoroTask>
#include <QString>

typedef struct _GstElement GstElement;

class ScreenPortal {
public:
    // The one source offered on Wayland.
    static QString sourceId() { return QStringLiteral("portal:screen"); }
    // A portal answers on the session bus and pipewiresrc is installed.
    static bool available();
    // Runs the portal's screen cast; a pipewiresrc on its stream, or MediaError when refused or failed.
    static QCoro::Task<GstElement*> open();
};
