// The picture of a view drawn afresh on every animation frame, drawn on the worker pool together with
// those of the other such views, then copied by the view.
//
// The raster engine splits every large fill made on the UI thread across the worker pool and waits for
// it; for pictures of a few hundred pixels the hand-offs cost more than the fills. Inside a pool thread a
// fill stays where it is, and the pictures of many views are drawn side by side: the first of them
// painted in a frame starts every stale one in view, and each view waits for its own picture when it is
// painted, so the UI thread paints the rest of the window meanwhile. When the animation clock moves, the
// pictures it made stale start at once, while the UI thread goes on to the paint.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QWidget;

class AsideFrame {
public:
    // Draws one frame on a worker thread into a transparent picture of the view's size, at the painter's
    // origin, while the UI thread paints other views. It may read values taken by `Prepare` and members
    // of the view that the UI thread changes only when handling an event: the next event other than a
    // paint waits for every drawing under way. Caches it fills must be safe to share between threads.
    using Draw = std::function<void(QPainter&)>;
    // Runs on the UI thread when the frame is due, for a picture of that pixel ratio; takes what the frame
    // shows (a phase, a look) and answers its drawing.
    using Prepare = std::function<Draw(qreal ratio)>;

    AsideFrame(QWidget* view, Prepare prepare);
    ~AsideFrame();
    AsideFrame(const AsideFrame&) = delete;
    AsideFrame& operator=(const AsideFrame&) = delete;

    // What the picture shows changed: it is drawn again before it is next copied.
    void invalidate();
    // Copies the picture at the painter's origin. A stale picture, or one made for another pixel ratio, is
    // drawn first, together with every other stale one whose view can be seen.
    void paint(QPainter& painter);
    // Lets the picture go (its view stopped moving or was hidden); the next paint draws it again.
    void release();
    // Draws the picture now, alone, at the view's own pixel ratio when it is due: a view about to scroll in
    // makes what its frames are drawn from (sprites, layers, fonts) while the list is idle, not in the
    // frame that shows it.
    void prepare();

    // How many times pictures were drawn together so far, and how many pictures that drew.
    static int batchesDrawn();
    static int framesDrawn();
    // Processor time the worker threads spent drawing pictures so far (pictures of every batch).
    static double drawingCpuMs();

    struct Batch;

private:
    bool isDue(qreal ratio) const;
    QSize pixels(qreal ratio) const;
    // Draws `asked`, and unless `alone` every other frame in view due at that ratio, at that ratio.
    static void drawDue(AsideFrame* asked, qreal ratio, bool alone);
    // Draws every stale frame in view, each at the ratio it was last drawn at (its screen's at first).
    static void drawStaleInView();
    // Draws these frames, each at its ratio, together on the worker pool.
    static void startBatch(const std::vector<std::pair<AsideFrame*, qreal>>& due);
    // Waits for this picture's drawing, if one is under way.
    void settle();

    QWidget* m_view;
    Prepare m_prepare;
    QImage m_image;
    bool m_stale = true;
    std::shared_ptr<Batch> m_batch; // the batch drawing this picture, until it is waited for
    size_t m_job = 0;
};
