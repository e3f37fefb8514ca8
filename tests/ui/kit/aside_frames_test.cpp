#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/aside_frames.h"
#include "ui/halo.h"

#include <QMutex>
#include <QPainter>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>

namespace {

// A view whose picture is one colour per step of its clock, drawn aside.
class Swatch : public QWidget {
public:
    explicit Swatch(QWidget* parent)
        : QWidget(parent)
        , m_frame(this, [this](qreal ratio) {
            ++prepared;
            lastRatio = ratio;
            const QColor colour = QColor::fromRgba(colourOf(m_step));
            return [this, colour, gate = gate](QPainter& painter) {
                {
                    QMutexLocker locked(&m_lock);
                    m_threads.insert(QThread::currentThread());
                }
                if (gate) gate->acquire();
                painter.fillRect(QRectF(0, 0, width(), height()), colour);
                ++drawings;
            };
        }) {
        setFixedSize(40, 30);
    }

    static QRgb colourOf(int step) { return QColor::fromHsv((step * 47) % 360, 200, 220).rgba(); }

    void step() {
        ++m_step;
        m_frame.invalidate();
        update();
    }
    void release() { m_frame.release(); }
    QRgb colour() const { return colourOf(m_step); }
    bool drewOnUiThread() {
        QMutexLocker locked(&m_lock);
        return m_threads.contains(QThread::currentThread());
    }

    int prepared = 0;
    qreal lastRatio = 0;
    QSemaphore* gate = nullptr; // when set, each drawing waits for it to be released once
    std::atomic<int> drawings = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_frame.paint(painter);
    }

private:
    AsideFrame m_frame;
    int m_step = 0;
    QMutex m_lock;
    QSet<QThread*> m_threads;
};

struct Board {
    QWidget host;
    Swatch* first = new Swatch(&host);
    Swatch* second = new Swatch(&host);
    Swatch* hidden = new Swatch(&host);
    Swatch* outside = new Swatch(&host); // placed past the host's edge: never in view

    Board() {
        host.resize(200, 100);
        first->move(10, 10);
        second->move(60, 10);
        hidden->move(110, 10);
        hidden->hide();
        outside->move(400, 10);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
    }
    QList<Swatch*> all() const { return {first, second, hidden, outside}; }
};

QRgb centreOf(const QImage& image, const QWidget* view) {
    return image.pixel(view->geometry().center());
}

} // namespace

// Moving pictures are drawn together on worker threads by the first of them painted in a frame; each is
// drawn once per change, at the pixel ratio it is shown at, and only while it can be seen.
class AsideFrameTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFirstPaintDrawsEveryStaleViewInSight() {
        Board board;
        for (Swatch* view : board.all())
            view->step();
        for (Swatch* view : board.all())
            view->prepared = 0;
        const int batches = AsideFrame::batchesDrawn();
        const QImage shown = board.host.grab().toImage();
        QCOMPARE(AsideFrame::batchesDrawn(), batches + 1);
        QCOMPARE(board.first->prepared, 1);
        QCOMPARE(board.second->prepared, 1);
        QCOMPARE(board.hidden->prepared, 0);
        QCOMPARE(board.outside->prepared, 0);
        QVERIFY(!board.first->drewOnUiThread());
        QCOMPARE(centreOf(shown, board.first), board.first->colour());
        QCOMPARE(centreOf(shown, board.second), board.second->colour());
    }

    // A tick of the animation clock starts the pictures it made stale before anything is painted; the paint
    // that follows only copies them.
    void aTickStartsTheStalePicturesAtOnce() {
        Board board;
        AnimClock::instance().setManualForTests(true);
        AnimController running(1000);
        running.repeat();
        QObject context;
        QObject::connect(&AnimClock::instance(), &AnimClock::ticked, &context, [&board] {
            for (Swatch* view : board.all())
                view->step();
        });
        for (Swatch* view : board.all())
            view->prepared = 0;
        const int batches = AsideFrame::batchesDrawn();
        AnimClock::instance().advanceForTests(16, 16);
        QCOMPARE(AsideFrame::batchesDrawn(), batches + 1);
        QCOMPARE(board.first->prepared, 1);
        QCOMPARE(board.second->prepared, 1);
        QCOMPARE(board.hidden->prepared, 0);
        QCOMPARE(board.outside->prepared, 0);
        const QImage shown = board.host.grab().toImage();
        QCOMPARE(AsideFrame::batchesDrawn(), batches + 1);
        QCOMPARE(centreOf(shown, board.second), board.second->colour());
        running.stop();
        AnimClock::instance().setManualForTests(false);
    }

    void aPictureIsDrawnOncePerChange() {
        Board board;
        board.host.grab();
        board.first->prepared = board.second->prepared = 0;
        const int frames = AsideFrame::framesDrawn();
        board.host.grab();
        board.first->repaint();
        QCOMPARE(AsideFrame::framesDrawn(), frames); // copies only

        board.second->step();
        const QImage shown = board.host.grab().toImage();
        QCOMPARE(board.first->prepared, 0);
        QCOMPARE(board.second->prepared, 1);
        QCOMPARE(centreOf(shown, board.second), board.second->colour());

        board.first->release();
        board.host.grab();
        QCOMPARE(board.first->prepared, 1);
    }

    void aSharperTargetDrawsItAgainAtItsRatio() {
        Board board;
        board.host.grab();
        board.first->prepared = 0;
        QImage sharp(board.host.size() * 2, QImage::Format_ARGB32_Premultiplied);
        sharp.setDevicePixelRatio(2);
        sharp.fill(Qt::transparent);
        const int batches = AsideFrame::batchesDrawn();
        board.host.render(&sharp);
        QCOMPARE(board.first->prepared, 1);
        QCOMPARE(board.first->lastRatio, 2.0);
        // Every device pixel of the view is its colour: the picture was made at the target's pixels.
        const QRect pixels(board.first->pos() * 2, board.first->size() * 2);
        QCOMPARE(sharp.pixel(pixels.topLeft()), board.first->colour());
        QCOMPARE(sharp.pixel(pixels.bottomRight()), board.first->colour());
        QVERIFY(sharp.pixel(pixels.bottomRight() + QPoint(1, 1)) != board.first->colour());
        // Both views were drawn at that ratio together.
        QCOMPARE(board.second->lastRatio, 2.0);
        QCOMPARE(AsideFrame::batchesDrawn(), batches + 1);
        // The clock's next tick draws them at the ratio they were last drawn at.
        AnimClock::instance().setManualForTests(true);
        AnimController running(1000);
        running.repeat();
        QObject context;
        QObject::connect(&AnimClock::instance(), &AnimClock::ticked, &context,
                         [&board] { board.second->step(); });
        board.second->lastRatio = 0;
        AnimClock::instance().advanceForTests(16, 16);
        QCOMPARE(board.second->lastRatio, 2.0);
        running.stop();
        AnimClock::instance().setManualForTests(false);
    }

    // A picture started with the others but not painted in that pass may still be drawn when the next
    // event comes; the event waits for it, since events are what change views.
    void theNextEventWaitsForPicturesStillDrawn() {
        Board board;
        board.host.grab();
        QSemaphore gate;
        board.second->gate = &gate;
        board.second->setUpdatesEnabled(false); // in sight, but not painted
        board.second->drawings = 0;
        board.first->step();
        board.second->step();
        board.first->repaint(); // starts both
        QCOMPARE(board.second->drawings.load(), 0);
        std::thread opener([&gate] {
            // Real time: the UI thread is blocked inside the event, so only another thread can let the
            // drawing go; letting it go a little later only makes a gate that did not wait show up surely.
            QThread::msleep(50);
            gate.release();
        });
        QEvent nudge(QEvent::User);
        QCoreApplication::sendEvent(&board.host, &nudge);
        QCOMPARE(board.second->drawings.load(), 1);
        opener.join();
        board.second->gate = nullptr;
    }

    // A halo whose target draws the part under itself paints only around the target, as before.
    void aCoveredHaloPaintsOnlyAroundItsTarget() {
        QWidget host;
        host.resize(120, 120);
        auto* target = new QWidget(&host);
        target->setGeometry(40, 40, 40, 40);
        auto* halo = new Halo(target, 20, [](QPainter& painter, const QRectF& square) {
            painter.fillRect(square.adjusted(-20, -20, 20, 20), Qt::red);
        });
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        const auto redAt = [&](QPoint at) { return host.grab().toImage().pixelColor(at) == QColor(Qt::red); };
        QVERIFY(redAt(QPoint(60, 60)));
        QVERIFY(redAt(QPoint(30, 60)));
        halo->setCoveredByTarget(true);
        QVERIFY(!redAt(QPoint(60, 60)));
        QVERIFY(redAt(QPoint(30, 60)));
        QVERIFY(redAt(QPoint(70, 85)));
        halo->setCoveredByTarget(false);
        QVERIFY(redAt(QPoint(60, 60)));
    }

    // A view that holds the lent halos beside it in its own picture: they skip its rectangle, unless
    // something else stacked between them shows there, or it stops holding them.
    void aCoverHoldsTheHalosLentToIt() {
        QWidget host;
        host.resize(200, 120);
        auto* cover = new QWidget(&host);
        cover->setGeometry(90, 40, 40, 40);
        auto* target = new QWidget(&host);
        target->setGeometry(40, 40, 40, 40);
        const auto red = [](QPainter& painter, const QRectF& square) {
            painter.fillRect(square.adjusted(-20, -20, 20, 20), Qt::red);
        };
        auto* halo = new Halo(target, 20, red);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        const auto redAt = [&](QPoint at) { return host.grab().toImage().pixelColor(at) == QColor(Qt::red); };
        QVERIFY(redAt(QPoint(95, 60)));
        Halo::setCover(cover, true);
        // Not lent: the halo paints into the cover as before.
        QVERIFY(Halo::lentTo(cover).isEmpty());
        QVERIFY(redAt(QPoint(95, 60)));
        halo->setLend([red] { return Halo::PaintFn(red); });
        const QList<Halo::Lent> lent = Halo::lentTo(cover);
        QCOMPARE(lent.size(), 1);
        QVERIFY(lent.first().above); // the halo stacks under its target, made after the cover
        QCOMPARE(lent.first().target, QRectF(-50, 0, 40, 40));
        QVERIFY(!redAt(QPoint(95, 60)));
        QVERIFY(redAt(QPoint(85, 60)));
        // A view between them where they meet keeps the halo painted where it is.
        auto* between = new QWidget(&host);
        between->setGeometry(92, 50, 4, 4);
        between->stackUnder(halo);
        between->show();
        QVERIFY(Halo::lentTo(cover).isEmpty());
        QVERIFY(redAt(QPoint(95, 70)));
        delete between;
        QCOMPARE(Halo::lentTo(cover).size(), 1);
        Halo::setCover(cover, false);
        QVERIFY(Halo::lentTo(cover).isEmpty());
        QVERIFY(redAt(QPoint(95, 60)));
    }
};

QUORVANE_TEST(AsideFrameTest)
#include "aside_frames_test.moc"
