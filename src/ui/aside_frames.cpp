#include "ui/aside_frames.h"
#include "ui/painting.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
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
    qint64* cost; // how long the last drawing took, in nanoseconds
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

// A batch outlives the call that drew it: a helper that wakes after every job was taken finds it empty
// and lets it go.
struct Batch {
    std::vector<Job> jobs; // let go on the UI thread once all are drawn: their drawings hold its values
    size_t count = 0;
    std::atomic<size_t> next{0};
    std::atomic<int> finished{0};
};

void drawTaken(Batch& batch) {
    for (size_t i = batch.next.fetch_add(1); i < batch.count; i = batch.next.fetch_add(1)) {
        Job& job = batch.jobs[i];
        QElapsedTimer took;
        took.start();
        job.image->fill(Qt::transparent);
        QPainter painter(job.image);
        job.draw(painter);
        painter.end();
        *job.cost = took.nsecsElapsed();
        batch.finished.fetch_add(1, std::memory_order_release);
        batch.finished.notify_all();
    }
}

// Waits until every job is drawn. A woken thread may take milliseconds to run again, so the UI thread
// keeps asking for a while (a frame's jobs take about a millisecond each) before it sleeps.
void waitForAll(Batch& batch) {
    const int count = int(batch.count);
    QElapsedTimer asking;
    asking.start();
    int seen = batch.finished.load(std::memory_order_acquire);
    while (seen < count && asking.nsecsElapsed() < 4'000'000) {
        std::this_thread::yield();
        seen = batch.finished.load(std::memory_order_acquire);
    }
    while (seen < count) {
        batch.finished.wait(seen, std::memory_order_acquire);
        seen = batch.finished.load(std::memory_order_acquire);
    }
}

// Draws every job on the worker pool, a few threads taking the next job in turn, and waits for the jobs,
// not for the threads: one that wakes late finds nothing left. The raster engine's own splitting uses the
// same pool; it keeps fills made inside it whole.
void drawOnPool(std::vector<Job> jobs) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool keeps its threads: each holds the font engines and laid-out texts of what it drew, which
    // a new thread would make again on its first frame.
    pool->setExpiryTimeout(-1);
    auto batch = std::make_shared<Batch>();
    batch->jobs = std::move(jobs);
    batch->count = batch->jobs.size();
    const int helpers = std::clamp(int(batch->count), 1, std::max(1, pool->maxThreadCount()));
    for (int i = 0; i < helpers; ++i) {
        QRunnable* helper = QRunnable::create([batch] {
            takeOver();
            drawTaken(*batch);
        });
        handOver();
        pool->start(helper, 1);
    }
    waitForAll(*batch);
    batch->jobs.clear();
}

} // namespace

AsideFrame::AsideFrame(QWidget* view, Prepare prepare)
    : m_view(view)
    , m_prepare(std::move(prepare)) {
    liveFrames().push_back(this);
}

AsideFrame::~AsideFrame() {
    std::erase(liveFrames(), this);
}

void AsideFrame::invalidate() {
    m_stale = true;
}

void AsideFrame::release() {
    m_image = QImage();
    m_stale = true;
}

void AsideFrame::prepare() {
    const qreal ratio = std::max<qreal>(1.0, m_view->devicePixelRatioF());
    if (isDue(ratio)) drawDue(this, ratio, true);
}

QSize AsideFrame::pixels(qreal ratio) const {
    return {int(std::ceil(m_view->width() * ratio)), int(std::ceil(m_view->height() * ratio))};
}

bool AsideFrame::isDue(qreal ratio) const {
    return m_stale || m_image.devicePixelRatio() != ratio || m_image.size() != pixels(ratio);
}

void AsideFrame::paint(QPainter& painter) {
    const qreal ratio = paintTargetRatio(painter);
    if (isDue(ratio)) drawDue(this, ratio, false);
    if (!m_image.isNull()) painter.drawImage(QPointF(0, 0), m_image);
}

void AsideFrame::drawDue(AsideFrame* asked, qreal ratio, bool alone) {
    std::vector<Job> jobs;
    for (AsideFrame* frame : liveFrames()) {
        if (frame != asked && (alone || !(frame->m_stale && inView(frame->m_view)))) continue;
        const QSize size = frame->pixels(ratio);
        if (size.isEmpty()) continue;
        if (frame->m_image.size() != size || frame->m_image.devicePixelRatio() != ratio) {
            frame->m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            if (frame->m_image.isNull()) continue;
            frame->m_image.setDevicePixelRatio(ratio);
        }
        jobs.push_back({&frame->m_image, frame->m_prepare(ratio), &frame->m_cost});
        frame->m_stale = false;
    }
    if (jobs.empty()) return;
    // The dearest first, as they cost last time, so the last job to start is a cheap one.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return *a.cost > *b.cost; });
    ++batchCount;
    frameCount += int(jobs.size());
    drawOnPool(std::move(jobs));
}

int AsideFrame::batchesDrawn() {
    return batchCount;
}

int AsideFrame::framesDrawn() {
    return frameCount;
}
