// A GStreamer pipeline owned by the UI thread. Bus messages arrive on GStreamer's threads and are handed
// to the UI thread at once by a queued call, tagged with the run they belong to; stopping sends EOS,
// waits for it (so muxers finish their files) up to a limit, then sets the pipeline to NULL.
#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstStructure GstStructure;

// Whether this machine's GStreamer has the element (plugins differ between installs).
bool gstElementExists(const char* name);

// A description that does not parse, or a pipeline that cannot be made.
struct PipelineError : QuorvaneError {
    explicit PipelineError(QString message)
        : message(std::move(message)) {}
    const char* what() const noexcept override { return "PipelineError"; }
    QString message;
};

class MediaPipeline : public QObject {
    Q_OBJECT
public:
    // Reads an element message on GStreamer's thread: it may only look at the structure and at data of
    // its own. A valid result is delivered on the UI thread as elementMessage.
    using ElementReader = std::function<QVariant(const GstStructure*)>;

    // Parses a gst-launch description; raises PipelineError when it does not parse.
    explicit MediaPipeline(const QString& description, QObject* parent = nullptr);
    // Takes over a pipeline built by hand (null raises PipelineError).
    explicit MediaPipeline(GstElement* pipeline, QObject* parent = nullptr);
    ~MediaPipeline() override;

    // Null once halted.
    GstElement* element() const { return m_pipeline; }
    // An element of the description by its name=; a new reference the caller unrefs, or null.
    GstElement* byName(const char* name) const;
    // Sets a text property of a named element (a file's location is never spliced into a description).
    bool setText(const char* element, const char* property, const QString& value);

    // Element messages of this structure name go through the reader; set before play().
    void readElementMessages(const QString& name, ElementReader reader);

    bool play();
    // A paused live source passes nothing on; stop() resumes it for its EOS.
    bool setPaused(bool paused);
    bool paused() const { return m_paused; }
    // EOS, awaited up to limitMs (an error ends the wait too), then NULL; true when the EOS came in time.
    QCoro::Task<bool> stop(int limitMs = 3000);
    // NULL at once, without EOS; no message of this pipeline is delivered after. Waits for the streaming
    // threads to end.
    void halt();
    // The same, but the NULL state is reached on GStreamer's own pool: returns at once.
    void haltAside();
    // Plays to the end, blocking (no event loop needed): for short offline renderings. True when the EOS
    // came within the limit without an error; the pipeline is halted after.
    bool runToEnd(int limitMs, QString* error = nullptr);

    bool running() const { return m_running; }
    // Play, pause and stop calls so far: a message is delivered only to the run it was posted in.
    int currentRun() const;

    // Shared with GStreamer's threads; outlives this object until the pipeline lets go of it.
    struct Relay;

Q_SIGNALS:
    void endOfStream();
    void failed(const QString& message);
    void elementMessage(const QString& name, const QVariant& value);
    // EOS, an error or a halt: whatever ended the run.
    void runEnded();

private:
    void attach();
    void deliver(int run, bool eos, const QString& error);
    void deliverElement(int run, const QString& name, const QVariant& value);
    void release(bool aside);

    GstElement* m_pipeline = nullptr;
    std::shared_ptr<Relay> m_relay;
    bool m_running = false;
    bool m_paused = false;
};
