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
#include <latch>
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

// Draws every job on the worker pool, a few threads taking the next job in turn, and waits for them.
// The raster engine's own splitting uses the same pool; it keeps fills made inside it whole.
void drawOnPool(std::vector<Job>& jobs) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool keeps its threads: each holds the font engines and laid-out texts of what it drew, which
    // a new thread would make again on its first frame.
    pool->setExpiryTimeout(-1);
    const int helpers = std::clamp(int(jobs.size()), 1, std::max(1, pool->maxThreadCount()));
    std::atomic<size_t> next{0};
    std::latch done(helpers);
    for (int i = 0; i < helpers; ++i) {
        std::function<void()> work = [&jobs, &next, &done] {
            takeOver();
            for (size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) {
                Job& job = jobs[i];
                QElapsedTimer took;
                took.start();
                job.image->fill(Qt::transparent);
                QPainter painter(job.image);
                job.draw(painter);
                painter.end();
                *job.cost = took.nsecsElapsed();
            }
            done.count_down();
        };
        handOver();
        pool->start(std::move(work), 1);
    }
    done.wait();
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
    drawOnPool(jobs);
}

int AsideFrame::batchesDrawn() {
    return batchCount;
}

int AsideFrame::framesDrawn() {
    return frameCount;
}
