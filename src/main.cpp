#include "app/quorvane_app.h"
#include "app/smoke_report.h"
#include "core/async.h"
#include "ui/app_window.h"
#ifdef QUORVANE_TEST_STEPS
#include "app/test_steps.h"
#endif

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    // Numbers and dates keep one fixed format; the toolkit's own texts are translated by the start-up.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    quitOnTermination();

    limitImageCaches();

    auto window = std::make_unique<QWidget>();
    initDesktopWindow(window.get());
    setAppWindow(window.get());
    window->resize(1100, 720);

    // A failed start-up shows its error in the window; the process still ends with a failure code.
    bool started = true;
    const QPointer<QWidget> shown = window.get();
    fireAndForget([&started, shown]() -> QCoro::Task<> {
        started = co_await launchApp(shown, startApp(shown));
        if (started) reportFirstPageForSmoke(shown);
#ifdef QUORVANE_TEST_STEPS
        if (started && shown) runTestSteps(shown);
#endif
    });
    const int code = app.exec();
    endApp(std::move(window));
    return started ? code : 1;
}
