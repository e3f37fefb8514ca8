#include "app/smoke_report.h"

#include "app/quorvane_app.h"
#include "core/api.h"
#include "core/async.h"
#include "core/logging.h"
#include "shell/splash_screen.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace {

QCoro::Task<> writeReport(QString path, QString page) {
    const bool reachable = co_await Api::ping();
    QSaveFile file(path);
    const QString text =
        QStringLiteral("page %1\nserver %2\n")
            .arg(page, reachable ? QStringLiteral("reachable") : QStringLiteral("unreachable"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        qCWarning(lcCore) << "smoke report not written to" << path << file.errorString();
}

// Follows the root navigator until a page other than the splash has been painted, then reports once.
class FirstPageWatch : public QObject {
public:
    FirstPageWatch(QString path, Navigator* navigator)
        : QObject(navigator)
        , m_path(std::move(path))
        , m_navigator(navigator) {
        connect(navigator, &Navigator::stackChanged, this, &FirstPageWatch::followTop);
        // Only while the smoke check runs, and only until the first page is painted.
        qApp->installEventFilter(this);
        followTop();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_reported && paintsThePage(watched)) {
            m_reported = true;
            const QString page = QString::fromLatin1(m_page->metaObject()->className());
            // After the paint is done, not inside it.
            QTimer::singleShot(0, this, [this, page] {
                fireAndForget([path = m_path, page] { return writeReport(path, page); });
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A page covered by its children gets no paint of its own: any paint inside it counts.
    bool paintsThePage(QObject* watched) const {
        auto* widget = qobject_cast<QWidget*>(watched);
        return m_page && widget && (widget == m_page || m_page->isAncestorOf(widget));
    }

    void followTop() {
        QWidget* top = m_navigator ? m_navigator->top() : nullptr;
        m_page = qobject_cast<SplashScreen*>(top) ? nullptr : top;
        if (m_page) m_page->update();
    }

    QString m_path;
    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_page;
    bool m_reported = false;
};

} // namespace

void reportFirstPageForSmoke(QWidget* window) {
    const QString path = qEnvironmentVariable("QUORVANE_SMOKE_FILE");
    if (path.isEmpty() || !window) return;
    if (Navigator* navigator = rootNavigator())
        new FirstPageWatch(path, navigator);
    else
        qCWarning(lcCore) << "smoke report: no root navigator";
}
