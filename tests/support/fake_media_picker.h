// A media picker for tests: records what it was asked and answers with set files, nothing or a failure.
#pragma once

#include "ui/media_picker.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace testsupport {

struct PickCall {
    bool video = false;
    MediaSource source = MediaSource::Gallery;
    int quality = 0;
    int maxWidth = 0;
    int maxDurationSec = 0;
};

struct PickLog {
    QList<PickCall> calls;
    std::optional<QString> image; // answered for pictures; none: cancelled
    std::optional<QString> video; // answered for videos
    bool fail = false;            // every pick throws PickError instead

    void answerBoth(std::optional<QString> path) { image = video = std::move(path); }
};

class FakeMediaPicker : public MediaPicker {
public:
    explicit FakeMediaPicker(std::shared_ptr<PickLog> log)
        : m_log(std::move(log)) {}
    QCoro::Task<std::optional<QString>> pickImage(QWidget*, MediaSource source, int quality,
                                                  int maxWidth) override {
        m_log->calls.append({false, source, quality, maxWidth, 0});
        if (m_log->fail) throw PickError{QStringLiteral("no gallery")};
        co_return m_log->image;
    }
    QCoro::Task<std::optional<QString>> pickVideo(QWidget*, MediaSource source, int maxDurationSec) override {
        m_log->calls.append({true, source, 0, 0, maxDurationSec});
        if (m_log->fail) throw PickError{QStringLiteral("no gallery")};
        co_return m_log->video;
    }

private:
    std::shared_ptr<PickLog> m_log;
};

} // namespace testsupport
