/*
 * Puts made-up devices into GStreamer's own device listing. install registers a static plugin with
 * one provider, and set swaps the list that provider reads. On each probe the provider turns every
 * Spec into a GstDevice that carries a launch description, which is parsed into an element only
 * when the device is opened. The remaining functions just fill in Specs for working and failing
 * devices.
 */
#include "fake_devices.h"

#include <gst/gst.h>

#include <mutex>

namespace {

// Guards g_devices, so a probe on another thread sees either the old list or the new one, whole.
std::mutex g_lock;
QList<fakedevices::Spec> g_devices;

} // namespace

extern "C" {

struct QuorvaneFakeDevice {
    // The parent has to come first: GObject treats a pointer to this struct as a pointer to its
    // parent.
    GstDevice parent;
    // Owned by the device: null from creation until fakeProbe sets it, freed in
    // fakeDeviceFinalize.
    gchar* element;
};
struct QuorvaneFakeDeviceClass {
    GstDeviceClass parent_class;
};
// The macro writes the get_type function and the parent class pointer used below, and expects
// class_init and init functions under exactly these names.
G_DEFINE_TYPE(QuorvaneFakeDevice, quorvane_fake_device, GST_TYPE_DEVICE)

static GstElement* fakeCreateElement(GstDevice* device, const gchar* name) {
    auto* self = reinterpret_cast<QuorvaneFakeDevice*>(device);
    GError* error = nullptr;
    GstElement* element = gst_parse_launch(self->element, &error);
    // The parser can report an error and still return a partly built element, so both are
    // released.
    if (error) {
        g_error_free(error);
        if (element) gst_object_unref(element);
        return nullptr;
    }
    if (name) gst_object_set_name(GST_OBJECT(element), name);
    return element;
}

static void fakeDeviceFinalize(GObject* object) {
    g_free(reinterpret_cast<QuorvaneFakeDevice*>(object)->element);
    // Chained up last, because the parent's finalize tears down the rest of the object.
    G_OBJECT_CLASS(quorvane_fake_device_parent_class)->finalize(object);
}

static void quorvane_fake_device_class_init(QuorvaneFakeDeviceClass* klass) {
    GST_DEVICE_CLASS(klass)->create_element = fakeCreateElement;
    G_OBJECT_CLASS(klass)->finalize = fakeDeviceFinalize;
}

static void quorvane_fake_device_init(QuorvaneFakeDevice*) {}

struct QuorvaneFakeProvider {
    GstDeviceProvider parent;
};
struct QuorvaneFakeProviderClass {
    GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(QuorvaneFakeProvider, quorvane_fake_provider, GST_TYPE_DEVICE_PROVIDER)

static GList* fakeProbe(GstDeviceProvider*) {
    std::lock_guard<std::mutex> guard(g_lock);
    GList* out = nullptr;
    for (const fakedevices::Spec& spec : g_devices) {
        // Any kind other than the two audio ones is listed as a camera.
        const char* klass = spec.kind == QLatin1String("audioinput")    ? "Audio/Source"
                            : spec.kind == QLatin1String("audiooutput") ? "Audio/Sink"
                                                                        : "Video/Source";
        GstCaps* caps = gst_caps_new_any();
        GstStructure* props = gst_structure_new("fake-device", "is-default", G_TYPE_BOOLEAN,
                                                spec.systemDefault ? TRUE : FALSE, nullptr);
        // Without an id the property is left out altogether rather than set to an empty string.
        if (!spec.id.isEmpty())
            gst_structure_set(props, "device.path", G_TYPE_STRING, spec.id.toUtf8().constData(), nullptr);
        if (spec.monitor) gst_structure_set(props, "device.class", G_TYPE_STRING, "monitor", nullptr);
        GObject* device = static_cast<GObject*>(
            g_object_new(quorvane_fake_device_get_type(), "display-name", spec.label.toUtf8().constData(),
                         "device-class", klass, "caps", caps, "properties", props, nullptr));
        // Copied, since the converted bytes live only until the end of this statement.
        reinterpret_cast<QuorvaneFakeDevice*>(device)->element = g_strdup(spec.element.toUtf8().constData());
        gst_caps_unref(caps);
        gst_structure_free(props);
        // A new device has a floating reference; sinking it gives the list a real one. Appending
        // keeps the order passed to set.
        out = g_list_append(out, gst_object_ref_sink(device));
    }
    return out;
}

static void quorvane_fake_provider_class_init(QuorvaneFakeProviderClass* klass) {
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    // Only probe is filled in, and set announces nothing, so a new list is seen when GStreamer
    // next probes.
    provider->probe = fakeProbe;
    // Device monitors choose providers by these class words, so they must cover each class that
    // fakeProbe hands out.
    gst_device_provider_class_set_static_metadata(provider, "Test devices", "Source/Sink/Audio/Video",
                                                  "Microphones, outputs and cameras for tests", "Quorvane");
}

static void quorvane_fake_provider_init(QuorvaneFakeProvider*) {}

static gboolean registerProvider(GstPlugin* plugin) {
    return gst_device_provider_register(plugin, "quorvanefakedevices", GST_RANK_PRIMARY,
                                        quorvane_fake_provider_get_type());
}

} // extern "C"

namespace fakedevices {

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Registering a plugin needs GStreamer running, but the application may have started it
    // already.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "quorvanefakedevices", "Test devices",
                               registerProvider, "1.0", "LGPL", "tests", "quorvane",
                               "https://example.invalid");
}

void set(const QList<Spec>& devices) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Replaces the whole list. Devices from an earlier probe keep their own copies of the strings.
    g_devices = devices;
}

Spec mic(const QString& label, const QString& id, double toneHz, bool systemDefault) {
    return {"audioinput", label, id,
            QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.8 freq=%1").arg(toneHz),
            systemDefault};
}

Spec output(const QString& label, const QString& id, bool systemDefault) {
    return {"audiooutput", label, id, QStringLiteral("fakesink sync=false"), systemDefault};
}

Spec camera(const QString& label, const QString& id, int pattern) {
    return {"videoinput", label, id, QStringLiteral("videotestsrc is-live=true pattern=%1").arg(pattern)};
}

Spec brokenMic(const QString& label, const QString& id) {
    // This still parses, so an element is created; the failure comes when it starts and finds no
    // file.
    return {"audioinput", label, id, QStringLiteral("filesrc location=/nonexistent/quorvane-mic")};
}

Spec brokenOutput(const QString& label, const QString& id) {
    // filesink would create a missing file, so it is the missing directory that makes it fail.
    return {"audiooutput", label, id, QStringLiteral("filesink location=/nonexistent/quorvane-out")};
}

Spec brokenCamera(const QString& label, const QString& id) {
    return {"videoinput", label, id, QStringLiteral("filesrc location=/nonexistent/quorvane-camera")};
}

QList<Spec> standardSet() {
    // The working microphones differ in tone, 440 and 660 Hz, so captured sound tells which one
    // was opened.
    return {mic("Микрофон ноутбука", "mic-a", 440, true),
            mic("USB-гарнитура", "mic-b", 660),
            brokenMic("Сломанный микрофон", "mic-broken"),
            output("Динамики", "out-a", true),
            output("Наушники", "out-b"),
            brokenOutput("Сломанный выход", "out-broken"),
            camera("Встроенная камера", "/dev/video0", 0),
            camera("USB-камера", "/dev/video2", 18),
            brokenCamera("Сломанная камера", "/dev/video9")};
}

} // namespace fakedevices
