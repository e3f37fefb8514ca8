#include "ui/pull_to_refresh.h"
#include "ui/spinner.h"

#include <QAbstractScrollArea>
#include <QScrollEvent>

namespace {

Spinner* refreshSpinner(QWidget* parent) {
    auto* spinner = new Spinner(
        {.size = 20, .lineWidth = PullToRefresh::kStrokeWidth, .padding = 10, .disc = true}, parent);
    spinner->setObjectName(QStringLiteral("refreshSpinner"));
    return spinner;
}

} // namespace

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> refresh)
    : QObject(area)
    , m_area(area)
    , m_refresh(std::move(refresh))
    , m_spinner(refreshSpinner(area)) {
    m_spinner->hide();
    area->viewport()->installEventFilter(this);
}

void PullToRefresh::trigger() {
    if (m_refreshing || !m_area) return;
    m_refreshing = true;
    m_spinner->move((m_area->width() - m_spinner->width()) / 2, 12);
    m_spinner->show();
    m_spinner->raise();
    if (m_refresh) m_refresh();
}

void PullToRefresh::finish() {
    m_refreshing = false;
    m_spinner->hide();
}

// The kinetic scroller reports how far the list was pulled past its ends; a pull down past the top
// that went far enough refreshes once the finger (or mouse) lets go.
bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Scroll) {
        const auto* scroll = static_cast<QScrollEvent*>(event);
        const double pulled = -scroll->overshootDistance().y();
        if (scroll->scrollState() == QScrollEvent::ScrollStarted) m_pulled = 0;
        m_pulled = std::max(m_pulled, pulled);
        if (scroll->scrollState() == QScrollEvent::ScrollFinished) {
            const bool far = m_pulled >= kPullDistance;
            m_pulled = 0;
            if (far) trigger();
        }
    }
    return QObject::eventFilter(watched, event);
}
