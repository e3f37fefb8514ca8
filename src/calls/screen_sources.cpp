#include "calls/screen_sources.h"

#include "calls/screen_portal.h"

#include <gst/gst.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* xConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    if (name == XCB_ATOM_NONE) return {};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 16384), nullptr);
    QByteArray value;
    if (reply && reply->type != XCB_ATOM_NONE)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

QString windowName(xcb_connection_t* c, xcb_window_t window) {
    const QByteArray utf8 = property(c, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
    if (!utf8.isEmpty()) return QString::fromUtf8(utf8);
    return QString::fromLatin1(property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

bool mapped(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

QList<xcb_window_t> clientWindows(xcb_connection_t* c, xcb_window_t root) {
    QList<xcb_window_t> out;
    const QByteArray listed = property(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!listed.isEmpty()) {
        const auto* ids = reinterpret_cast<const xcb_window_t*>(listed.constData());
        for (qsizetype i = 0; i < listed.size() / qsizetype(sizeof(xcb_window_t)); ++i)
            out << ids[i];
        return out;
    }
    // No window manager: the top-level windows are the root's children.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (mapped(c, children[i])) out << children[i];
    free(tree);
    return out;
}

QByteArray thumbnail(const QPixmap& shot) {
    if (shot.isNull()) return {};
    const QPixmap fitted = shot.scaled(ScreenSources::kThumbWidth, ScreenSources::kThumbHeight,
                                       Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    fitted.save(&buffer, "PNG");
    return png;
}

} // namespace

QList<ScreenSource> ScreenSources::list() {
    QList<ScreenSource> out;
    // Wayland lists no windows and gives no thumbnails: the portal's own dialog picks what is shared.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (ScreenPortal::available())
            out << ScreenSource{
                ScreenPortal::sourceId(), QStringLiteral("Весь экран"), QStringLiteral("screen"), {}};
        return out;
    }
    xcb_connection_t* c = xConnection();
    if (!c) return out;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i)
        out << ScreenSource{QStringLiteral("screen:%1").arg(i), screens[i]->name(), QStringLiteral("screen"),
                            thumbnail(screens[i]->grabWindow(0))};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QScreen* primary = QGuiApplication::primaryScreen();
    for (xcb_window_t window : clientWindows(c, root)) {
        const QString name = windowName(c, window);
        if (name.isEmpty()) continue;
        out << ScreenSource{QStringLiteral("window:%1").arg(window), name, QStringLiteral("window"),
                            primary ? thumbnail(primary->grabWindow(window)) : QByteArray()};
    }
    return out;
}

GstElement* ScreenSources::sourceElement(const QString& id) {
    const QString kind = id.section(QLatin1Char(':'), 0, 0);
    bool ok = false;
    const qulonglong number = id.section(QLatin1Char(':'), 1).toULongLong(&ok);
    if (!ok || !xConnection()) return nullptr;
    if (kind == QLatin1String("window")) {
        GstElement* source = gst_element_factory_make("ximagesrc", nullptr);
        if (!source) return nullptr;
        g_object_set(source, "use-damage", FALSE, nullptr);
        gst_util_set_object_arg(G_OBJECT(source), "xid", QByteArray::number(number).constData());
        return source;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (kind != QLatin1String("screen") || number >= qulonglong(screens.size())) return nullptr;
    GstElement* source = gst_element_factory_make("ximagesrc", nullptr);
    if (!source) return nullptr;
    const QScreen* screen = screens[qsizetype(number)];
    const QRect area(screen->geometry().topLeft() * screen->devicePixelRatio(),
                     screen->geometry().size() * screen->devicePixelRatio());
    g_object_set(source, "use-damage", FALSE, "startx", guint(area.left()), "starty", guint(area.top()),
                 "endx", guint(area.right()), "endy", guint(area.bottom()), nullptr);
    return source;
}
