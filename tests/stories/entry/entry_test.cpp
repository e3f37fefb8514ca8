/*
 * Runs the story entry from the quota request to the compose step and checks where each path ends.
 * The served limits decide between the limit sheet and the source sheet; a source row then asks
 * the picker, a video is measured, and a file that passes reaches the recorded compose step. A
 * test builds an EntryRig, sets limits, premium state or faults, opens the entry and waits for the
 * rig's done flag before reading the log. The compose log and the fake length are statics shared
 * by all rigs, and the rig's constructor clears them. The last tests call the picture scaling
 * directly.
 */
#include "entry_fixture.h"

#include "core/io/local_files_io.h"
#include "media/test_media.h"
#include "test_registry.h"

#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

using namespace entrytest;

namespace {

// The arguments are local wall-clock time, so the expected texts hold in any time zone. At UTC+3,
// serverTime(3, 7, 9, 5) gives 2026-03-07T06:05:00Z, which the sheet turns back into 09:05.
QString serverTime(int month, int day, int hour, int minute) {
    // The server writes UTC; the sheet shows local time.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime)
        .toUTC()
        .toString(Qt::ISODate);
}

// Returns the path only when the picture was really written, and an empty string otherwise, so a
// caller can tell a failed setup from a failed test.
QString writePicture(const QString& path, QSize size, const char* format = "jpeg") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x7B, 0xD5));
    QImageWriter writer(path, format);
    writer.setQuality(80);
    return writer.write(image) ? path : QString();
}

// A platform picker whose dialog and camera are replaced by a file the test made.
class FilePicker : public PlatformMediaPicker {
public:
    explicit FilePicker(QString file)
        : m_file(std::move(file)) {}

protected:
    // Only the choice of the file is replaced. What the base class does with a chosen picture
    // still runs, and photoIsScaledToAJpeg depends on that.
    QCoro::Task<std::optional<QString>> chooseFile(QWidget*, MediaSource, bool, int) override {
        co_return std::optional<QString>(m_file);
    }

private:
    QString m_file;
};

} // namespace

// A slot with a _data partner runs once per row, and the entry tests build a new rig for each run,
// so no row sees the calls or sheets of the one before.
class StoryEntryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fmtDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The day has no leading zero, while hours and minutes are padded to two digits.
        QTest::newRow("7 March") << serverTime(3, 7, 9, 5) << "7 мар, 09:05";
        // East of Greenwich this is still the old year in UTC: at UTC+3 the server text is
        // 2025-12-31T21:00:00Z. Formatting without the step back to local time would show 31
        // December.
        QTest::newRow("new year") << serverTime(1, 1, 0, 0) << "1 янв, 00:00";
        QTest::newRow("May's own form") << serverTime(5, 12, 18, 30) << "12 мая, 18:30";
        // The same check for zones west of Greenwich, where the UTC text already lies in the next
        // year.
        QTest::newRow("last minute") << serverTime(12, 31, 23, 59) << "31 дек, 23:59";
        // Text that is missing or is no date gives an empty string, not an error. The limit sheet
        // rows below build on this.
        QTest::newRow("missing") << ""
                                 << "";
        QTest::newRow("unreadable") << "завтра"
                                    << "";
    }
    void fmtDate() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(storyentry::_fmtDate(text), shown);
    }

    // With nothing left the limit sheet opens without the source sheet; the served limits are in the
    // store (without a store notice) before it shows.
    void limitSheet_data() {
        QTest::addColumn<QJsonObject>("limits");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("button");
        // The last column tells whether the sheet offers the Premium button. A premium user has
        // nothing to buy and gets none.
        QTest::newRow("premium") << QJsonObject{{"left", 0}, {"limit", 10}, {"premium", true}}
                                 << "Лимит на сегодня"
                                 << "С Premium можно до 10 историй в день. Попробуй завтра." << false;
        QTest::newRow("free")
            << QJsonObject{{"left", 0}, {"limit", 2}, {"premium", false}, {"next_at", serverTime(3, 7, 9, 5)}}
            << "Истории на этой неделе закончились"
            << "Без Premium — 2 истории в неделю. Следующую можно выложить 7 мар, 09:05." << true;
        // Without a date the sentence keeps its wording and the date's place stays empty.
        QTest::newRow("free without next_at")
            << QJsonObject{{"left", 0}, {"limit", 2}, {"premium", false}}
            << "Истории на этой неделе закончились"
            << "Без Premium — 2 истории в неделю. Следующую можно выложить ." << true;
        // Any count at or below zero means nothing is left, the string "true" is not the boolean
        // and so gets the free wording, and an unreadable next_at is treated like a missing one.
        QTest::newRow("negative left, premium not quite true")
            << QJsonObject{{"left", -1.0}, {"limit", 3}, {"premium", "true"}, {"next_at", "never"}}
            << "Истории на этой неделе закончились"
            << "Без Premium — 3 истории в неделю. Следующую можно выложить ." << true;
    }
    void limitSheet() {
        QFETCH(QJsonObject, limits);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, button);
        EntryRig r;
        r.setLimits(limits);
        // The spy has to exist before open(), or a notice sent while the limits are stored would
        // be missed and the zero below would prove nothing.
        QSignalSpy notices(&stories(), &StoriesStore::changed);
        r.open();
        QTRY_VERIFY(r.find("storyLimitSheet"));
        QCOMPARE(stories().limits(), limits);
        QCOMPARE(notices.count(), 0);
        // Checked without waiting while the sheet is still on screen: the entry finishes once the
        // limit sheet is shown and does not wait for it to be closed.
        QVERIFY(*r.done);
        QVERIFY(!r.find("storySourceSheet"));
        QCOMPARE(r.textOf("limitTitle"), title);
        QCOMPARE(r.textOf("limitBody"), body);
        QCOMPARE(r.find("limitPremium") != nullptr, button);
        // The picker is not reached when the quota is used up.
        QVERIFY(r.picker->calls.isEmpty());
        if (!button) return;
        QTest::mouseClick(r.find("limitPremium"), Qt::LeftButton);
        // The button opens the premium screen and also closes the sheet it was on.
        QTRY_COMPARE(r.w->nav()->top()->objectName(), QString("premiumScreen"));
        QTRY_VERIFY(!r.find("storyLimitSheet"));
    }

    // A failing quota request is silent: the last stored limits decide, and with none the user goes on.
    void failedRequestKeepsTheLastLimits() {
        const QJsonObject last{{"left", 0}, {"limit", 10}, {"premium", true}};
        {
            // Each rig has its own block, so the first one is destroyed and its seams removed
            // before the second sets them up again.
            EntryRig r;
            r.server->addFault(
                {.method = "GET", .path = QRegularExpression("^/stories/limits$"), .status = 500});
            // This goes into the client's store, not through r.setLimits(), which would change
            // what the server serves. The server only answers 500 here.
            stories().setLimits(last);
            r.open();
            QTRY_VERIFY(r.find("storyLimitSheet"));
            QCOMPARE(r.textOf("limitTitle"), QString("Лимит на сегодня"));
            QCOMPARE(stories().limits(), last);
            // A single request shows that the failure is not retried before the stored limits are
            // used.
            QCOMPARE(r.server->requestsTo("GET", "/stories/limits").size(), 1);
        }
        {
            EntryRig r;
            r.server->addFault(
                {.method = "GET", .path = QRegularExpression("^/stories/limits$"), .status = 500});
            // Makes sure that nothing is left from the first block, so the counter below can only
            // come from the defaults.
            QVERIFY(stories().limits().isEmpty());
            r.open();
            QTRY_VERIFY(r.find("storySourceSheet"));
            // With no limits at all the sheet falls back to one story left out of two.
            QCOMPARE(r.textOf("storyCounter"), QString("осталось 1 из 2"));
        }
    }

    // The counter follows the server's premium flag, the video subtitle the account's.
    void sourceSheetCounterAndSubtitle_data() {
        QTest::addColumn<QJsonObject>("limits");
        QTest::addColumn<bool>("accountPremium");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("videoLimit");
        // An empty counter text in these rows means that the label must not exist.
        QTest::newRow("free") << QJsonObject{{"left", 1}, {"limit", 3}, {"premium", false}} << false
                              << "осталось 1 из 3"
                              << "До 30 секунд";
        // The two flags disagree on purpose: the server's flag hides the counter, while the
        // account without premium still sees 30 seconds.
        QTest::newRow("server says premium")
            << QJsonObject{{"left", 4}, {"limit", 10}, {"premium", true}} << false << ""
            << "До 30 секунд";
        // The limit is left out, so the counter falls back to 2 and reads "2 из 2".
        QTest::newRow("account premium, server not")
            << QJsonObject{{"left", 2}, {"premium", false}} << true << "осталось 2 из 2"
            << "До 60 секунд";
    }
    void sourceSheetCounterAndSubtitle() {
        QFETCH(QJsonObject, limits);
        QFETCH(bool, accountPremium);
        QFETCH(QString, counter);
        QFETCH(QString, videoLimit);
        EntryRig r;
        testsupport::applyPremium(accountPremium);
        r.setLimits(limits);
        r.open();
        QTRY_VERIFY(r.find("storySourceSheet"));
        QCOMPARE(stories().limits(), limits);
        // Existence is checked on its own because textOf() returns an empty string both for a
        // missing label and for an empty one.
        QCOMPARE(r.find("storyCounter") != nullptr, !counter.isEmpty());
        QCOMPARE(r.textOf("storyCounter"), counter);
        // Both lists are in the same order: titles[i] belongs to the row named "source-" plus
        // answers[i].
        const QStringList titles{"Фото из галереи", "Снять фото", "Видео из галереи", "Снять видео"};
        const QStringList answers{"photo", "camera", "video", "camvideo"};
        for (int i = 0; i < answers.size(); ++i) {
            auto* row = qobject_cast<ListRow*>(r.find(qPrintable("source-" + answers[i])));
            QVERIFY(row);
            QCOMPARE(row->title(), titles[i]);
            // Only the gallery video row has a subtitle; the camera video row has none although
            // its length is limited too.
            QCOMPARE(row->subtitle(), answers[i] == "video" ? videoLimit : QString());
        }
        // Answers the open sheet so that the entry runs to its end before the rig is taken down.
        QTest::mouseClick(r.find("source-photo"), Qt::LeftButton);
        QTRY_VERIFY(*r.done);
    }

    // Each row asks the picker for its kind of media with the Part's settings, and the compose step gets
    // the picked file with its kind.
    void rowsAskThePicker_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("maxDuration");
        QTest::newRow("gallery photo") << "photo" << false << false << int(MediaSource::Gallery) << 0;
        // Premium is on here to show that a photo is asked for with a duration of 0 whatever the
        // account is.
        QTest::newRow("camera photo") << "camera" << true << false << int(MediaSource::Camera) << 0;
        QTest::newRow("gallery video, free") << "video" << false << true << int(MediaSource::Gallery) << 30;
        QTest::newRow("camera video, premium")
            << "camvideo" << true << true << int(MediaSource::Camera) << 60;
    }
    void rowsAskThePicker() {
        QFETCH(QString, answer);
        QFETCH(bool, premium);
        QFETCH(bool, video);
        QFETCH(int, source);
        QFETCH(int, maxDuration);
        EntryRig r;
        testsupport::applyPremium(premium);
        r.setLimits({{"left", 1}, {"limit", 3}, {"premium", premium}});
        QVERIFY(r.choose(answer));
        QTRY_VERIFY(*r.done);
        // Exactly one call: choosing a row asks the picker once.
        QCOMPARE(r.picker->calls.size(), 1);
        const PickCall call = r.picker->calls.first();
        QCOMPARE(call.video, video);
        QCOMPARE(int(call.source), source);
        QCOMPARE(call.maxDurationSec, maxDuration);
        // Quality and width are settings for pictures, so video calls are not checked for them.
        if (!video) {
            QCOMPARE(call.quality, 90);
            QCOMPARE(call.maxWidth, 1440);
        }
        QCOMPARE(composedLog().size(), 1);
        // The rig's default answer is only a name; no such file is needed, since the compose step
        // just records it. Video rows get the same .jpg path, so the kind must come from the
        // chosen row and not from the file name.
        QCOMPARE(composedLog().first().path, QString("/tmp/picked.jpg"));
        QCOMPARE(composedLog().first().kind, video ? QString("video") : QString("image"));
    }

    // The length limit with its one second of grace; premium users get a toast, others the premium sheet.
    void videoLength_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<qint64>("lengthMs"); // -1: cannot be measured
        QTest::addColumn<QString>("outcome"); // "compose", "toast" or "gate"
        // The limit is 60 s plus 1 s of grace: 61000 ms still passes and 61001 ms does not.
        // Without premium the same edge lies at 30 + 1 s.
        QTest::newRow("premium 61.000 s") << true << qint64(61000) << "compose";
        QTest::newRow("premium 61.001 s") << true << qint64(61001) << "toast";
        QTest::newRow("free 31.000 s") << false << qint64(31000) << "compose";
        QTest::newRow("free 31.001 s") << false << qint64(31001) << "gate";
        // Short enough for premium but not for a free account, which is the case the premium sheet
        // is meant for.
        QTest::newRow("free 45 s") << false << qint64(45000) << "gate";
        QTest::newRow("unmeasurable") << false << qint64(-1) << "compose";
    }
    void videoLength() {
        QFETCH(bool, premium);
        QFETCH(qint64, lengthMs);
        QFETCH(QString, outcome);
        EntryRig r;
        testsupport::applyPremium(premium);
        // The limits carry no premium flag, so the outcome follows the account's state set above.
        r.setLimits({{"left", 1}, {"limit", 3}});
        // For -1 the fake length stays unset, as the rig's constructor left it, and that is how an
        // unmeasurable file looks to the entry.
        if (lengthMs >= 0) fakeVideoLength() = lengthMs;
        QVERIFY(r.choose("video"));
        QTRY_VERIFY(*r.done);
        // The entry has finished by now, so the log is final: a refused video never reaches the
        // compose step.
        QCOMPARE(composedLog().size(), outcome == "compose" ? 1 : 0);
        if (outcome == "toast")
            QTRY_COMPARE(r.w->toastText(), QString("Видео для истории — до 60 секунд"));
        else
            QCOMPARE(r.w->toastText(), QString());
        if (outcome == "gate") {
            QTRY_VERIFY(r.premiumGateShown());
            QCOMPARE(r.textOf("premiumGateTitle"), QString("Видео до 60 секунд — в Premium"));
        } else {
            QVERIFY(!r.premiumGateShown());
        }
    }

    // The real measurement: a 33 s file is too long without premium, a 2 s one passes, and a file that is
    // no video at all cannot be measured and passes.
    void realVideoFilesAreMeasured() {
        QTemporaryDir dir;
        const QString longer = dir.filePath("long.mp4");
        const QString short_ = dir.filePath("short.mp4");
        const QString broken = dir.filePath("broken.mp4");
        QVERIFY(testmedia::makeVideo(longer, 33000, {64, 48}));
        QVERIFY(testmedia::makeVideo(short_, 2000, {64, 48}));
        QFile junk(broken);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a video at all");
        junk.close();
        for (const QString& file : {longer, short_, broken}) {
            // The second argument leaves the real measurement in place; only the picker is fake. A
            // new rig per file also clears the log, so a size of 1 below means this file.
            EntryRig r(true, false);
            r.setLimits({{"left", 1}, {"limit", 3}});
            r.picker->answerBoth(file);
            QVERIFY(r.choose("video"));
            // Real files are opened and measured here, so the wait is longer than the usual one.
            QTRY_VERIFY_WITH_TIMEOUT(*r.done, 20000);
            const bool passed = composedLog().size() == 1;
            // Without premium the edge is 31 s: 33 s is refused with the premium sheet, 2 s
            // passes.
            QCOMPARE(passed, file != longer);
            QCOMPARE(r.premiumGateShown(), file == longer);
        }
    }

    void pickerFailureToasts() {
        EntryRig r;
        r.setLimits({{"left", 1}});
        r.picker->fail = true;
        QVERIFY(r.choose("photo"));
        // runEntry() sets the flag only after the entry returns normally, so this also shows that
        // the picker's error does not escape from it.
        QTRY_VERIFY(*r.done);
        QCOMPARE(r.w->toastText(), QString("Не удалось открыть галерею"));
        QVERIFY(composedLog().isEmpty());
    }

    // A dismissed sheet, a cancelled pick, or a window gone while the quota loads: nothing opens.
    void nothingOpensWhenCancelledOrGone() {
        {
            EntryRig r;
            r.open();
            QTRY_VERIFY(r.find("storySourceSheet"));
            // Closing the sheet without choosing a row ends the entry before the picker is asked.
            r.w->overlays()->findChild<AppSheet*>()->dismiss();
            QTRY_VERIFY(*r.done);
            QVERIFY(r.picker->calls.isEmpty());
        }
        {
            EntryRig r;
            // An empty answer stands for a user who closed the picker. Unlike a failed picker it
            // shows no toast.
            r.picker->answerBoth(std::nullopt);
            QVERIFY(r.choose("video"));
            QTRY_VERIFY(*r.done);
            QCOMPARE(r.picker->calls.size(), 1);
            QVERIFY(composedLog().isEmpty());
            QCOMPARE(r.w->toastText(), QString());
        }
        {
            EntryRig r;
            // The delay keeps the quota request open long enough to destroy the window in the
            // meantime.
            r.server->addFault(
                {.method = "GET", .path = QRegularExpression("^/stories/limits$"), .delayMs = 300});
            r.open();
            // Waits until the server has seen the request; destroying the window earlier would
            // test a different moment.
            QTRY_COMPARE(r.server->requestsTo("GET", "/stories/limits").size(), 1);
            // The entry holds the page through a QPointer, which becomes null here. From this line
            // on find() and textOf() must not be used, as they go through the window.
            r.w.reset();
            QTRY_VERIFY(*r.done);
            QVERIFY(r.picker->calls.isEmpty());
        }
    }

    // The picture from the gallery leaves the picker as a JPEG at most 1440 px wide.
    void photoIsScaledToAJpeg() {
        QTemporaryDir dir;
        const QString big = writePicture(dir.filePath("big.png"), {4000, 3000}, "png");
        QVERIFY(!big.isEmpty());
        // No fake picker: the rig leaves the place free for the FilePicker set next, and its
        // destructor removes that one too.
        EntryRig r(false);
        MediaPicker::setForTests(std::make_unique<FilePicker>(big));
        r.setLimits({{"left", 1}});
        QVERIFY(r.choose("photo"));
        QTRY_VERIFY_WITH_TIMEOUT(*r.done, 10000);
        QCOMPARE(composedLog().size(), 1);
        const QString out = composedLog().first().path;
        QVERIFY(out.endsWith(".jpg"));
        // The result is a new file outside the test's QTemporaryDir, which is why it is removed by
        // hand at the end.
        QVERIFY(out.startsWith(privateTempDir()));
        QImageReader reader(out);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // 4000 px shrink to 1440, so the height becomes 3000 * 1440 / 4000 = 1080.
        QCOMPARE(reader.size(), QSize(1440, 1080));
        QFile::remove(out);
    }

    void scaling_data() {
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("out");
        QTest::newRow("wide") << QSize(4000, 3000) << QSize(1440, 1080);
        // Only the width is limited: 6000 * 1440 / 3000 = 2880, and the height may stay larger
        // than 1440.
        QTest::newRow("tall keeps its height unbounded") << QSize(3000, 6000) << QSize(1440, 2880);
        // A picture below the limit is not enlarged.
        QTest::newRow("narrow stays") << QSize(800, 600) << QSize(800, 600);
        QTest::newRow("exactly 1440") << QSize(1440, 100) << QSize(1440, 100);
    }
    void scaling() {
        QFETCH(QSize, in);
        QFETCH(QSize, out);
        QTemporaryDir dir;
        const QString source = writePicture(dir.filePath("in.jpg"), in);
        // The same quality and width that the entry asks the picker for in rowsAskThePicker.
        // Errors come back as text in the result and are not thrown.
        const ScaledPicture result = scalePictureToJpeg(source, dir.filePath("out.jpg"), 90, 1440);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QImageReader reader(result.path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), out);
    }

    void unreadablePictureRaises() {
        QTemporaryDir dir;
        QFile junk(dir.filePath("junk.jpg"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("nothing to see");
        junk.close();
        bool raised = false;
        try {
            // Here the failure arrives as an exception: await() passes on the PickError thrown
            // inside the coroutine. The file has a .jpg name but no picture data, so the name
            // alone is not enough.
            await(preparePickedPicture(junk.fileName(), 90, 1440));
        } catch (const PickError&) {
            raised = true;
        }
        QVERIFY(raised);
    }

    // Saves pictures of the sheets for a person to look at. The test itself checks only that each
    // sheet appears.
    void sheetsForReview() {
        for (const bool dark : {false, true}) {
            const QString suffix = dark ? "_dark" : "_light";
            {
                EntryRig r;
                AppState::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
                r.setLimits({{"left", 2}, {"limit", 3}, {"premium", false}});
                r.open();
                QTRY_VERIFY(r.find("storySourceSheet"));
                testsupport::stillFrame(r.w->window.get());
                r.w->save("story_source_sheet" + suffix);
            }
            {
                EntryRig r;
                AppState::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
                r.setLimits(
                    {{"left", 0}, {"limit", 2}, {"premium", false}, {"next_at", serverTime(3, 7, 9, 5)}});
                r.open();
                QTRY_VERIFY(r.find("storyLimitSheet"));
                testsupport::stillFrame(r.w->window.get());
                r.w->save("story_limit_sheet" + suffix);
            }
        }
        {
            EntryRig r;
            r.setLimits({{"left", 0}, {"limit", 10}, {"premium", true}});
            r.open();
            QTRY_VERIFY(r.find("storyLimitSheet"));
            testsupport::stillFrame(r.w->window.get());
            r.w->save("story_limit_sheet_premium_dark");
        }
    }
};

QUORVANE_TEST(StoryEntryTest)
#include "entry_test.moc"
