#include "core/platform.h"
#include "app/quorvane_app.h"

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

    startApp(&window).then([&window](QuorvaneApp*) { window.show(); });
    return app.exec();
}
