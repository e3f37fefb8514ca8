/*
 * Renders the call forms in set states and both themes and saves each as an image, with a few
 * checks on the way. For every picture a new engine is put into its state first and the window is
 * opened afterwards, so the form starts in that state and nothing carries over from the picture
 * before. The file names are put together from form, state and theme, so each combination keeps
 * its own image.
 */
#include "calls/call_decorations.h"
#include "calls/mini_call.h"
#include "overlay_support.h"
#include "test_registry.h"
#include "ui/ui_common.h"

#include <algorithm>

using namespace overlay;

namespace {

// A chat-like page in the theme's colours, for the small forms to float over.
class ChatLikePage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& t = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), t.background);
        p.setFont(uiFont(15));
        const QStringList lines{"Привет! Как дела?", "Отлично, созвонимся вечером?", "Да, в восемь удобно",
                                "Тогда до связи", "Звоню!"};
        int y = 90;
        for (int i = 0; i < lines.size(); ++i) {
            const bool mine = i % 2 == 1;
            // Both sides keep a margin of 16: in a page 420 wide an odd bubble starts at 160 and
            // ends at 404. Tops are 60 apart at a height of 44, which leaves gaps of 16, and the
            // fifth bubble ends at 374.
            const QRectF bubble(mine ? width() - 260 : 16, y, 244, 44);
            // Reset in every round, because the text below sets a pen; without this the next
            // bubble would get an outline in the text colour.
            p.setPen(Qt::NoPen);
            p.setBrush(mine ? t.accent : t.surface);
            p.drawRoundedRect(bubble, 16, 16);
            p.setPen(mine ? QColor(Qt::white) : t.onSurface);
            p.drawText(bubble.adjusted(14, 0, -14, 0), Qt::AlignVCenter, lines[i]);
            y += 60;
        }
    }
};

// The name becomes part of the image's file name, so it must be unique in the list. The function
// writes the state into an engine that has no window yet.
struct Shot {
    const char* name;
    std::function<void(CallManager&, Videos&)> arrange;
};

} // namespace

class CallScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        freshAppState(false);
        MiniCall::rememberedOffset().reset();
    }

    void screens_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void screens() {
        QFETCH(QString, theme);
        // Any value other than "light" gives the dark theme, so a new row in screens_data needs a
        // change here and in smallForms.
        setTheme(theme == "light" ? Brightness::Light : Brightness::Dark);
        const QList<Shot> shots{
            {"outgoing", [](CallManager& e, Videos&) { setCall(e, CallPhase::outgoing); }},
            {"incoming_video",
             [](CallManager& e, Videos&) {
                 setCall(e, CallPhase::incoming);
                 A::video(e) = true;
             }},
            {"active_voice",
             [](CallManager& e, Videos&) {
                 setCall(e, CallPhase::active);
                 A::setElapsed(e, 83000);
                 A::peerMic(e) = false;
                 A::keyEmoji(e) = QStringList{"🐙", "🍋", "🚀", "🎲"};
             }},
            {"active_video_preview",
             [](CallManager& e, Videos& v) {
                 setCall(e, CallPhase::active);
                 A::setElapsed(e, 3725000);
                 A::quality(e) = 2;
                 A::relayUsed(e) = true;
                 v.attach(e, true, true);
             }},
            {"reconnecting",
             [](CallManager& e, Videos&) {
                 setCall(e, CallPhase::active);
                 A::reconnecting(e) = true;
                 A::quality(e) = 1;
             }},
            {"ended_busy",
             [](CallManager& e, Videos&) {
                 setCall(e, CallPhase::ended);
                 A::endReason(e) = QStringLiteral("busy");
             }},
        };
        for (const Shot& shot : shots) {
            // Engine, videos and window are made anew in each round. A flag such as reconnecting
            // or peerMic from one shot therefore cannot show up in the next.
            auto engine = bareEngine();
            Videos v;
            shot.arrange(*engine, v);
            A::setHint(*engine, QString()); // the notice chip stays off
            engine->clearHint();
            Window w(*engine, {420, 820});
            QVERIFY(w.layer->screen());
            const QString path =
                testsupport::saveScreen(&w.host, QStringLiteral("call_full_%1_%2").arg(shot.name, theme));
            // An image that could not be loaded has width 0 and fails here, so this also proves
            // that the file was written. The test is for at least 420 because a screen with a
            // higher pixel ratio gives a larger image.
            QVERIFY(QImage(path).width() >= 420);
        }
    }

    void wideScreen() {
        auto engine = bareEngine();
        Videos v;
        setCall(*engine, CallPhase::active);
        v.attach(*engine, true, true);
        // The peer shares a screen instead of the camera while the own video runs, so the window
        // shows the wide letterboxed picture and the preview together.
        A::peerScreen(*engine) = true;
        A::peerCam(*engine) = false;
        Window w(*engine, {1200, 760});
        testsupport::saveScreen(&w.host, "call_full_wide_peer_screen");
        QVERIFY(w.layer->screen()->previewShown());
    }

    // Uses the same theme rows, so the small forms are rendered in light and dark too.
    void smallForms_data() { screens_data(); }
    void smallForms() {
        QFETCH(QString, theme);
        setTheme(theme == "light" ? Brightness::Light : Brightness::Dark);
        for (bool video : {false, true}) {
            auto engine = bareEngine();
            Videos v;
            setCall(*engine, CallPhase::active);
            A::setElapsed(*engine, 125000);
            A::micOn(*engine) = false;
            // Set before the window opens, so the layer starts with the mini form and no full
            // screen has to be replaced first.
            A::minimized(*engine) = true;
            if (video) v.attach(*engine, false, true);
            engine->remoteLevelSource()->setValue(0.6);
            Window w(*engine, {420, 820});
            auto* chat = new ChatLikePage(&w.host);
            chat->setGeometry(w.host.rect());
            chat->show();
            // The chat page was added to the host after the layer and would cover it; raising the
            // layer puts the mini window back on top.
            w.layer->raise();
            // The level glow settles: its frame timer stops once it has caught up.
            QVERIFY(testsupport::waitUntil([&w] {
                // The search is repeated at each poll, so it also covers glows that appear later.
                // The picture is taken only when none is ticking, or the glow's size would depend
                // on the moment of the grab.
                const auto glows = w.host.findChildren<Smoothed*>();
                return std::none_of(glows.begin(), glows.end(), [](Smoothed* g) { return g->ticking(); });
            }));
            QVERIFY(w.layer->mini());
            testsupport::saveScreen(&w.host,
                                    QStringLiteral("call_mini_%1_%2").arg(video ? "video" : "avatar", theme));
        }
        for (bool video : {true, false}) {
            auto engine = bareEngine();
            Videos v;
            setCall(*engine, CallPhase::active);
            A::inPip(*engine) = true;
            if (video) v.attach(*engine, false, true);
            Window w(*engine, {320, 180});
            // Picture-in-picture shows the peer's video if there is one and falls back to the
            // avatar.
            QCOMPARE(w.layer->pip()->shows(), video ? QStringLiteral("remote") : QStringLiteral("avatar"));
            testsupport::saveScreen(&w.host,
                                    QStringLiteral("call_pip_%1_%2").arg(video ? "video" : "avatar", theme));
        }
    }
};

QUORVANE_TEST(CallScreenshotsTest)
#include "call_screenshots_test.moc"
