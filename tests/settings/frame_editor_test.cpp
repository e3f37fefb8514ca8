// The custom frame editor: applying (premium only, and only the target on screen), the reset that stores
// nothing, the presets, the colour swatches, stored records out of range, the style choice of the
// appearance page, the small style previews, and its pictures.
#include "core/app_state.h"
#include "core/io/prefs_store.h"
#include "look_pages_fixture.h"
#include "settings/frame_editor_screen.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/frames.h"
#include "ui/tiles.h"

#include <QGridLayout>
#include <QJsonDocument>
#include <QTest>
#include <memory>

namespace frameeditortest {

// Stands in for the colour picker sheet: remembers what it was opened with and answers `answer`.
struct FakePicker {
    struct Call {
        QRgb initial;
        QString title;
    };
    // Both members sit behind shared pointers because the function from picker() holds copies of
    // them. A test can therefore change `answer` or read `calls` after the picker has been handed
    // to the editor.
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
    std::shared_ptr<std::optional<QRgb>> answer = std::make_shared<std::optional<QRgb>>();

    // The pointers are copied into locals first so that the lambda captures them and not `this`.
    // The picker then stays usable even if the FakePicker goes before the editor.
    FrameEditorScreen::ColourPicker picker() const {
        auto log = calls;
        auto reply = answer;
        // The body never awaits anything and a QCoro task starts at once, so the call is logged
        // and the answer read while the caller is still inside the call. Set `answer` before the
        // tap that asks for it.
        return [log, reply](QWidget*, QRgb initial, QString title) -> QCoro::Task<std::optional<QRgb>> {
            log->append({initial, title});
            co_return *reply;
        };
    }
};

FrameEditorScreen* openFrameEditor(looktest::LookWindow& w, bool bubbles, QSize size = {440, 900}) {
    auto* editor = w.open(new FrameEditorScreen(bubbles), size);
    return editor;
}

const Opt& frameOption(const OptList& list, const QString& id) {
    return optOf(list, id);
}

} // namespace frameeditortest

using namespace frameeditortest;

// Each test drives the editor by taps and keys, then compares two things: the working values in
// the editor and the records in AppState. Most of the rules here are about when the first may
// reach the second.
class FrameEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt runs init before each test and each data row, so frames stored by one row are gone in the
    // next. Tests that need premium switch it on themselves.
    void init() { freshAppState(false); }

    void withoutPremiumApplyOpensTheGateAndStoresNothing_data() {
        QTest::addColumn<bool>("bubbles");
        QTest::newRow("chat list") << false;
        QTest::newRow("messages") << true;
    }
    void withoutPremiumApplyOpensTheGateAndStoresNothing() {
        QFETCH(bool, bubbles);
        AppState& s = AppState::instance();
        looktest::LookWindow w;
        FrameEditorScreen* editor = openFrameEditor(w, bubbles);
        QVERIFY(editor);
        QCOMPARE(editor->applyButton()->label(), QStringLiteral("Применить · Premium"));
        // Everyone may try the editor.
        looktest::tap(editor->preset(3));
        // The slider needs the focus before the key is sent. End moves it to its maximum, and 4.0
        // is also the limit that a stored width is clamped to.
        editor->widthSlider()->setFocus();
        QTest::keyClick(editor->widthSlider(), Qt::Key_End);
        QCOMPARE(editor->current().width, 4.0);
        looktest::tap(editor->applyButton());
        // The gate may come up a little after the tap, so this polls instead of checking once.
        QTRY_VERIFY(w.gate());
        QVERIFY2(w.gateText().contains(QStringLiteral("Своя рамка")), qPrintable(w.gateText()));
        // Styles and records of both targets are compared, not just those of the edited one, so an
        // apply that wrote to the wrong target would fail here too.
        QCOMPARE(s.chatFrame(), QStringLiteral("none"));
        QCOMPARE(s.bubbleFrame(), QStringLiteral("none"));
        QCOMPARE(s.chatFrameCustom(), FrameCustom::chatDefault());
        QCOMPARE(s.bubbleFrameCustom(), FrameCustom::bubbleDefault());
        // The gate must leave the editor as the top page, so the edits made so far are still there
        // once premium arrives.
        QCOMPARE(w.top(), editor);

        // Premium arrives while the editor is open. The label is compared without polling, so the
        // button has to follow the change by the time this call returns.
        testsupport::applyPremium(true);
        QCOMPARE(editor->applyButton()->label(), QStringLiteral("Применить"));
    }

    // The order matters: edit the chat frame, switch, edit and apply the bubble frame, then go
    // back and apply the chat frame. Each apply is followed by checks on both targets, which shows
    // that the editor keeps two working records and stores just the one on screen.
    void applyingOnMessagesStoresOnlyTheBubbleRecord() {
        AppState& s = AppState::instance();
        testsupport::applyPremium(true);
        looktest::LookWindow w;
        FrameEditorScreen* editor = openFrameEditor(w, false);
        QVERIFY(editor);
        QVERIFY(!editor->editsBubbles());
        // isVisibleTo asks whether the widget would show if the editor did. It tests the editor's
        // own hiding and does not depend on the state of the window.
        QVERIFY(editor->radiusSlider()->isVisibleTo(editor));
        QVERIFY(!editor->bubbleNote()->isVisibleTo(editor));
        looktest::tap(editor->preset(2));
        // This is a copy, so it keeps the chat edit as it was before the switch and can serve as
        // the expected value further down.
        const FrameCustom chatEdit = editor->working(false);
        QCOMPARE(chatEdit.c1, QRgb(0xFFFF3B8D));

        looktest::tap(editor->targetSegment(true));
        QVERIFY(editor->editsBubbles());
        // Radius and fill belong to the chat frame alone. For messages both sliders are hidden and
        // the note is shown.
        QVERIFY(!editor->radiusSlider()->isVisibleTo(editor));
        QVERIFY(!editor->fillSlider()->isVisibleTo(editor));
        QVERIFY(editor->bubbleNote()->isVisibleTo(editor));
        // The bubble side starts from its own record, here the default because nothing is stored.
        // The preset tapped for the chat list must not carry over.
        QCOMPARE(editor->current(), FrameCustom::bubbleDefault());
        looktest::tap(editor->preset(5));
        // Turning the second colour off makes the edit differ from the default in its mode as well
        // as its colours, so storing a default by mistake could not pass.
        looktest::tap(editor->twoColorsSwitch()->toggle());
        const FrameCustom bubbleEdit = editor->working(true);
        QVERIFY(!bubbleEdit.twoColors);
        looktest::tap(editor->applyButton());
        // Applying sets the style to "custom" along with the record. The record alone would not
        // change which style is in use.
        QCOMPARE(s.bubbleFrame(), QStringLiteral("custom"));
        QCOMPARE(s.bubbleFrameCustom(), bubbleEdit);
        QCOMPARE(s.chatFrame(), QStringLiteral("none"));
        QCOMPARE(s.chatFrameCustom(), FrameCustom::chatDefault());
        QTRY_COMPARE(w.toastText(), QStringLiteral("Обводка сообщений сохранена"));
        QCOMPARE(w.top(), editor);
        QVERIFY(!w.gate());

        // Back on the chat list the edits made there are still on screen, not stored.
        looktest::tap(editor->targetSegment(false));
        QCOMPARE(editor->current(), chatEdit);
        QCOMPARE(s.chatFrameCustom(), FrameCustom::chatDefault());
        looktest::tap(editor->applyButton());
        QCOMPARE(s.chatFrame(), QStringLiteral("custom"));
        QCOMPARE(s.chatFrameCustom(), chatEdit);
        QTRY_COMPARE(w.toastText(), QStringLiteral("Рамка чатов сохранена"));
        // Both survive a restart.
        w.w.window.reset();
        // The window has been destroyed by now, so none of its widgets lives on across the
        // restart. From here the state is read through the returned reference and not through `s`.
        AppState& again = testsupport::restartApp();
        QCOMPARE(again.bubbleFrameCustom(), bubbleEdit);
        QCOMPARE(again.chatFrameCustom(), chatEdit);
    }

    void resetStoresNothing_data() {
        QTest::addColumn<bool>("bubbles");
        QTest::newRow("chat list") << false;
        QTest::newRow("messages") << true;
    }
    void resetStoresNothing() {
        QFETCH(bool, bubbles);
        AppState& s = AppState::instance();
        testsupport::applyPremium(true);
        // The values are far from both defaults: width 3.2 against 2.0 or 1.6, glow 80% against
        // 35% or 30%. A reset that did nothing would show at once.
        FrameCustom stored;
        stored.c1 = 0xFF00E5A0;
        stored.c2 = 0xFF00B4FF;
        stored.width = 3.2;
        stored.glow = 0.8;
        stored.radius = 10;
        stored.fill = 0.4;
        stored.animated = false;
        // Both targets get the same record so that the checks below hold for either data row.
        s.setFrames({.chat = QStringLiteral("custom"),
                     .bubble = QStringLiteral("custom"),
                     .chatCustom = stored,
                     .bubbleCustom = stored});
        {
            // The inner scope ends the window before the last comparisons, so a save made while
            // the editor closes or is destroyed would be noticed.
            looktest::LookWindow w;
            FrameEditorScreen* editor = openFrameEditor(w, bubbles);
            QVERIFY(editor);
            QCOMPARE(editor->current(), stored);
            // The stored record holds colours and no preset number, so the selected preset has to
            // be worked out from the two colours.
            QVERIFY(editor->presetSelected(3));
            looktest::tap(editor->resetButton());
            const FrameCustom defaults = bubbles ? FrameCustom::bubbleDefault() : FrameCustom::chatDefault();
            QCOMPARE(editor->current(), defaults);
            QCOMPARE(editor->widthSlider()->label(), bubbles ? QStringLiteral("1.6") : QStringLiteral("2.0"));
            QCOMPARE(editor->glowSlider()->label(), bubbles ? QStringLiteral("30%") : QStringLiteral("35%"));
            // The defaults of both targets use the colours of preset 1, so the mark moves there
            // from preset 3.
            QVERIFY(editor->presetSelected(1));
            QCOMPARE(s.chatFrameCustom(), stored);
            QCOMPARE(s.bubbleFrameCustom(), stored);
            // The editor is left by a real pop, and finishing the transition completes it without
            // waiting. Leaving after a reset must not store the defaults.
            w.nav()->pop();
            w.nav()->finishTransition();
        }
        QCOMPARE(s.chatFrameCustom(), stored);
        QCOMPARE(s.bubbleFrameCustom(), stored);
        QCOMPARE(s.chatFrame(), QStringLiteral("custom"));
    }

    void theFirstPresetIsTheAccentTurnedBy70Degrees_data() {
        QTest::addColumn<QRgb>("accent");
        QTest::newRow("violet") << QRgb(0xFF7C6CFF);
        QTest::newRow("blue") << QRgb(0xFF3B82F6);
        QTest::newRow("amber") << QRgb(0xFFF59E0B);
    }
    void theFirstPresetIsTheAccentTurnedBy70Degrees() {
        QFETCH(QRgb, accent);
        AppState& s = AppState::instance();
        // The accent is set before presetPair is called, because preset 0 is worked out from the
        // current accent and has no fixed colours.
        s.setAccent(accent);
        const auto [c1, c2] = FrameEditorScreen::presetPair(0);
        QCOMPARE(c1, accent);
        const QColor a = QColor::fromRgba(accent).toHsl();
        const QColor b = QColor::fromRgba(c2).toHsl();
        // Adding 360 before fmod keeps the result positive when the turn passes the end of the
        // circle: from 320 to 30 degrees gives 30 - 320 + 360 = 70. Blue goes from about 217 to
        // 287, which gives 430 and again 70.
        const double turn = std::fmod(b.hslHueF() * 360 - a.hslHueF() * 360 + 360, 360);
        // The tolerances are needed because the colours went through 8-bit channels, so hue,
        // saturation and lightness come back slightly rounded.
        QVERIFY2(std::abs(turn - 70) < 1.0, qPrintable(QString::number(turn)));
        QVERIFY(std::abs(a.hslSaturationF() - b.hslSaturationF()) < 0.01);
        QVERIFY(std::abs(a.lightnessF() - b.lightnessF()) < 0.01);
        QCOMPARE(qAlpha(c2), 255);

        looktest::LookWindow w;
        FrameEditorScreen* editor = openFrameEditor(w, false);
        QVERIFY(editor);
        // With two-colour mode off a preset still sets both colours and leaves the mode off.
        looktest::tap(editor->twoColorsSwitch()->toggle());
        QVERIFY(!editor->swatch(true)->isEnabled());
        looktest::tap(editor->preset(0));
        QCOMPARE(editor->current().c1, c1);
        QCOMPARE(editor->current().c2, c2);
        QVERIFY(!editor->current().twoColors);
        // Both colours must count for the mark even while the second is switched off. In the
        // violet row presets 0 and 1 share the first colour 0xFF7C6CFF and differ only in the
        // second.
        for (int i = 0; i < FrameEditorScreen::kPresetCount; ++i)
            QCOMPARE(editor->presetSelected(i), i == 0);
    }

    void theSwatchesOpenThePickerForTheirColour() {
        looktest::LookWindow w;
        FrameEditorScreen* editor = openFrameEditor(w, false);
        QVERIFY(editor);
        FakePicker fake;
        // The fake goes in before the first tap, so no real picker sheet is opened.
        editor->setColourPicker(fake.picker());
        *fake.answer = 0xFF112233;
        looktest::tap(editor->swatch(false));
        QTRY_COMPARE(fake.calls->size(), 1);
        QCOMPARE(fake.calls->at(0).title, QStringLiteral("Основной цвет"));
        // The picker starts from the colour its swatch shows now, here the first default colour.
        QCOMPARE(fake.calls->at(0).initial, QRgb(0xFF7C6CFF));
        QTRY_COMPARE(editor->current().c1, QRgb(0xFF112233));
        // Picking the main colour must leave the second one as it was.
        QCOMPARE(editor->current().c2, QRgb(0xFF22D3EE));

        // Dismissed: nothing changes.
        *fake.answer = std::nullopt;
        looktest::tap(editor->swatch(true));
        QTRY_COMPARE(fake.calls->size(), 2);
        QCOMPARE(fake.calls->at(1).title, QStringLiteral("Второй цвет"));
        // Each swatch hands over its own colour: this is the second default, not the 0xFF112233
        // just picked for the first.
        QCOMPARE(fake.calls->at(1).initial, QRgb(0xFF22D3EE));
        QCOMPARE(editor->current().c2, QRgb(0xFF22D3EE));

        // One colour only: the second swatch does not react.
        looktest::tap(editor->twoColorsSwitch()->toggle());
        // The subtitle depends on the colour mode: a single colour gets a running highlight, two
        // colours flow into each other. Switching back below must restore the other text.
        QCOMPARE(editor->animatedSwitch()->subtitle(), QStringLiteral("По рамке бежит блик"));
        looktest::tap(editor->swatch(true));
        QCOMPARE(fake.calls->size(), 2); // the picker would have been asked within the tap
        looktest::tap(editor->twoColorsSwitch()->toggle());
        QCOMPARE(editor->animatedSwitch()->subtitle(), QStringLiteral("Цвета переливаются по кругу"));
    }

    void aStoredRecordOutOfRangeReadsBackClamped() {
        // JSON numbers are doubles, and these two colours do not fit an int, so they are written
        // as doubles: 4278190335 is 0xFF0000FF and 4294901760 is 0xFFFF0000. The other numbers lie
        // outside the range of their field.
        const QJsonObject wild{{"c1", 4278190335.0},
                               {"c2", 4294901760.0},
                               {"two", true},
                               {"w", 12},
                               {"r", 100},
                               {"g", -3},
                               {"f", 7},
                               {"a", false}};
        // The record is written straight to the store, past the setters of AppState, and the
        // restart makes the app read it back.
        PrefsStore::instance().setText(QStringLiteral("chatFrameCustom"),
                                       QString::fromUtf8(QJsonDocument(wild).toJson(QJsonDocument::Compact)));
        AppState& s = testsupport::restartApp();
        s.setChatSettings({.animations = false});
        // Values are pulled to the nearest limit and not replaced by defaults: 12 becomes 4, 100
        // becomes 32, -3 becomes 0 and 7 becomes 1.
        QCOMPARE(s.chatFrameCustom().width, 4.0);
        QCOMPARE(s.chatFrameCustom().radius, 32.0);
        QCOMPARE(s.chatFrameCustom().glow, 0.0);
        QCOMPARE(s.chatFrameCustom().fill, 1.0);
        looktest::LookWindow w;
        FrameEditorScreen* editor = openFrameEditor(w, false);
        QVERIFY(editor);
        QCOMPARE(editor->widthSlider()->label(), QStringLiteral("4.0"));
        QCOMPARE(editor->radiusSlider()->label(), QStringLiteral("32"));
        QCOMPARE(editor->glowSlider()->label(), QStringLiteral("0%"));
        QCOMPARE(editor->fillSlider()->label(), QStringLiteral("100%"));
        // Bad numbers in other fields do not cost the record its colours.
        QCOMPARE(editor->current().c1, QRgb(0xFF0000FF));
    }

    void switchingTheTargetFadesTheOldPreviewOut() {
        looktest::LookWindow w;
        FrameEditorScreen* editor = openFrameEditor(w, false);
        QVERIFY(editor);
        QVERIFY(!editor->previewFade()->isVisible());
        // Animations are switched on after the editor was opened, so the setting has to count at
        // the time of the tap.
        AppState::instance().setChatSettings({.animations = true});
        looktest::tap(editor->targetSegment(true));
        // The fade is checked directly after the tap, while it is still running, and then polled
        // until it has hidden itself.
        QVERIFY(editor->previewFade()->isVisible());
        QTRY_VERIFY(!editor->previewFade()->isVisible());
        // Without motion the new preview shows at once.
        AppState::instance().setChatSettings({.animations = false});
        looktest::tap(editor->targetSegment(false));
        QVERIFY(!editor->previewFade()->isVisible());
        QVERIFY(editor->chatFrames().first()->isVisible());
    }

    void theStyleChoiceOfTheAppearancePage_data() {
        QTest::addColumn<bool>("bubbles");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QString>("gate");   // the gate's feature, or empty
        QTest::addColumn<bool>("editor");    // the editor opens
        QTest::addColumn<QString>("stored"); // the style stored afterwards
        const OptList& chats = chatFrameOptions;
        QTest::newRow("free chat style") << false << "card" << false << "" << false << "card";
        QTest::newRow("locked chat style")
            << false << "neon" << false
            << QStringLiteral("«%1»").arg(frameOption(chats, QStringLiteral("neon")).title) << false
            << "none";
        QTest::newRow("locked custom") << false << "custom" << false << "«Своя»" << false << "none";
        // Choosing the custom style with premium just opens the editor. The stored style stays
        // "none" because storing is left to the editor's apply button.
        QTest::newRow("custom with premium") << false << "custom" << true << "" << true << "none";
        QTest::newRow("premium bubble style") << true << "aurora" << true << "" << false << "aurora";
        QTest::newRow("bubble custom with premium") << true << "custom" << true << "" << true << "none";
        QTest::newRow("free bubble style") << true << "thin" << false << "" << false << "thin";
    }
    void theStyleChoiceOfTheAppearancePage() {
        QFETCH(bool, bubbles);
        QFETCH(QString, id);
        QFETCH(bool, premium);
        QFETCH(QString, gate);
        QFETCH(bool, editor);
        QFETCH(QString, stored);
        AppState& s = AppState::instance();
        testsupport::applyPremium(premium);
        looktest::LookWindow w;
        // A bare widget serves as the page, which shows that pickFrameStyle needs nothing of the
        // appearance page itself. It also means that an editor on top can only come from the pick.
        auto* page = w.open(new QWidget);
        QVERIFY(page);
        const Opt& opt = frameOption(bubbles ? bubbleFrameOptions : chatFrameOptions, id);
        // Guards against a lookup that returned some other option, which would make the rest of
        // the row test the wrong style.
        QCOMPARE(opt.id, id);
        pickFrameStyle(page, opt, bubbles);
        // The transition is finished and pending events are handled first, because the check that
        // no gate came up looks once and does not wait.
        w.nav()->finishTransition();
        QApplication::processEvents();
        if (gate.isEmpty()) {
            QVERIFY(!w.gate());
        } else {
            QTRY_VERIFY(w.gate());
            QVERIFY2(w.gateText().contains(gate), qPrintable(w.gateText()));
        }
        auto* opened = qobject_cast<FrameEditorScreen*>(w.top());
        QCOMPARE(opened != nullptr, editor);
        if (opened) QCOMPARE(opened->editsBubbles(), bubbles);
        QCOMPARE(bubbles ? s.bubbleFrame() : s.chatFrame(), stored);
        // Picking a style for one target must leave the other alone.
        QCOMPARE(bubbles ? s.chatFrame() : s.bubbleFrame(), QStringLiteral("none"));
    }

    void theStylePreviewsFrameTheirRows() {
        testsupport::applyPremium(true);
        ChatFramePreview plain(QStringLiteral("none"));
        for (FramedBox* box : plain.frames())
            QVERIFY(!box->look());
        ChatFramePreview card(QStringLiteral("card"));
        QCOMPARE(card.frames().size(), 2);
        for (FramedBox* box : card.frames()) {
            QVERIFY(box->look());
            QVERIFY(box->clips());
            // The preview draws the frame at 0.45 of its real size, so the corners shrink with it.
            QCOMPARE(box->corners(), Corners::all(0.45 * box->look()->radius));
        }
        BubbleFramePreview none(QStringLiteral("none"));
        QVERIFY(!none.frame(false)->look() && !none.frame(true)->look());
        BubbleFramePreview accent(QStringLiteral("accent"));
        QVERIFY(accent.frame(false)->look() && accent.frame(true)->look());
        // Unlike the chat rows above, a framed bubble is not clipped to its frame.
        QVERIFY(!accent.frame(true)->clips());
        // The custom style follows the stored record.
        ChatFramePreview custom(QStringLiteral("custom"));
        FrameCustom record = FrameCustom::chatDefault();
        record.radius = 30;
        // The preview was built before this change, so it must follow a record that changes during
        // its life and not just read it once.
        AppState::instance().setFrames({.chatCustom = record});
        // 0.45 * 30 gives corners of 13.5.
        QCOMPARE(custom.frames().first()->corners(), Corners::all(0.45 * 30));

        // Every style of both lists side by side, for review.
        QWidget strip;
        // The layout hands the previews added below to `strip` as children, so they are deleted
        // with it.
        auto* grid = new QGridLayout(&strip);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setSpacing(14);
        for (int i = 0; i < chatFrameOptions.size(); ++i)
            grid->addWidget(new ChatFramePreview(chatFrameOptions[i].id), 0, i);
        for (int i = 0; i < bubbleFrameOptions.size(); ++i)
            grid->addWidget(new BubbleFramePreview(bubbleFrameOptions[i].id), 1, i);
        strip.show();
        for (const Brightness b : {Brightness::Light, Brightness::Dark}) {
            Theme::setCurrent(buildTheme(AppState::instance().accent(), b));
            testsupport::saveScreen(&strip, b == Brightness::Dark
                                                ? QStringLiteral("frame_style_previews_dark")
                                                : QStringLiteral("frame_style_previews"));
        }
    }

    void pictures() {
        testsupport::applyPremium(false);
        // The window is built anew for each width, so the second round starts again on the chat
        // list with the default colours. Nothing is applied in between.
        for (const int width : {440, 900}) {
            const QString wide = width > 600 ? QStringLiteral("_wide") : QString();
            looktest::LookWindow w;
            FrameEditorScreen* editor = openFrameEditor(w, false, QSize(width, 1000));
            QVERIFY(editor);
            w.saveBoth(QStringLiteral("frame_editor_chats") + wide);
            looktest::tap(editor->targetSegment(true));
            looktest::tap(editor->preset(2));
            w.saveBoth(QStringLiteral("frame_editor_bubbles") + wide);
        }
    }
};

// Q_OBJECT stands in a .cpp file here, so the .moc file has to be included at the end, after the
// class.
QUORVANE_TEST(FrameEditorTest)
#include "frame_editor_test.moc"
