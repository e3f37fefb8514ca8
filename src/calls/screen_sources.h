// What can be shared in a call: the screens and the windows of an X11 desktop, each with a thumbnail.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

typedef struct _GstElement GstElement;

struct ScreenSource {
    QString id;              // "screen:<index>" or "window:<X11 id>"
    QString name;            // the screen's or the window's title
    QString kind;            // "screen" or "window"
    QByteArray thumbnailPng; // fitted into 320×180; empty when none could be taken
};

class ScreenSources {
public:
    static constexpr int kThumbWidth = 320;
    static constexpr int kThumbHeight = 180;

    // Sees the list after each step (the names, then each thumbnail); false stops the listing there.
    using Progress = std::function<bool(const QList<ScreenSource>&)>;

    // Screens first, then the windows the window manager lists (without one: the named, mapped children
    // of the root window). Empty where windows cannot be listed (Wayland, no display). Blocks while the
    // thumbnails are taken.
    static QList<ScreenSource> list();
    // The same list with the X server read aside, over a connection of its own: the names first, then
    // one thumbnail at a time, each step shown to `progress`.
    static QCoro::Task<QList<ScreenSource>> listAside(Progress progress = {});
    // The capture element for a listed id; null for an id it does not know.
    static GstElement* sourceElement(const QString& id);
};
