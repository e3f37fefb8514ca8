// The data and storage page: the size texts and bar weights, what measuring counts, what clearing removes
// (only the client's own files, never another program's in the shared temporary directory) and the
// media settings.
#include "core/app_state.h"
#include "core/cache.h"
#include "core/io/local_files_io.h"
#include "settings/data_storage_screen.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/image_cache.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui_fixtures.h"

#include <QDir>
#include <QFile>
#include <QPixmapCache>
#include <QTest>

namespace {

// Puts the data page and an overlay host in one window, because clearing asks through a dialog and
// reports through a toast. The overlay host is created after the screen and covers the same area,
// so it lies on top. The helpers look up widgets afresh on every call, which lets the tests poll
// them while the page measures, asks and clears.
struct StoragePage {
    QWidget host;
    OverlayHost* overlays;
    DataStorageScreen* screen;
    explicit StoragePage(int width = 420) {
        host.resize(width, 900);
        screen = new DataStorageScreen(&host);
        screen->setGeometry(host.rect());
        overlays = new OverlayHost(&host);
        overlays->setGeometry(host.rect());
        host.show();
        (void)testsupport::waitExposed(&host);
    }
    // The name must belong to an existing label, since the result is used without a null check.
    QString label(const char* name) const { return screen->findChild<TextLabel*>(name)->text(); }
    StorageBar* bar() const { return screen->findChild<StorageBar*>("storageBar"); }
    PrimaryButton* clearButton() const { return screen->findChild<PrimaryButton*>("clearCache"); }
    // Rows are found by their stored value, so "economy" looks up "quality_economy".
    QualityRow* quality(const QString& key) const { return screen->findChild<QualityRow*>("quality_" + key); }
    // Gives null while no dialog is on top or the label is not among its actions, so a test can
    // wait on it until the dialog appears. The label must match exactly.
    DialogAction* dialogAction(const QString& label) const {
        OverlayEntry* top = overlays->topmost();
        DialogCard* card = top ? top->findChild<DialogCard*>() : nullptr;
        if (!card) return nullptr;
        for (DialogAction* action : card->actions())
            if (action->label() == label) return action;
        return nullptr;
    }
    // Gives an empty string both when no message bar shows and when its content is not a toast.
    // That serves waiting for a text as well as checking that none came.
    QString toastText() const {
        OverlayEntry* bar = overlays->messageBar();
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content ? content->text() : QString();
    }
    // Both sizes must be known before a test reads the total or the bar, which are made from the
    // two together.
    bool measured() const { return screen->cacheSize() && screen->mediaSize(); }
};

// Creates missing folders and writes exactly `size` bytes, so the tests can add up expected totals
// by hand. The file is closed on return, when the QFile is destroyed, and the bytes are then on
// disk for measuring.
void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(QByteArray(size, 'x')) == size);
}

void setBrightness(Brightness brightness) {
    Theme::setCurrent(buildTheme(AppState::instance().accent(), brightness));
}

// What the shared temporary directory holds of other programs: named like the client's own files.
const QStringList kForeignNames{QStringLiteral("voice_1700000000000.m4a"),
                                QStringLiteral("1700000000000_cover.png"),
                                QStringLiteral("media_cache/other.bin")};

} // namespace

// The two folders are the point of these tests: the client's own one, which may be emptied, and
// the shared one around it, which may not. The caches and AppState are shared by the whole
// process, so init() puts them back before every test and data row.
class StorageTest : public QObject {
    Q_OBJECT

    QString own;    // the client's private temporary folder
    QString shared; // the shared temporary directory around it

private Q_SLOTS:
    void init() {
        freshAppState(false);
        setBrightness(Brightness::Light);
        own = privateTempDir();
        shared = QDir::tempPath();
        // Files left by an earlier test would be counted by the next one, so the folder is deleted
        // whole and then asked for again.
        QDir(own).removeRecursively();
        own = privateTempDir();
        // Pictures held in memory count towards the media size, so those of earlier tests have to
        // go.
        ImageCache::instance().clear();
        // Set before anything is saved, so that the tests save, measure and clear under the same
        // key.
        Cache::setAccountKey(QStringLiteral("u1"));
    }

    void sizesRead_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 Б");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 Б");
        QTest::newRow("1 KiB") << qint64(1024) << QStringLiteral("1.0 КБ");
        QTest::newRow("1.5 KiB") << qint64(1536) << QStringLiteral("1.5 КБ");
        // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
        // mebibyte, so it stays in КБ, and 1023.999 rounds up to 1024.0.
        QTest::newRow("just under 1 MiB") << qint64(1048575) << QStringLiteral("1024.0 КБ");
        QTest::newRow("1 MiB") << qint64(1048576) << QStringLiteral("1.0 МБ");
        // Gibibytes get two decimals, where the smaller units get one.
        QTest::newRow("1 GiB") << qint64(1073741824) << QStringLiteral("1.00 ГБ");
        QTest::newRow("2.5 GiB") << qint64(2684354560) << QStringLiteral("2.50 ГБ");
    }
    void sizesRead() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DataStorageScreen::_fmt(bytes), text);
    }

    // Weights are thousandths held between 1 and 999, so neither part of the bar disappears. A
    // share of 0.0004 would round to 0 and becomes 1; 0.9996 would round to 1000 and becomes 999;
    // 0.1235 gives 123.5 and rounds to 124.
    void barWeightsKeepBothPartsVisible_data() {
        QTest::addColumn<double>("share");
        QTest::addColumn<int>("weight");
        QTest::newRow("none") << 0.0 << 1;
        QTest::newRow("a sliver") << 0.0004 << 1;
        QTest::newRow("half") << 0.5 << 500;
        QTest::newRow("rounded") << 0.1235 << 124;
        QTest::newRow("nearly all") << 0.9996 << 999;
        QTest::newRow("all") << 1.0 << 999;
    }
    void barWeightsKeepBothPartsVisible() {
        QFETCH(double, share);
        QFETCH(int, weight);
        QCOMPARE(DataStorageScreen::_flex(share), weight);
    }

    void beforeMeasuringEverythingWaits() {
        // Measuring goes aside first: before the event loop turns, nothing is measured yet.
        DataStorageScreen screen;
        QVERIFY(!screen.cacheSize() && !screen.mediaSize());
        QCOMPARE(screen.findChild<TextLabel*>("storageTotal")->text(), QStringLiteral("…"));
        QCOMPARE(screen.findChild<TextLabel*>("cacheValue")->text(), QStringLiteral("…"));
        QCOMPARE(screen.findChild<TextLabel*>("mediaValue")->text(), QStringLiteral("…"));
        // An unmeasured page has the bar of a zero share: 1 for the cache and 999 for the rest.
        QCOMPARE(screen.findChild<StorageBar*>("storageBar")->cacheWeight(), 1);
        QCOMPARE(screen.findChild<StorageBar*>("storageBar")->restWeight(), 999);
        QTRY_VERIFY(screen.cacheSize() && screen.mediaSize());
    }

    void measuringCountsOnlyTheClientsOwnFiles() {
        // The client's own files add up to 3000 + 1000 + 20 + 4 = 4024 bytes, the figure expected
        // below.
        writeFile(own + "/media_cache/a.jpg", 3000);
        writeFile(own + "/voice_cache/n.m4a", 1000);
        writeFile(own + "/voice_1700000000001.m4a", 20);
        writeFile(own + "/1700000000001_cover.png", 4);
        for (const QString& name : kForeignNames)
            writeFile(shared + '/' + name, 50000);
        // The link points at a foreign file of 50000 bytes, so following it would show plainly in
        // the total.
        QFile::link(shared + "/" + kForeignNames.first(), own + "/link.m4a"); // a link adds nothing
        testsupport::await(Cache::saveChats(QJsonArray{QJsonObject{{"id", "c1"}, {"title", "Чат"}}}));
        // The chat cache's size is taken from the cache itself, as it depends on how the chats are
        // stored.
        const qint64 cached = testsupport::await(Cache::sizeBytes());
        QVERIFY(cached > 0);

        StoragePage page;
        QTRY_VERIFY(page.measured());
        QCOMPARE(*page.screen->cacheSize(), cached);
        // The memory cache is asked for its bytes instead of being assumed empty.
        QCOMPARE(*page.screen->mediaSize(), ImageCache::instance().bytes() + 4024);
        QCOMPARE(page.label("mediaValue"), DataStorageScreen::_fmt(*page.screen->mediaSize()));
        QCOMPARE(page.label("storageTotal"), DataStorageScreen::_fmt(cached + *page.screen->mediaSize()));
        QCOMPARE(page.bar()->cacheWeight(), DataStorageScreen::_flex(page.screen->cacheShare()));
        QCOMPARE(page.bar()->cacheWeight() + page.bar()->restWeight(), 1000);
        testsupport::saveScreen(&page.host, "storage");
        setBrightness(Brightness::Dark);
        testsupport::saveScreen(&page.host, "storage_dark");
    }

    void clearingRemovesTheCachesAndOwnFilesOnly() {
        writeFile(own + "/media_cache/a.jpg", 3000);
        writeFile(own + "/voice_cache/n.m4a", 1000);
        writeFile(own + "/voice_1700000000001.m4a", 20);
        for (const QString& name : kForeignNames)
            writeFile(shared + '/' + name, 100);
        testsupport::await(Cache::saveChats(QJsonArray{QJsonObject{{"id", "c1"}}}));
        AppState::instance().setDeviceSettings({.uploadQuality = QStringLiteral("high")});
        QPixmap picture(40, 40);
        picture.fill(Qt::red);
        // One picture goes in the client's own image cache and one in Qt's, because clearing must
        // empty both.
        ImageCache::instance().insert(QStringLiteral("k"), picture);
        QPixmapCache::insert(QStringLiteral("storage_test_key"), picture);

        StoragePage page;
        QTRY_VERIFY(page.measured());
        // The files make 3000 + 1000 + 20 = 4020 bytes; the picture in memory may add to that, so
        // this is a lower bound.
        QVERIFY(*page.screen->mediaSize() >= 4020);
        QTest::mouseClick(page.clearButton(), Qt::LeftButton);
        QTRY_VERIFY(page.dialogAction("Очистить"));
        page.dialogAction("Очистить")->trigger();
        QTRY_COMPARE(page.toastText(), QStringLiteral("Кэш очищен"));
        // These are checked without waiting: by the time the toast shows, the button must be
        // usable again.
        QVERIFY(!page.screen->clearing());
        QVERIFY(!page.clearButton()->isLoading());

        QVERIFY(!testsupport::await(Cache::loadChats()));
        QCOMPARE(testsupport::await(Cache::sizeBytes()), 0);
        QCOMPARE(ImageCache::instance().count(), 0);
        QPixmap found;
        QVERIFY(!QPixmapCache::find(QStringLiteral("storage_test_key"), &found));
        // The private folder itself stays, empty even of hidden entries; only its contents are
        // removed.
        QVERIFY(QDir(own).exists());
        QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        for (const QString& name : kForeignNames)
            QVERIFY2(QFile::exists(shared + '/' + name), qPrintable(name));
        // The page shows the new sizes by itself, without being opened again.
        QCOMPARE(*page.screen->cacheSize(), 0);
        QCOMPARE(*page.screen->mediaSize(), 0);
        QCOMPARE(page.label("storageTotal"), QStringLiteral("0 Б"));
        // Settings stay.
        QCOMPARE(AppState::instance().uploadQuality(), QStringLiteral("high"));
    }

    void cancellingDeletesNothing() {
        writeFile(own + "/media_cache/a.jpg", 3000);
        testsupport::await(Cache::saveChats(QJsonArray{QJsonObject{{"id", "c1"}}}));
        StoragePage page;
        QTRY_VERIFY(page.measured());
        QTest::mouseClick(page.clearButton(), Qt::LeftButton);
        QTRY_VERIFY(page.dialogAction("Отмена"));
        page.dialogAction("Отмена")->trigger();
        // Lets any work started by the dialog's closing run first, so that a deletion begun by
        // mistake would be seen below.
        testsupport::settle();
        QVERIFY(!page.screen->clearing());
        QVERIFY(!page.clearButton()->isLoading());
        QVERIFY(QFile::exists(own + "/media_cache/a.jpg"));
        QVERIFY(testsupport::await(Cache::loadChats()));
        QVERIFY(page.toastText().isEmpty());
    }

    void switchesAndQualityStoreAtOnce() {
        StoragePage page;
        auto* autoDownload = page.screen->findChild<SwitchTile*>("autoDownloadPhotos");
        // After a reset, automatic download is on and the quality is "auto"; the checks below
        // start from there.
        QVERIFY(autoDownload->value());
        QTest::mouseClick(autoDownload->toggle(), Qt::LeftButton);
        QVERIFY(!AppState::instance().autoDownloadPhotos());
        QVERIFY(!autoDownload->value());
        QVERIFY(page.quality("auto")->chosen());
        QTest::mouseClick(page.quality("economy"), Qt::LeftButton);
        QCOMPARE(AppState::instance().uploadQuality(), QStringLiteral("economy"));
        QVERIFY(page.quality("economy")->chosen());
        QVERIFY(!page.quality("auto")->chosen());
        // The chosen row again: the same value, nothing else moves.
        QTest::mouseClick(page.quality("economy"), Qt::LeftButton);
        QCOMPARE(AppState::instance().uploadQuality(), QStringLiteral("economy"));
        QVERIFY(page.quality("economy")->chosen());
    }

    void widePicture() {
        StoragePage page(820);
        // Measuring has to finish first, or the picture would show the waiting dots.
        QTRY_VERIFY(page.measured());
        testsupport::saveScreen(&page.host, "storage_wide");
        setBrightness(Brightness::Dark);
        testsupport::saveScreen(&page.host, "storage_wide_dark");
    }
};

QUORVANE_TEST(StorageTest)
#include "storage_test.moc"
