// What stands in for the devices of a machine that has none (QUORVANE_TEST_SOURCES, and tests): one tone
// for every microphone capture, and test pictures for the cameras named "test:N".
#pragma once

#include <QString>
#include <QtGlobal>

namespace testsources {

inline constexpr char kTone[] = "audiotestsrc is-live=true wave=sine freq=440 volume=0.3";

inline QString cameraId(int index) {
    return QStringLiteral("test:%1").arg(index);
}

inline QString cameraName(int index) {
    return QStringLiteral("Тестовая камера %1").arg(index + 1);
}

inline bool isCamera(const QString& id) {
    if (!id.startsWith(QLatin1String("test:"))) return false;
    bool number = false;
    id.mid(5).toInt(&number);
    return number;
}

// The picture of camera "test:N" as a live source.
inline QString cameraSource(const QString& id) {
    static const char* const kPatterns[] = {"smpte", "ball", "snow", "pinwheel"};
    const int index = qBound(0, id.mid(5).toInt(), 3);
    return QStringLiteral("videotestsrc is-live=true pattern=%1").arg(QLatin1String(kPatterns[index]));
}

} // namespace testsources
