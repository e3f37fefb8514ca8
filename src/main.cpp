#include "app_state.h"
#include "platform.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QCoro::Task<> start(QWidget* window) {
    co_await AppState::instance().loadPrefs();
    window->show();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Quorvane"), &window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    initDesktopWindow(&window);
    setAppWindow(&window);
    window.resize(1100, 720);

    start(&window);
    return app.exec();
}
