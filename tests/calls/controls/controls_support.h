// Call engines for the control rows and panels: one with scripted devices and screen sources that a
// test sets field by field, and helpers to find and press what a person sees.
#pragma once

#include "../engine/call_rig.h"
#include "../overlay/overlay_support.h"
#include "calls/call_controls.h"
#include "calls/call_decorations.h"
#include "calls/device_panel.h"
#include "calls/key_card.h"
#include "calls/source_picker.h"

#include "test_support.h"
#include <QBuffer>
#include <QCoroFuture>
#include <QPromise>
#include <QSemaphore>
#include <vector>

namespace controls {

using A = CallManagerTestAccess;

// The fake media stack with a device list of the test's choosing.
struct DeviceBackend : FakeMediaBackend {
    QList<MediaDevice> list;
    // While set, a listing (it runs aside) waits for a permit, so a test sees the panel before its lists.
    QSemaphore* hold = nullptr;
    QList<MediaDevice> devices() override {
        if (hold) hold->acquire();
        return list;
    }
};

inline MediaDevice device(const QString& kind, const QString& id, const QString& label = {}) {
    return MediaDevice{id, label, kind};
}

inline QByteArray pngOf(QColor colour) {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

inline ScreenSource source(const QString& kind, const QString& id, const QString& name,
                           bool thumbnail = true) {
    return ScreenSource{id, name, kind,
                        thumbnail ? pngOf(kind == "screen" ? QColor(30, 90, 160) : QColor(200, 120, 40))
                                  : QByteArray()};
}

// An engine without a server whose devices and shareable sources the test sets.
struct PanelRig {
    std::shared_ptr<DeviceBackend> media = std::make_shared<DeviceBackend>();
    QList<ScreenSource> sources;
    int sourceQueries = 0;
    // Shown to the picker's screen one after another, each once the test opens its gate; its answers
    // (go on or stop) are kept.
    QList<QList<ScreenSource>> sourceSteps;
    std::vector<QPromise<void>> stepGates;
    QList<bool> stepAnswers;
    // While set and unfinished, the listing's end waits for the test to finish it.
    std::optional<QPromise<void>> sourcesGate;
    std::unique_ptr<CallManager> engine;
    PanelRig() {
        CallEnv env;
        env.makePlayer = [](const QString&) { return std::unique_ptr<SoundPlayer>(); };
        env.pref = [](const QString&) { return true; };
        env.deviceId = [] { return QStringLiteral("dev_test"); };
        env.host = std::make_shared<CallHost>();
        env.monotonicMs = [] { return qint64(0); };
        env.media = media;
        env.listSources = [this](ScreenSources::Progress progress) -> QCoro::Task<QList<ScreenSource>> {
            ++sourceQueries;
            for (qsizetype i = 0; i < sourceSteps.size(); ++i) {
                QFuture<void> opened = stepGates.at(size_t(i)).future();
                co_await opened;
                const bool goOn = progress && progress(sourceSteps[i]);
                stepAnswers << goOn;
                if (!goOn) co_return QList<ScreenSource>(sourceSteps[i]);
            }
            if (sourcesGate) {
                QFuture<void> opened = sourcesGate->future();
                co_await opened;
            }
            // A copy: GCC 12 moves a member named in co_return, which left the next opening empty.
            co_return QList<ScreenSource>(sources);
        };
        engine = std::make_unique<CallManager>(env);
    }
    CallManager& e() { return *engine; }
    // Every step waits for openStep(); a test opens them all before it ends.
    void stepThrough(QList<QList<ScreenSource>> steps) {
        sourceSteps = std::move(steps);
        stepGates.clear();
        stepGates.resize(size_t(sourceSteps.size()));
        for (QPromise<void>& gate : stepGates)
            gate.start();
    }
    void openStep(qsizetype i) { stepGates.at(size_t(i)).finish(); }
    void set(CallPhase phase, bool canVideo = true) {
        overlay::setCall(e(), phase);
        A::canVideo(e()) = canVideo;
        A::notify(e());
    }
};

inline CallScreen* screenOf(const overlay::Window& w) {
    return w.layer->screen();
}
inline CallControls* controlsOf(const overlay::Window& w) {
    return w.layer->screen() ? w.layer->screen()->controls() : nullptr;
}

// The devices panel once its lists came: they are read aside after it opens.
inline DevicesPanel* listedDevicesPanel(const overlay::Window& w) {
    const auto listed = [&w] {
        DevicesPanel* panel = controlsOf(w)->devicesPanel();
        return panel && !panel->listing();
    };
    // A panel that never finished listing is returned as it is: the caller's checks on its lists fail.
    [[maybe_unused]] const bool inTime = testsupport::waitUntil(listed, testsupport::patientMs(5000));
    return controlsOf(w)->devicesPanel();
}

// A click in the middle of a control, as a person would make it.
using testsupport::tap;

inline QStringList texts(const QList<DeviceRow*>& rows) {
    QStringList out;
    for (DeviceRow* row : rows)
        out << row->text() + (row->chosen() ? QStringLiteral(" ✓") : QString());
    return out;
}

inline QStringList labels(const QList<SourceTile*>& tiles) {
    QStringList out;
    for (SourceTile* tile : tiles)
        out << tile->label() + (tile->hasThumbnail() ? QString() : QStringLiteral(" (none)"));
    return out;
}

} // namespace controls
