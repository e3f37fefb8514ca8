/*
 * Checks how story overlay records, JSON objects for text, emoji, stickers, weather and time, turn
 * into widgets and pixels. A typical test builds a record, gives it to a StoryOverlayView directly
 * or through a StoryOverlayLayer, and then reads the view's art, its geometry or an image of it.
 * Layer tests set the layer's geometry first and the media rectangle, where they use one, after
 * it. Colour checks count pixels against loose thresholds instead of comparing stored pictures.
 * The app state is shared, so init() resets it before each test, and a test that needs motion or a
 * theme sets that itself.
 */
#include "core/app_state.h"
#include "stories/story_chips.h"
#include "stories/story_overlay.h"
#include "stories/story_sticker.h"
#include "stories/story_text.h"
#include "stories_demo.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/theme.h"
#include "ui_fixtures.h"

#include <QHBoxLayout>
#include <QTest>

namespace {

// Leaves out position, scale and rotation, so the record falls back to its defaults unless a test
// adds those keys.
QJsonObject textRecord(const QString& text, const QString& style, const QString& color = "#FFFFFF") {
    return {{"type", "text"}, {"text", text}, {"style", style}, {"color", color}};
}

// The view drawn alone on a plain background.
QImage drawn(StoryOverlayView& view, QColor background = Qt::transparent) {
    // The format has an alpha channel, so with the transparent default an untouched pixel keeps
    // alpha 0 and the tests can tell ink from background.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    // DrawChildren without DrawWindowBackground keeps the widget from filling its own background,
    // which would make the empty pixels opaque.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The bool from match adds 0 or 1, so the sum is the number of matching pixels.
int countPixels(const QImage& image, const std::function<bool(QColor)>& match) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y));
    return n;
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test of the same name, which then runs once per row.
class StoryOverlayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshAppState(false); }

    // Eight digits are read with alpha first, so #8000FF00 is green at alpha 0x80. The leading #
    // is optional. A colour name, an empty text or ten digits give white.
    void hexColours_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("#00FF00") << "#00FF00" << QColor(0, 255, 0, 255);
        QTest::newRow("00ff00") << "00ff00" << QColor(0, 255, 0, 255);
        QTest::newRow("#8000FF00") << "#8000FF00" << QColor(0, 255, 0, 0x80);
        QTest::newRow("green") << "green" << QColor(Qt::white);
        QTest::newRow("empty") << "" << QColor(Qt::white);
        QTest::newRow("too long") << "#FF00FF00FF" << QColor(Qt::white);
    }
    void hexColours() {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        // Compares the 8-bit rgba() values, because QColor's own equality also looks at the colour
        // spec and the 16-bit components.
        QCOMPARE(_hex(text).rgba(), expected.rgba());
    }

    // Alpha 128 leaves no trace in the text, and small components keep their leading zero: 1, 2, 3
    // becomes #010203.
    void colorHexDropsAlpha() {
        QCOMPARE(colorHex(QColor(255, 0, 0)), QString("#FF0000"));
        QCOMPARE(colorHex(QColor(0, 0, 255, 128)), QString("#0000FF"));
        QCOMPARE(colorHex(QColor(1, 2, 3)), QString("#010203"));
    }

    // In the "box" style the record's colour fills the box and the letters take a contrasting one.
    // On a white box the dark pixels can only be letters, and on a black box the light ones.
    // Asking for alpha 255 leaves out the soft edges.
    void boxTextIsDarkOnLightAndWhiteOnDark() {
        StoryOverlayView onWhite(textRecord("Привет", "box", "#FFFFFF"), 400);
        StoryOverlayView onBlack(textRecord("Привет", "box", "#000000"), 400);
        const QImage white = drawn(onWhite), black = drawn(onBlack);
        QVERIFY(countPixels(white, [](QColor c) { return c.alpha() == 255 && c.lightness() < 40; }) > 30);
        QVERIFY(countPixels(black, [](QColor c) { return c.alpha() == 255 && c.lightness() > 230; }) > 30);
    }

    void outlineOnYellowHasABlackStroke() {
        StoryOverlayView view(textRecord("Контур", "outline", "#FFE14D"), 400);
        const QImage image = drawn(view);
        QVERIFY(countPixels(image, [](QColor c) { return c.alpha() > 240 && c.lightness() < 20; }) > 50);
        // The fill must survive under the stroke: #FFE14D has red 255 and blue 77, which passes
        // red > 240 and blue < 100.
        QVERIFY(countPixels(
                    image, [](QColor c) { return c.alpha() > 240 && c.red() > 240 && c.blue() < 100; }) > 50);
    }

    void cornerRecordIsCentredOnTheCornerUnclipped() {
        QWidget area;
        area.resize(400, 400);
        // The layer is declared after its parent, so it is destroyed first. The other way round,
        // the parent would try to delete an object on the stack.
        StoryOverlayLayer layer({QJsonObject{{"type", "emoji"}, {"x", 0}, {"y", 0}}}, &area);
        layer.setGeometry(area.rect());
        layer.setMediaRect(QRectF(100, 100, 200, 200));
        StoryOverlayView* view = layer.views().first();
        // Position 0, 0 is the top left corner of the media rectangle, here 100, 100, and not the
        // corner of the layer. Half of the view therefore hangs outside the media.
        QCOMPARE(view->geometry().center(), QPoint(100, 100));
        // Equal sizes show that the view wasn't cut down at the media's edge.
        QCOMPARE(view->size(), view->placedSize());
        QVERIFY(view->geometry().left() < 100 && view->geometry().top() < 100);
        // A bare emoji record: "✨" in the middle, as it is.
        StoryOverlayLayer middle({QJsonObject{{"type", "emoji"}}}, &area);
        // No media rectangle is set here, so the layer's own 400 x 400 area counts, and a record
        // without x and y lands at its middle, 200, 200.
        middle.setGeometry(area.rect());
        // Qt holds back the resize event of a hidden widget until it is shown, so the position is
        // read only after this.
        area.show();
        QCOMPARE(middle.views().first()->geometry().center(), QPoint(200, 200));
        QCOMPARE(middle.views().first()->record().emoji("✨"), QString("✨"));
    }

    void sameMediaPointInWideAndTallBoxes() {
        const QSizeF media(1080, 1920);
        const QJsonObject record{{"type", "emoji"}, {"x", 0.25}, {"y", 0.75}};
        // 450 x 800 and 900 x 1600 have the same 9:16 shape as the media, while 1600 x 900
        // doesn't, so there the fitted rectangle differs from the box.
        for (const QSize box : {QSize(1600, 900), QSize(450, 800), QSize(900, 1600)}) {
            QWidget area;
            area.resize(box);
            StoryOverlayLayer layer({record}, &area);
            layer.setGeometry(area.rect());
            const QRectF fitted = fittedRect(media, QRectF(area.rect()));
            layer.setMediaRect(fitted);
            // Converted to QRectF before taking the centre, because QRect::center() rounds to
            // whole pixels.
            const QPointF centre = QRectF(layer.views().first()->geometry()).center();
            // Undoes the placement: the offset from the media's edge divided by its size gives
            // back the record's fractions, whatever the box.
            const QPointF onMedia((centre.x() - fitted.left()) / fitted.width(),
                                  (centre.y() - fitted.top()) / fitted.height());
            QVERIFY2(qAbs(onMedia.x() - 0.25) < 0.01 && qAbs(onMedia.y() - 0.75) < 0.01,
                     qPrintable(QString("%1x%2").arg(box.width()).arg(box.height())));
            // The width limit follows the media and not the layer: 450 px of media allows 387 px.
            QCOMPARE(layer.views().first()->maxWidth(), 0.86 * fitted.width());
        }
    }

    void typewriterWithAnimationsOffShowsEverything() {
        StoryOverlayView view(textRecord("Печатаю", "typewriter"), 400);
        QVERIFY(!view.running());
        // The cast gives null for another kind of art, so the check below also proves which look
        // was chosen.
        auto* art = dynamic_cast<TypewriterArt*>(view.art());
        QVERIFY(art);
        // When nothing runs, the whole text and a steady cursor are shown, whatever the value is.
        QCOMPARE(art->shownText(view.value(), view.running()), QString("Печатаю▍"));
        // While running: half-way through the typing, a blinking cursor.
        QCOMPARE(art->shownText(0.3, true), QString("Печа "));
    }

    // The index that shifts each letter's phase starts again at 0 after a line break, and the
    // break itself takes no index: three letters, then two.
    void waveRestartsPerLine() {
        StoryOverlayView view(textRecord("абв\nгд", "wave"), 400);
        auto* art = dynamic_cast<WaveArt*>(view.art());
        QVERIFY(art);
        QCOMPARE(art->indices(), QList<int>({0, 1, 2, 0, 1}));
    }

    void animatedLooksRunOnlyWithMotion() {
        // init() leaves motion off, so it is switched on before the views are built.
        AppState::instance().setChatSettings({.animations = true});
        StoryOverlayView neon(textRecord("Неон", "neon"), 400);
        StoryOverlayView plain(textRecord("Текст", "comic"), 400);
        StoryOverlayView sticker(QJsonObject{{"type", "sticker"}, {"id", "cool"}}, 400);
        QVERIFY(neon.running() && sticker.running());
        QVERIFY(!plain.running());
        // Text made of spaces only gets no art and a size of 0 x 0, even though the record is a
        // valid one.
        StoryOverlayView spaces(textRecord("   ", "plain"), 400);
        QVERIFY(!spaces.art());
        QCOMPARE(spaces.placedSize(), QSize(0, 0));
    }

    // Another user's record is data: odd values draw as defaults or within bounds, and the others still show.
    // The screen path turns each picture once and then only moves it; it must land where drawing through
    // a turned painter puts it, for every kind of piece (faded, tinted, turned on its own).
    void turnedPicturesLandWhereThePainterDrawsThem_data() {
        // Each tolerance is about half of what a piece 2 px off gives.
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<double>("tolerance");
        // Rotation is in radians: 0.4 is about 23 degrees. Turn and scale are combined so that an
        // error in the order of the two would show.
        QJsonObject neon = textRecord("Неон", "neon", "#FF4D6D");
        neon["rot"] = 0.4;
        neon["scale"] = 1.6;
        QJsonObject rainbow = textRecord("Радуга", "gradient");
        rainbow["rot"] = -0.3;
        // This piece moves by itself inside a record that is turned as well, so both rotations
        // have to add up.
        QJsonObject hello{{"type", "sticker"}, {"id", "hello"}, {"rot", 0.25}, {"scale", 0.8}};
        QTest::newRow("faded") << neon << 0.06;
        QTest::newRow("tinted") << rainbow << 0.45;
        QTest::newRow("hand turned on its own") << hello << 0.17;
    }
    void turnedPicturesLandWhereThePainterDrawsThem() {
        QFETCH(QJsonObject, record);
        QFETCH(double, tolerance);
        StoryOverlayView view(record, 400);
        // The same value goes to paint() below, so both pictures show the same moment of the
        // animation.
        view.setValue(0.2);
        const QImage screen = drawn(view);
        QImage reference(view.size(), QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        QPainter p(&reference);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Painter transforms act on the art from last to first: it is scaled, turned about its own
        // origin, and then moved to the anchor. Another order would move the art off its place.
        // rot() is in radians but rotate() takes degrees.
        p.translate(view.anchor());
        p.rotate(qRadiansToDegrees(view.record().rot()));
        p.scale(view.record().scale(), view.record().scale());
        view.art()->paint(p, 0.2, false);
        p.end();
        // Resampled once instead of twice, so pixels differ a little; a misplaced piece differs a lot.
        double difference = 0, ink = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QColor a = screen.pixelColor(x, y), b = reference.pixelColor(x, y);
                // Adds up the differences in alpha, red and green. Dividing by the total alpha of
                // the reference makes the tolerance independent of how large the piece is.
                difference += std::abs(a.alphaF() - b.alphaF()) + std::abs(a.redF() - b.redF()) +
                              std::abs(a.greenF() - b.greenF());
                ink += b.alphaF();
            }
        // Makes sure the reference holds enough ink for the ratio to mean something.
        QVERIFY(ink > 500);
        QVERIFY2(difference < tolerance * ink, qPrintable(QString::number(difference / ink)));
    }

    void hostileRecordsDrawWithinBounds() {
        const QJsonArray list{
            QJsonObject{
                {"type", "text"}, {"text", "ok"}, {"x", "abc"}, {"y", 7}, {"scale", 1e9}, {"rot", 1e300}},
            QJsonObject{{"type", "text"}, {"text", QString(1 << 20, QChar('a'))}, {"style", "plain"}},
            QJsonObject{{"type", "sticker"}, {"id", "st_../../x"}},
            QJsonObject{{"type", 5}, {"text", "nope"}},
            QJsonObject{{"type", "weather"}, {"temp", "hot"}, {"city", 12}, {"emoji", QJsonArray{}}},
            QJsonObject{{"type", "emoji"}, {"emoji", "🎉"}, {"x", 0.3}, {"y", 0.3}},
        };
        QList<QJsonObject> records;
        // The array holds plain JSON values, while the layer takes objects. The order is kept, so
        // views[i] below belongs to the i-th record.
        for (const QJsonValue& v : list)
            records.append(v.toObject());
        QWidget area;
        area.resize(450, 800);
        StoryOverlayLayer layer(records, &area);
        layer.setGeometry(area.rect());
        area.show();
        const QList<StoryOverlayView*> views = layer.views();
        // A record that can't be drawn still gets a view, which keeps the indices below in step
        // with the list.
        QCOMPARE(views.size(), 6);
        const StoryOverlayRecord& odd = views[0]->record();
        // A value of the wrong type gives the default, so "abc" becomes 0.5, while a number out of
        // range is clamped, so 7 becomes 1.
        QCOMPARE(odd.x(), 0.5);
        QCOMPARE(odd.y(), 1.0);
        QCOMPARE(odd.scale(), StoryOverlayRecord::kMaxScale);
        QVERIFY(std::isfinite(odd.rot()) && qAbs(odd.rot()) <= M_PI);
        // The text of 1,048,576 letters is cut by grapheme clusters and not by QChar, so a cut
        // can't split an emoji or an accented letter.
        QCOMPARE(graphemeClusters(views[1]->record().text()).size(), StoryOverlayRecord::kMaxTextClusters);
        auto* sticker = dynamic_cast<StickerArt*>(views[2]->art());
        QVERIFY(sticker && sticker->kind() == StickerArt::Kind::Sparkle);
        // An id that isn't a known picture gives an empty path instead of being joined into one.
        QVERIFY(StickerArt::picturePath("st_../../x").isEmpty());
        // The type is a number here, so there is no art, although the record has a text.
        QVERIFY(!views[3]->art());
        auto* weather = dynamic_cast<WeatherArt*>(views[4]->art());
        QVERIFY(weather);
        QCOMPARE(weather->temperatureText(), QString("0°"));
        QVERIFY(views[5]->art());
        // 0.3 of 450 x 800 is 135, 240. The 2 px leave room for rounding to whole pixels.
        QVERIFY((QRectF(views[5]->geometry()).center() - QPointF(135, 240)).manhattanLength() <= 2);
        // Long text must wrap at 0.86 of the width, about 387 px. The other 40 px allow for what
        // surrounds the text.
        QVERIFY(views[1]->width() <= int(0.86 * 450) + 40);
        // Grabbing makes all six views paint, so a record that breaks only while drawing is caught
        // too.
        const QImage picture = layer.grab().toImage();
        QVERIFY(!picture.isNull());
    }

    // An unknown id falls back by its prefix: with "st_" it becomes a sparkle of 80 px times the
    // scale, so 0.75 gives 60, and without it the hello sticker.
    void stickers() {
        StickerArt missing("st_unicorn", 1, 1);
        QCOMPARE(missing.kind(), StickerArt::Kind::Sparkle);
        QCOMPARE(missing.sparkleSize(), 80.0);
        StickerArt small("st_unicorn", 0.75, 1);
        QCOMPARE(small.sparkleSize(), 60.0);
        StickerArt cat("st_cat", 1, 1);
        QCOMPARE(cat.kind(), StickerArt::Kind::Picture);
        QCOMPARE(cat.size(), QSizeF(170, 170));
        StickerArt cool("cool", 1, 1);
        QCOMPARE(cool.rotationAt(0), -0.12);
        StickerArt hello("hello", 1, 1);
        QCOMPARE(hello.kind(), StickerArt::Kind::Hello);
        // The hello sticker as a whole stays level at both moments, since only its hand turns.
        QCOMPARE(hello.rotationAt(0), 0.0);
        QCOMPARE(hello.rotationAt(0.25), 0.0);
        StickerArt unknown("whatever", 1, 1);
        QCOMPARE(unknown.kind(), StickerArt::Kind::Hello);
        StickerArt badge("quorvane", 1, 1);
        QCOMPARE(badge.rotationAt(0.25), 0.05);
        for (const QString& id : StickerArt::pictureIds())
            QCOMPARE(StickerArt(id, 1, 1).kind(), StickerArt::Kind::Picture);
    }

    // The second line is the city, or the text when the city is blank. Spaces alone count as
    // blank. Whole degrees print without a decimal, and a missing temperature prints as 0°.
    void chips_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("second");
        QTest::newRow("21.5") << QJsonObject{{"temp", 21.5}, {"city", "Казань"}} << "21.5°"
                              << "Казань";
        QTest::newRow("no temp") << QJsonObject{} << "0°"
                                 << "";
        QTest::newRow("blank city") << QJsonObject{{"temp", -3}, {"city", "   "}, {"text", "Снег"}} << "-3°"
                                    << "Снег";
        QTest::newRow("both empty") << QJsonObject{{"temp", 5}, {"city", ""}, {"text", ""}} << "5°"
                                    << "";
    }
    void chips() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, temperature);
        QFETCH(QString, second);
        record.insert("type", "weather");
        WeatherChip chip(record);
        QCOMPARE(chip.art().temperatureText(), temperature);
        QCOMPARE(chip.art().secondLine(), second);
    }

    // A style name that isn't known gets a border, as "glass" does. "minimal" has no fill and
    // relies on shadows to stay readable.
    void chipLooks() {
        QVERIFY(!_chipDeco("minimal").fill && _chipDeco("minimal").shadows);
        QCOMPARE(_chipDeco("solid").foreground.rgba(), 0xFF111111u);
        QVERIFY(_chipDeco("glass").border && _chipDeco("anything").border);
        TimeChip minimal(
            QJsonObject{{"type", "time"}, {"time", "12:45"}, {"date", "пн"}, {"style", "minimal"}});
        QVERIFY(!minimal.art().deco().fill);
    }

    void screens_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void screens() {
        QFETCH(bool, light);
        Theme::setCurrent(
            buildTheme(AppState::instance().accent(), light ? Brightness::Light : Brightness::Dark));
        QList<QJsonObject> records;
        for (const QJsonValue& v : storiesdemo::everyOverlay())
            records.append(v.toObject());
        ColourPage page(light ? QColor(0xE8, 0xEE, 0xF6) : QColor(0x14, 0x12, 0x24));
        page.resize(540, 960);
        StoryOverlayLayer layer(records, &page);
        layer.setGeometry(page.rect());
        layer.setMediaRect(fittedRect(QSizeF(1080, 1920), QRectF(page.rect())));
        // An empty result means the screen wasn't saved. The pixels themselves aren't compared
        // here.
        QVERIFY(!testsupport::saveScreen(&page, QString("story_overlays_") + (light ? "light" : "dark"))
                     .isEmpty());
        // The same story in a wide window: everything stays on its point of the media.
        page.resize(1280, 720);
        // Resizing the page doesn't move the layer, so its geometry and media rectangle are both
        // set again.
        layer.setGeometry(page.rect());
        layer.setMediaRect(fittedRect(QSizeF(1080, 1920), QRectF(page.rect())));
        QVERIFY(!testsupport::saveScreen(&page, QString("story_overlays_wide_") + (light ? "light" : "dark"))
                     .isEmpty());
        ColourPage stickers(page.colour);
        // The layout is owned by the widget, and widgets added to it become the widget's children,
        // so they are all deleted with it.
        auto* row = new QHBoxLayout(&stickers);
        for (const QString& id :
             StickerArt::pictureIds() + QStringList{"quorvane", "cool", "hello", "st_missing"})
            row->addWidget(new StorySticker(id, 0, 0.75));
        row->addWidget(
            new WeatherChip({{"temp", 21.5}, {"emoji", "☀️"}, {"city", "Казань"}, {"style", "solid"}}));
        row->addWidget(new TimeChip({{"time", "12:45"}, {"date", "15 декабря"}, {"style", "minimal"}}));
        // The size hint comes from the layout, so it is read only after the last widget is in the
        // row.
        stickers.resize(stickers.sizeHint());
        QVERIFY(!testsupport::saveScreen(&stickers, QString("story_stickers_") + (light ? "light" : "dark"))
                     .isEmpty());
    }
};

QUORVANE_TEST(StoryOverlayTest)
#include "overlays_test.moc"
