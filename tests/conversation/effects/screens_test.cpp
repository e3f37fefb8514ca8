/*
 * Opens a demo chat in a real window, freezes an animation at a chosen moment and saves the window
 * as a picture. Nothing compares pixels: the tests check that the screen, layer and card exist and
 * that the files were written, and the pictures are for people to look at. Each test opens its own
 * session, so theme and size are chosen afresh.
 */
#include "../screen/screen_fixture.h"
#include "conversation/capsule_card.h"
#include "effects_demo.h"
#include "media/effect_layer.h"
#include "media/message_media.h"
#include "test_registry.h"

using namespace screentest;

// Review pictures: every effect half-way over a chat, and the capsule card idle and opening.
class EffectScreensTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // The chat goes onto the server and the theme is set before the screen opens, so the screen is
    // built with both. The result may be null, which is why each caller verifies it first.
    ChatScreen* openDemo(bool light, QSize size) {
        effectsdemo::addEffectsChat(ss.s.server->data());
        appState().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
        ChatScreen* screen = ss.open(chatRef(effectsdemo::kChat, "direct", "Борис"), size);
        if (screen) testsupport::stillFrame(screen);
        return screen;
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void effects_data() {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("light");
        for (const media::Fx& fx : media::effects())
            for (bool light : {true, false})
                QTest::newRow(qPrintable(fx.id + (light ? "_light" : "_dark"))) << fx.id << light;
    }
    void effects() {
        QFETCH(QString, effect);
        QFETCH(bool, light);
        ChatScreen* screen = openDemo(light, QSize(900, 720));
        QVERIFY(screen);
        // Both switches are set explicitly, so the effect doesn't rest on the settings the session
        // starts with.
        appState().setChatSettings({.animations = true});
        appState().setDeviceSettings({.energySaving = false});
        media::playEffect(screen, effect);
        auto* layer = ss.w.window->findChild<media::EffectLayer*>();
        QVERIFY(layer);
        // The moment scales with the effect's length: 1.17 s for lightning's 2.6 s, 1.98 s for
        // sakura's 4.4 s.
        layer->holdAt(media::_fxDuration(effect) * 0.45);
        testsupport::settle();
        const QString path = ss.w.save(QStringLiteral("effect_") + QTest::currentDataTag());
        QVERIFY(QFile::exists(path));
        // Reading the file back catches one that exists but holds no valid image.
        const QImage shot(path);
        QVERIFY(!shot.isNull());
    }

    // A bow still growing: the swept part closes with the arcs' round caps.
    void growingRainbow() {
        ChatScreen* screen = openDemo(false, QSize(900, 720));
        QVERIFY(screen);
        appState().setChatSettings({.animations = true});
        appState().setDeviceSettings({.energySaving = false});
        media::playEffect(screen, "rainbow");
        auto* layer = ss.w.window->findChild<media::EffectLayer*>();
        QVERIFY(layer);
        // About a fifth of the 1.2 s sweep, so the bow's open end is in view.
        layer->holdAt(0.25);
        testsupport::settle();
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("effect_rainbow_growing_dark"))));
    }

    void capsule_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void capsule() {
        QFETCH(bool, light);
        ChatScreen* screen = openDemo(light, QSize(520, 760));
        QVERIFY(screen);
        MessageBubble* bubble = nullptr;
        // The bubble may come only after the messages load, so the lookup is repeated until it
        // succeeds, and the assignment keeps the pointer found.
        QTRY_VERIFY((bubble = screen->bubbleFor("fx_cap_days")));
        auto* card = bubble->findChild<CapsuleSealed*>();
        QVERIFY(card);
        const QString tag = light ? "light" : "dark";
        // The first value stays at 0.15 while the second moves from 0 through 0.5 to 0.85, so the
        // three pictures differ by that one alone.
        card->setFrameForTests(0.15, 0);
        QVERIFY(QFile::exists(ss.w.save("capsule_idle_" + tag)));
        card->setFrameForTests(0.15, 0.5);
        QVERIFY(QFile::exists(ss.w.save("capsule_shaking_" + tag)));
        card->setFrameForTests(0.15, 0.85);
        QVERIFY(QFile::exists(ss.w.save("capsule_opening_" + tag)));
    }
};
QUORVANE_TEST(EffectScreensTest)

#include "screens_test.moc"
