// Where voice and round note recording attaches to a conversation. The conversation holds this seam;
// the base records nothing, the media subsystem's recorder fills it in.
#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QString>
#include <optional>

// What the composer and the bottom area read about a recording in progress.
struct RecordingState {
    bool recording = false;
    bool holding = false;
    bool voiceStarting = false;
    bool locked = false;
    bool paused = false;
    bool cancelArmed = false;
    std::optional<QString> voicePath;
    bool roundOn = false;
    bool roundRolling = false;
    bool frontCam = true;
    bool torchOn = false;
    int camFlips = 0;
    double zoom = 1, zoomMin = 1, zoomMax = 1;
    double level = 0;
    qint64 elapsedMs = 0;
    QPointF drag;
};

class RecorderSeam {
public:
    virtual ~RecorderSeam() = default;

    // The chat opened: get ready so that a press records at once.
    virtual void prepare() {}
    virtual void startRecording() {}
    virtual void voiceDrag(QPointF) {}
    virtual void voiceRelease() {}
    virtual void toggleRecordMode() {}
    // Ends the running recording; discarded with cancel.
    virtual void finishRecording(bool cancel) {
        Q_UNUSED(cancel);
        m_state.recording = false;
    }
    virtual void stop() { m_state = RecordingState{}; }

    const RecordingState& state() const { return m_state; }
    bool recording() const { return m_state.recording; }

protected:
    RecordingState m_state;
};
