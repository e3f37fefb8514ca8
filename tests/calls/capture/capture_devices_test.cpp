// Device lists through the test provider, the pick rule and the capture requests built from the call
// preferences.
#include "calls/capture_requests.h"
#include "calls/capture_track.h"
#include "calls/default_audio.h"
#include "fake_devices.h"
#include "media/devices.h"
#include "test_registry.h"

#include <QTest>

using namespace fakedevices;

namespace {

// The test tables hold plain strings and write "no id" as an empty one, while the pick rule takes
// and returns an optional. Used on the saved id and on the expected result alike.
std::optional<QString> maybe(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The test devices of one kind, as the real enumeration gives them.
QList<MediaDevice> listed(const QString& kind) {
    return MediaDevices::ofKind(MediaDevices::enumerate(), kind);
}

} // namespace

// Works on device lists, ids and pipeline descriptions without placing a call. No device list is
// restored between tests here, so a test that depends on the list sets its own first.
class CaptureDevicesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install(); }

    // Adds two records that must not be offered and checks where each one disappears: the monitor
    // is missing from the whole enumeration, while the record without an id stays there and is
    // dropped when the list is narrowed to one kind.
    void enumerationKeepsIdsLabelsAndKindsWithoutMonitorsOrEmptyIds() {
        QList<Spec> devices = standardSet();
        devices << mic("Без идентификатора", QString());
        devices << Spec{
            "audioinput", "Monitor of Динамики", "out-a.monitor", "audiotestsrc is-live=true", false, true};
        set(devices);
        const QList<MediaDevice> all = MediaDevices::enumerate();
        QStringList micIds;
        for (const MediaDevice& device : listed("audioinput"))
            micIds << device.id;
        // Compares the order as well as the ids. The broken microphone belongs in the list, since
        // listing does not find out whether a device can be opened.
        QCOMPARE(micIds, (QStringList{"mic-a", "mic-b", "mic-broken"}));
        // The record without an id is listed (and logged) but never offered.
        QVERIFY(std::any_of(all.begin(), all.end(), [](const MediaDevice& d) { return d.id.isEmpty(); }));
        QVERIFY(std::none_of(all.begin(), all.end(),
                             [](const MediaDevice& d) { return d.label.startsWith("Monitor of"); }));
        const QList<MediaDevice> cameras = listed("videoinput");
        QCOMPARE(cameras.size(), 3);
        QCOMPARE(cameras.first().label, QStringLiteral("Встроенная камера"));
        QCOMPARE(cameras.first().id, QStringLiteral("/dev/video0"));
        QCOMPARE(listed("audiooutput").size(), 3);

        QCOMPARE(DefaultAudioEndpoint::id(true), std::optional<QString>("mic-a"));
        QCOMPARE(DefaultAudioEndpoint::id(false), std::optional<QString>("out-a"));
        set({mic("Микрофон", "m1")});
        // The sole microphone is not marked as default, and the answer is empty: falling back to
        // the first device is the pick rule's task, not this lookup's.
        QCOMPARE(DefaultAudioEndpoint::id(true), std::nullopt);
    }

    // The rows go down the order of preference: the saved id, then the system default, then the
    // first device without a virtual-sounding name, then the first device of all.
    void picksTheSavedThenTheDefaultThenTheFirstPlainDevice_data() {
        QTest::addColumn<QList<Spec>>("devices");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("expected");
        const Spec builtIn = mic("Встроенный микрофон", "builtin", 440, true);
        const Spec headset = mic("Гарнитура", "headset");
        // The built-in microphone comes first and is the default too, so the headset can win by
        // being saved and in no other way.
        QTest::newRow("saved and present") << QList<Spec>{builtIn, headset} << "headset"
                                           << "headset";
        // The default is placed second, so taking the first entry would give the wrong answer.
        QTest::newRow("saved unplugged: system default") << QList<Spec>{headset, builtIn} << "gone"
                                                         << "builtin";
        // Two virtual names stand before the headset and have to be passed over: the expected
        // device is the third.
        QTest::newRow("no default: first plain")
            << QList<Spec>{mic("VB-Audio Virtual Cable", "vb"), mic("Krisp Microphone", "krisp"), headset}
            << ""
            << "headset";
        QTest::newRow("virtual words in any case")
            << QList<Spec>{mic("NVIDIA Broadcast", "nv"), mic("Виртуальный микрофон", "ru"),
                           mic("Микрофон Voicemeeter", "vm"), headset}
            << ""
            << "headset";
        // With nothing but virtual names the rule still returns a device, the first, so a machine
        // with only such devices is not left without a microphone.
        QTest::newRow("only virtual devices: the first")
            << QList<Spec>{mic("Steam Streaming Microphone", "steam"), mic("CABLE Output", "cable")} << ""
            << "steam";
        QTest::newRow("empty id never chosen") << QList<Spec>{mic("Без идентификатора", ""), headset} << ""
                                               << "headset";
        // The empty expected text becomes nullopt: with no devices there is no id to return.
        QTest::newRow("nothing listed") << QList<Spec>{} << ""
                                        << "";
    }
    void picksTheSavedThenTheDefaultThenTheFirstPlainDevice() {
        QFETCH(QList<Spec>, devices);
        QFETCH(QString, saved);
        QFETCH(QString, expected);
        set(devices);
        // The list and the default are both taken from this one enumeration, so they cannot
        // disagree about which devices exist.
        const QList<MediaDevice> all = MediaDevices::enumerate();
        const std::optional<QString> picked = MediaDevices::pick(
            MediaDevices::ofKind(all, "audioinput"), maybe(saved), DefaultAudioEndpoint::idIn(all, true));
        QCOMPARE(picked, maybe(expected));
    }

    // The virtual camera is listed first, so choosing by position alone would fail in every row.
    // The rows vary the case of the letters and the place of the word within the name.
    void aCameraNamedLikeAVirtualOneLosesToAPlainWebcam_data() {
        QTest::addColumn<QString>("virtualLabel");
        QTest::newRow("OBS Virtual Camera") << "OBS Virtual Camera";
        QTest::newRow("obs in lower case") << "my obs cam";
        QTest::newRow("Snap Camera upper") << "SNAP CAMERA";
        // Words match anywhere inside a name, not just as whole words: "camo" is found in
        // "Camouflage". A camera with such a name ranks behind a plain one, but the fallback to
        // the first device can still choose it.
        QTest::newRow("camo inside a word") << "Camouflage HD";
        QTest::newRow("DroidCam") << "DroidCam Source 3";
    }
    void aCameraNamedLikeAVirtualOneLosesToAPlainWebcam() {
        QFETCH(QString, virtualLabel);
        set({camera(virtualLabel, "/dev/video4"), camera("HD Webcam C270", "/dev/video0")});
        // No saved id and no default are given, so the label alone decides.
        QCOMPARE(MediaDevices::pick(listed("videoinput"), std::nullopt, std::nullopt),
                 std::optional<QString>("/dev/video0"));
    }

    // Pins the table's length and its two ends. Adding or removing a word means changing the
    // number here, while a changed word in the middle would not be noticed by this test.
    void theVirtualWordsStayTheEighteenOfTheTable() {
        QCOMPARE(MediaDevices::virtualWords().size(), 18);
        QCOMPARE(MediaDevices::virtualWords().first(), QStringLiteral("virtual"));
        QCOMPARE(MediaDevices::virtualWords().last(), QStringLiteral("camo"));
    }

    void cameraRequestFollowsSaverAndHd_data() {
        QTest::addColumn<bool>("saver");
        QTest::addColumn<bool>("hd");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fps");
        // Both preferences are on, and the result is the saver's 480x360 at 15 frames, not the
        // 1280x720 at 30 that hd alone gives.
        QTest::newRow("saver wins over hd") << true << true << QSize(480, 360) << 15;
        QTest::newRow("saver alone") << true << false << QSize(480, 360) << 15;
        QTest::newRow("hd") << false << true << QSize(1280, 720) << 30;
        QTest::newRow("neither") << false << false << QSize(640, 480) << 24;
    }
    void cameraRequestFollowsSaverAndHd() {
        QFETCH(bool, saver);
        QFETCH(bool, hd);
        QFETCH(QSize, size);
        QFETCH(int, fps);
        // Stands in for the call preferences: the two names under test come from the row, and any
        // other name reads as on.
        const PrefReader prefs = [&](const QString& name) {
            return name == "saver" ? saver : name == "hd" ? hd : true;
        };
        const CameraCaptureRequest request = cameraRequest(prefs, QStringLiteral("/dev/video0"));
        QCOMPARE(QSize(request.width, request.height), size);
        QCOMPARE(request.fps, fps);
        QCOMPARE(request.deviceId, std::optional<QString>("/dev/video0"));
        // The chain forces exactly that size and rate.
        QVERIFY(
            GstCaptureTrack::cameraChain(request).contains(QStringLiteral("width=%1,height=%2,framerate=%3/1")
                                                               .arg(size.width())
                                                               .arg(size.height())
                                                               .arg(fps)));
        // The screen's rate depends on the saver alone: 10 frames with it and 24 without, the same
        // whether hd is on or off.
        QCOMPARE(screenRequest(prefs, "window:7").fps, saver ? 10 : 24);
    }

    void microphoneRequestFollowsThePreferencesAndCapturesTheMicrophoneOnly() {
        // One preference off and the rest on, so a request that mixed up two of the switches would
        // show in the checks below.
        const PrefReader noEcho = [](const QString& name) { return name != "echo"; };
        const AudioCaptureRequest request = audioRequest(noEcho, QStringLiteral("mic-b"));
        QCOMPARE(request.deviceId, std::optional<QString>("mic-b"));
        const QString chain = GstCaptureTrack::microphoneChain(request, "probe");
        QVERIFY(chain.contains("echo-cancel=false"));
        QVERIFY(chain.contains("high-pass-filter=true"));
        QVERIFY(chain.contains("noise-suppression=true"));
        QVERIFY(chain.contains("gain-control=true"));
        // With all preferences off the high-pass filter must still be on: it does not follow a
        // preference, unlike the other three.
        const PrefReader allOff = [](const QString&) { return false; };
        const QString bare = GstCaptureTrack::microphoneChain(audioRequest(allOff, std::nullopt), "probe");
        QVERIFY(bare.contains("echo-cancel=false") && bare.contains("noise-suppression=false") &&
                bare.contains("gain-control=false") && bare.contains("high-pass-filter=true"));
    }
};

QUORVANE_TEST(CaptureDevicesTest)
#include "capture_devices_test.moc"
