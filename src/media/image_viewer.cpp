/*
 * Shows one picture on a black page, with zoom, drag and a close button. The constructor starts
 * load(), which reads the local copy or fetches the address and puts the picture into the scene; a
 * failure hides the view and lets paintEvent() draw a broken-image sign. Wheel, double click and
 * resize events of the viewport are taken by eventFilter(), which leads to zoomBy() or
 * fitPicture().
 */
#include "media/image_viewer.h"
#include "core/async.h"
#include "core/io/local_files_io.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/media_url.h"
#include "ui/navigator.h"
#include "ui/ui_common.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

namespace {

constexpr double kMinZoom = 1.0;
constexpr double kMaxZoom = 8.0;

} // namespace

ImageViewer::ImageViewer(QString address, std::optional<QString> localPath, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_localPath(std::move(localPath))
    , m_scene(new QGraphicsScene(this))
    , m_view(new QGraphicsView(m_scene, this)) {
    setObjectName(QStringLiteral("imageViewer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus); // Esc comes here
    // The view must not take the focus, or key presses would go to it before keyPressEvent() here.
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setObjectName(QStringLiteral("imageViewerView"));
    m_view->setBackgroundBrush(Qt::black);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("background: black; border: none;"));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setRenderHint(QPainter::SmoothPixmapTransform);
    m_view->viewport()->installEventFilter(this);

    auto* close = new IconButton(
        bold(icons::x),
        [this] {
            if (Navigator* nav = Navigator::of(this)) nav->pop();
        },
        28, this);
    close->setObjectName(QStringLiteral("viewerClose"));
    close->setColor(Qt::white);
    m_close = close;
    fireAndForget(load());
}

QCoro::Task<> ImageViewer::load() {
    QPointer<ImageViewer> self(this);
    QString file;
    if (m_localPath && !m_localPath->isEmpty() && localExists(*m_localPath)) {
        file = *m_localPath;
    } else {
        // A deleted local file falls back to the address.
        const std::optional<QString> fetched = co_await fetchMediaFile(m_address);
        if (!self) co_return;
        file = fetched.value_or(QString());
    }
    QImageReader reader(file);
    // Applies the rotation stored in the file's metadata, as cameras often save pictures unturned.
    reader.setAutoTransform(true);
    const QImage image = file.isEmpty() ? QImage() : reader.read();
    if (image.isNull()) {
        m_failed = true;
        // The view covers the page, so the sign painted by paintEvent() would stay hidden behind
        // it.
        m_view->hide();
        update();
        co_return;
    }
    m_source = file;
    m_item = m_scene->addPixmap(QPixmap::fromImage(image));
    m_item->setTransformationMode(Qt::SmoothTransformation);
    m_scene->setSceneRect(m_item->boundingRect());
    fitPicture();
}

void ImageViewer::fitPicture() {
    if (!m_item) return;
    // Drops any earlier zoom, so a resize returns to the fitted picture too.
    m_view->resetTransform();
    m_view->fitInView(m_item, Qt::KeepAspectRatio);
}

void ImageViewer::zoomBy(double factor) {
    if (!m_item) return;
    const QRectF fitted = m_view->mapFromScene(m_item->boundingRect()).boundingRect();
    const QRectF whole = m_view->viewport()->rect();
    // The zoom is measured against the picture fitted to the page.
    const double current = qMax(fitted.width() / whole.width(), fitted.height() / whole.height());
    // A picture at 7 times the fitted size with a factor of 1.25 would reach 8.75; it is held at
    // 8, so the step is 8/7. At exactly 1, zooming out gives a step of 1 and changes nothing.
    const double next = std::clamp(current * factor, kMinZoom, kMaxZoom);
    if (current <= 0) return;
    const double step = next / current;
    m_view->scale(step, step);
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // One notch in and one notch out cancel each other: 1.25 × 0.8 = 1. The event is consumed,
        // so the view does not scroll as well.
        zoomBy(wheel->angleDelta().y() > 0 ? 1.25 : 0.8);
        return true;
    }
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        fitPicture();
        return true;
    }
    // The view learns its real size only once shown: the fit is made against that size, not before.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) fitPicture();
    return QWidget::eventFilter(watched, event);
}

void ImageViewer::resizeEvent(QResizeEvent*) {
    // Resizing the view resizes its viewport, and that event makes eventFilter() fit the picture
    // again.
    m_view->setGeometry(rect());
    m_close->adjustSize();
    m_close->move(width() - m_close->width() - 8, 8);
    m_close->raise();
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Names this very page for removal, whereas the close button pops without naming one.
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
    event->accept();
}

void ImageViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_failed) paintGlyph(p, QRectF(rect()), bold(icons::imageBroken), withAlpha(Qt::white, 0.54), 60);
}

void openImageViewer(QWidget* context, const QString& address, std::optional<QString> localPath) {
    // Over the whole window: the outermost navigator, not the chat pane the picture sits in.
    Navigator* nav = Navigator::of(context);
    while (Navigator* outer = Navigator::of(nav))
        nav = outer;
    // Checked before the page is made, so without a navigator nothing is created that would need
    // an owner.
    if (!nav) return;
    auto* page = new ImageViewer(address, std::move(localPath));
    nav->push(page, {}, RouteOptions{.transition = QStringLiteral("none")});
}
