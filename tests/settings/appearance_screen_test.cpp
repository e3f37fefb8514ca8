// The appearance page against the test server: what an account without premium sees of premium
// choices it kept, the gate instead of storing them, the ring reaching the server, the reset that keeps
// the theme mode and chat settings, choices surviving a restart, the transition demo, the amber note and
// a page that refreshes in place.
#include "../shell/shell_fixtures.h"
#include "core/look_options.h"
#include "overlay_probe.h"
#include "settings/appearance_screen.h"
#include "settings/settings_screen.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/badges.h"
#include "ui/chat_background.h"
#include "ui/desktop_pane.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Opens the page in a shell window and finds its parts by object name. The finders return null for
// an unknown name, and also when the widget exists but has another type than the one asked for.
struct AppearanceWindow {
    ShellWindow w;
    AppearanceScreen* screen = nullptr;

    // Wide by default: the strips wrap, so every card can be reached by a click.
    explicit AppearanceWindow(QSize size = {900, 900}) {
        screen = new AppearanceScreen;
        w.open(screen, size);
    }
    template <typename T = _Choice> T* find(const QString& name) const { return screen->findChild<T*>(name); }
    _Mark* mark(const QString& name) const { return find<_Mark>(name); }
    // Scrolls the widget into view first, with a vertical margin of 40, because a click has to
    // land on a visible part. A null widget fails the test but ends only this helper.
    void tap(QWidget* widget) const {
        QVERIFY(widget);
        screen->scrollArea()->ensureWidgetVisible(widget, 0, 40);
        testsupport::tap(widget);
    }
    // Empty while no gate is open, so a test can poll it until the title appears.
    QString gateTitle() const {
        auto* title = qobject_cast<TextLabel*>(overlayNamed(screen, "premiumGateTitle"));
        return title ? title->text() : QString();
    }
};

// Every stored look setting, to see that nothing changed.
std::vector<LookValue> lookValues() {
    // Walks the enum up to Look::Count, so a setting added before Count is included without a
    // change here.
    std::vector<LookValue> values;
    for (int i = 0; i < int(Look::Count); ++i)
        values.push_back(appState().look().value(Look(i)));
    return values;
}

// Returns every selected card whose name has the prefix. Comparing the result with a list of one
// name therefore proves two things: that card is selected, and no other in its group is.
QStringList selectedIn(QWidget* root, const QString& prefix) {
    QStringList names;
    for (_Choice* card : root->findChildren<_Choice*>())
        if (card->objectName().startsWith(prefix) && card->selected()) names << card->objectName();
    return names;
}

} // namespace

class AppearanceScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    // Every test starts without premium and with animations off; one that needs either turns it on
    // itself, before it opens the page.
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn("alice");
        testsupport::applyPremium(false);
        appState().setChatSettings({.animations = false});
    }
    void cleanup() { server.reset(); }

    // Premium ended: the kept premium choices give way to the first free ones, keep their badge, and a tap
    // opens the gate named after the choice instead of storing anything.
    void keptPremiumChoicesShowTheFreeOnesAndGate() {
        // Writes the premium choices straight into the app state, since the page would refuse them
        // for this account. They stand for choices left over from the time with premium.
        AppState& app = appState();
        app.setCustom({.theme = "midnight", .live = 2});
        app.setAccent(0xFFE11D48);
        AppearanceWindow page;

        QCOMPARE(selectedIn(page.screen, "theme_"), QStringList{"theme_default"});
        QVERIFY(page.find("theme_midnight")->locked());
        QVERIFY(!page.find("theme_default")->locked());
        page.tap(page.find("theme_midnight"));
        QTRY_COMPARE(page.gateTitle(), QStringLiteral("«Полночь» — в Premium"));
        // The stored choice stays "midnight" while the theme in effect is "default", so the choice
        // is still there should premium come back.
        QCOMPARE(app.themeStyle(), QStringLiteral("midnight"));
        QCOMPARE(app.themeStyleEff(), QStringLiteral("default"));

        // The stored colour is not lost, but without premium the mark moves to the first free dot
        // and not to the custom one.
        QVERIFY(page.mark("accent_0")->selected());
        QVERIFY(!page.mark("accent_custom")->selected());
        QVERIFY(page.mark("accent_6")->locked());
        QVERIFY(!page.mark("accent_6")->selected());

        QCOMPARE(selectedIn(page.screen, "live_"), QStringList{"live_0"});
        QVERIFY(!page.find("live_0")->locked());
        // Card numbers are one above the stored value: live_3 stores 2, as the restart test shows.
        // The kept value 2 would thus mark live_3, which is locked here like the others from 1 to
        // 6.
        for (int k = 1; k <= 6; ++k)
            QVERIFY(page.find(QStringLiteral("live_%1").arg(k))->locked());
        QCOMPARE(app.liveWallpaper(), 2);
    }

    // Names one locked widget per group and the start of the gate's title. Transitions, fonts and
    // rings are quoted by name; colours and live wallpapers get a general phrase.
    void lockedChoicesOpenTheGate_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("feature");
        QTest::newRow("transition") << "trans_zoom"
                                    << "«Зум»";
        QTest::newRow("font") << "font_Caveat"
                              << "«Caveat»";
        QTest::newRow("ring") << "ring_gold"
                              << "«Золото»";
        QTest::newRow("dot") << "accent_7"
                             << "Этот цвет";
        QTest::newRow("custom dot") << "accent_custom"
                                    << "Свой цвет";
        QTest::newRow("live wallpaper") << "live_3"
                                        << "Живые обои";
    }
    void lockedChoicesOpenTheGate() {
        QFETCH(QString, name);
        QFETCH(QString, feature);
        AppearanceWindow page;
        // Taken after the page has opened, so a difference later on can come only from the tap.
        const std::vector<LookValue> before = lookValues();
        // Looked up as a plain QWidget because the rows mix cards and round marks.
        page.tap(page.screen->findChild<QWidget*>(name));
        QTRY_COMPARE(page.gateTitle(), feature + QStringLiteral(" — в Premium"));
        QVERIFY(lookValues() == before);
    }

    void aRingChoiceReachesTheServerAndEveryChoiceSurvivesARestart() {
        testsupport::applyPremium(true);
        AppearanceWindow page;
        // Drops whatever was sent while signing in and opening the page, so the count below covers
        // the ring alone.
        server->clearRequests();
        page.tap(page.find("ring_none"));
        // The ring is part of the profile, so the tap has to lead to one PATCH; the request leaves
        // later than the tap, hence the wait.
        QTRY_COMPARE(server->requestsTo("PATCH", "/me").size(), 1);
        QCOMPARE(server->requestsTo("PATCH", "/me").first().jsonObject().value("avatar_ring").toString(),
                 QStringLiteral("none"));

        // From here on one choice from each remaining group is tapped, so that the restart has a
        // value other than the default to bring back for each.
        page.tap(page.mark("mode_light"));
        page.tap(page.find("theme_ocean"));
        page.tap(page.mark("accent_7"));
        page.tap(page.find("bubble_flat"));
        page.tap(page.find("font_Caveat"));
        page.tap(page.find<QWidget>("trans_zoom"));
        page.tap(page.find("icons_mono"));
        page.tap(page.find("live_3"));
        QCOMPARE(appState().liveWallpaper(), 2);

        // What follows reads the state the app loads after the restart, not values still in memory
        // from the taps.
        testsupport::restartApp();
        AppState& app = appState();
        QCOMPARE(app.themeMode(), ThemeMode::Light);
        QCOMPARE(app.themeStyle(), QStringLiteral("ocean"));
        // The dot number counts on through the premium colours, which begin at accent_6: accent_7
        // is 7 - 6 = 1, the second of them.
        QCOMPARE(app.chosenAccent(), premiumAccentColors[1]);
        QCOMPARE(app.bubbleStyle(), QStringLiteral("flat"));
        QCOMPARE(app.fontFamily(), QStringLiteral("Caveat"));
        QCOMPARE(app.transition(), QStringLiteral("zoom"));
        QCOMPARE(app.iconStyle(), QStringLiteral("mono"));
        QCOMPARE(app.avatarRing(), QStringLiteral("none"));
        QCOMPARE(app.liveWallpaper(), 2);

        // Has to come before the page opens: without premium the page would mark the free choices
        // instead, as keptPremiumChoicesShowTheFreeOnesAndGate() shows.
        testsupport::applyPremium(true);
        AppearanceWindow again;
        QVERIFY(again.mark("mode_light")->selected());
        QVERIFY(again.mark("accent_7")->selected());
        QCOMPARE(selectedIn(again.screen, "theme_"), QStringList{"theme_ocean"});
        QCOMPARE(selectedIn(again.screen, "font_"), QStringList{"font_Caveat"});
        QCOMPARE(selectedIn(again.screen, "ring_"), QStringList{"ring_none"});
        QCOMPARE(selectedIn(again.screen, "live_"), QStringList{"live_3"});
    }

    // The rows at the end and "Своя рамка" push their pages on the page's own navigator, for every account.
    void rowsOpenTheirPages_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("page");
        QTest::newRow("custom frame") << "customFrame"
                                      << "FrameEditorScreen";
        QTest::newRow("wallpapers") << "wallpapersRow"
                                    << "WallpaperScreen";
        QTest::newRow("name colour") << "nameColorRow"
                                     << "NameColorScreen";
        QTest::newRow("chat settings") << "chatSettingsRow"
                                       << "ChatSettingsScreen";
    }
    void rowsOpenTheirPages() {
        QFETCH(QString, row);
        QFETCH(QString, page);
        AppearanceWindow window;
        auto* frame = window.find<SettingsTile>("customFrame");
        QVERIFY(frame);
        // The subtitle speaks of premium, yet the row opens its page for this account too; the
        // check for a gate at the end proves it.
        QCOMPARE(frame->subtitle(), QStringLiteral("Ручная настройка — в Premium"));
        window.tap(window.screen->findChild<QWidget*>(row));
        // The appearance page and the one pushed on it make a depth of 2.
        QTRY_COMPARE(window.w.nav()->depth(), 2);
        // Comparing class names lets one test body serve four page types.
        QCOMPARE(window.w.nav()->top()->metaObject()->className(), page.toLatin1());
        QVERIFY(!overlayNamed(window.screen, "premiumGate"));
    }

    void resetKeepsModeAndChatSettings_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void resetKeepsModeAndChatSettings() {
        QFETCH(bool, confirmed);
        AppState& app = appState();
        // Moves every value checked below away from its default, so that a reset, or a setting
        // wrongly caught by it, can be seen.
        app.setThemeMode(ThemeMode::Dark);
        app.setCustom({.theme = "amoled", .bubble = "flat", .font = "Nunito", .icons = "mono"});
        app.setAccent(accentColors[2]);
        app.setChatSettings({.animations = false, .bubbleRadius = 10, .textScale = 1.2});
        // Set in the profile directly. It is not part of the look, so it has to survive a
        // confirmed reset as well.
        app.profileForTests().emojiStatus = QStringLiteral("🔥");
        AppearanceWindow page;
        page.tap(page.screen->findChild<QWidget*>("resetLook"));
        const QString label = confirmed ? QStringLiteral("Сбросить") : QStringLiteral("Отмена");
        QTRY_VERIFY(dialogAction(page.screen, label));
        dialogAction(page.screen, label)->trigger();
        QTRY_VERIFY(!dialogAction(page.screen, label));

        // The answer reaches the page on a later turn of the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // In the cancelled row the expected value is already in place and this wait passes at
        // once. The turns of the event loop above are what gives an unwanted reset the time to
        // show.
        QTRY_COMPARE(app.themeStyle(), confirmed ? QStringLiteral("default") : QStringLiteral("amoled"));
        QCOMPARE(app.fontFamily(), confirmed ? QStringLiteral("Manrope") : QStringLiteral("Nunito"));
        QCOMPARE(app.chosenAccent(), confirmed ? kDefaultAccent : accentColors[2]);
        // From here to the emoji status the expected values are the same in both rows: mode, text
        // scale, bubble radius, animations and status are outside the reset.
        QCOMPARE(app.themeMode(), ThemeMode::Dark);
        QCOMPARE(app.textScale(), 1.2);
        QCOMPARE(app.bubbleRadius(), 10.0);
        QCOMPARE(app.animations(), false);
        QCOMPARE(app.emojiStatus(), std::optional<QString>(QStringLiteral("🔥")));
        QVERIFY(page.mark("mode_dark")->selected());
        QCOMPARE(selectedIn(page.screen, "theme_"),
                 QStringList{confirmed ? QStringLiteral("theme_default") : QStringLiteral("theme_amoled")});
        // Only the default accent belongs to the first dot; the cancelled row keeps
        // accentColors[2].
        if (confirmed) QVERIFY(page.mark("accent_0")->selected());
    }

    // The last accent tapped is the one marked, a custom colour included.
    void theAccentDotsFollowTheLastChoice() {
        testsupport::applyPremium(true);
        AppearanceWindow page;
        page.tap(page.mark("accent_8"));
        // accent_8 is 8 - 6 = 2 in the premium list. Below, accent_1 is entry 1 of the free list,
        // whose numbers need no shift.
        QCOMPARE(appState().accent(), premiumAccentColors[2]);
        QVERIFY(page.mark("accent_8")->selected());
        QVERIFY(!page.mark("accent_0")->selected());

        appState().setAccent(0xFF123456); // what the colour picker hands back
        // The state was changed without a tap, so the page has to notice it and move the mark by
        // itself.
        QVERIFY(page.mark("accent_custom")->selected());
        QVERIFY(!page.mark("accent_8")->selected());

        page.tap(page.mark("accent_1"));
        QVERIFY(page.mark("accent_1")->selected());
        QVERIFY(!page.mark("accent_custom")->selected());

        // With premium the custom dot asks for a colour instead of gating; closing the picker changes nothing.
        page.tap(page.mark("accent_custom"));
        QCoreApplication::processEvents();
        QVERIFY(!overlayNamed(page.screen, "premiumGate"));
        QCOMPARE(appState().accent(), accentColors[1]);
    }

    // Tapping "again" in the demo must swap the page for a new one with the transition running,
    // not stack another on top; otherwise each repeat would add a page to go back through.
    void theDemoReplacesItselfAndKeepsTheDepth() {
        // init() turned animations off, and with them off there would be no running transition to
        // look at.
        appState().setChatSettings({.animations = true});
        appState().setCustom({.trans = "fade"});
        AppearanceWindow page;
        Navigator* nav = page.w.nav();
        page.tap(page.screen->findChild<QWidget*>("transitionDemoRow"));
        QTRY_VERIFY(qobject_cast<_TransitionDemo*>(nav->top()));
        // Lets the first demo settle, so that the depth and the page remembered next belong to a
        // finished push.
        nav->finishTransition();
        const int depth = nav->depth();
        // A QPointer turns null when the page is deleted, which is how the test sees that the
        // replaced page is really gone.
        QPointer<QWidget> first = nav->top();
        QCOMPARE(qobject_cast<SectionPage*>(first.data())->title(), QStringLiteral("Анимация «Проявление»"));

        auto* again = first->findChild<QWidget*>("demoAgain");
        QVERIFY(again);
        QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
        QVERIFY(nav->top() != first);
        // Read before finishTransition(), while the replacement is still running.
        QCOMPARE(nav->activeTransition(), QStringLiteral("fade"));
        nav->finishTransition();
        QTRY_VERIFY(!first);
        QCOMPARE(nav->depth(), depth);
        QVERIFY(qobject_cast<_TransitionDemo*>(nav->top()));
    }

    // The hub's tile opens the page in the detail pane of a wide window; what the page opens goes on that
    // pane's navigator too.
    void theHubOpensItInThePane() {
        ShellWindow w;
        // The width of 1400 makes the shell show a detail pane beside the tabs, and the test waits
        // until that pane is ready.
        HomeShell* shell = openShell(w, QSize(1400, 860));
        QVERIFY(shell);
        QTRY_VERIFY(DesktopPane::ready());
        // Tab 2 holds the settings hub, as the cast below confirms.
        shell->onRailTap(2);
        auto* hub = qobject_cast<SettingsScreen*>(shell->tabPage(2));
        QVERIFY(hub);
        QTRY_VERIFY(hub->isVisible());
        SettingsTile* tile = hub->tile("appearance");
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        Navigator* pane = shell->paneNavigator();
        QTRY_VERIFY(qobject_cast<AppearanceScreen*>(pane->top()));
        pane->finishTransition();
        // Measured after the transition has ended, so the demo must add exactly one to it.
        const int depth = pane->depth();
        auto* demo = pane->top()->findChild<SettingsTile*>("transitionDemoRow");
        QVERIFY(demo);
        // The row may lie below the visible part. Scroll first and let the events run, so that the
        // click meets the row at its new place.
        qobject_cast<AppearanceScreen*>(pane->top())->scrollArea()->ensureWidgetVisible(demo);
        QCoreApplication::processEvents();
        QTest::mouseClick(demo, Qt::LeftButton, {}, demo->rect().center());
        QTRY_VERIFY(qobject_cast<_TransitionDemo*>(pane->top()));
        QCOMPARE(pane->depth(), depth + 1);
        // The window's own navigator still shows the shell, so nothing the page opened went over
        // the whole window.
        QCOMPARE(w.nav()->top(), shell);
        // The window goes first, so its pages are gone by the time the Api is reset.
        w.window.reset();
        Api::resetForTests();
    }

    // The note shows when either setting stops motion: animations off, or energy saving on even
    // though animations are on.
    void theAmberNoteFollowsTheMotionSettings_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("shown");
        QTest::newRow("animations off") << false << false << true;
        QTest::newRow("energy saving") << true << true << true;
        QTest::newRow("both on") << true << false << false;
    }
    void theAmberNoteFollowsTheMotionSettings() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, shown);
        // Opens the page with the opposite value, so that the note has to follow a change while
        // the page is open. In the "animations off" row, for example, animations are on at this
        // point.
        appState().setChatSettings({.animations = !animations});
        AppearanceWindow page;
        auto* note = page.find<TextLabel>("animationsNote");
        QVERIFY(note);
        appState().setChatSettings({.animations = animations});
        appState().setDeviceSettings({.energySaving = energySaving});
        // isVisibleTo() asks whether the note itself is hidden within the page, so it does not
        // matter whether it is scrolled out of sight.
        QCOMPARE(note->isVisibleTo(page.screen), shown);
        QCOMPARE(note->color(), QColor::fromRgba(AppearanceScreen::kNoteAmber));
    }

    // A choice far down the page changes the look without building the page again: the scroll position,
    // the cards and the preview stay, and the preview shows the new state.
    void aChoiceRefreshesThePageInPlace() {
        appState().profileForTests().displayName.clear();
        // Writing to the profile directly tells nobody; this call makes the app announce the
        // change. It is needed again after the name is set below.
        appState().notifyForTests();
        AppearanceWindow page({440, 760});
        // With an empty display name the preview falls back to this word.
        QCOMPARE(page.screen->livePreview()->nameLine()->name(), QStringLiteral("Ты"));
        QScrollBar* bar = page.screen->scrollArea()->verticalScrollBar();
        // Held as a QPointer, like the preview below: if the page were built again, both would
        // turn null and the later check would fail.
        QPointer<_Choice> card = page.find("ring_none");
        page.tap(card);
        QTRY_VERIFY(card && card->selected());
        const int position = bar->value();
        // Proves that the tap scrolled the page. At position 0 the later comparison would hold
        // even if a rebuild had thrown the scroll position away.
        QVERIFY(position > 0);
        QPointer<_LivePreview> preview = page.screen->livePreview();

        appState().setCustom({.icons = "pastel"});
        appState().setWallpaper(3);
        appState().profileForTests().displayName = QStringLiteral("Алиса");
        appState().notifyForTests();
        // Runs pending refreshes first, so the checks below see the page after it has taken in all
        // the changes.
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), position);
        QVERIFY(card && preview);
        QCOMPARE(selectedIn(page.screen, "icons_"), QStringList{"icons_pastel"});
        QCOMPARE(preview->nameLine()->name(), QStringLiteral("Алиса"));
        // Wallpaper 3 is drawn as a gradient, so the kind shows that the kept preview took the new
        // wallpaper over.
        QCOMPARE(preview->background()->kind(), ChatBackground::Kind::Gradient);
    }

    // Each row saves four pictures: the top and the bottom of the page, in light and in dark.
    void pictures_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("premium");
        QTest::newRow("narrow") << 440 << false;
        QTest::newRow("wide") << 900 << true;
    }
    void pictures() {
        QFETCH(int, width);
        QFETCH(bool, premium);
        testsupport::applyPremium(premium);
        AppearanceWindow page({width, 900});
        auto* strip = page.screen->findChild<ChoiceStrip*>("themeStrip");
        QVERIFY(strip);
        // The strip has 32 less than the window's width: 408 in the narrow row and 868 in the wide
        // one. It wraps from kWrapWidth on.
        QCOMPARE(strip->isWrapping(), width - 32 >= ChoiceStrip::kWrapWidth);
        // The 560 only chooses the file name for the two widths; whether the strip wraps does not
        // depend on it.
        const QString name = QStringLiteral("appearance_%1").arg(width >= 560 ? "wide" : "narrow");
        for (bool light : {true, false}) {
            page.w.setLight(light);
            const QString theme = light ? QStringLiteral("_light") : QStringLiteral("_dark");
            QScrollBar* bar = page.screen->scrollArea()->verticalScrollBar();
            bar->setValue(0);
            QVERIFY(!page.w.save(name + "_top" + theme).isEmpty());
            // The maximum is read anew for each theme, after the light or dark look has been
            // applied.
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            QVERIFY(!page.w.save(name + "_bottom" + theme).isEmpty());
        }
    }
};

QUORVANE_TEST(AppearanceScreenTest)
#include "appearance_screen_test.moc"
