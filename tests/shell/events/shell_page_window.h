// A root view in a shown, active window whose only page stands in for the home shell.
#pragma once

#include "app/quorvane_app.h"
#include "test_support.h"
#include "ui/page.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

struct ShellPageWindow {
    std::unique_ptr<QWidget> window;
    QuorvaneApp* app = nullptr;
    QPointer<Page> shell;

    // False when the window never became active.
    bool open(QSize size) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        shell = new Page();
        app = new QuorvaneApp(shell);
        box->addWidget(app);
        window->show();
        window->activateWindow();
        return testsupport::waitActive(window.get());
    }
};
