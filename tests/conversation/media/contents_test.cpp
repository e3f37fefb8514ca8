/*
 * Tests the widgets that show a message's content: calls, photos, files, uploads, gifts and story
 * replies. The first class compares formatting functions and widgets built directly from values,
 * mostly as tables of input and expected text. The second serves real files from a test server and
 * places one widget on a page in a shell window, so that a tap can load a picture or push a
 * viewer. There the server must exist before its data is filled, and the window is taken down
 * before the server.
 */
#include "../../shell/shell_fixtures.h"
#include "conversation/call_contents.h"
#include "conversation/gift_contents.h"
#include "conversation/media_contents.h"
#include "conversation/message_contents.h"
#include "core/api.h"
#include "core/media_cache.h"
#include "gifts/gift_reveal_page.h"
#include "media/image_viewer.h"
#include "media/video_screen.h"
#include "media_showcase.h"
#include "test_registry.h"
#include "test_server.h"
#include "ui/dialogs.h"
#include "ui/open_link.h"
#include "ui/overlay_host.h"
#include "ui_fixtures.h"

#include <QFile>
#include <QGraphicsView>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a message whose call record sits under extra["call"]. The duration is in seconds, and the
// fixed time 12:30 is the text the subtitle falls back to when there is no duration to show.
Message call(const QString& status, bool video, double duration, bool mine) {
    Message m;
    m.id = "c";
    m.kind = "call";
    m.mine = mine;
    m.time = "12:30";
    m.extra =
        QJsonObject{{"call", QJsonObject{{"status", status}, {"video", video}, {"duration", duration}}}};
    return m;
}

// The kind is "image" whatever the address ends in; a GIF is made with this helper too.
Message photo(const QString& url, bool mine) {
    Message m;
    m.id = "p";
    m.kind = "image";
    m.mine = mine;
    m.mediaUrl = url;
    m.time = "12:30";
    return m;
}

// A page in the shell's navigator holding one content widget, so its taps can push pages.
struct ContentHost {
    ShellWindow w;
    // Both pointers are null until open() has run, and click() without a target relies on content
    // being set.
    ColourPage* page = nullptr;
    QWidget* content = nullptr;

    // make receives the page and must return the widget built with that page as its parent. It
    // runs only once the window has opened, so nothing is built when that fails.
    template <typename Make> bool open(Make make, QSize size = {520, 700}) {
        page = new ColourPage(Theme::current().background);
        if (!w.open(page, size)) return false;
        content = make(page);
        // There is no layout on the page, so the widget is placed by hand at the size it asks for
        // at this moment.
        content->setGeometry(QRect(QPoint(20, 20), content->sizeHint()));
        // A child added to a parent that is already visible stays hidden until it is shown.
        content->show();
        return true;
    }
    // Review pictures in the dark and the light theme.
    void saveBoth(const QString& name) {
        // False comes first, so the dark picture is saved before the light one, and the window is
        // left in the light theme.
        for (const bool light : {false, true}) {
            w.setLight(light);
            testsupport::stillFrame(w.window.get());
            testsupport::saveScreen(w.window.get(), name + (light ? "_light" : "_dark"));
        }
    }
    // Clicks the middle of the target, or of the hosted content when no target is given.
    void click(QWidget* target = nullptr) {
        QWidget* t = target ? target : content;
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->width() / 2, t->height() / 2));
    }
};

} // namespace

// The cases here need no server: they check what functions return and what widgets report about
// themselves.
class MediaTablesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { freshAppState(false); }

    // Seconds are rounded to the nearest one: 59 400 ms gives 0:59, while 59 500 ms becomes 60 s
    // and so 1:00. Minutes do not roll over into hours: 4503 s is 75 × 60 + 3, shown as 75:03.
    void durations_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("59.4 s") << qint64(59'400) << "0:59";
        QTest::newRow("rounded up") << qint64(59'500) << "1:00";
        QTest::newRow("minutes past an hour") << qint64(4'503'000) << "75:03";
    }
    void durations() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(fmtDur(ms), text);
    }

    // Unlike fmtDur, this clock cuts off the fraction, so 59.9 s stays at 00:59. It pads the
    // minutes to two digits and adds hours from 3600 s on: 3725 s is 1 h, 2 min and 5 s.
    void videoClock_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 s") << qint64(0) << "00:00";
        QTest::newRow("59.9 s") << qint64(59'900) << "00:59";
        QTest::newRow("3600 s") << qint64(3'600'000) << "1:00:00";
        QTest::newRow("3725 s") << qint64(3'725'000) << "1:02:05";
    }
    void videoClock() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(VideoScreen::fmt(ms), text);
    }

    // A length of zero, as before a video's duration is known, still has to give the slider a
    // range that is not empty, so its maximum is 1. Other lengths pass through unchanged.
    void zeroLengthVideoSliderEndsAtOneMs() {
        QCOMPARE(VideoScreen::sliderMaximum(0), qint64(1));
        QCOMPARE(VideoScreen::sliderMaximum(2000), qint64(2000));
    }

    // Title and colour depend on the outcome and on who called. A call that did not take place
    // reads differently on each side: "missed" is a cancelled call for the caller and a missed one
    // for the callee, and "busy" is a busy line for one and a missed call for the other. Each side
    // has one colour for calls that took place and another for those that did not.
    void calls_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("video");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("own missed") << "missed" << false << 0.0 << true << "Отменённый звонок"
                                    << "Нажми, чтобы перезвонить" << QRgb(0xFFFFC2C2);
        QTest::newRow("callee missed") << "missed" << false << 0.0 << false << "Пропущенный звонок"
                                       << "Нажми, чтобы перезвонить" << QRgb(0xFFF43F5E);
        QTest::newRow("caller busy") << "busy" << false << 0.0 << true << "Линия занята"
                                     << "Нажми, чтобы перезвонить" << QRgb(0xFFFFC2C2);
        QTest::newRow("callee busy video") << "busy" << true << 0.0 << false << "Пропущенный видеозвонок"
                                           << "Нажми, чтобы перезвонить" << QRgb(0xFFF43F5E);
        QTest::newRow("declined") << "declined" << false << 0.0 << false << "Отклонённый звонок"
                                  << "Нажми, чтобы перезвонить" << QRgb(0xFFF43F5E);
        QTest::newRow("failed video") << "failed" << true << 0.0 << true << "Неудачный видеозвонок"
                                      << "Нажми, чтобы перезвонить" << QRgb(0xFFFFC2C2);
        // The call's subtitle drops the half second: 59.5 s gives 0:59, where fmtDur would round
        // the same length up to 1:00.
        QTest::newRow("completed out") << "ended" << false << 59.5 << true << "Исходящий звонок"
                                       << "0:59" << QRgb(0xFFFFFFFF);
        // An empty status counts as a completed call. As in fmtDur, 4503 s stays in minutes.
        QTest::newRow("completed in") << "" << false << 4503.0 << false << "Входящий звонок"
                                      << "75:03" << QRgb(0xFF22C55E);
        // 0.4 s has no whole second in it, so the subtitle shows the message's time instead of
        // 0:00.
        QTest::newRow("under a second shows the time")
            << "ended" << false << 0.4 << false << "Входящий звонок"
            << "12:30" << QRgb(0xFF22C55E);
    }
    void calls() {
        QFETCH(QString, status);
        QFETCH(bool, video);
        QFETCH(double, duration);
        QFETCH(bool, mine);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QRgb, colour);
        // The side is given twice, in the message and to the widget, and both have to agree for
        // the title and colour to match.
        const Message m = call(status, video, duration, mine);
        CallContent content(m, mine, {});
        QCOMPARE(content.title(), title);
        QCOMPARE(content.subtitle(), subtitle);
        // Compared as QRgb, so the alpha part counts as well and each of these colours must be
        // opaque.
        QCOMPARE(content.statusColour().rgba(), colour);
        // callTitle needs no widget, and it must give the same wording as the bubble.
        QCOMPARE(callTitle(m), title);
    }

    // A record that is not an object must be read as an empty one: no status means completed, no
    // video flag means a voice call, and no duration leaves the message's time as the subtitle.
    void callWithoutRecordIsACompletedVoiceCall() {
        Message m = call("", false, 0, false);
        m.extra = QJsonObject{{"call", "not a map"}};
        CallContent content(m, false, {});
        QCOMPARE(content.title(), QStringLiteral("Входящий звонок"));
        QCOMPARE(content.subtitle(), QStringLiteral("12:30"));
    }

    void callBackButtonOnlyWhereCallsArePossible() {
        const Message m = call("missed", true, 0, false);
        // An empty callback means that calling back is not possible here, so the button is not
        // built at all.
        CallContent without(m, false, {});
        QVERIFY(!without.callButton());
        // The optional tells "not asked" apart from "asked for a voice call", which a plain bool
        // could not do.
        std::optional<bool> asked;
        CallContent with(m, false, [&asked](bool video) { asked = video; });
        QVERIFY(with.callButton());
        // The widget gets its size and is shown before the click, so that the button is laid out
        // and can take the mouse event.
        with.resize(with.sizeHint());
        with.show();
        QTest::mouseClick(with.callButton(), Qt::LeftButton, {}, QPoint(21, 21));
        QTRY_VERIFY(asked.has_value());
        // The call being returned was a video call, and the button passes that on to the callback.
        QCOMPARE(*asked, true);
    }

    // The type is what follows the last dot, in capitals, if it has at most five characters.
    // "отчёт.final.pdf" gives PDF, "jpeg2" with five just fits, and "backup" with six becomes
    // FILE, as does a name without a dot. A dot at the very end gives an empty type.
    void fileTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("several dots") << "отчёт.final.pdf"
                                      << "PDF";
        QTest::newRow("long extension") << "archive.backup"
                                        << "FILE";
        QTest::newRow("no dot") << "README"
                                << "FILE";
        QTest::newRow("five letters") << "a.jpeg2"
                                      << "JPEG2";
        QTest::newRow("trailing dot") << "name."
                                      << "";
    }
    void fileTypes() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(fileTypeLabel(name), type);
        // The tile's subtitle is compared only where there is a type to put in front of "открыть".
        if (!type.isEmpty())
            QCOMPARE(FileTile("", name, false).subtitle(), type + QStringLiteral(" · открыть"));
    }

    // Only http and https addresses may reach the system's opener. "httpx" is there because a
    // plain check for the prefix "http" would let it through.
    void fileTileHandsOnlyWebAddressesToTheSystem_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/f.pdf" << true;
        QTest::newRow("http") << "http://127.0.0.1:9/media/f.pdf" << true;
        QTest::newRow("httpx") << "httpx://host/f" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
    }
    void fileTileHandsOnlyWebAddressesToTheSystem() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QList<QUrl> launched;
        // Records each address in place of opening it, so the test starts no outside program.
        setLinkLauncher([&launched](const QUrl& url) {
            launched << url;
            return true;
        });
        FileTile tile(address, "f.pdf", false);
        tile.resize(tile.sizeHint());
        tile.show();
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(10, 10));
        // The launcher holds a reference to the local list, so it is taken away before this
        // function can return. It stands ahead of the comparisons because a failing QCOMPARE
        // returns at once.
        setLinkLauncher({});
        QCOMPARE(launched.size(), opens ? 1 : 0);
        if (opens) QCOMPARE(launched.first().toString(), address);
    }

    // The label follows the kind, and only a file shows its own name, with "Файл" when it has
    // none. "round" has no label of its own and gets the general "Вложение". A failed upload
    // changes the status line and leaves the label alone.
    void uploadTiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("status");
        QTest::newRow("photo") << "image"
                               << "" << false << "Фото"
                               << "Отправка…";
        QTest::newRow("video") << "video"
                               << "" << false << "Видео"
                               << "Отправка…";
        QTest::newRow("voice failed") << "voice"
                                      << "" << true << "Голосовое"
                                      << "Не отправлено · нажми и удерживай";
        QTest::newRow("named file") << "file"
                                    << "план.docx" << false << "план.docx"
                                    << "Отправка…";
        QTest::newRow("unnamed file") << "file"
                                      << "" << false << "Файл"
                                      << "Отправка…";
        QTest::newRow("round failed") << "round"
                                      << "" << true << "Вложение"
                                      << "Не отправлено · нажми и удерживай";
    }
    void uploadTiles() {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(bool, failed);
        QFETCH(QString, label);
        QFETCH(QString, status);
        // An empty name in the table stands for no name at all, which is passed as nullopt.
        const std::optional<QString> name = fileName.isEmpty() ? std::nullopt : std::optional(fileName);
        UploadTile tile(kind, name, true, failed);
        QCOMPARE(tile.label(), label);
        QCOMPARE(tile.status(), status);
    }

    // An unsent message gets a tile in place of its normal view, with two exceptions worth
    // knowing: a GIF is shown as a picture even while it uploads, and a gift message without a
    // gift record is not given the gift card.
    void pendingMessagesPickTheirView() {
        Message file;
        file.id = "tmp_1";
        file.kind = "file";
        file.uploading = true;
        file.fileName = "a.pdf";
        QWidget parent;
        QVERIFY(qobject_cast<UploadTile*>(makeMessageContent(file, true, false, {}, &parent)));
        Message gif = photo("https://example.com/a.gif", true);
        gif.uploading = true;
        auto* gifView = qobject_cast<NetImage*>(makeMessageContent(gif, true, false, {}, &parent));
        QVERIFY(gifView);
        Message round;
        round.kind = "round";
        round.failed = true;
        // The file does not exist, yet the tile is still built, with the general label for this
        // kind.
        round.localPath = "/nowhere/r.mp4";
        auto* roundTile = qobject_cast<UploadTile*>(makeMessageContent(round, true, false, {}, &parent));
        QVERIFY(roundTile);
        QCOMPARE(roundTile->label(), QStringLiteral("Вложение"));
        Message giftWithoutMap;
        giftWithoutMap.kind = "gift";
        giftWithoutMap.text = "подарок";
        QVERIFY(!qobject_cast<GiftContent*>(makeMessageContent(giftWithoutMap, false, false, {}, &parent)));
    }

    // The heading is chosen in a fixed order: own gifts first, then gifts from the service, then
    // anonymous ones, then the plain wording. Only received gifts have the profile line, and they
    // are opened, while own gifts are just viewed.
    void gifts_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("anonymous");
        QTest::addColumn<bool>("fromService");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("profileLine");
        QTest::newRow("own") << true << false << false << "Вы подарили"
                             << "Посмотреть" << false;
        // All three flags are set, and the heading is still the one for an own gift, so the
        // sender's side is decided before the others.
        QTest::newRow("own anonymous") << true << true << true << "Вы подарили"
                                       << "Посмотреть" << false;
        // Anonymous is set as well, but the service's heading wins over it.
        QTest::newRow("from the service") << false << true << true << "Подарок от Quorvane"
                                          << "Открыть подарок" << true;
        QTest::newRow("anonymous") << false << true << false << "Анонимный подарок"
                                   << "Открыть подарок" << true;
        QTest::newRow("plain") << false << false << false << "Подарок для вас"
                               << "Открыть подарок" << true;
    }
    void gifts() {
        QFETCH(bool, mine);
        QFETCH(bool, anonymous);
        QFETCH(bool, fromService);
        QFETCH(QString, heading);
        QFETCH(QString, open);
        QFETCH(bool, profileLine);
        const QJsonObject map{
            {"gift", QJsonObject{{"rarity", "epic"}, {"title", "Кристалл"}, {"supply", 500}}},
            {"serial", 3},
            {"anonymous", anonymous},
            {"from_quorvane", fromService}};
        GiftContent card(map, "  ", mine, {});
        QCOMPARE(card.heading(), heading);
        QCOMPARE(card.openLabel(), open);
        QCOMPARE(card.profileLine() != nullptr, profileLine);
        QCOMPARE(card.note(), QString()); // a note of spaces shows nothing
        // The rarity "epic" and the serial 3 are joined into one line.
        QCOMPARE(card.rarityLine(), QStringLiteral("Эпический · №3"));
        // The number of copies is not part of the texts compared above, but it must still be in
        // the map passed on to the reveal.
        QCOMPARE(card.revealMap().value("supply").toInt(), 500);
    }

    // Missing fields have defaults: a general title, the common rarity, and no number part when
    // there is no serial. The note is trimmed before it is put in quotation marks.
    void giftWithoutTypeIsACommonPresent() {
        GiftContent card(QJsonObject{}, " спасибо ", false, {});
        QCOMPARE(card.title(), QStringLiteral("Подарок"));
        QCOMPARE(card.rarityLine(), QStringLiteral("Обычный"));
        QCOMPARE(card.note(), QStringLiteral("«спасибо»"));
    }
};

// These tests load files from the server or open further pages, so each one needs a window and
// clean state.
class MediaViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        server = testsupport::freshInstall();
        // The cache is emptied so that a file fetched by an earlier test cannot stand in for a
        // request that this test expects to see.
        MediaCache::resetForTests();
        // Fills the new server's data, so it has to come after the install above.
        mediashowcase::addMediaShowcase(server->data(), {}, {});
        appState().setChatSettings({.animations = false});
    }
    // The window goes first, so that its widgets are no longer there when the server they load
    // from stops.
    void cleanup() {
        host.reset();
        server.reset();
    }

    // With automatic download off, a received photo stays a placeholder and causes no traffic
    // until it is tapped. The first tap then loads it and does not open the viewer.
    void receivedPhotoWaitsForATapWhenDownloadIsOff() {
        appState().setDeviceSettings({.autoDownloadPhotos = false});
        const QString url = server->baseUrlText() + "/media/" + mediashowcase::kPhoto;
        host = std::make_unique<ContentHost>();
        NetImage* image = nullptr;
        // The lambda does two things at once: it hands the widget to open() and keeps a typed
        // pointer to it for the checks.
        QVERIFY(host->open(
            [&](QWidget* page) { return image = new NetImage(url, std::nullopt, false, false, page); }));
        QCOMPARE(image->look(), NetImage::Look::TapToLoad);
        QVERIFY(testsupport::networkQuiet()); // a download would have been asked for with the build
        QVERIFY(server->requestsTo("GET", "/media/" + mediashowcase::kPhoto).isEmpty());
        host->click();
        QTRY_COMPARE(image->look(), NetImage::Look::Picture);
        // The height is 800 × 250 / 1200 = 166.7, rounded to 167.
        QCOMPARE(image->sizeHint(), QSize(250, 167)); // 1200 × 800 shown 250 wide
        testsupport::saveScreen(host->w.window.get(), "media_photo_loaded_dark");
    }

    // The setting concerns received photos only; the flag for an own photo makes this one load
    // without a tap.
    void ownPhotoLoadsAtOnce() {
        appState().setDeviceSettings({.autoDownloadPhotos = false});
        const QString url = server->baseUrlText() + "/media/" + mediashowcase::kTallPhoto;
        host = std::make_unique<ContentHost>();
        NetImage* image = nullptr;
        QVERIFY(host->open(
            [&](QWidget* page) { return image = new NetImage(url, std::nullopt, true, false, page); }));
        QTRY_COMPARE(image->look(), NetImage::Look::Picture);
        // At 250 wide the picture would be 1000 × 250 / 600 = 417 high, which is above the limit,
        // so the limit decides.
        QCOMPARE(image->sizeHint().height(), kMediaMaxHeight); // 600 × 1000 is capped at 360
    }

    // The same photo is opened twice, first while its local file exists and then after the file is
    // gone. The widget itself is not rebuilt in between, so the choice of source has to be made at
    // the tap.
    void viewerPrefersTheLocalFileAndFallsBackToTheAddress() {
        QTemporaryDir dir;
        const QString local = dir.filePath("mine.png");
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mediashowcase::paintPicture(300, 200, 0xFFFF0000, 0xFF00FF00));
        // Closing writes out what is still buffered, so the image widget finds a complete file
        // under this path.
        file.close();
        const QString url = server->baseUrlText() + "/media/" + mediashowcase::kPhoto;
        host = std::make_unique<ContentHost>();
        NetImage* image = nullptr;
        QVERIFY(
            host->open([&](QWidget* page) { return image = new NetImage(url, local, true, false, page); }));
        QTRY_COMPARE(image->look(), NetImage::Look::Picture);
        host->click();
        ImageViewer* viewer = nullptr;
        // The assignment inside the macro is repeated on each poll, so the pointer is set once the
        // viewer has become the top page. The inner parentheses mark the assignment as intended.
        QTRY_VERIFY((viewer = qobject_cast<ImageViewer*>(host->w.nav()->top())));
        QTRY_COMPARE(viewer->source(), local);
        // The whole picture fills the window's width or height, not a corner of it.
        QCOMPARE(viewer->size(), host->w.window->size());
        // Maps the whole scene into the viewport's coordinates, which gives the picture's size on
        // the screen after scaling.
        const auto shownAndPage = [viewer] {
            const QRect shown = viewer->view()->mapFromScene(viewer->view()->sceneRect()).boundingRect();
            return std::pair{shown.size(), viewer->view()->viewport()->size()};
        };
        // The picture must come within 4 pixels of the page's width or height and may exceed
        // neither by more than 2. A 300 × 200 picture on a 520 × 700 page would be 520 × 347: the
        // width touches and the height stays inside.
        const auto fits = [&] {
            const auto [shown, page] = shownAndPage();
            return (shown.width() >= page.width() - 4 || shown.height() >= page.height() - 4) &&
                   shown.width() <= page.width() + 2 && shown.height() <= page.height() + 2;
        };
        // Polled because the scaling may settle only after the page has its final size.
        QTRY_VERIFY2(fits(), qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                            .arg(shownAndPage().first.width())
                                            .arg(shownAndPage().first.height())
                                            .arg(shownAndPage().second.width())
                                            .arg(shownAndPage().second.height())));
        host->w.nav()->pop();
        QTRY_VERIFY(!qobject_cast<ImageViewer*>(host->w.nav()->top()));

        // Removing the file is what forces the second opening to use the address.
        QVERIFY(QFile::remove(local));
        host->click();
        // The pointer still refers to the viewer that was popped, so it is set anew before
        // anything is read from it.
        QTRY_VERIFY((viewer = qobject_cast<ImageViewer*>(host->w.nav()->top())));
        QTRY_VERIFY(viewer->loaded());
        QVERIFY(viewer->source() != local);
        // This photo was shown from the local file before, so a request for it proves that the
        // server's copy was fetched.
        QVERIFY(!server->requestsTo("GET", "/media/" + mediashowcase::kPhoto).isEmpty());
        host->saveBoth("media_viewer");
    }

    // The address leads to no file. The bubble keeps a box of fixed size, and a tap still opens
    // the viewer, which then reports the failure itself.
    void brokenPhotoShowsItsBoxAndStillOpensTheViewer() {
        const QString url = server->baseUrlText() + "/media/missing.png";
        host = std::make_unique<ContentHost>();
        NetImage* image = nullptr;
        QVERIFY(host->open(
            [&](QWidget* page) { return image = new NetImage(url, std::nullopt, false, false, page); }));
        // Given 8 s, more than the 5 s the macro allows by default.
        QTRY_COMPARE_WITH_TIMEOUT(image->look(), NetImage::Look::Failed, 8000);
        QCOMPARE(image->sizeHint(), QSize(250, 120));
        host->click();
        ImageViewer* viewer = nullptr;
        QTRY_VERIFY((viewer = qobject_cast<ImageViewer*>(host->w.nav()->top())));
        QTRY_VERIFY_WITH_TIMEOUT(viewer->failed(), 8000);
        host->saveBoth("media_viewer_failed");
    }

    // The access token may go only to the app's own server. "localhost" reaches the same test
    // server under a different host name, so the request arrives and its headers can be read, yet
    // it has to count as foreign.
    void mediaFromAnotherHostCarriesNoToken() {
        testsupport::signIn("alice");
        // Without a token both requests would lack the header, and the check of the foreign one
        // would prove nothing.
        QVERIFY(Api::accessToken.has_value());
        const QString own = server->baseUrlText() + "/media/" + mediashowcase::kPhoto;
        const QString other =
            QStringLiteral("http://localhost:%1/media/%2").arg(server->port()).arg(mediashowcase::kTallPhoto);
        // The two addresses ask for different files, so the recorded requests can be told apart by
        // path.
        QVERIFY(testsupport::await(MediaCache::file(own)).has_value());
        QVERIFY(testsupport::await(MediaCache::file(other)).has_value());
        const auto ownRequests = server->requestsTo("GET", "/media/" + mediashowcase::kPhoto);
        const auto otherRequests = server->requestsTo("GET", "/media/" + mediashowcase::kTallPhoto);
        QCOMPARE(ownRequests.size(), 1);
        QCOMPARE(otherRequests.size(), 1);
        QCOMPARE(ownRequests.first().header("Authorization"), "Bearer " + Api::accessToken->toUtf8());
        QVERIFY(otherRequests.first().header("Authorization").isEmpty());
        QVERIFY(!Api::isServerAddress(QUrl(other)));
        // The scheme counts too: the same machine and port over https is not the app's server.
        QVERIFY(!Api::isServerAddress(QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(server->port()))));
    }

    // The reveal's title is the heading of the card, here the one for an anonymous gift, and not
    // the gift's own name "Корона".
    void giftTapOpensTheRevealWithItsHeading() {
        host = std::make_unique<ContentHost>();
        GiftContent* card = nullptr;
        const QJsonObject map{{"gift", QJsonObject{{"rarity", "legendary"}, {"title", "Корона"}}},
                              {"anonymous", true}};
        QVERIFY(host->open([&](QWidget* page) { return card = new GiftContent(map, "", false, {}, page); },
                           {520, 760}));
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(125, 40));
        GiftReveal* dialog = nullptr;
        QTRY_VERIFY((dialog = host->w.window->findChild<GiftReveal*>("giftReveal")));
        QCOMPARE(dialog->title(), QStringLiteral("Анонимный подарок"));
    }

    void storyReplies() {
        appState().setChatSettings({.animations = false});
        testsupport::signIn("alice");
        const QString me = appState().userId().value_or(QString());
        QVERIFY(!me.isEmpty());
        // The owner's id decides: for the signed-in user the line speaks of "your story" and
        // ignores the name that came with it. For anyone else the name is inserted unchanged.
        QCOMPARE(storyReplyLine(QJsonObject{{"owner_id", me}, {"owner_name", "Кто-то"}}),
                 QStringLiteral("ответ на вашу историю"));
        QCOMPARE(storyReplyLine(QJsonObject{{"owner_id", "u2"}, {"owner_name", "Борис"}}),
                 QStringLiteral("ответ на историю Борис"));
        host = std::make_unique<ContentHost>();
        StoryReplyChip* chip = nullptr;
        QVERIFY(host->open([&](QWidget* page) {
            return chip = new StoryReplyChip(QJsonObject{{"owner_id", "u2"}, {"owner_name", "Борис"}}, false,
                                             page);
        }));
        // The chip is built from the owner's id and name alone, and that is enough for a tap to
        // open the stories viewer.
        host->click();
        QTRY_COMPARE(host->w.nav()->top()->objectName(), QStringLiteral("storiesViewer"));
    }

private:
    // Members are destroyed in reverse order, so the window declared after the server also goes
    // before it, the same order that cleanup() keeps.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ContentHost> host;
};

// Both classes use Q_OBJECT in a .cpp file, so their moc output is included after the
// registrations.
QUORVANE_TEST(MediaTablesTest)
QUORVANE_TEST(MediaViewsTest)

#include "contents_test.moc"
