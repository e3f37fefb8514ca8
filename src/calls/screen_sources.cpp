/*
 * Lists the screens and windows that can be shared, takes their thumbnails, and builds a capture
 * element for a chosen one. On Wayland the list is at most the single portal entry; on X11 the
 * screens come from Qt and the windows from the X server. The Qt part is read first into a
 * snapshot, so that the slow X requests can run aside on a connection of their own. The id strings
 * link the steps: a kind, a colon, and a screen index or window number, which both the thumbnail
 * code and the capture code parse again.
 */
#include "calls/screen_sources.h"

#include "calls/screen_portal.h"
#include "core/async.h"

#include <gst/gst.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>

namespace {

// Null unless Qt runs on its xcb platform, so it also serves as the test for X11. The connection
// belongs to Qt and must not be closed here.
xcb_connection_t* xConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // Asks only for an existing atom and does not create one. An unknown name, like a failed
    // request, gives XCB_ATOM_NONE, which property() answers with an empty value.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    if (name == XCB_ATOM_NONE) return {};
    // The length counts 32-bit units, so at most 64 KiB are read, enough for 16384 window ids. If
    // the property has another type than asked for, the server sends no data and the result is
    // empty.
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
    // The UTF-8 name set by modern toolkits goes first. The older WM_NAME is read only as Latin-1
    // text; in any other encoding it counts as empty, and entriesOf() then leaves the window out.
    const QByteArray utf8 = property(c, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
    if (!utf8.isEmpty()) return QString::fromUtf8(utf8);
    return QString::fromLatin1(property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

bool mapped(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    // Viewable is stricter than mapped: the window's ancestors must be mapped as well. A window
    // that vanished in the meantime gives no reply and counts as hidden.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

QList<xcb_window_t> clientWindows(xcb_connection_t* c, xcb_window_t root) {
    QList<xcb_window_t> out;
    const QByteArray listed = property(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!listed.isEmpty()) {
        // The property is a packed array of 32-bit ids, so 12 bytes make three windows.
        const auto* ids = reinterpret_cast<const xcb_window_t*>(listed.constData());
        for (qsizetype i = 0; i < listed.size() / qsizetype(sizeof(xcb_window_t)); ++i)
            out << ids[i];
        return out;
    }
    // No window manager: the top-level windows are the root's children.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return out;
    // Points into the reply, which therefore may be freed only after the loop.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (mapped(c, children[i])) out << children[i];
    free(tree);
    return out;
}

// What the aside steps need of the desktop, read on the UI thread.
struct Desktop {
    QByteArray display;   // the X display's name
    QList<QRect> screens; // in device pixels
    QStringList screenNames;
};

std::optional<Desktop> desktop() {
    // Nothing is offered when Qt does not run on X11.
    if (!xConnection()) return std::nullopt;
    Desktop found;
    found.display = qgetenv("DISPLAY");
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Qt reports scaled sizes while X works in device pixels: 1280 by 720 at a ratio of 1.5
        // becomes 1920 by 1080. sourceElement() converts in the same way, so the thumbnail and the
        // shared area agree.
        found.screens << QRect(screen->geometry().topLeft() * screen->devicePixelRatio(),
                               screen->geometry().size() * screen->devicePixelRatio());
        found.screenNames << screen->name();
    }
    return found;
}

// A connection of the aside step's own: Qt's belongs to the UI thread.
class XServer {
public:
    explicit XServer(const QByteArray& display)
        : m_connection(xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr)) {}
    // xcb_connect() returns an object even when connecting fails, and that one must be released
    // too, so there is no check here.
    ~XServer() { xcb_disconnect(m_connection); }
    // A copy would disconnect the same connection twice.
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // Null when the connection failed or broke, so callers need to test only the pointer.
    xcb_connection_t* get() const { return xcb_connection_has_error(m_connection) ? nullptr : m_connection; }

private:
    xcb_connection_t* m_connection;
};

xcb_window_t rootOf(xcb_connection_t* c) {
    // The root of the display's first X screen; monitors joined into one desktop are areas of it.
    // The connection must be a working one, as the setup data belongs to it.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// 24- and 32-bit pictures come as 32-bit pixels, which QImage reads as they are on a little-endian host.
bool readsPixelsAsTheyCome(xcb_connection_t* c, int depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian || (depth != 24 && depth != 32))
        return false;
    // The depth alone does not settle the layout: a server may pack 24-bit pixels into 3 bytes, so
    // its format list has to confirm 32 bits per pixel.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel == 32;
    return false;
}

QImage grab(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& area) {
    // The area is relative to the drawable. An empty one, as windowArea() returns for a window
    // that is gone, ends here without a request.
    if (area.isEmpty()) return {};
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    // The server refuses, for example, a window that is not viewable or an area reaching outside
    // the screen. The caller then gets a null image.
    if (!reply) return {};
    QImage image;
    // Four bytes per pixel without padding: 1920 by 1080 needs rows of 7680 bytes and 8294400 in
    // all. The reply must hold at least that much before QImage may read it, and the deep copy is
    // needed because the image would otherwise point into the reply freed below.
    const qsizetype stride = qsizetype(area.width()) * 4;
    if (readsPixelsAsTheyCome(c, reply->depth) && xcb_get_image_data_length(reply) >= stride * area.height())
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), stride, QImage::Format_RGB32)
                    .copy();
    free(reply);
    return image;
}

QRect windowArea(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    // The origin is 0, 0 because grab() counts from the window's own corner; the position in the
    // reply is relative to the parent window.
    const QRect area = reply ? QRect(0, 0, reply->width, reply->height) : QRect();
    free(reply);
    return area;
}

QByteArray thumbnail(const QImage& shot) {
    // A failed grab passes through as empty bytes, so one bad source does not disturb the others.
    if (shot.isNull()) return {};
    const QImage fitted = shot.scaled(ScreenSources::kThumbWidth, ScreenSources::kThumbHeight,
                                      Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    fitted.save(&buffer, "PNG");
    return png;
}

// Pure: the screens and the named windows, without thumbnails.
QList<ScreenSource> entriesOf(const Desktop& desktop) {
    // Screens are numbered by their place in the snapshot, windows by their X id in decimal.
    // sourceElement() relies on both forms.
    QList<ScreenSource> out;
    for (qsizetype i = 0; i < desktop.screens.size(); ++i)
        out << ScreenSource{
            QStringLiteral("screen:%1").arg(i), desktop.screenNames.value(i), QStringLiteral("screen"), {}};
    const XServer x(desktop.display);
    xcb_connection_t* c = x.get();
    // Without a connection the windows are missing, but the screens are still offered.
    if (!c) return out;
    for (xcb_window_t window : clientWindows(c, rootOf(c))) {
        const QString name = windowName(c, window);
        if (!name.isEmpty())
            out << ScreenSource{QStringLiteral("window:%1").arg(window), name, QStringLiteral("window"), {}};
    }
    return out;
}

// Pure: one listed source's picture, fitted and encoded; empty when it cannot be taken.
QByteArray thumbnailOf(const Desktop& desktop, const QString& id) {
    bool ok = false;
    // For window:41943043 this yields 41943043. An id without a number after the colon gives no
    // picture.
    const qulonglong number = id.section(QLatin1Char(':'), 1).toULongLong(&ok);
    if (!ok) return {};
    // Each thumbnail opens its own connection, so the calls share no X state and can run wherever
    // the aside step puts them.
    const XServer x(desktop.display);
    xcb_connection_t* c = x.get();
    if (!c) return {};
    if (id.startsWith(QLatin1String("screen:")))
        return number < qulonglong(desktop.screens.size())
                   ? thumbnail(grab(c, rootOf(c), desktop.screens[qsizetype(number)]))
                   : QByteArray();
    // Any kind other than a screen is taken as a window, so only ids made by entriesOf() belong
    // here.
    const auto window = xcb_window_t(number);
    return thumbnail(grab(c, window, windowArea(c, window)));
}

std::optional<ScreenSource> portalSource() {
    if (!ScreenPortal::available()) return std::nullopt;
    return ScreenSource{ScreenPortal::sourceId(), QStringLiteral("Весь экран"), QStringLiteral("screen"), {}};
}

bool onWayland() {
    // A prefix test, because Qt has several Wayland platform names, such as wayland-egl.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

QList<ScreenSource> ScreenSources::list() {
    // Wayland lists no windows and gives no thumbnails: the portal's own dialog picks what is shared.
    if (onWayland()) {
        const std::optional<ScreenSource> portal = portalSource();
        return portal ? QList<ScreenSource>{*portal} : QList<ScreenSource>();
    }
    const std::optional<Desktop> found = desktop();
    if (!found) return {};
    // Everything here runs on the calling thread and blocks until the last thumbnail is done;
    // listAside() does the same work in steps.
    QList<ScreenSource> out = entriesOf(*found);
    for (ScreenSource& source : out)
        source.thumbnailPng = thumbnailOf(*found, source.id);
    return out;
}

QCoro::Task<QList<ScreenSource>> ScreenSources::listAside(Progress progress) {
    if (onWayland()) co_return list();
    // Read before the first suspension, while still on the caller's thread, since the screens may
    // be asked only on the UI thread.
    const std::optional<Desktop> found = desktop();
    if (!found) co_return QList<ScreenSource>();
    const Desktop snapshot = *found;
    // The lambda holds its own copy of the snapshot, as it runs aside from this coroutine.
    auto listing = [snapshot] { return entriesOf(snapshot); };
    QList<ScreenSource> out = co_await runAside(listing);
    // The names are reported first, before any thumbnail, then the whole list again after each
    // one: three sources give up to four reports. A false answer stops the work and returns what
    // is there so far; without a callback it runs to the end.
    if (progress && !progress(out)) co_return out;
    for (qsizetype i = 0; i < out.size(); ++i) {
        auto taking = [snapshot, id = out[i].id] { return thumbnailOf(snapshot, id); };
        out[i].thumbnailPng = co_await runAside(taking);
        if (progress && !progress(out)) co_return out;
    }
    co_return out;
}

GstElement* ScreenSources::sourceElement(const QString& id) {
    const QString kind = id.section(QLatin1Char(':'), 0, 0);
    bool ok = false;
    const qulonglong number = id.section(QLatin1Char(':'), 1).toULongLong(&ok);
    // The portal's id has text after the colon, so it fails the number test and gives null here;
    // its element comes from ScreenPortal::open(). Outside X11 the result is null as well.
    if (!ok || !xConnection()) return nullptr;
    if (kind == QLatin1String("window")) {
        GstElement* source = gst_element_factory_make("ximagesrc", nullptr);
        if (!source) return nullptr;
        // Without damage tracking each frame is captured whole instead of being patched from the
        // changed regions.
        g_object_set(source, "use-damage", FALSE, nullptr);
        // Set from text so that GStreamer converts the number to the property's own 64-bit type; a
        // variadic call would need an argument of exactly that width.
        gst_util_set_object_arg(G_OBJECT(source), "xid", QByteArray::number(number).constData());
        return source;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The screens are read anew, so an index listed earlier may be out of range after a monitor
    // was unplugged. The check precedes the narrowing cast below.
    if (kind != QLatin1String("screen") || number >= qulonglong(screens.size())) return nullptr;
    GstElement* source = gst_element_factory_make("ximagesrc", nullptr);
    if (!source) return nullptr;
    const QScreen* screen = screens[qsizetype(number)];
    const QRect area(screen->geometry().topLeft() * screen->devicePixelRatio(),
                     screen->geometry().size() * screen->devicePixelRatio());
    // The end coordinates are inclusive, as are QRect's right and bottom: a 1920 px wide screen at
    // 0 ends at 1919. The casts give the variadic call the unsigned type these properties have.
    g_object_set(source, "use-damage", FALSE, "startx", guint(area.left()), "starty", guint(area.top()),
                 "endx", guint(area.right()), "endy", guint(area.bottom()), nullptr);
    return source;
}
