// What can be shared in a call: the screens and the windows of an X11 desktop, each with a thumbnail.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

typedef struct _GstElement GstElement;

struct ScreenSource {
    QString id;   // "screen:<index>" or "window:<X11 id>"
    QString name; // the screen's or the window's title
    QString kind; // "screen" or "window"
    QByteArray thumbnailPng; // fitted into 320×180; empty when none could be taken
};

class ScreenSources {
public:
    static constexpr int kThumbWidth = 320;
    static constexpr int kThumbHeight = 180;

    // Screens first, then the windows the window manager lists (without one: the named, mapped children
    // of the root window). Empty where windows cannot be listed (Wayland, no display).
    static QList<ScreenSource> list();
    // The capture element for a listed id; null for an id it does not know.
    static GstElement* sourceElement(const QString& id);
};
