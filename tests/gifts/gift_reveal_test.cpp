// The gift reveal as a person meets it: opened over a window, moved on the hand-driven animation clock,
// closed by a tap, the button or Esc; its particle sets, pulses, sizes and texts, plus review pictures.
#include "gifts/gift_art.h"
#include "gifts/gift_reveal.h"
#include "gifts/gift_reveal_page.h"
#include "gifts/gift_style.h"
#include "overlay_probe.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/buttons.h"
#include "ui/haptics.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"
#include "ui_fixtures.h"

#include <QJsonArray>
#include <QPainter>
#include <QTest>
#include <memory>

using reveal::RevealState;

namespace {

// An empty rarity leaves the key out, which lets the tables tell a missing rarity from an unknown
// one.
QJsonObject type(const QString& rarity, const QString& title = QStringLiteral("Роза")) {
    QJsonObject t{{"id", "rose"}, {"title", title}, {"emoji", "🌹"}};
    if (!rarity.isEmpty()) t.insert("rarity", rarity);
    return t;
}

// The extra keys land beside "gift", on the owned record, and not inside the type. An extra key
// named "gift" would replace the type.
QJsonObject owned(const QJsonObject& gift, const QJsonObject& extra = {}) {
    QJsonObject o{{"gift", gift}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Without colours the backdrop keeps its name and share but has no "colors" key, so the palette
// has to come from the gift's rarity.
QJsonObject revealUniqueLook(bool colours = true) {
    QJsonObject backdrop{{"name", "Полночь"}, {"pct", 1.5}};
    if (colours) backdrop.insert("colors", QJsonArray{"#112233", "#445566"});
    return QJsonObject{{"no", 7},
                       {"backdrop", backdrop},
                       {"pattern", QJsonObject{{"symbol", "★"}, {"name", "Звёзды"}, {"pct", 12}}}};
}

// What is behind the reveal: a page with a few cards, so the blur has something to soften.
class BehindPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Theme::current() is read on each paint, so the page follows the theme that pictures() sets.
    // Cards are 80 high at a step of 96, which leaves 16 between them; the sixth ends at 24 + 5 *
    // 96 + 80 = 584, inside the default height of 760.
    void paintEvent(QPaintEvent*) override {
        const Theme& t = Theme::current();
        QPainter p(this);
        p.fillRect(rect(), t.background);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 6; ++i) {
            const QRectF card(16, 24 + i * 96, width() - 32, 80);
            p.setBrush(t.surface);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(card, 16, 16);
            p.setBrush(QColor::fromHsv((i * 55) % 360, 160, 230));
            p.drawEllipse(QRectF(card.left() + 14, card.top() + 16, 48, 48));
            p.setPen(t.onSurface);
            p.drawText(card.adjusted(76, 18, -8, -8), QStringLiteral("Сообщение номер %1").arg(i + 1));
        }
    }
};

// The page and the host are children of root, which deletes them, so host is a plain pointer that
// is valid only as long as the Window.
struct Window {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    OverlayHost* host;

    explicit Window(QSize size = {420, 760}) {
        root->resize(size);
        auto* page = new BehindPage(root.get());
        page->setGeometry(root->rect());
        // Created after the page, so it stacks above it: later siblings are drawn on top. Both are
        // made before root is shown, so they appear along with it.
        host = new OverlayHost(root.get());
        host->setGeometry(root->rect());
        root->show();
        QVERIFY(testsupport::waitExposed(root.get()));
    }

    // Null when the reveal is not open. Tests check the result before using it, and closing()
    // waits for null as the sign that the overlay is gone.
    GiftReveal* reveal() const { return qobject_cast<GiftReveal*>(overlayNamed(root.get(), "giftReveal")); }
};

// Both parameters are taken by value because the coroutine can outlive its caller: its frame then
// owns the task and a share of the flag, where references would dangle after the first suspension.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// A QCoro task starts running when it is called, up to its first suspension, so tests can look the
// reveal up right after open() returns. The returned task is dropped, which does not cancel it;
// the flag turns true when showGiftReveal() finishes. Callers that do not care about closing may
// ignore the result.
std::shared_ptr<bool> open(Window& w, const QJsonObject& record, const QString& subtitle = QString()) {
    auto done = std::make_shared<bool>(false);
    markDone(showGiftReveal(w.root.get(), record, QStringLiteral("Вам подарок!"), QStringLiteral("Класс!"),
                            subtitle),
             done);
    return done;
}

} // namespace

class GiftRevealTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        freshAppState();
        // The clock must be under manual control before a reveal opens, so that time passes only
        // through advanceForTests(). The haptic counters belong to a shared instance and would
        // otherwise carry over from the previous test.
        AnimClock::instance().setManualForTests(true);
        Haptics::instance().resetCounts();
    }
    void cleanup() {
        // Each Window is a local of its test and is destroyed before cleanup runs, and some tests
        // open none, so there may be no host here.
        if (OverlayHost* host = OverlayHost::of(nullptr)) host->closeAll();
        AnimClock::instance().setManualForTests(false);
        // pictures() changes the shared theme and can stop in its light round on a failed check,
        // so the dark one is put back here.
        Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));
    }

    void levelsAndParticleSets_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("sparks");
        QTest::addColumn<int>("motes");
        QTest::addColumn<int>("charge");
        QTest::addColumn<double>("popAt");
        QTest::addColumn<QRgb>("firstColour");
        const QRgb accent = accentColor().rgba();
        QTest::newRow("common") << owned(type("common")) << 0 << 34 << 8 << 0 << 0.04 << accent;
        QTest::newRow("no rarity") << owned(type("")) << 0 << 34 << 8 << 0 << 0.04 << accent;
        // An unknown rarity gets the level and particle counts of a common gift but not its early
        // pop: 0.24 of the 2400 ms intro is 576 ms, against 96 ms for 0.04. It has no charge
        // particles even so.
        QTest::newRow("unknown rarity") << owned(type("mythic")) << 0 << 34 << 8 << 0 << 0.24 << accent;
        QTest::newRow("rare") << owned(type("rare")) << 1 << 56 << 16 << 13 << 0.24 << QRgb(0xFF5B9DFF);
        QTest::newRow("epic") << owned(type("epic")) << 2 << 72 << 24 << 17 << 0.24 << QRgb(0xFFB57BFF);
        QTest::newRow("legendary") << owned(type("legendary")) << 3 << 96 << 34 << 21 << 0.24
                                   << QRgb(0xFFFFD166);
        // A unique look lifts the gift to level 3 whatever its rarity, and the backdrop's first
        // colour leads the palette.
        QTest::newRow("unique common") << owned(type("common"), {{"unique", revealUniqueLook()}}) << 3 << 96
                                       << 34 << 21 << 0.24 << QRgb(0xFF112233);
        // With no backdrop colours the level stays 3, but the palette is the epic one, as in the
        // "epic" row.
        QTest::newRow("unique without colours") << owned(type("epic"), {{"unique", revealUniqueLook(false)}})
                                                << 3 << 96 << 34 << 21 << 0.24 << QRgb(0xFFB57BFF);
        // A record without a "gift" key is read as the gift type itself.
        QTest::newRow("type record itself")
            << type("rare") << 1 << 56 << 16 << 13 << 0.24 << QRgb(0xFF5B9DFF);
    }
    void levelsAndParticleSets() {
        QFETCH(QJsonObject, record);
        QFETCH(int, level);
        QFETCH(int, sparks);
        QFETCH(int, motes);
        QFETCH(int, charge);
        QFETCH(double, popAt);
        QFETCH(QRgb, firstColour);
        // A fixed seed makes each run draw the same particles, so a failure can be repeated.
        GiftRandom random(42);
        const RevealState state(record, random);
        QCOMPARE(state.level(), level);
        QCOMPARE(state.burst().size(), sparks);
        QCOMPARE(state.motes().size(), motes);
        QCOMPARE(state.charge().size(), charge);
        QCOMPARE(state.popAt(), popAt);
        QCOMPARE(state.palette().size(), 4);
        QCOMPARE(state.palette().first().rgba(), firstColour);
        QCOMPARE(state.gift().value("title").toString(), QStringLiteral("Роза"));
        // Every spark has died before the intro ends, whatever the draw.
        const double left = (1 - state.popAt()) * 2.4;
        // The intro lasts 2.4 s. A pop at 0.24 leaves 0.76 * 2.4 = 1.824 s, only just more than
        // the longest life of 1.8 s; a pop at 0.04 leaves 2.304 s. A longer life or a later pop
        // would cut sparks off at the end.
        for (const reveal::Spark& s : state.burst()) {
            QVERIFY(s.life >= 1.1 && s.life <= 1.8 && s.life < left);
            QVERIFY(state.palette().contains(s.color));
        }
        for (const reveal::Mote& m : state.motes())
            QVERIFY(m.speed == 1 || m.speed == 2);
    }

    // popMs is popAt times the 2400 ms intro: 0.04 gives 96 and 0.24 gives 576. It is 0 in the
    // rows without motion, where the test does not use it.
    void pulses_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("motion");
        QTest::addColumn<int>("popMs");
        QTest::addColumn<int>("heavies");
        QTest::addColumn<bool>("closeBeforeSecond");
        QTest::newRow("common") << owned(type("common")) << true << 96 << 1 << false;
        QTest::newRow("rare") << owned(type("rare")) << true << 576 << 1 << false;
        // A unique common gift reaches level 3 like a legendary one and pops as late, yet pulses
        // once, so the level alone does not decide the second pulse.
        QTest::newRow("unique common")
            << owned(type("common"), {{"unique", revealUniqueLook()}}) << true << 576 << 1 << false;
        QTest::newRow("legendary") << owned(type("legendary")) << true << 576 << 2 << false;
        // Two heavy pulses are expected although the reveal is closed between them: closing does
        // not cancel the second.
        QTest::newRow("legendary closed early") << owned(type("legendary")) << true << 576 << 2 << true;
        QTest::newRow("common, motion off") << owned(type("common")) << false << 0 << 1 << false;
        QTest::newRow("legendary, motion off") << owned(type("legendary")) << false << 0 << 2 << false;
        QTest::newRow("legendary, motion off, closed early")
            << owned(type("legendary")) << false << 0 << 2 << true;
    }
    void pulses() {
        QFETCH(QJsonObject, record);
        QFETCH(bool, motion);
        QFETCH(int, popMs);
        QFETCH(int, heavies);
        QFETCH(bool, closeBeforeSecond);
        // Set before the reveal opens, because the rows without motion expect the final state at
        // once, with no time passed on the clock.
        setMotion(motion, false);
        Window w;
        const Haptics& h = Haptics::instance();
        AnimClock& clock = AnimClock::instance();
        const auto done = open(w, record);
        GiftReveal* page = w.reveal();
        QVERIFY(page);
        QCOMPARE(h.count(Haptics::Kind::Light), 1);
        if (motion) {
            QCOMPARE(h.count(Haptics::Kind::Heavy), 0);
            // Stops 16 ms short of the pop, at 80 or 560 ms, so the next 16 ms land exactly on it.
            // This pins the pulse to its moment from both sides.
            clock.advanceForTests(popMs - 16);
            QCOMPARE(h.count(Haptics::Kind::Heavy), 0);
            QVERIFY(!page->popped());
            clock.advanceForTests(16);
        } else {
            // The final state at once, still.
            QCOMPARE(page->intro(), 1.0);
            QCOMPARE(page->loop(), 0.0);
            QVERIFY(page->button()->isVisible());
        }
        QCOMPARE(h.count(Haptics::Kind::Heavy), 1);
        QVERIFY(page->popped());
        if (closeBeforeSecond) {
            page->closeReveal();
            QTRY_VERIFY(*done);
        }
        // The second pulse is due 160 ms after the first. At 144 ms there is still one; the next
        // 16 ms bring the other where the row expects two. Without motion the same 160 ms count
        // from the opening.
        clock.advanceForTests(144);
        QCOMPARE(h.count(Haptics::Kind::Heavy), 1);
        clock.advanceForTests(16);
        QCOMPARE(h.count(Haptics::Kind::Heavy), heavies);
        // Never again, however long it stays.
        clock.advanceForTests(4000, 100);
        QCOMPARE(h.count(Haptics::Kind::Heavy), heavies);
        QCOMPARE(h.count(Haptics::Kind::Light), 1);
        // After an early close the page may already be deleted, so it is not touched here. Without
        // motion the loop stands still, and its zero was checked above.
        if (motion && !closeBeforeSecond) {
            QCOMPARE(page->intro(), 1.0);
            QVERIFY(page->loop() > 0);
        }
    }

    // Energy saving turned on during the charge, at 200 of 576 ms, jumps to the final state and
    // gives the pop's heavy pulse at once instead of losing it. Turned off again, only the idle
    // loop resumes: the intro is not replayed and the pulse is not repeated.
    void energySavingMidwayShowsTheEnd() {
        Window w;
        open(w, owned(type("rare")));
        GiftReveal* page = w.reveal();
        QVERIFY(page);
        AnimClock::instance().advanceForTests(200);
        QVERIFY(!page->popped());
        setMotion(true, true);
        QCOMPARE(page->intro(), 1.0);
        QCOMPARE(page->loop(), 0.0);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 1);
        // In the still state nothing may keep the animation clock busy. The check is retried, so
        // the stop may come through the event loop.
        QTRY_COMPARE(AnimClock::instance().running(), 0);
        setMotion(true, false);
        AnimClock::instance().advanceForTests(400);
        QVERIFY(page->loop() > 0);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 1);
    }

    // The art is half the window's width, capped at 210: 300 gives 150, 420 reaches the cap
    // exactly, and 900 would give 450 but stays at 210.
    void artSizeFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("size");
        QTest::newRow("300") << 300 << 150.0;
        QTest::newRow("420") << 420 << 210.0;
        QTest::newRow("900") << 900 << 210.0;
    }
    void artSizeFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(double, size);
        Window w(QSize(width, 700));
        open(w, owned(type("rare")));
        GiftReveal* page = w.reveal();
        QVERIFY(page);
        QCOMPARE(page->size(), w.root->size());
        QCOMPARE(page->artSize(), size);
        QCOMPARE(page->art()->artSize(), size);
        // The centre is a share of the window and not of the art: at 300 by 700 it is (150, 252).
        QCOMPARE(page->stageCenter(), QPointF(0.5 * width, 0.36 * 700));
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("tap on the stage") << "tap";
        QTest::newRow("tap during the charge") << "early tap";
        QTest::newRow("button") << "button";
        QTest::newRow("Esc") << "esc";
    }
    void closing() {
        QFETCH(QString, how);
        Window w;
        const auto done = open(w, owned(type("legendary")));
        GiftReveal* page = w.reveal();
        QVERIFY(page);
        AnimClock& clock = AnimClock::instance();
        // The early tap comes with no time passed, long before the pop at 576 ms. The other rows
        // first run the whole 2400 ms intro, after which the button is there to be clicked.
        if (how != "early tap") {
            clock.advanceForTests(2400, 50);
            QVERIFY(!page->button()->isHidden());
        }
        QVERIFY(!*done);
        // Both tap rows reach the last branch. The point (30, 30) lies outside the art, which is
        // 210 wide around (210, 273.6) in a 420 by 760 window, so a tap on the empty stage is
        // enough.
        if (how == "button")
            QTest::mouseClick(page->button(), Qt::LeftButton, {}, page->button()->rect().center());
        else if (how == "esc")
            QTest::keyClick(page, Qt::Key_Escape);
        else
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(30, 30));
        // Closing is not immediate: the awaiting task finishes and the overlay leaves through the
        // event loop, so both are waited for before the host's list is checked.
        QTRY_VERIFY(*done);
        QTRY_VERIFY(!w.reveal());
        QVERIFY(w.host->entries().isEmpty());
        // Its clocks are gone with it.
        QTRY_COMPARE(clock.running(), 0);
    }

    // The subtitle column tells a null QString from an empty one: null lets the heading come from
    // the sender, while an empty text is taken as given and leaves the card without a heading.
    void texts_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<bool>("note");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("text");
        QTest::newRow("type, no serial")
            << type("rare") << QString() << "Роза" << QStringList{"Редкий"} << false << ""
            << "";
        // A gift without a title gets a general name, and a serial without a supply is shown
        // alone, without the total.
        QTest::newRow("untitled, serial alone")
            << owned(QJsonObject{{"rarity", "epic"}}, {{"serial", 5}}) << QString() << "Подарок"
            << QStringList{"Эпический", "№5"} << false << ""
            << "";
        // The sender's name is put into the genitive for the heading, and the spaces around the
        // note are trimmed.
        QTest::newRow("serial of supply, sender, note")
            << owned(type("common"), {{"serial", 12},
                                      {"supply", 500},
                                      {"from", QJsonObject{{"display_name", "Борис"}}},
                                      {"text", "  С днём рождения!  "}})
            << QString() << "Роза" << QStringList{"Обычный", "№12 из 500"} << true << "от Бориса"
            << "С днём рождения!";
        QTest::newRow("anonymous sender")
            << owned(type("common"), {{"from", QJsonObject{{"display_name", "Борис"}}}, {"anonymous", true}})
            << QString() << "Роза" << QStringList{"Обычный"} << true << "от Бориса · анонимно"
            << "";
        QTest::newRow("subtitle wins over the sender")
            << owned(type("common"), {{"from", QJsonObject{{"display_name", "Борис"}}}, {"text", "Ура"}})
            << QStringLiteral("Лично") << "Роза" << QStringList{"Обычный"} << true << "Лично"
            << "Ура";
        // A sender alone is enough for the card, even with nothing to write in it: the heading and
        // the text are both empty here, yet hasNote() is true.
        QTest::newRow("empty subtitle: card without heading")
            << owned(type("common"), {{"from", QJsonObject{{"display_name", "Борис"}}}}) << QStringLiteral("")
            << "Роза" << QStringList{"Обычный"} << true << ""
            << "";
        QTest::newRow("sender without a name: card without heading")
            << owned(type("common"), {{"from", QJsonObject{{"display_name", "  "}}}}) << QString() << "Роза"
            << QStringList{"Обычный"} << true << ""
            << "";
        // The text is trimmed before it is judged, so spaces count as no note. Unlike the nameless
        // sender above, they bring up no card.
        QTest::newRow("blank note alone shows no card")
            << owned(type("common"), {{"text", "   "}}) << QString() << "Роза" << QStringList{"Обычный"}
            << false << ""
            << "";
        // The number in the name is the unique look's own "no", while the serial keeps its
        // separate chip. Shares are printed without needless decimals: 1.5 stays 1.5% and 12 is
        // 12%.
        QTest::newRow("unique") << owned(type("common"), {{"unique", revealUniqueLook()}, {"serial", 3}})
                                << QString() << "Роза #7"
                                << QStringList{"Обычный", "№3", "Фон: Полночь · 1.5%", "Узор: ★ Звёзды · 12%"}
                                << false << ""
                                << "";
    }
    void texts() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, subtitle);
        QFETCH(QString, name);
        QFETCH(QStringList, chips);
        QFETCH(bool, note);
        QFETCH(QString, heading);
        QFETCH(QString, text);
        Window w;
        open(w, record, subtitle);
        GiftReveal* page = w.reveal();
        QVERIFY(page);
        QCOMPARE(page->nameText(), name);
        QCOMPARE(page->chipTexts(), chips);
        QCOMPARE(page->hasNote(), note);
        QCOMPARE(page->noteHeading(), heading);
        QCOMPARE(page->noteText(), text);
        // The drawn lines carry the quotation marks; noteText() does not. These notes are short
        // enough for one line.
        if (!text.isEmpty()) QCOMPARE(page->noteLines(), QStringList{"«" + text + "»"});
    }

    void longNoteIsCutAtFourLines() {
        Window w(QSize(320, 700));
        // Twenty repeats make about 480 characters, far more than four lines hold in a window 320
        // wide. The cut note keeps its opening quotation mark but ends in an ellipsis, with no
        // closing mark after it.
        const QString note = QString("Очень длинное пожелание ").repeated(20).trimmed();
        open(w, owned(type("common"), {{"text", note}}));
        GiftReveal* page = w.reveal();
        QVERIFY(page);
        const QStringList lines = page->noteLines();
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.first().startsWith("«Очень"));
        QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
    }

    void pictures_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("name");
        const QJsonObject note{{"serial", 42},
                               {"supply", 1000},
                               {"text", "Пусть этот день будет особенным!"},
                               {"from", QJsonObject{{"display_name", "Анна"}}}};
        QTest::newRow("0") << owned(type("common"), note) << "level0";
        QTest::newRow("1") << owned(type("rare", "Сапфир"), note) << "level1";
        QTest::newRow("2") << owned(type("epic", "Аметист"), note) << "level2";
        QTest::newRow("3") << owned(type("legendary", "Корона"), note) << "level3";
        // A copy, so the unique look does not leak into the shared note.
        QJsonObject uniqueNote = note;
        uniqueNote.insert("unique", revealUniqueLook());
        QTest::newRow("3 unique") << owned(type("common", "Корона"), uniqueNote) << "level3_unique";
    }
    void pictures() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, name);
        for (const Brightness b : {Brightness::Light, Brightness::Dark}) {
            // The theme is set before the window is built, so the page behind and the reveal are
            // both made under it.
            Theme::setCurrent(buildTheme(AppState::instance().accent(), b));
            const QString look = b == Brightness::Light ? "light" : "dark";
            Window w;
            const auto done = open(w, record);
            GiftReveal* page = w.reveal();
            QVERIFY(page);
            // The overlay has a graphics effect while it fades in; a picture taken before it is
            // gone would show a half-transparent reveal.
            QTRY_VERIFY(!OverlayEntry::of(page)->graphicsEffect()); // faded in
            AnimClock& clock = AnimClock::instance();
            // Just after the pop: flash, sparks and rings out, the gift still growing.
            const int popMs = int(page->state().popAt() * 2400);
            // About 720 ms for the late pop and 240 ms for the early one, which leaves the common
            // gift's burst well under way.
            clock.advanceForTests(popMs + 144);
            QVERIFY(page->popped());
            QVERIFY(!testsupport::saveScreen(w.root.get(), "gift_reveal_" + name + "_pop_" + look).isEmpty());
            // Another 3400 ms passes the end of the intro wherever the pop was, so the second
            // picture shows the resting state with its button.
            clock.advanceForTests(2400 + 1000, 100);
            QVERIFY(page->button()->isVisible());
            QVERIFY(
                !testsupport::saveScreen(w.root.get(), "gift_reveal_" + name + "_rest_" + look).isEmpty());
            // Closed and awaited inside the loop, so the reveal of one theme is finished before
            // its window is destroyed and the next theme is set.
            page->closeReveal();
            QTRY_VERIFY(*done);
        }
    }
};

QUORVANE_TEST(GiftRevealTest)

#include "gift_reveal_test.moc"
