// A GStreamer pipeline owned by the UI thread. Bus messages arrive on GStreamer's threads and are handed
// to the UI thread at once by a queued call, tagged with the run they belong to; stopping sends EOS,
// waits for it (so muxers finish their files) up to a limit, then sets the pipeline to NULL.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <atomic>

typedef struct _GstElement GstElement;

// Whether this machine's GStreamer has the element (plugins differ between installs).
bool gstElementExists(const char* name);

class MediaPipeline : public QObject {
    Q_OBJECT
public:
    // Parses a gst-launch description; raises PlaybackError (audio_player.h) when it does not parse.
    explicit MediaPipeline(const QString& description, QObject* parent = nullptr);
    ~MediaPipeline() override;

    GstElement* element() const { return m_pipeline; }
    // An element of the description by its name=; a new reference the caller unrefs, or null.
    GstElement* byName(const char* name) const;

    bool play();
    // EOS, awaited up to limitMs, then NULL; true when the EOS came through in time.
    QCoro::Task<bool> stop(int limitMs = 3000);
    bool running() const { return m_running; }

Q_SIGNALS:
    void endOfStream();
    void failed(const QString& message);

public:
    // The bus handler's way in: any thread may read the run, only the UI thread delivers.
    int currentRun() const { return m_run.load(); }
    void deliver(int run, bool eos, const QString& error);

private:
    GstElement* m_pipeline = nullptr;
    std::atomic<int> m_run = 0;
    bool m_running = false;
};
