/*
 * Lists audio inputs, audio outputs and cameras through GStreamer's device monitor, and picks or
 * opens one of them. Each listing or creation probes anew through forEachDevice, which hides
 * monitor sources and frees what it fetched. Since nothing is cached, a device is found again by
 * its kind and the id from idOf, so enumerate() and createElement() must derive both in the same
 * way. pick() works purely on records already collected and falls back step by step to some usable
 * device.
 */
#include "media/devices.h"

#include "core/async.h"

#include <gst/gst.h>

namespace {

void ensureGstreamer() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

QString kindOf(GstDevice* device) {
    if (gst_device_has_classes(device, "Audio/Source")) return QStringLiteral("audioinput");
    if (gst_device_has_classes(device, "Audio/Sink")) return QStringLiteral("audiooutput");
    if (gst_device_has_classes(device, "Video/Source")) return QStringLiteral("videoinput");
    // Other classes give an empty kind, which enumerate() leaves out.
    return {};
}

QString stringProperty(GstDevice* device, const char* name) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(device), name);
    // GObject warns about unknown properties, and a value of another type must not be read into a
    // string pointer, so both are checked first.
    if (!spec || spec->value_type != G_TYPE_STRING) return {};
    gchar* value = nullptr;
    g_object_get(device, name, &value, nullptr);
    const QString text = QString::fromUtf8(value ? value : "");
    // g_object_get hands out a copy of the string, which is freed here; the structure's string in
    // structureString stays owned by the structure.
    g_free(value);
    return text;
}

QString structureString(const GstStructure* properties, const char* name) {
    const gchar* value = properties ? gst_structure_get_string(properties, name) : nullptr;
    return QString::fromUtf8(value ? value : "");
}

// Pulse devices carry their internal name, v4l2 devices their path.
QString idOf(GstDevice* device, const GstStructure* properties) {
    // The element's own properties are tried before the general property structure, and the first
    // non-empty value wins. An empty id means the device can be listed but not chosen or opened.
    for (const char* name : {"internal-name", "device-path"}) {
        const QString value = stringProperty(device, name);
        if (!value.isEmpty()) return value;
    }
    for (const char* name : {"api.v4l2.path", "device.path"}) {
        const QString value = structureString(properties, name);
        if (!value.isEmpty()) return value;
    }
    return {};
}

bool isDefault(GstDevice* device, const GstStructure* properties) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(device), "is-default");
    // The object property decides when it exists, even when it says false; the structure is asked
    // only without it.
    if (spec && spec->value_type == G_TYPE_BOOLEAN) {
        gboolean value = FALSE;
        g_object_get(device, "is-default", &value, nullptr);
        return value;
    }
    gboolean value = FALSE;
    return properties && gst_structure_get_boolean(properties, "is-default", &value) && value;
}

// A monitor source repeats an output; its label ("Monitor of …") would not even look virtual.
bool isMonitor(const GstStructure* properties) {
    return structureString(properties, "device.class") == QLatin1String("monitor");
}

template <typename Visit> void forEachDevice(Visit visit) {
    ensureGstreamer();
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    // A device passes when it matches any one of the filters, so a single probe covers the three
    // classes.
    for (const char* classes : {"Audio/Source", "Audio/Sink", "Video/Source"})
        gst_device_monitor_add_filter(monitor, classes, nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        GstStructure* properties = gst_device_get_properties(device);
        // The device and its properties are valid only during the visit, as both are released
        // afterwards; a visitor has to copy what it keeps.
        if (!isMonitor(properties)) visit(device, properties);
        if (properties) gst_structure_free(properties);
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
}

} // namespace

void MediaDevices::startGstreamer() {
    ensureGstreamer();
}

QList<MediaDevice> MediaDevices::enumerate() {
    QList<MediaDevice> out;
    forEachDevice([&out](GstDevice* device, const GstStructure* properties) {
        MediaDevice record;
        record.kind = kindOf(device);
        if (record.kind.isEmpty()) return;
        gchar* name = gst_device_get_display_name(device);
        record.label = QString::fromUtf8(name ? name : "");
        g_free(name);
        record.id = idOf(device, properties);
        record.systemDefault = isDefault(device, properties);
        out << record;
    });
    return out;
}

QList<MediaDevice> MediaDevices::ofKind(const QList<MediaDevice>& all, const QString& kind) {
    QList<MediaDevice> out;
    // Devices without an id are dropped, because createElement() could not find them again.
    for (const MediaDevice& device : all)
        if (device.kind == kind && !device.id.isEmpty()) out << device;
    return out;
}

GstElement* MediaDevices::createElement(const QString& kind, const QString& id) {
    if (id.isEmpty()) return nullptr;
    GstElement* element = nullptr;
    forEachDevice([&](GstDevice* device, const GstStructure* properties) {
        // The first match wins; testing element first keeps a second match from creating another
        // element that nobody would free.
        if (element || kindOf(device) != kind || idOf(device, properties) != id) return;
        element = gst_device_create_element(device, nullptr);
    });
    // Null when the device has disappeared since it was listed or could not give an element;
    // callers have to check.
    return element;
}

QCoro::Task<GstElement*> MediaDevices::createElementAside(QString kind, QString id) {
    // Initialises GStreamer on the caller's side before the work is handed over. The kind and id
    // are taken and captured by value, so they stay valid across the suspension.
    ensureGstreamer();
    auto creating = [kind, id] { return createElement(kind, id); };
    co_return co_await runAside(creating);
}

const QStringList& MediaDevices::virtualWords() {
    // Entries have to be lower case, since looksVirtual() compares them with a lowered label.
    static const QStringList words = {"virtual",     "виртуал",     "steam streaming", "nvidia broadcast",
                                      "voicemeeter", "vb-audio",    "cable output",    "cable input",
                                      "obs",         "snap camera", "xsplit",          "droidcam",
                                      "manycam",     "iriun",       "epoccam",         "nvidia rtx voice",
                                      "krisp",       "camo"};
    return words;
}

bool MediaDevices::looksVirtual(const QString& label) {
    const QString lower = label.toLower();
    for (const QString& word : virtualWords())
        if (lower.contains(word)) return true;
    return false;
}

std::optional<QString> MediaDevices::pick(const QList<MediaDevice>& records,
                                          const std::optional<QString>& saved,
                                          const std::optional<QString>& fallback) {
    QList<MediaDevice> usable;
    // Kinds are not looked at here, so the caller passes records of one kind.
    for (const MediaDevice& device : records)
        if (!device.id.isEmpty()) usable << device;
    if (usable.isEmpty()) return std::nullopt;
    const auto present = [&usable](const std::optional<QString>& id) {
        return id && std::any_of(usable.begin(), usable.end(),
                                 [&id](const MediaDevice& device) { return device.id == *id; });
    };
    // A saved choice is kept even when it looks virtual; the name test applies only to the
    // automatic choice.
    if (present(saved)) return saved;
    if (present(fallback)) return fallback;
    // With nothing saved and the records OBS Virtual Camera and USB Webcam, the first is passed
    // over and the webcam's id is returned.
    for (const MediaDevice& device : usable)
        if (!looksVirtual(device.label)) return device.id;
    // With virtual devices alone, the first of them is better than none; usable cannot be empty at
    // this point.
    return usable.first().id;
}
