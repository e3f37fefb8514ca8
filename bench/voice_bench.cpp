// 200 voice bubbles, one playing, driven at 60 frames a second: which widgets repaint per frame and how
// long a frame (the frame tick, the progress update and the repaint) takes. Goal: no widget but the
// playing bubble repaints.
#include "bench_app.h"
#include "bench_report.h"

#include "conversation/voice_player.h"
#include "core/app_state.h"
#include "core/async.h"
#include "media/media_clock.h"
#include "media/voice_hub.h"
#include "ui/fonts.h"
#include "ui/frames.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Counts paint events per widget.
class PaintCounter : public QObject {
public:
    QHash<QObject*, int> paints;
    // Returning false passes the event on, so a counted widget still paints as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    bench::prepareProcess();
    QApplication app(argc, argv);
    bench::paintLikeTheClient(true);

    QTemporaryDir dir;
    const QString sound = dir.path() + QStringLiteral("/note.m4a");
    QFile file(sound);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    file.close();

    qint64 now = 1'000'000;
    // Media time stands still unless the frame loop moves `now`, which the lambda reads by
    // reference, so progress per frame does not depend on the machine's speed.
    MediaClock::setForTests([&now] { return now; });
    FakeAudioPlayer* player = nullptr;
    VoiceHub& hub = VoiceHub::instance();
    // The hub calls this when it needs a player; until then `player` stays null, which the wait
    // after play() checks.
    hub.setPlayerFactoryForTests([&player](QObject* parent) {
        player = new FakeAudioPlayer(parent);
        return player;
    });

    QWidget window;
    auto* grid = new QGridLayout(&window);
    QList<VoicePlayer*> players;
    for (int i = 0; i < 200; ++i) {
        VoiceItem item{QStringLiteral("m%1").arg(i),
                       QStringLiteral("c"),
                       QStringLiteral("http://127.0.0.1:1/%1").arg(i),
                       sound,
                       QStringLiteral("Борис"),
                       60'000,
                       i % 3 == 0};
        auto* view = new VoicePlayer(item, QList<double>(48, 0.5), item.mine);
        // Eight to a row makes 25 rows; bubble 101 sits in row 12, column 5.
        grid->addWidget(view, i / 8, i % 8);
        players.append(view);
    }
    window.show();
    QCoreApplication::processEvents();

    VoicePlayer* playing = players.at(101);
    fireAndForget([&] { return hub.play(playing->item()); });
    // Starting may take several passes of the event loop, so this waits for the first play call,
    // for at most 20 passes.
    for (int i = 0; i < 20 && (!player || player->plays == 0); ++i)
        QCoreApplication::processEvents();
    player->reportDuration(60'000);
    player->reportPosition(0);
    // Handles the repaints caused by starting playback before the counter is installed, so they
    // are not taken for per-frame ones.
    QCoreApplication::processEvents();

    PaintCounter counter;
    // The search is recursive, so the parts inside each bubble, such as the waveform and the time,
    // are counted separately.
    for (QWidget* w : window.findChildren<QWidget*>())
        w->installEventFilter(&counter);

    constexpr int kFrames = 600;
    QList<double> frameMs;
    frameMs.reserve(kFrames);
    QElapsedTimer timer;
    for (int frame = 0; frame < kFrames; ++frame) {
        // 600 frames of 16 ms move the clock 9.6 s, well short of the 60 s note, so the end is not
        // reached.
        now += 16;
        timer.start();
        // Emitted by hand, so the loop sets the pace; the calls below then deliver the updates and
        // paints it caused, within the timed span.
        Q_EMIT FrameClock::instance().ticked();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        frameMs.append(double(timer.nsecsElapsed()) / 1e6);
    }

    QSet<QObject*> painted;
    for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
        painted.insert(it.key());
    for (QObject* w : painted)
        std::fprintf(stderr, "painted: %s %s\n", w->metaObject()->className(), qPrintable(w->objectName()));
    QTextStream out(stdout);
    out << "voice bubbles: 200, one playing, " << kFrames << " frames\n";
    out << "waveform paints: " << counter.paints.value(playing->wave())
        << ", time paints: " << counter.paints.value(playing->timeView()) << "\n";
    // The stream has its own buffer; flushing keeps these lines ahead of anything printed later.
    out.flush();
    // A see-through child is painted over its parent's own paint of the same area, so the playing
    // bubble itself counts; any other bubble or the window does not.
    const auto others = std::count_if(painted.cbegin(), painted.cend(), [&](QObject* w) {
        auto* widget = qobject_cast<QWidget*>(w);
        // Anything nested in the playing bubble is excused at whatever depth; an object that is
        // not a widget counts as another.
        return !widget || (widget != playing && !playing->isAncestorOf(widget));
    });
    bench::Report report("voice_bench");
    report.samples("frame: tick, progress and repaint",
                   std::vector<double>(frameMs.cbegin(), frameMs.cend()));
    report.value("widgets repainted besides the playing bubble", double(others), 0, "widgets");
    // With no painting at all the count of other widgets would also be zero and look like success.
    if (counter.paints.value(playing->wave()) == 0)
        report.failed("playing bubble's waveform painted", "never painted: the run proves nothing");
    // The hub outlives main's locals, so playback is stopped while the bubbles and `now` still
    // exist.
    hub.stop();
    return report.exitCode();
}
