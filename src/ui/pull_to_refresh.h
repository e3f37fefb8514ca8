// Pull-to-refresh for a scroll area: dragging the list down past its top by more than the pull
// distance and letting go runs the refresh; a spinner shows at the top while it runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractScrollArea;
class QWidget;

class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr double kPullDistance = 64;
    static constexpr double kStrokeWidth = 2.5;

    // The refresh answers when it has finished through finish().
    PullToRefresh(QAbstractScrollArea* area, std::function<void()> refresh);

    // The refresh ended: the spinner goes.
    void finish();
    bool isRefreshing() const { return m_refreshing; }
    QWidget* spinner() const { return m_spinner; }
    // Runs the refresh as a finished pull would (F5); nothing while one runs.
    void trigger();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> m_area;
    std::function<void()> m_refresh;
    QWidget* m_spinner;
    double m_pulled = 0;
    bool m_refreshing = false;
};
