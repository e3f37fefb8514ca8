/*
 * Pins down the text form in which sound levels and lengths travel: a prefix, a length in
 * milliseconds and, for waves, one base-32 digit (0-9, a-v) per bar. The table-driven slots take
 * their rows from the matching _data slot, one expected string or value per row. Encoding and
 * parsing are checked apart against literal text, then chained, so a change made to both sides
 * alike still fails the literal rows. The remaining tests cover round lengths, the bars made up
 * from an id, and the folding of long bar lists for display.
 */
#include "media/message_media.h"
#include "test_registry.h"

#include <QTest>

class WaveCodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encodes_data() {
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        const auto repeat = [](char c, int n) { return QString(n, QLatin1Char(c)); };
        // Levels are scaled to the loudest sample: 0.1 / 0.5 × 31 = 6.2 gives "6", and the peak
        // gives 31, "v". Two samples spread over 48 buckets fill 24 each.
        QTest::newRow("two samples") << QList<double>{0.1, 0.5} << qint64(1300)
                                     << "wave:1300:" + repeat('6', 24) + repeat('v', 24);
        // With no samples the bar part is empty, but both colons stay, so the text still splits
        // into three pieces.
        QTest::newRow("no samples") << QList<double>{} << qint64(900) << QStringLiteral("wave:900:");
        QTest::newRow("one sample") << QList<double>{0.3} << qint64(5) << "wave:5:" + repeat('v', 48);
        // The divisor does not drop below 0.05, so near-silence is not blown up to full height:
        // 0.02 / 0.05 × 31 = 12.4 gives 12, "c".
        QTest::newRow("one quiet sample") << QList<double>{0.02} << qint64(5) << "wave:5:" + repeat('c', 48);
        QTest::newRow("all below 0.05")
            << QList<double>{0.01, 0.025} << qint64(1) << "wave:1:" + repeat('6', 24) + repeat('g', 24);
        // The same floor keeps an all-zero recording from dividing by zero.
        QTest::newRow("silence") << QList<double>{0, 0, 0} << qint64(1) << "wave:1:" + repeat('0', 48);
        // 0.5 / 1 × 31 = 15.5: halves round up to 16 ("g").
        QTest::newRow("half step") << QList<double>{0.5, 1.0} << qint64(2)
                                   << "wave:2:" + repeat('g', 24) + repeat('v', 24);
        QList<double> ninetySix;
        QString pairs;
        // Even positions are 0 and every second odd one is 1, so the pairs run (0,1), (0,0), and
        // so on. Taking the first sample of each pair would lose every peak.
        for (int i = 0; i < 96; ++i)
            ninetySix.append(i % 2 == 0 ? 0.0 : (i / 2 % 2 == 0 ? 1.0 : 0.0));
        for (int i = 0; i < 48; ++i)
            pairs.append(i % 2 == 0 ? QLatin1Char('v') : QLatin1Char('0'));
        QTest::newRow("96: the larger of each pair") << ninetySix << qint64(7) << "wave:7:" + pairs;
        QList<double> fortySeven;
        for (int i = 0; i < 47; ++i)
            fortySeven.append(i == 0 ? 1.0 : 0.0);
        // Buckets 0 and 1 both cover sample 0 (bucket 0 is empty and takes its start); the rest one each.
        QTest::newRow("47: one sample used twice")
            << fortySeven << qint64(7) << "wave:7:vv" + repeat('0', 46);
    }
    void encodes() {
        QFETCH(QList<double>, samples);
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(media::encodeWave(samples, ms), text);
    }

    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isWave");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QList<double>>("bars");
        QTest::newRow("two bars") << "wave:1300:0v" << true << qint64(1300) << QList<double>{0, 1};
        // An unreadable length falls back to 0 without rejecting the bars.
        QTest::newRow("no length") << "wave:x:0v" << true << qint64(0) << QList<double>{0, 1};
        QTest::newRow("no bars") << "wave:1300:" << true << qint64(1300) << QList<double>{};
        QTest::newRow("fourth piece ignored")
            << "wave:12:abc:zzz" << true << qint64(12) << QList<double>{10 / 31.0, 11 / 31.0, 12 / 31.0};
        // Digits are lower case only: "V" is dropped like "!", not read as 31, and leaves no gap
        // in the bars.
        QTest::newRow("foreign characters skipped")
            << "wave:1300:0V!" << true << qint64(1300) << QList<double>{0};
        QTest::newRow("two pieces") << "wave:1300" << false << qint64(0) << QList<double>{};
        QTest::newRow("not a wave") << "voice" << false << qint64(0) << QList<double>{};
    }
    void parses() {
        QFETCH(QString, text);
        QFETCH(bool, isWave);
        QFETCH(qint64, ms);
        QFETCH(QList<double>, bars);
        const std::optional<media::VoiceMeta> meta = media::parseWave(text);
        QCOMPARE(meta.has_value(), isWave);
        // Rejected texts end here, since an empty optional must not be dereferenced; their ms and
        // bars columns are only fillers.
        if (!meta) return;
        QCOMPARE(meta->ms, ms);
        QCOMPARE(meta->bars, bars);
    }

    void roundTripsItsOwnText() {
        const QList<double> samples{0.2, 0.9, 0.4, 0.05, 0.7};
        const std::optional<media::VoiceMeta> meta = media::parseWave(media::encodeWave(samples, 4200));
        QVERIFY(meta);
        QCOMPARE(meta->ms, 4200);
        QCOMPARE(meta->bars.size(), 48);
        // Scaling makes the loudest sample, 0.9, come back as 1.0, so the original levels cannot
        // be compared directly.
        QCOMPARE(*std::max_element(meta->bars.cbegin(), meta->bars.cend()), 1.0);
    }

    void roundLengths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("plain") << "round:4200" << qint64(4200);
        QTest::newRow("negative") << "round:-5" << qint64(-5);
        // The whole remainder must be a number; a leading "5" is not salvaged.
        QTest::newRow("trailing text") << "round:5 s" << qint64(0);
        QTest::newRow("fraction") << "round:1.5" << qint64(0);
        QTest::newRow("empty") << "round:" << qint64(0);
        QTest::newRow("wave text") << "wave:12:abc" << qint64(0);
    }
    void roundLengths() {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QCOMPARE(media::_roundMs(text), ms);
    }

    void fallbackBarsAreStablePerId() {
        const QList<double> a = media::_fallbackBars(QStringLiteral("m1"));
        QCOMPARE(a.size(), 48);
        QCOMPARE(a, media::_fallbackBars(QStringLiteral("m1")));
        QVERIFY(a != media::_fallbackBars(QStringLiteral("m2")));
        for (const QString& id : {QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("x")}) {
            for (const double bar : media::_fallbackBars(id))
                QVERIFY2(bar >= 0.12 && bar <= 1.0, qPrintable(QString::number(bar)));
        }
    }

    // Another client's text may carry any number of bars: more than 48 are drawn as 48 bucket peaks.
    void displayBarsFoldLongLists() {
        QList<double> many(300, 0.1);
        // The last bucket starts at 47 × 300 / 48 = 293 and must reach index 299 to find this
        // peak.
        many[299] = 0.9;
        const QList<double> folded = media::displayBars(many);
        QCOMPARE(folded.size(), 48);
        QCOMPARE(folded.last(), 0.9);
        // Folding keeps the levels as they are: scaled to the peak, 0.1 would become about 0.11.
        QCOMPARE(folded.first(), 0.1);
        const QList<double> ten(10, 0.5);
        QCOMPARE(media::displayBars(ten), ten);
    }
};

QUORVANE_TEST(WaveCodecTest)
#include "codec_test.moc"
