#include "core/async.h"
#include "media/gst_audio_player.h"
#include "media/test_media.h"
#include "test_registry.h"
#include "voice_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <gst/gst.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kSampleRate = 48'000;
constexpr int kToneMs = 1000;
constexpr double kToneHz = 440;

// What reached the output: its samples, and the rate each buffer's segment asked the output to play at.
// A real output plays a segment of rate 2 twice as fast, an octave higher; scaletempo hands on rate 1.
struct Heard {
    std::mutex lock;
    std::vector<qint16> samples;
    std::vector<double> sampleRates; // per sample: its segment's rate
    double segmentRate = 1;

    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return samples.size();
    }
};

void onHandoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
    Heard& heard = **static_cast<std::shared_ptr<Heard>*>(data);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const auto* values = reinterpret_cast<const qint16*>(map.data);
    const size_t n = map.size / sizeof(qint16);
    {
        std::lock_guard<std::mutex> guard(heard.lock);
        heard.samples.insert(heard.samples.end(), values, values + n);
        heard.sampleRates.insert(heard.sampleRates.end(), n, heard.segmentRate);
    }
    gst_buffer_unmap(buffer, &map);
}

GstPadProbeReturn onEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        Heard& heard = **static_cast<std::shared_ptr<Heard>*>(data);
        std::lock_guard<std::mutex> guard(heard.lock);
        heard.segmentRate = segment->rate;
    }
    return GST_PAD_PROBE_OK;
}

void dropHeard(gpointer data, GClosure* = nullptr) {
    delete static_cast<std::shared_ptr<Heard>*>(data);
}

// Mono 16-bit samples at a known rate, played in real time.
GstElement* listeningSink(const std::shared_ptr<Heard>& heard) {
    GstElement* bin = gst_parse_bin_from_description(
        "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
        "fakesink name=out signal-handoffs=true sync=true",
        TRUE, nullptr);
    if (!bin) return nullptr;
    GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
    g_signal_connect_data(out, "handoff", G_CALLBACK(onHandoff), new std::shared_ptr<Heard>(heard), dropHeard,
                          GConnectFlags(0));
    GstPad* pad = gst_element_get_static_pad(out, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onEvent, new std::shared_ptr<Heard>(heard),
                      [](gpointer data) { dropHeard(data); });
    gst_object_unref(pad);
    gst_object_unref(out);
    return bin;
}

struct Pitch {
    double hz = 0;        // as heard: the samples' frequency times the rate the output plays them at
    double seconds = 0;   // of sound at the output's normal pace
    bool oneRate = false; // the whole stretch had one segment rate
};

// Upward crossings with hysteresis (the overlaps of a time stretch leave small ripples near zero),
// timed from the first to the last.
Pitch pitchOf(Heard& heard, size_t from) {
    std::lock_guard<std::mutex> guard(heard.lock);
    Pitch pitch;
    if (from >= heard.samples.size()) return pitch;
    pitch.seconds = double(heard.samples.size() - from) / kSampleRate;
    const double rate = heard.sampleRates[from];
    pitch.oneRate = std::all_of(heard.sampleRates.begin() + qsizetype(from), heard.sampleRates.end(),
                                [rate](double r) { return r == rate; });
    constexpr int kThreshold = 1000;
    bool armed = false;
    size_t first = 0;
    size_t last = 0;
    int crossings = 0;
    for (size_t i = from; i < heard.samples.size(); ++i) {
        const qint16 v = heard.samples[i];
        if (v < -kThreshold) {
            armed = true;
        } else if (armed && v > kThreshold) {
            armed = false;
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings > 1 && last > first)
        pitch.hz = double(crossings - 1) / (double(last - first) / kSampleRate) * rate;
    return pitch;
}

} // namespace

// A 440 Hz tone played through the voice hub's player into a listening output: faster speeds shorten it
// and keep its pitch.
class VoiceSpeedPitchTest : public QObject {
    Q_OBJECT
    voicetest::HubSession s;
    QTemporaryDir dir;
    QString tone;
    std::shared_ptr<Heard> heard;
    GstAudioPlayer* player = nullptr;

private Q_SLOTS:
    void initTestCase() {
        tone = dir.path() + QStringLiteral("/tone.m4a");
        QVERIFY(testmedia::makeAudio(tone, kToneMs));
    }

    void init() {
        QVERIFY(s.begin(false));
        heard = std::make_shared<Heard>();
        VoiceHub::instance().setPlayerFactoryForTests([this](QObject* parent) {
            player = new GstAudioPlayer(parent, [this] { return listeningSink(heard); });
            return player;
        });
    }

    void cleanup() {
        VoiceHub::instance().stop();
        if (player) testsupport::await(player->stop());
        player = nullptr;
        AppState::instance().setVoiceSpeed(1);
        s.end();
    }

    void keepsPitch_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("whilePlaying");
        QTest::newRow("1.5× from the start") << 1.5 << false;
        QTest::newRow("2× from the start") << 2.0 << false;
        QTest::newRow("1.5× while playing") << 1.5 << true;
        QTest::newRow("2× while playing") << 2.0 << true;
    }

    void keepsPitch() {
        QFETCH(double, speed);
        QFETCH(bool, whilePlaying);
        VoiceHub& hub = VoiceHub::instance();
        VoiceItem item = s.item(voicedemo::kBorisA, kToneMs);
        item.localPath = tone;
        hub.setSpeed(whilePlaying ? 1 : speed);
        testsupport::await(hub.play(item));
        QVERIFY(player);
        QCOMPARE(player->state(), AudioPlayer::State::Playing);
        QSignalSpy ended(player, &AudioPlayer::ended);

        size_t from = 0;
        qint64 leftMs = kToneMs;
        if (whilePlaying) {
            QTRY_VERIFY_WITH_TIMEOUT(heard->count() >= size_t(kSampleRate) / 4, 10'000);
            leftMs = kToneMs - player->position();
            hub.setSpeed(speed);
            // What the output held already still comes at 1×.
            from = heard->count() + kSampleRate / 20;
            leftMs -= qint64(50 * speed);
        }
        QVERIFY(ended.wait(10'000));

        // The hub sets the speed once the note plays: the first buffers may still be at the old speed.
        const Pitch pitch = pitchOf(*heard, from + kSampleRate / 20);
        const double seconds = pitchOf(*heard, from).seconds;
        const QString said = QStringLiteral("%1 Hz over %2 s").arg(pitch.hz).arg(seconds);
        QVERIFY2(pitch.oneRate, qPrintable(said));
        QVERIFY2(qAbs(pitch.hz - kToneHz) <= 10, qPrintable(said));
        // The encoder's padding adds a few tens of milliseconds at the end.
        const double expected = double(leftMs) / 1000 / speed;
        QVERIFY2(seconds > expected - 0.06 && seconds < expected + 0.1,
                 qPrintable(said + QStringLiteral(", expected %1 s").arg(expected)));
    }
};

QUORVANE_TEST(VoiceSpeedPitchTest)
#include "speed_test.moc"
