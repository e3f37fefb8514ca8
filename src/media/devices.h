// The microphones, audio outputs and cameras of the machine as GStreamer's device monitor lists them,
// and the rule that picks one of a kind.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

typedef struct _GstElement GstElement;

struct MediaDevice {
    QString id;    // the pulse internal name or the v4l2 path; empty when the provider gives none
    QString label; // the display name
    QString kind;  // "audioinput", "audiooutput" or "videoinput"
    bool systemDefault = false;
};

class MediaDevices {
public:
    // GStreamer reads its registry when it starts: on the UI thread, before any listing aside.
    static void startGstreamer();
    // Every device of the three kinds, PulseAudio monitor sources left out; empty when GStreamer has none.
    // Pure (a monitor of its own, plain records out): it may run aside once GStreamer has started.
    static QList<MediaDevice> enumerate();
    // The records of one kind that have an id.
    static QList<MediaDevice> ofKind(const QList<MediaDevice>& all, const QString& kind);
    // A fresh element for the device of this kind and id; null when it is gone. Pure, like enumerate().
    static GstElement* createElement(const QString& kind, const QString& id);
    // The same, looked up aside; the element comes back floating, owned by nobody yet.
    static QCoro::Task<GstElement*> createElementAside(QString kind, QString id);

    // Words that mark a virtual device's label; they must match real labels, so they stay data.
    static const QStringList& virtualWords();
    static bool looksVirtual(const QString& label);
    // Saved id when present, else the default when present, else the first non-virtual, else the first.
    static std::optional<QString> pick(const QList<MediaDevice>& records, const std::optional<QString>& saved,
                                       const std::optional<QString>& fallback);
};
