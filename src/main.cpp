#include "app/quorvane_app.h"
#include "ui/app_window.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    // The toolkit's own texts stay English; every text of the product is Russian.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    limitImageCaches();

    QWidget window;
    initDesktopWindow(&window);
    setAppWindow(&window);
    window.resize(1100, 720);

    // A failed start-up shows its error in the window; the process still ends with a failure code.
    bool started = true;
    launchApp(&window, startApp(&window)).then([&started](bool ok) { started = ok; });
    const int code = app.exec();
    return started ? code : 1;
}
