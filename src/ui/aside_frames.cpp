#include "ui/aside_frames.h"
#include "core/process_wide.h"
#include "ui/anim_clock.h"
#include "ui/painting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Every live frame; touched on the UI thread only.
std::vector<AsideFrame*>& liveFrames() {
    static std::vector<AsideFrame*> frames;
    return frames;
}

int batchCount = 0;
int frameCount = 0;

bool inView(const QWidget* view) {
    return view->isVisible() && !view->visibleRegion().isEmpty();
}

struct Job {
    QImage* image;
    AsideFrame::Draw draw;
};

// The pool's own locks are out of the thread checker's sight, so the hand-over of the jobs is told to it,
// at a place a worker can name before it reads anything it was given.
#if defined(__SANITIZE_THREAD__)
char handOverMark;
void handOver() {
    __tsan_release(&handOverMark);
}
void takeOver() {
    __tsan_acquire(&handOverMark);
}
#else
void handOver() {}
void takeOver() {}
#endif

} // namespace

// A batch outlives the call that started it: its views wait for their own pictures as they are painted,
// and a helper that wakes after every job was taken finds it empty and lets it go.
struct AsideFrame::Batch {
    std::vector<Job> jobs; // let go on the UI thread once all are drawn: their drawings hold its values
    size_t count = 0;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<size_t> next{0};
    std::atomic<int> finished{0};
};

namespace {

std::atomic<qint64> drawingCpuNs{0};

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void drawTaken(AsideFrame::Batch& batch) {
    for (size_t i = batch.next.fetch_add(1); i < batch.count; i = batch.next.fetch_add(1)) {
        Job& job = batch.jobs[i];
        const qint64 started = threadCpuNs();
        job.image->fill(Qt::transparent);
        QPainter painter(job.image);
        job.draw(painter);
        painter.end();
        drawingCpuNs.fetch_add(threadCpuNs() - started, std::memory_order_relaxed);
        batch.done[i].store(true, std::memory_order_release);
        batch.finished.fetch_add(1, std::memory_order_release);
        batch.finished.notify_all();
    }
}

// Waits until `ready` holds. A sleeping thread may take a while to run again once woken, so the UI thread
// asks for a moment first (jobs end every few hundred microseconds); not longer, as on a machine with few
// cores its asking takes the time the helpers draw in.
template <class Ready> void waitUntil(AsideFrame::Batch& batch, Ready ready) {
    QElapsedTimer asking;
    asking.start();
    while (!ready() && asking.nsecsElapsed() < 300'000)
        std::this_thread::yield();
    for (int seen = batch.finished.load(std::memory_order_acquire); !ready();
         seen = batch.finished.load(std::memory_order_acquire))
        batch.finished.wait(seen, std::memory_order_acquire);
}

void waitForAll(AsideFrame::Batch& batch) {
    waitUntil(batch, [&batch] { return batch.finished.load(std::memory_order_acquire) == int(batch.count); });
    batch.jobs.clear();
}

void waitForJob(AsideFrame::Batch& batch, size_t job) {
    waitUntil(batch, [&batch, job] { return batch.done[job].load(std::memory_order_acquire); });
}

void finishLastBatch();

// While a batch may still draw, the UI thread's next event other than a paint waits for it first: the
// drawings read their views, and an event is what changes a view. Views painted in the same pass wait
// for their own pictures as they are painted. The batch is waited for at the end of the process too, so
// its drawings let their values go while the application is still there.
class BatchFence : public QObject {
public:
    std::shared_ptr<AsideFrame::Batch> last; // the batch drawn last; the next one waits for it first

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A window's update request only paints.
        if (event->type() != QEvent::Paint && event->type() != QEvent::UpdateRequest) finishLastBatch();
        return false;
    }
};

BatchFence& batchFence() {
    static const auto fence = processwide::keep(new BatchFence, [](BatchFence&) { finishLastBatch(); });
    return *fence;
}

std::shared_ptr<AsideFrame::Batch>& lastBatch() {
    return batchFence().last;
}

void finishLastBatch() {
    const std::shared_ptr<AsideFrame::Batch> last = std::exchange(lastBatch(), nullptr);
    if (!last) return;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(&batchFence());
    waitForAll(*last);
}

// Starts the batch's jobs on the worker pool, a few threads taking the next job in turn; the jobs are
// waited for, not the threads: one that wakes late finds nothing left. The raster engine's own splitting
// uses the same pool; it keeps fills made inside it whole.
void startOnPool(const std::shared_ptr<AsideFrame::Batch>& batch) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool keeps its threads: each holds the font engines and laid-out texts of what it drew, which
    // a new thread would make again on its first frame.
    pool->setExpiryTimeout(-1);
    batch->count = batch->jobs.size();
    batch->done = std::make_unique<std::atomic<bool>[]>(batch->count);
    // Past two cores one is left to the UI thread, which paints the rest of the window meanwhile; with two,
    // both draw, or the pictures would wait for one helper.
    const int threads = std::max(1, QThread::idealThreadCount());
    const int helpers = std::clamp(int(batch->count), 1, std::max(1, threads > 2 ? threads - 1 : threads));
    // The raster engine hands the UI thread's large fills to this same pool and waits for them: a thread is
    // kept free for those, or the UI thread would wait until the helpers have drawn the whole batch.
    if (pool->maxThreadCount() < helpers + 1) pool->setMaxThreadCount(helpers + 1);
    for (int i = 0; i < helpers; ++i) {
        QRunnable* helper = QRunnable::create([batch] {
            takeOver();
            drawTaken(*batch);
        });
        handOver();
        pool->start(helper, 1);
    }
}

} // namespace

AsideFrame::AsideFrame(QWidget* view, Prepare prepare)
    : m_view(view)
    , m_prepare(std::move(prepare)) {
    [[maybe_unused]] static const bool startsOnTicks = [] {
        QObject::connect(&AnimClock::instance(), &AnimClock::moved, &batchFence(),
                         &AsideFrame::drawStaleInView);
        return true;
    }();
    liveFrames().push_back(this);
}

AsideFrame::~AsideFrame() {
    settle();
    std::erase(liveFrames(), this);
}

void AsideFrame::settle() {
    if (!m_batch) return;
    waitForJob(*m_batch, m_job);
    m_batch.reset();
}

void AsideFrame::invalidate() {
    m_stale = true;
}

void AsideFrame::release() {
    settle();
    m_image = QImage();
    m_stale = true;
}

void AsideFrame::prepare() {
    const qreal ratio = std::max<qreal>(1.0, m_view->devicePixelRatioF());
    settle();
    if (isDue(ratio)) drawDue(this, ratio, true);
    settle();
}

QSize AsideFrame::pixels(qreal ratio) const {
    return {int(std::ceil(m_view->width() * ratio)), int(std::ceil(m_view->height() * ratio))};
}

bool AsideFrame::isDue(qreal ratio) const {
    return m_stale || m_image.devicePixelRatio() != ratio || m_image.size() != pixels(ratio);
}

void AsideFrame::paint(QPainter& painter) {
    const qreal ratio = paintTargetRatio(painter);
    settle();
    if (isDue(ratio)) drawDue(this, ratio, false);
    settle();
    if (!m_image.isNull()) painter.drawImage(QPointF(0, 0), m_image);
}

void AsideFrame::drawDue(AsideFrame* asked, qreal ratio, bool alone) {
    // Pictures are made anew only once no worker draws into them.
    finishLastBatch();
    // The asked picture first, as it is copied right away; then in the order views are painted, so the
    // UI thread paints on while the others are drawn.
    std::vector<std::pair<AsideFrame*, qreal>> due{{asked, ratio}};
    for (AsideFrame* frame : liveFrames())
        if (!alone && frame != asked && frame->isDue(ratio) && inView(frame->m_view))
            due.emplace_back(frame, ratio);
    startBatch(due);
}

void AsideFrame::drawStaleInView() {
    // At the ratio each picture was last drawn at (painted into a picture of another ratio, its view's
    // frames follow it), else at its screen's.
    std::vector<std::pair<AsideFrame*, qreal>> due;
    for (AsideFrame* frame : liveFrames())
        if (frame->m_stale && inView(frame->m_view))
            due.emplace_back(frame, frame->m_image.isNull()
                                        ? std::max<qreal>(1.0, frame->m_view->devicePixelRatioF())
                                        : frame->m_image.devicePixelRatio());
    if (due.empty()) return;
    finishLastBatch();
    startBatch(due);
}

void AsideFrame::startBatch(const std::vector<std::pair<AsideFrame*, qreal>>& due) {
    auto batch = std::make_shared<Batch>();
    for (const auto& [frame, ratio] : due) {
        const QSize size = frame->pixels(ratio);
        if (size.isEmpty()) continue;
        if (frame->m_image.size() != size || frame->m_image.devicePixelRatio() != ratio) {
            frame->m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            if (frame->m_image.isNull()) continue;
            frame->m_image.setDevicePixelRatio(ratio);
        }
        frame->m_batch = batch;
        frame->m_job = batch->jobs.size();
        frame->m_stale = false;
        batch->jobs.push_back({&frame->m_image, frame->m_prepare(ratio)});
    }
    if (batch->jobs.empty()) return;
    ++batchCount;
    frameCount += int(batch->jobs.size());
    startOnPool(batch);
    lastBatch() = batch;
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(&batchFence());
}

int AsideFrame::batchesDrawn() {
    return batchCount;
}

int AsideFrame::framesDrawn() {
    return frameCount;
}

double AsideFrame::drawingCpuMs() {
    return drawingCpuNs.load(std::memory_order_relaxed) / 1e6;
}
