// The pieces of the media path that need no pipeline: the emoji table and check, ICE server
// translation, codec order and the statistics adapter on a recorded webrtcbin 1.22 reply.
#include "calls/call_manager.h"
#include "calls/webrtc_media.h"
#include "calls/webrtc_stats.h"
#include "stats_1_22_fixture.h"
#include "test_registry.h"

#include <gst/gst.h>

#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QRawFont>
#include <QSet>
#include <QTest>

namespace {

const QString kPrintA = QStringLiteral(
    "sha-256 "
    "4A:AD:B9:B1:3F:82:18:3B:54:02:12:DF:3E:5D:49:6B:19:E5:7C:AB:3C:5C:13:6F:2A:0B:1F:13:6C:1D:96:2E");
const QString kPrintB = QStringLiteral(
    "sha-256 "
    "01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF");

QString sdpWith(const QStringList& prints) {
    QString sdp = QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
    for (const QString& print : prints)
        sdp += QStringLiteral("a=fingerprint:") + print + QStringLiteral("\r\n");
    return sdp;
}

QJsonObject recordedStats() {
    return QJsonDocument::fromJson(QByteArray(kStats122)).object();
}

// A full sample whose pair round trip, inbound totals and audio level are given.
QJsonArray reportsWith(double rttSeconds, double lost, double received, double level) {
    return QJsonArray{QJsonObject{{"id", "in-a"},
                                  {"type", "inbound-rtp"},
                                  {"values", QJsonObject{{"kind", "audio"},
                                                         {"packetsLost", lost},
                                                         {"packetsReceived", QString::number(received)},
                                                         {"audioLevel", level}}}},
                      QJsonObject{{"id", "pair"},
                                  {"type", "candidate-pair"},
                                  {"values", QJsonObject{{"nominated", "true"},
                                                         {"state", "succeeded"},
                                                         {"currentRoundTripTime", rttSeconds},
                                                         {"localCandidateId", "L1"}}}},
                      QJsonObject{{"id", "L1"},
                                  {"type", "remote-candidate"},
                                  {"values", QJsonObject{{"candidateType", "relay"}}}}};
}

} // namespace

class CallMediaUnitsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theEmojiTableIsPinnedDistinctAndDrawn() {
        const QStringList& table = CallManager::keyEmojiTable();
        QCOMPARE(table.size(), 64);
        QCOMPARE(QSet<QString>(table.begin(), table.end()).size(), 64);
        // Every client holds this exact list: a change here breaks the check between versions.
        QCOMPARE(table.join(QString()), QStringLiteral("🐶🐱🐭🐹🐰🦊🐻🐼🐨🐯🦁🐮🐷🐸🐵🐔🐧🐦🐤🦆🦅🦉🐺🐗🐴🦄🐝🐛"
                                                       "🦋"
                                                       "🐌"
                                                       "🐞"
                                                       "🐢"
                                                       "🐍🦎🐙🦑🦀🐡🐠🐟🐬🐳🐊🐘🦒🦓🦔🌵🌲🌻🍄🌙🔥🌈🍎🍋🍉🍇🍓🍒"
                                                       "🍍"
                                                       "🥝"
                                                       "🚀"
                                                       "🎈"));
        const QString fontPath = QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
        if (!QFile::exists(fontPath)) QSKIP("the emoji font is not installed");
        const QRawFont font(fontPath, 20);
        QVERIFY(font.isValid());
        for (const QString& symbol : table) {
            const QList<uint> points = symbol.toUcs4();
            QCOMPARE(points.size(), 1);
            QVERIFY2(font.supportsCharacter(points.first()), qPrintable(symbol));
        }
    }

    void keySymbols_data() {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("sameAsReference");
        QTest::addColumn<bool>("empty");
        QTest::newRow("sides swapped") << sdpWith({kPrintB}) << sdpWith({kPrintA}) << true << false;
        QTest::newRow("lower-case value")
            << sdpWith({kPrintA.toLower()}) << sdpWith({kPrintB}) << true << false;
        QTest::newRow("second fingerprint line ignored")
            << sdpWith({kPrintA, kPrintB.left(10) + "FF"}) << sdpWith({kPrintB}) << true << false;
        QTest::newRow("other fingerprint") << sdpWith({kPrintA}) << sdpWith({kPrintA}) << false << false;
        QTest::newRow("no remote description") << sdpWith({kPrintA}) << QString() << false << true;
        QTest::newRow("no fingerprint in one") << sdpWith({kPrintA}) << sdpWith({}) << false << true;
    }
    void keySymbols() {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(bool, sameAsReference);
        QFETCH(bool, empty);
        const QStringList reference = CallManager::keyEmojiFor(sdpWith({kPrintA}), sdpWith({kPrintB}));
        QCOMPARE(reference.size(), 4);
        for (const QString& symbol : reference)
            QVERIFY(CallManager::keyEmojiTable().contains(symbol));
        const QStringList got = CallManager::keyEmojiFor(local, remote);
        QCOMPARE(got.isEmpty(), empty);
        if (!empty) QCOMPARE(got == reference, sameAsReference);
    }

    void keySymbolsFollowTheWrittenRule() {
        // sorted "SHA-256 …" texts joined by "|", SHA-256, four big-endian 16-bit numbers modulo 64
        const QString joined = QStringList{kPrintB.toUpper(), kPrintA.toUpper()}.join('|');
        QStringList sorted = joined.split('|');
        sorted.sort();
        const QByteArray digest =
            QCryptographicHash::hash(sorted.join('|').toUtf8(), QCryptographicHash::Sha256);
        QStringList expected;
        for (int i = 0; i < 4; ++i)
            expected << CallManager::keyEmojiTable().at(
                (quint8(digest[2 * i]) * 256 + quint8(digest[2 * i + 1])) % 64);
        QCOMPARE(CallManager::keyEmojiFor(sdpWith({kPrintA}), sdpWith({kPrintB})), expected);
    }

    void iceServersBecomeStunAndEscapedTurn() {
        const IceConfig config = iceConfigFrom(
            QJsonArray{QJsonObject{{"urls", QJsonArray{"stun:127.0.0.1:3478", "stun:stun2.example:19302"}}},
                       QJsonObject{{"urls", "turn:turn.example:3478?transport=udp"},
                                   {"username", "u@1"},
                                   {"credential", "p:w/d"}},
                       QJsonObject{{"urls", 5}}, QJsonObject{{"urls", QJsonArray{"turn:evil@host:1"}}}});
        QCOMPARE(config.stunServer, QStringLiteral("stun://127.0.0.1:3478"));
        QCOMPARE(config.dropped, QStringList{"stun://stun2.example:19302"});
        QCOMPARE(config.turnUrls, QStringList{"turn://u%401:p%3Aw%2Fd@turn.example:3478?transport=udp"});
    }

    void codecOrder_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("vp8 first, hevc out")
            << QStringList{"video/H264", "video/H265", "video/VP8", "video/hevc"}
            << QStringList{"video/VP8", "video/H264"};
        QTest::newRow("no vp8: unchanged")
            << QStringList{"video/H264", "video/H265"} << QStringList{"video/H264", "video/H265"};
    }
    void codecOrder() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QCOMPARE(preferVp8(given), expected);
    }

    void grades_data() {
        QTest::addColumn<double>("rttSeconds");
        QTest::addColumn<double>("lastLost");
        QTest::addColumn<double>("lost");
        QTest::addColumn<int>("rttMs");
        QTest::addColumn<int>("grade");
        // 1000 received in every case; lastLost/lost give the loss between samples
        QTest::newRow("279 ms, 1.9 %") << 0.279 << 0.0 << 19.37 << 279 << 3;
        QTest::newRow("280 ms") << 0.280 << 0.0 << 0.0 << 280 << 2;
        QTest::newRow("599 ms") << 0.5994 << 0.0 << 0.0 << 599 << 2;
        QTest::newRow("600 ms") << 0.6 << 0.0 << 0.0 << 600 << 1;
        QTest::newRow("7 % at 100 ms") << 0.100 << 0.0 << 75.27 << 100 << 1;
        QTest::newRow("old losses only") << 0.100 << 500.0 << 500.0 << 100 << 3;
    }
    void grades() {
        QFETCH(double, rttSeconds);
        QFETCH(double, lastLost);
        QFETCH(double, lost);
        QFETCH(int, rttMs);
        QFETCH(int, grade);
        const StatsSample sample = readStats(reportsWith(rttSeconds, lost, 1000, 0.25), true);
        QVERIFY(sample.rttSeconds);
        QCOMPARE(int(std::lround(*sample.rttSeconds * 1000)), rttMs);
        const double loss = lossPercent(sample.lost, sample.received, lastLost, 0);
        QCOMPARE(qualityGrade(rttMs, loss), grade);
        QVERIFY(sample.relay && *sample.relay); // found by id though filed as remote
        QCOMPARE(*sample.remoteLevel, 0.25);
    }

    void levelsAndUnknownRoundTrip() {
        QCOMPARE(displayLevel(0.25), 0.8);
        QCOMPARE(displayLevel(0.4), 1.0);
        QCOMPARE(displayLevel(-1), 0.0);
        QCOMPARE(qualityGrade(0, 0), 2);
        const StatsSample light = readStats(reportsWith(0.1, 5, 10, 0.5), false);
        QVERIFY(!light.rttSeconds);
        QCOMPARE(light.received, 0.0);
    }

    void recordedReplyAdaptsToTheStandardNames() {
        const QJsonObject raw = recordedStats();
        QVERIFY(!raw.isEmpty());
        WebRtcStatsExtras extras;
        extras.remoteLevel = 0.25;
        extras.micLevel = 0.5;
        extras.framesDecoded = 42;
        extras.remoteSize = QSize(640, 480);
        const QJsonArray reports = standardStats(raw, extras);
        const StatsSample sample = readStats(reports, true);
        QVERIFY(sample.rttSeconds && *sample.rttSeconds > 0);
        QVERIFY(sample.received > 0);
        QCOMPARE(sample.remoteLevel.value_or(-1), 0.25);
        QCOMPARE(sample.micLevel.value_or(-1), 0.5);
        QVERIFY(sample.localCandidateId);
        QVERIFY(sample.relay && !*sample.relay);
        const QString line = statsReportParts(reports);
        QVERIFY2(line.contains(QRegularExpression("in-audio \\S+ bytes=\\d+ pkts=\\d+ level=0.25")),
                 qPrintable(line));
        QVERIFY2(line.contains("micSrc level=0.5"), qPrintable(line));
        // The inbound audio names an empty codec report: its codec is unknown, not "video/".
        QVERIFY2(line.contains(QRegularExpression("in-audio \\? bytes=")), qPrintable(line));
        // The sent voice is named by its encoder's SSRC, though webrtcbin points it at the receiver's codec.
        QVERIFY2(line.contains(QRegularExpression("out-audio audio/OPUS bytes=\\d+ pkts=\\d+")),
                 qPrintable(line));
    }

    // webrtcbin labels every stream of the bundle with the last pad's kind and codec: the codec that
    // names the stream's SSRC decides, else the stream's RTP clock rate, else webrtcbin's label.
    void streamKindsOfABundle_data() {
        QTest::addColumn<QJsonObject>("stream");
        QTest::addColumn<QString>("expected");
        const auto stream = [](const char* type, double ssrc, const char* kind, const char* codec) {
            const bool in = QLatin1String(type) == QLatin1String("inbound-rtp");
            return QJsonObject{{"type", type},
                               {"ssrc", ssrc},
                               {"kind", kind},
                               {"codec-id", codec},
                               {in ? "packets-received" : "packets-sent", 90}};
        };
        const auto clocked = [](QJsonObject report, int rate) {
            report.insert("source-clock-rate", rate);
            return report;
        };
        QTest::newRow("sent video, by its encoder")
            << stream("outbound-rtp", 2, "audio", "codec-stats-src_0")
            << "out-video video/VP8 bytes=null pkts=90 frames=0 nullxnull";
        QTest::newRow("received video, by its decoder")
            << stream("inbound-rtp", 3, "audio", "codec-stats-src_0")
            << "in-video video/H264 bytes=null pkts=90 decoded=0 dropped=null nullxnull";
        QTest::newRow("received video, by its clock rate")
            << clocked(stream("inbound-rtp", 9, "audio", "codec-stats-sink_0"), 90000)
            << "in-video ? bytes=null pkts=90 decoded=0 dropped=null nullxnull";
        QTest::newRow("received voice labelled video, by its clock rate")
            << clocked(stream("inbound-rtp", 9, "video", "codec-stats-sink_1"), 48000)
            << "in-audio ? bytes=null pkts=90 level=null";
        QTest::newRow("sent voice, by its encoder")
            << stream("outbound-rtp", 1, "video", "codec-stats-sink_1")
            << "out-audio audio/OPUS bytes=null pkts=90";
        QTest::newRow("nothing better than the label")
            << stream("inbound-rtp", 9, "video", "codec-stats-src_0")
            << "in-video ? bytes=null pkts=90 decoded=0 dropped=null nullxnull";
    }

    void streamKindsOfABundle() {
        QFETCH(QJsonObject, stream);
        QFETCH(QString, expected);
        const auto codec = [](const char* mime, double ssrc) {
            return QJsonObject{{"type", "codec"}, {"mime-type", mime}, {"ssrc", ssrc}};
        };
        const QJsonObject raw{{"codec-stats-sink_0", codec("audio/OPUS", 1)},
                              {"codec-stats-sink_1", codec("video/VP8", 2)},
                              {"codec-stats-src_0", QJsonObject{{"type", "codec"}}},
                              {"codec-stats-src_1", codec("video/H264", 3)},
                              {"stream", stream}};
        const QString line = statsReportParts(standardStats(raw, WebRtcStatsExtras()));
        QCOMPARE(line.section(QStringLiteral(" | "), 0, 0), expected);
    }

    // The clock rate lives in the RTP source's own statistics nested in webrtcbin's report.
    void nestedClockRateReachesTheLine() {
        gst_init(nullptr, nullptr);
        GstStructure* source = gst_structure_new("application/x-rtp-source-stats", "ssrc", G_TYPE_UINT, 7u,
                                                 "clock-rate", G_TYPE_INT, 90000, nullptr);
        GstStructure* stream = gst_structure_new(
            "inbound-rtp", "ssrc", G_TYPE_UINT, 7u, "kind", G_TYPE_STRING, "audio", "packets-received",
            G_TYPE_UINT64, guint64(12), "gst-rtpsource-stats", GST_TYPE_STRUCTURE, source, nullptr);
        GstStructure* reply = gst_structure_new("application/x-webrtc-stats", "rtp-inbound-stream-stats_7",
                                                GST_TYPE_STRUCTURE, stream, nullptr);
        const QJsonObject raw = gstStatsToJson(reply);
        gst_structure_free(reply);
        gst_structure_free(stream);
        gst_structure_free(source);
        const QString line = statsReportParts(standardStats(raw, WebRtcStatsExtras()));
        QCOMPARE(line.section(QStringLiteral(" | "), 0, 0),
                 QStringLiteral("in-video ? bytes=null pkts=12 decoded=0 dropped=null nullxnull"));
    }

    // A bundled stream is reported once per transceiver: the pipeline's frame counts and level go to the
    // busiest report of each kind only, so the log does not count each frame twice.
    void pipelineCountsGoToOneReportOfEachKind() {
        const auto rtp = [](const char* type, const char* kind, int packets) {
            const bool in = QLatin1String(type) == QLatin1String("inbound-rtp");
            return QJsonObject{
                {"type", type}, {"kind", kind}, {in ? "packets-received" : "packets-sent", packets}};
        };
        const QJsonObject raw{{"in-video-a", rtp("inbound-rtp", "video", 3)},
                              {"in-video-b", rtp("inbound-rtp", "video", 90)},
                              {"out-video-a", rtp("outbound-rtp", "video", 80)},
                              {"out-video-b", rtp("outbound-rtp", "video", 2)},
                              {"in-audio-a", rtp("inbound-rtp", "audio", 50)},
                              {"in-audio-b", rtp("inbound-rtp", "audio", 5)}};
        WebRtcStatsExtras extras;
        extras.framesDecoded = 42;
        extras.framesEncoded = 41;
        extras.remoteLevel = 0.25;
        extras.remoteSize = QSize(400, 300);
        const QJsonArray reports = standardStats(raw, extras);
        QHash<QString, QJsonObject> byId;
        for (const QJsonValue& report : reports)
            byId.insert(report.toObject().value("id").toString(),
                        report.toObject().value("values").toObject());
        QCOMPARE(byId.value("in-video-b").value("framesDecoded").toInt(), 42);
        QCOMPARE(byId.value("in-video-b").value("frameWidth").toInt(), 400);
        QVERIFY(!byId.value("in-video-a").contains("framesDecoded"));
        QCOMPARE(byId.value("out-video-a").value("framesEncoded").toInt(), 41);
        QVERIFY(!byId.value("out-video-b").contains("framesEncoded"));
        QCOMPARE(byId.value("in-audio-a").value("audioLevel").toDouble(), 0.25);
        QVERIFY(!byId.value("in-audio-b").contains("audioLevel"));
        const QString line = statsReportParts(reports);
        QCOMPARE(line.count("decoded=42"), 1);
        QCOMPARE(line.count("frames=41"), 1);
    }
};

QUORVANE_TEST(CallMediaUnitsTest)
#include "call_media_units_test.moc"
