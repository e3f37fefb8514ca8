// A device provider for tests: it lists the microphones, outputs and cameras a test sets, built on
// audiotestsrc, fakesink and videotestsrc, so the real enumeration, pick and capture code runs on them.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace fakedevices {

struct Spec {
    QString kind; // "audioinput", "audiooutput", "videoinput"
    QString label;
    QString id;      // empty: the device has none
    QString element; // what it opens as, a GStreamer description of one element
    bool systemDefault = false;
    bool monitor = false; // a sound server's monitor source
};

// Registers the provider once per process (GStreamer is started when needed).
void install();
// What the provider lists from now on.
void set(const QList<Spec>& devices);

Spec mic(const QString& label, const QString& id, double toneHz = 440, bool systemDefault = false);
Spec output(const QString& label, const QString& id, bool systemDefault = false);
Spec camera(const QString& label, const QString& id, int pattern = 0);
// Listed like the others, but fails when opened.
Spec brokenMic(const QString& label, const QString& id);
Spec brokenOutput(const QString& label, const QString& id);
Spec brokenCamera(const QString& label, const QString& id);

// Two microphones, two outputs and two cameras that work, then one of each that fails.
QList<Spec> standardSet();

} // namespace fakedevices

Q_DECLARE_METATYPE(fakedevices::Spec)
