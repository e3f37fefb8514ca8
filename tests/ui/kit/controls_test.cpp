/*
 * Checks the kit's controls by building real widgets, sending them mouse, wheel and key events,
 * and reading back both their getters and the pixels they paint. The init slot runs before each
 * test and each data row, so tests share no settings: it resets the stores and AppState, turns
 * animations off, picks the light theme and clears the picture fetcher. Tests about movement turn
 * animations on again and wait with the QTRY macros. Slots ending in _data supply the rows for the
 * slot of the same name. Widgets given a Page as parent or placed in its layout are deleted with
 * it.
 */
#include "core/app_state.h"
#include "kit_fixtures.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/customization.h"
#include "ui/icons.h"
#include "ui/ui.h"

#include <QCoroTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

using namespace kit;

namespace {

// Saves a picture of one flat green to the temp folder and returns its path. The flat colour lets
// a test recognise the picture from a single pixel, whatever scaling or cropping it went through.
// A file of the same name is overwritten.
QString writePicture(const QString& name, QSize size) {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/" + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x22, 0xC5, 0x5E));
    image.save(path);
    return path;
}

// Takes the middle from the size of the grabbed image, not of the widget, so the sample stays in
// the centre on a screen with a device pixel ratio above 1.
QColor centreColour(QWidget* w) {
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A fixed-width card for the choice strips.
class Card : public QWidget {
public:
    // The strip tests build on these numbers: eight cards with gaps of 10 need 8 * 120 + 7 * 10 =
    // 1030 pixels in one line.
    QSize sizeHint() const override { return {120, 40}; }
};

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        AppState& s = AppState::resetForTests();
        // With animations off, a control should reach its final state at once, so the tests can
        // compare values such as a badge's scale without waiting.
        s.setChatSettings({.animations = false});
        useTheme(Brightness::Light);
        // Drops the fetcher of the test before. Such a fetcher may hold references to that test's
        // local variables, which are gone by now.
        setMediaFileFetcher({});
    }

    void avatarInitial_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("colourName");
        // The two results treat the spaces differently: the initial comes from the trimmed name in
        // upper case, while the colour name keeps the spaces.
        QTest::newRow("spaces around") << "  мария "
                                       << "М"
                                       << "  мария ";
        QTest::newRow("empty") << ""
                               << "?"
                               << "?";
        // Spaces alone leave no letter, so the initial is the question mark, yet the colour name
        // stays as given. Just the empty name above gets the question mark for both.
        QTest::newRow("spaces only") << "   "
                                     << "?"
                                     << "   ";
        // The emoji takes two UTF-16 units in a QString, so taking the first QChar would cut it in
        // half.
        QTest::newRow("emoji first") << "🦊 Лис"
                                     << "🦊"
                                     << "🦊 Лис";
        // An e followed by a combining accent is two code points but one visible letter. The
        // initial has to keep the accent when it turns to upper case.
        QTest::newRow("letter with a mark")
            << QString("e\u0301mile") << QString("E\u0301") << QString("e\u0301mile");
    }
    void avatarInitial() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(QString, colourName);
        QCOMPARE(Avatar::initialOf(name), initial);
        QCOMPARE(Avatar::colourNameOf(name), colourName);
    }

    void avatarPaintsOnTheColourOfTheUntrimmedName() {
        const QString name = "  мария ";
        // A precondition of the test: if both spellings gave the same hue, the pixel check below
        // could not tell which of them the avatar used.
        QVERIFY(avatarColor(name).hue() != avatarColor(name.trimmed()).hue());
        Page page;
        auto* avatar = new Avatar(name, 64, &page);
        page.resize(80, 80);
        page.show();
        const QImage image = avatar->grab().toImage();
        // Near the top-left, where the gradient starts with the name's colour.
        const QColor px = image.pixelColor(14, 14);
        // Allows 8 degrees of hue, as the gradient has already moved a little from its first
        // colour at the sampled point.
        QVERIFY2(std::abs(px.hue() - avatarColor(name).hue()) <= 8,
                 qPrintable(QString("%1 vs %2").arg(px.hue()).arg(avatarColor(name).hue())));
    }

    void avatarDecodeSide() {
        // The side is the size times the pixel ratio, held between 48 and 512: 40 * 1 = 40 is
        // raised to 48, 300 * 2 = 600 is cut to 512, and 100 * 1.5 = 150 passes unchanged.
        QCOMPARE(Avatar::decodeSide(40, 1), 48);
        QCOMPARE(Avatar::decodeSide(300, 2), 512);
        QCOMPARE(Avatar::decodeSide(100, 1.5), 150);
    }

    void avatarResolvesServerPathsAndDecodesAtItsSize() {
        // The source is wider than high, so the square result further down shows that decoding
        // does not simply keep the shape of the file.
        const QString file = writePicture("wide.png", {300, 200});
        QStringList asked;
        // Records each requested address and answers with the same local file. The list is
        // captured by reference, so it must outlive the fetches; the wait for both pictures below
        // sees to that. There is no co_await in the body, so the captures are read without a
        // suspension in between.
        setMediaFileFetcher([&asked, file](QString url) -> QCoro::Task<std::optional<QString>> {
            asked << url;
            co_return file;
        });
        Page page;
        auto* local = new Avatar("Анна", 40, Avatar::Options{.picture = QString("/media/a.png")}, &page);
        auto* remote =
            new Avatar("Борис", 40, Avatar::Options{.picture = QString("https://cdn.example/b.png")}, &page);
        remote->move(50, 0);
        page.show();
        QTRY_VERIFY(local->showsPicture() && remote->showsPicture());
        // A path that starts with a slash gets the server's base address in front, whereas the
        // full address of the other avatar reaches the fetcher unchanged. The order of the two
        // requests is left open.
        QCOMPARE(local->pictureUrl(), QString("http://127.0.0.1:8765/media/a.png"));
        QVERIFY(asked.contains("http://127.0.0.1:8765/media/a.png"));
        QVERIFY(asked.contains("https://cdn.example/b.png"));
        QCOMPARE(local->decodedSide(), 48);
        QCOMPARE(Avatar::decodeSquare(file, 48).size(), QSize(48, 48));
        // The picture covers the circle: its green fills the middle.
        QCOMPARE(centreColour(local).rgb(), QColor(0x22, 0xC5, 0x5E).rgb());
    }

    void avatarShowsOnlyItsBackgroundWhileLoadingAndFallsBackWhenThePictureFails() {
        // Holds the answer back for 150 ms so that the loading state can be observed, then reports
        // failure with an empty optional. The lambda captures nothing, so nothing it needs can
        // vanish while it is suspended.
        setMediaFileFetcher([](QString) -> QCoro::Task<std::optional<QString>> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(150));
            co_return std::nullopt;
        });
        // Counts nearly white pixels in the middle 28 by 28 square of the 56-pixel avatar, where
        // the initial would stand. Lightness above 235 leaves out the coloured gradient and most
        // of the softened letter edges.
        auto whiteInMiddle = [](Avatar* avatar) {
            const QImage image = avatar->grab().toImage();
            int white = 0;
            for (int y = 14; y < 42; ++y)
                for (int x = 14; x < 42; ++x)
                    white += image.pixelColor(x, y).lightness() > 235;
            return white;
        };
        Page page;
        auto* avatar =
            new Avatar("Анна", 56, Avatar::Options{.picture = QString("/media/missing.png")}, &page);
        page.show();
        // This check and the next must come before the QTRY_VERIFY, which runs the event loop and
        // so lets the fetcher's sleep end.
        QVERIFY(avatar->waitsForPicture());
        QCOMPARE(whiteInMiddle(avatar), 0); // no initial yet: the gradient alone
        QTRY_VERIFY(!avatar->waitsForPicture());
        QVERIFY(!avatar->showsPicture());
        QVERIFY(whiteInMiddle(avatar) > 20); // the initial in white on the name's colour
    }

    void countBadge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("scale");
        // Zero still has a text, but the badge is drawn at scale 0 and so cannot be seen.
        QTest::newRow("none") << 0 << "0" << 0.0;
        QTest::newRow("one") << 1 << "1" << 1.0;
        QTest::newRow("999") << 999 << "999" << 1.0;
        // 999 is the last count written out; from 1000 on the text stays the same however large
        // the count grows.
        QTest::newRow("1000") << 1000 << "999+" << 1.0;
        QTest::newRow("many") << 25000 << "999+" << 1.0;
    }
    void countBadge() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(double, scale);
        CountBadge badge(count);
        QCOMPARE(CountBadge::textFor(count), text);
        QCOMPARE(badge.drawnScale(), scale);
        // The width may grow with the text but does not drop below the height of 22, so a single
        // digit sits in a badge at least as wide as it is high.
        QVERIFY(badge.sizeHint().width() >= 22);
        QCOMPARE(badge.sizeHint().height(), 22);
    }

    void countBadgePopsInAndShrinksAway() {
        // Turns on what init turned off, so that the scale travels between 0 and 1 and the checks
        // below have to wait for its end value.
        AppState::instance().setChatSettings({.animations = true});
        Page page;
        auto* badge = new CountBadge(0, false, &page);
        page.resize(60, 40);
        page.show();
        // At count zero the grab must show the page's background and nothing else; this is the
        // base for the pixel count after the badge has popped in.
        QCOMPARE(pixelsUnlike(badge->grab().toImage(), Theme::current().background), 0);
        badge->setCount(3);
        QTRY_COMPARE(badge->drawnScale(), 1.0);
        QVERIFY(pixelsUnlike(badge->grab().toImage(), Theme::current().background) > 50);
        badge->setCount(0);
        QTRY_COMPARE(badge->drawnScale(), 0.0);
    }

    void primaryButtonStates() {
        AppState::instance().setChatSettings({.animations = true});
        int taps = 0;
        Page page;
        auto* box = new QVBoxLayout(&page);
        auto* button = new PrimaryButton("Войти", [&taps] { ++taps; });
        // No tap callback is passed, and that alone makes the button disabled: at the end of the
        // test it is drawn at half opacity and reports no tap action.
        auto* disabled = new PrimaryButton("Недоступно");
        box->addWidget(button);
        box->addWidget(disabled);
        page.resize(360, 200);
        page.show();
        QVERIFY(testsupport::waitTappable(button));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(taps, 1);

        button->setLoading(true);
        // The spy has to be in place before the press. Comparing the scale alone would miss a
        // shrink that started and had already gone back to 1.0.
        QSignalSpy shrinking(button, &Pressable::visualScaleChanged);
        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(!button->isPressed());
        testsupport::settle();
        QCOMPARE(shrinking.count(), 0);       // no shrink started, so none comes later
        QCOMPARE(button->visualScale(), 1.0); // neither reacts nor shrinks
        // Ends the press begun above, so the click after loading starts from a released button.
        // The tap count stays at 1, as a press made while loading must not turn into a tap on
        // release.
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QCOMPARE(button->drawnOpacity(), 1.0); // loading does not dim
        // The spinner fades in over time, so its share is waited for, unlike the opacity above,
        // which must not change at all.
        QTRY_COMPARE(button->spinnerShare(), 1.0);
        button->setLoading(false);
        // Clicks without waiting for the spinner to go: the button has to accept taps as soon as
        // loading is switched off.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(taps, 2);

        QCOMPARE(disabled->drawnOpacity(), 0.5);
        QVERIFY(!disabled->hasTapAction());
        QCOMPARE(disabled->height(), PrimaryButton::kHeight);
    }

    void primaryButtonCastsItsShadowBelowItself() {
        Page page;
        auto* button = new PrimaryButton(
            "Войти", [] {}, &page);
        // The button covers x from 20 to 319 and y from 20 to 75. The page is larger on all sides,
        // which leaves room for the shadow.
        button->setGeometry(20, 20, 300, 56);
        page.resize(340, 140);
        page.show();
        QApplication::processEvents();
        // The halo is looked up on the page because it is a sibling of the button, not its child:
        // a child would be clipped to the button's own rectangle and could not paint below it.
        const auto halos = page.findChildren<Halo*>();
        QCOMPARE(halos.size(), 1);
        Halo* halo = halos.first();
        QVERIFY(halo->isVisible());
        QVERIFY(halo->geometry().contains(button->geometry()));
        QVERIFY(halo->geometry().bottom() > button->geometry().bottom() + 8);
        const QObjectList& order = page.children();
        // Qt paints siblings in the order of the child list. The halo must stand directly before
        // its button, or the shadow would cover the button or another control between the two.
        QCOMPARE(order.indexOf(halo), order.indexOf(button) - 1);
        // Under the button, where the page shows, the accent shadow tints it.
        const QImage image = page.grab().toImage();
        // The sampled point is at x = 170, the middle of the button, and y = 84, just below its
        // last row at 75.
        QVERIFY(image.pixelColor(170, 20 + 56 + 8) != Theme::current().background);

        // As a sibling, the halo is neither hidden nor deleted by Qt along with the button, so
        // both have to be arranged by the kit. Without that, a shadow would stay behind on the
        // page.
        button->hide();
        QVERIFY(!halo->isVisible());
        delete button;
        QVERIFY(page.findChildren<Halo*>().isEmpty());
    }

    void shadowHalosFollowPressAndShapes() {
        AppState::instance().setChatSettings({.animations = true});
        Page page;
        page.resize(340, 260);
        page.show();
        // The page must be on screen before the button is added, since the case under test is a
        // control that joins a page already shown.
        QVERIFY(testsupport::waitExposed(&page));

        // A control added to a shown page casts no shadow until it shows itself.
        auto* button = new PrimaryButton(
            "Войти", [] {}, &page);
        button->setGeometry(20, 20, 300, 56);
        auto* halo = page.findChild<Halo*>();
        QVERIFY(halo);
        QVERIFY(!halo->isVisible());
        button->show();
        QVERIFY(halo->isVisible());

        // Pressed, the button shrinks about its centre and its shadow with it.
        const QRect rest = halo->geometry();
        QTest::mousePress(button, Qt::LeftButton);
        // At a scale of 0.96 the 300-pixel button is drawn 288 wide, while its geometry stays the
        // same. The halo therefore has to follow the visual scale and not just moves and resizes.
        QTRY_COMPARE(button->visualScale(), 0.96);
        const QRect pressed = halo->geometry();
        QVERIFY(pressed.width() < rest.width());
        QVERIFY(rest.contains(pressed));
        // One pixel of tolerance, because the scaled rectangle is rounded to whole pixels. After
        // the release the geometry must match exactly again, so rounding may not add up over
        // presses.
        QVERIFY(std::abs(pressed.center().x() - rest.center().x()) <= 1);
        QTest::mouseRelease(button, Qt::LeftButton);
        QTRY_COMPARE(button->visualScale(), 1.0);
        QCOMPARE(halo->geometry(), rest);

        // Shapes without shadows leave nothing to show.
        auto* plain = new ProfileAction(
            bold(icons::bell), "Звук", [] {}, &page);
        plain->setGeometry(20, 120, 80, 90);
        plain->show();
        const auto halos = page.findChildren<Halo*>();
        // The second control gets a halo as well; it is merely kept hidden while the shape has no
        // shadow.
        QCOMPARE(halos.size(), 2);
        // Picks whichever halo is not the button's, so the test does not depend on the order in
        // which findChildren returns them.
        Halo* plainHalo = halos.first() == halo ? halos.last() : halos.first();
        QVERIFY(!plainHalo->isVisible());
        QVERIFY(halo->isVisible());
    }

    void sectionCardDividers() {
        Page page;
        auto* box = new QVBoxLayout(&page);
        // One row needs no divider and three rows need two: dividers stand between rows, not above
        // the first or below the last.
        auto* single = new SectionCard({new SettingsTile(bold(icons::bell), "Один")});
        auto* three = new SectionCard({new SettingsTile(bold(icons::bell), "Первый"),
                                       new SettingsTile(bold(icons::bell), "Второй"),
                                       new SettingsTile(bold(icons::bell), "Третий")});
        box->addWidget(single);
        box->addWidget(three);
        page.resize(400, 400);
        page.show();
        QApplication::processEvents();
        QCOMPARE(single->dividerRects().size(), 0);
        const QList<QRectF> dividers = three->dividerRects();
        QCOMPARE(dividers.size(), 2);
        for (const QRectF& d : dividers) {
            QCOMPARE(d.left(), 64.0);
            QCOMPARE(d.height(), 1.0);
        }
        // The divider lies in the gap between two rows, not over either.
        const QWidget* second = three->rows().at(1);
        // The divider is one pixel high and ends where the second row begins. If that row starts
        // at y = 57, the divider's top is at 56.
        QCOMPARE(int(dividers.first().top()), second->geometry().top() - 1);
    }

    // The chevron takes three conditions together: a tap action, no trailing widget, and the
    // chevron option not turned off. Each tile after the first two breaks one of them.
    void settingsTileChevron() {
        SettingsTile plain(bold(icons::bell), "Без действия");
        QVERIFY(!plain.showsChevron());
        SettingsTile tappable(bold(icons::bell), "С действием", {.onTap = [] {}});
        QVERIFY(tappable.showsChevron());
        SettingsTile withTrailing(bold(icons::bell), "С бейджем",
                                  {.trailing = new CountBadge(2), .onTap = [] {}});
        QVERIFY(!withTrailing.showsChevron());
        SettingsTile noChevron(bold(icons::bell), "Без стрелки", {.onTap = [] {}, .chevron = false});
        QVERIFY(!noChevron.showsChevron());
    }

    void switchTileAsksForTheOppositeValue() {
        QList<bool> asked;
        Page page;
        auto* box = new QVBoxLayout(&page);
        auto* tile =
            new SwitchTile(bold(icons::bell), "Уведомления", "", true, [&asked](bool v) { asked << v; });
        box->addWidget(tile);
        page.resize(400, 100);
        page.show();
        QApplication::processEvents();
        // One click lands on the tile's body and one on the toggle itself. Both ask for false,
        // because the tile does not flip its own value: it still holds true when the second click
        // arrives.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(100, tile->height() / 2));
        QTest::mouseClick(tile->toggle(), Qt::LeftButton);
        QCOMPARE(asked, (QList<bool>{false, false}));
        QVERIFY(tile->value()); // the owner decides
        // Once the owner has set the new value, the same click asks for the opposite again.
        tile->setValue(false);
        QTest::mouseClick(tile->toggle(), Qt::LeftButton);
        QCOMPARE(asked.last(), true);
    }

    // The two rows sit on either side of the limit. It is a fixed width and not a matter of fit:
    // four cards take 4 * 120 + 3 * 10 = 510 pixels, which would go into 559 as well.
    void choiceStripWrapsFrom560_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("559") << 559 << false;
        QTest::newRow("560") << 560 << true;
    }
    void choiceStripWrapsFrom560() {
        QFETCH(int, width);
        QFETCH(bool, wraps);
        Page page;
        auto* strip = new ChoiceStrip(
            40, 8, [](int) -> QWidget* { return new Card; }, 10, &page);
        // There is no layout here to ask for the height, so the test passes the strip's own
        // heightForWidth, which depends on whether the width makes it wrap.
        strip->setGeometry(0, 0, width, strip->heightForWidth(width));
        page.resize(width, 200);
        page.show();
        QApplication::processEvents();
        QCOMPARE(strip->isWrapping(), wraps);
        QCOMPARE(strip->items().size(), 8);
        for (QWidget* item : strip->items())
            QCOMPARE(item->height(), 40);
        if (wraps) {
            QCOMPARE(strip->height(), 40 + 10 + 40); // four cards a line, two lines
            // The item at index 4 is the fifth card and opens the second line, at y = 40 + 10.
            QCOMPARE(strip->items().at(4)->geometry().topLeft(), QPoint(0, 50));
            QCOMPARE(strip->maxScrollOffset(), 0.0);
        } else {
            QCOMPARE(strip->height(), 40);
            // The cards need 1030 pixels in one line and 559 are visible, which leaves 471 to
            // scroll.
            QCOMPARE(strip->maxScrollOffset(), 8 * 120 + 7 * 10 - 559.0);
            // An ordinary vertical wheel turn: the pixel delta is empty and the angle delta of
            // -240 means two notches down. The strip has to turn it into sideways scrolling.
            QWheelEvent wheel(QPointF(50, 20), strip->mapToGlobal(QPointF(50, 20)), {}, QPoint(0, -240),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(strip, &wheel);
            QVERIFY(strip->scrollOffset() > 0);
            // Scrolling moves the cards themselves to the left, by the offset cut to whole pixels.
            QCOMPARE(strip->items().first()->x(), -int(strip->scrollOffset()));
        }
    }

    void iconPlateLooks() {
        const Theme light = buildTheme(0xFF7C6CFF, Brightness::Light);
        const QColor red = QColor::fromRgba(kDangerRed);
        // A dangerous action in the mono style still has a single flat fill; red replaces the
        // neutral colour in both plate and icon, at different strengths.
        const IconPlateLook mono =
            iconPlateLook({.icon = bold(icons::bell), .danger = true, .styleId = "mono"}, light);
        QCOMPARE(mono.plate.fill.size(), 1);
        QCOMPARE(mono.plate.fill.first(), withAlpha(red, 0.07));
        QCOMPARE(mono.iconColor, withAlpha(red, 0.85));

        // Code points seven apart get the same hue step in the aurora style.
        const IconPlateLook a = iconPlateLook({.icon = bold(0xE100), .styleId = "aurora"}, light);
        const IconPlateLook b = iconPlateLook({.icon = bold(0xE107), .styleId = "aurora"}, light);
        // The neighbouring code point serves as the counter-check: without it, a style that gives
        // every icon the same fill would pass the comparison above.
        const IconPlateLook c = iconPlateLook({.icon = bold(0xE101), .styleId = "aurora"}, light);
        QCOMPARE(a.plate.fill, b.plate.fill);
        QVERIFY(a.plate.fill != c.plate.fill);

        // The colourful styles take the icon's own tint; an icon without one takes the accent.
        const IconPlateLook tinted = iconPlateLook({.icon = bold(icons::trash), .styleId = "color"}, light);
        QCOMPARE(tinted.plate.fill.last(), QColor::fromRgba(0xFFEF4444));
        const IconPlateLook untinted = iconPlateLook({.icon = bold(0xE000), .styleId = "pastel"}, light);
        QCOMPARE(untinted.iconColor, QColor::fromRgba(AppState::instance().accent()));
        // The setting decides when no style is given.
        AppState::instance().setCustom({.icons = "mono"});
        QCOMPARE(iconPlateLook({.icon = bold(icons::bell)}, light).iconColor,
                 withAlpha(light.onSurface, 0.85));
    }

    void nameBadges() {
        // Both marks would apply here, and the emoji status takes the place of the premium star.
        // The next badge has no status and so shows the star.
        NameBadges status("Мария", {.premium = true, .emojiStatus = "🔥"});
        QVERIFY(status.showsEmojiStatus());
        QVERIFY(!status.showsStar());
        NameBadges premium("Мария", {.premium = true});
        QVERIFY(premium.showsStar());
        QCOMPARE(premium.badgeSize(), 0.95 * 16);
        // A narrow name line cuts the name and keeps the badges whole.
        Page page;
        auto* line = new NameBadges("Очень длинное имя человека", {.verified = true, .bot = true}, &page);
        // Thirty pixels beyond the minimum leave the long name far less than it needs, so it has
        // to be cut while the badges keep their full width.
        line->setGeometry(0, 0, line->minimumSizeHint().width() + 30, line->sizeHint().height());
        page.show();
        QVERIFY(line->nameElided());
        QVERIFY(line->width() > line->badgesWidth());
    }

    void labelsLayTheirTextOutAgainInAnotherFont() {
        AppState& s = AppState::instance();
        testsupport::applyPremium(true);
        TextLabel label("Конфиденциальность", TextLook{.size = 15, .maxLines = 1});
        const int natural = label.sizeHint().width();
        // Gives the label exactly the width its text needs in the first font. With no room to
        // spare, any wider font has to elide the text.
        label.resize(natural, label.heightForWidth(natural));
        QVERIFY(!label.isElided());
        s.setCustom({.font = "JetBrains Mono"}); // wider letters: the same width no longer holds the text
        // Nobody resizes the label or sets its text again. Both answers can change only if the
        // label drops its old layout when the font setting changes.
        QVERIFY(label.sizeHint().width() > natural);
        QVERIFY(label.isElided());
    }

    void textFieldObscuresAndLimits() {
        Page page;
        auto* box = new QVBoxLayout(&page);
        QStringList submitted;
        auto* password = new AppTextField(
            "Пароль", {.obscure = true, .onSubmit = [&](const QString& t) { submitted << t; }});
        // Asking for more than one line makes the field use the multi-line editor, so the test
        // reaches it through textEdit and not lineEdit.
        auto* about = new AppTextField("О себе", {.maxLines = 3, .maxLength = 128});
        box->addWidget(password);
        box->addWidget(about);
        page.resize(400, 300);
        page.show();
        QVERIFY(!password->isMultiLine());
        QTest::keyClicks(password->lineEdit(), " pass ");
        // The text is six characters with its two spaces, so six bullets show that the spaces were
        // typed in and not trimmed.
        QCOMPARE(password->lineEdit()->displayText(), QString(6, QChar(0x2022)));
        QTest::keyClick(password->lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted, QStringList{" pass "}); // typed passwords are kept as they are
        password->setObscure(false);
        QCOMPARE(password->lineEdit()->displayText(), QString(" pass "));

        // A longer text set from elsewhere stays whole; typing never makes it longer.
        AppTextField name("Имя", {.maxLength = 4});
        name.setText(QStringLiteral("Александра"));
        QCOMPARE(name.text(), QStringLiteral("Александра"));
        // Puts the caret behind the text without selecting it. With a selection, the typed letter
        // would replace text and could be accepted within the limit.
        name.lineEdit()->end(false);
        QTest::keyClicks(name.lineEdit(), "x");
        QCOMPARE(name.text(), QStringLiteral("Александра"));
        name.setText(QString());
        QTest::keyClicks(name.lineEdit(), "abcdef");
        QCOMPARE(name.text(), QStringLiteral("abcd"));

        QVERIFY(about->isMultiLine());
        about->textEdit()->setFocus();
        // Types two characters more than the limit of 128. The typed text has no line breaks, so
        // the growth checked below comes from wrapping alone.
        QTest::keyClicks(about->textEdit(), QString(130, 'x'));
        QCOMPARE(about->text().size(), 128);
        QTRY_VERIFY(about->height() > password->height()); // grown to more lines
    }

    void textFieldTintsWhileHovered() {
        Page page;
        auto* field = new AppTextField("Поиск", &page);
        field->setGeometry(10, 10, 300, 56);
        page.resize(400, 120);
        page.show();
        QVERIFY(testsupport::waitExposed(&page));
        field->editor()->clearFocus();             // a focused field shows its ring instead
        const QPoint spot(field->width() - 20, 8); // inside the box, beside the editor
        // Grabs the field anew on each call, which lets the QTRY macros below see the tint change
        // while they poll.
        auto shade = [&] { return field->grab().toImage().pixelColor(spot); };
        const QColor rest = shade();
        // Moved through the window, as a real pointer, so that the field is entered and left.
        QTest::mouseMove(page.windowHandle(), field->mapTo(&page, spot));
        QTRY_VERIFY(shade() != rest);
        // The field ends at x = 309 and y = 65, so this point is still on the page but clear of
        // the field.
        QTest::mouseMove(page.windowHandle(), QPoint(390, 110));
        QTRY_COMPARE(shade(), rest);
    }

    void controlsFollowTheAccentButNotOtherChanges() {
        Page page;
        auto* button = new PrimaryButton(
            "Войти", [] {}, &page);
        button->setGeometry(10, 10, 200, 56);
        page.resize(220, 80);
        page.show();
        QSignalSpy look(&LookNotifier::instance(), &LookNotifier::changed);
        // A change to the app state that does not touch the look. The spy must stay at zero, or
        // every such change would make the controls restyle themselves.
        AppState::instance().setMuteAll(true);
        QCOMPARE(look.count(), 0);
        // Sampled near the left edge at half height, beside the centred label, so the pixel shows
        // the fill and not a letter. It has to be taken before the accent changes.
        const QColor before = button->grab().toImage().pixelColor(20, 28);
        AppState::instance().setAccent(accentColors.at(1));
        QCOMPARE(look.count(), 1);
        QApplication::processEvents();
        const QColor after = button->grab().toImage().pixelColor(20, 28);
        QVERIFY(before != after);
        QVERIFY(std::abs(after.hue() - QColor::fromRgba(accentColors.at(1)).hue()) <= 6);
    }

    void shadowsAreBlurredOncePerLook() {
        // Empties the store of finished blurs, so that a picture left by an earlier test cannot
        // serve the first paint below.
        clearBlurPictures();
        QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        QPainter p(&target);
        const BoxShadow shadow{QColor(0, 0, 0, 80), QPointF(0, 4), 12, 0};
        // The counter is compared with its value at this point, so the test does not depend on how
        // many pictures were made before.
        const int before = blurPicturesMade();
        for (int i = 0; i < 5; ++i)
            paintShadow(p, QRectF(40, 40, 100, 60), Corners::all(12), shadow);
        // Five equal paints may cost one blur. The next paint differs just in colour and needs a
        // picture of its own, so the colour is part of what identifies a picture.
        QCOMPARE(blurPicturesMade(), before + 1);
        paintShadow(p, QRectF(40, 40, 100, 60), Corners::all(12),
                    {QColor(255, 0, 0, 80), QPointF(0, 4), 12, 0});
        QCOMPARE(blurPicturesMade(), before + 2);
        // The same shape elsewhere reuses the picture.
        paintShadow(p, QRectF(10, 90, 100, 60), Corners::all(12), shadow);
        QCOMPARE(blurPicturesMade(), before + 2);
        // Ends painting before the pixel is read back from the image.
        p.end();
        QVERIFY(target.pixelColor(90, 104 + 8) != QColor(Qt::white));
    }

    void emptyStateAndSkeleton() {
        EmptyState plain(bold(icons::bell), "Пусто", {.subtitle = "Пока ничего нет"});
        // The mascot is built only when the options name one; otherwise the icon passed to the
        // constructor has to do.
        QVERIFY(plain.findChildren<MascotArt*>().isEmpty());
        QCOMPARE(plain.subtitle(), QString("Пока ничего нет"));
        EmptyState mascot(bold(icons::bell), "Никого не нашли", {.mascot = "empty_not_found"});
        const auto arts = mascot.findChildren<MascotArt*>();
        QCOMPARE(arts.size(), 1);
        QCOMPARE(arts.first()->artSize(), 176.0);
        QCOMPARE(mascot.entrance()->child(), mascot.column());

        // Expected widths of the two text bars by row. The upper ones repeat after three rows and
        // the lower ones after two, so four rows are the fewest that show both repeats.
        const int upper[] = {120, 150, 180, 120};
        const int lower[] = {180, 220, 180, 220};
        for (int i = 0; i < 4; ++i) {
            const QList<QRectF> blocks = ListSkeleton::rowBlocks(i);
            QCOMPARE(blocks[0], QRectF(18, 10, 52, 52));
            QCOMPARE(blocks[1].width(), double(upper[i]));
            QCOMPARE(blocks[2].width(), double(lower[i]));
            // QRectF::bottom is top plus height, unlike QRect::bottom, so the difference is the
            // true gap of 8.
            QCOMPARE(blocks[2].top() - blocks[1].bottom(), 8.0);
        }
        QCOMPARE(ListSkeleton(5).sizeHint().height(), 5 * 72);
    }

    // A spinner keeps a timer running only while a person can see it, whoever hides it.
    void spinnerTurnsOnlyWhileShown() {
        QWidget window;
        auto* spinner = new Spinner(&window);
        QVERIFY(!spinner->isTurning());
        window.show();
        QVERIFY(spinner->isTurning());
        // Hidden in two ways: here by the spinner's own hide, later through its window. In the
        // second case the spinner is not hidden explicitly, but Qt still sends it a hide event.
        spinner->hide();
        QVERIFY(!spinner->isTurning());
        spinner->show();
        QVERIFY(spinner->isTurning());
        window.hide();
        QVERIFY(!spinner->isTurning());
        window.show();
        QVERIFY(spinner->isTurning());
    }

    // The arc stays inside its centred box in its colour, whatever room the widget is given; the disc
    // fills the room behind it.
    void spinnerPaintsItsArcCentred_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("padding");
        QTest::addColumn<bool>("disc");
        QTest::addColumn<QSize>("room");

        // A default QSize is invalid and stands for the spinner's own size; the test resizes only
        // when a row gives a valid one.
        QTest::newRow("bare, own size") << 28.0 << 0.0 << false << QSize();
        QTest::newRow("bare, wide room") << 32.0 << 0.0 << false << QSize(200, 80);
        QTest::newRow("padded") << 36.0 << 30.0 << false << QSize();
        QTest::newRow("uneven padding") << 18.0 << 2.0 << false << QSize();
        QTest::newRow("on a disc") << 20.0 << 10.0 << true << QSize();
    }
    void spinnerPaintsItsArcCentred() {
        QFETCH(double, size);
        QFETCH(double, padding);
        QFETCH(bool, disc);
        QFETCH(QSize, room);
        // A strong pink, far from both the card colour and a transparent ground, so the loop below
        // can pick out the arc by colour alone.
        const QColor arc(0xFF, 0x00, 0x80);
        Spinner spinner({.size = size, .lineWidth = 3, .colour = arc, .padding = padding, .disc = disc});
        // The widget's side is the arc's size plus the padding on both sides: 36 + 2 * 30 = 96 for
        // the padded row.
        const int side = int(std::ceil(size + 2 * padding));
        QCOMPARE(spinner.sizeHint(), QSize(side, side));
        QCOMPARE(spinner.size(), QSize(side, side));
        if (room.isValid()) spinner.resize(room);

        QImage image(spinner.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Without the window background a top-level widget would get: only what the spinner paints.
        spinner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The box is centred in the actual widget, not in the size hint. For an arc of 32 in a
        // room of 200 by 80 it starts at (84, 24).
        const QRectF box((spinner.width() - size) / 2, (spinner.height() - size) / 2, size, size);
        // One extra pixel on each side for the softened edge of the arc.
        const QRect allowed = box.toAlignedRect().adjusted(-1, -1, 1, 1);
        int arcPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Keeps only nearly opaque pixels close to the arc's colour. Softened edge pixels
                // and the disc are skipped, so they neither count nor fail the check.
                if (c.red() < 200 || c.green() > 60 || c.blue() < 90 || c.alpha() < 200) continue;
                ++arcPixels;
                QVERIFY2(allowed.contains(x, y), qPrintable(QStringLiteral("arc at %1,%2").arg(x).arg(y)));
            }
        }
        // Without this count the loop would also pass for a spinner that paints nothing.
        QVERIFY(arcPixels > 10);
        // A corner of the arc's box, clear of the arc's antialiased edge.
        const QColor corner = image.pixelColor(int(box.left()) + 1, int(box.top()) + 1);
        // The arc is round and leaves the corners of its box free. On the disc row the corner is
        // less than 15 pixels from the centre and the 40-pixel disc reaches 20, so the card colour
        // shows there; without a disc it stays transparent.
        if (disc)
            QCOMPARE(corner.rgb(), cardColor().rgb());
        else
            QCOMPARE(corner.alpha(), 0);
    }
};

QUORVANE_TEST(ControlsTest)
#include "controls_test.moc"
