// The look pickers against the demo server: Alice signed in, the picker on a plain first page of the
// window (or the name colour page as that page), with what the overlays show.
#pragma once

#include "../shell/shell_fixtures.h"
#include "overlay_probe.h"
#include "task_outcome.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/dialogs.h"

#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace lookpickers {

using testsupport::Outcome;
using testsupport::start;

// A plain page holding `content` at the top, as the first page of the window.
inline QWidget* openOnPage(ShellWindow& w, QWidget* content, QSize size) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    if (content) column->addWidget(content);
    column->addStretch(1);
    if (!w.open(page, size)) return nullptr;
    return page;
}

inline void click(QWidget* widget, QPoint at = QPoint(-1, -1)) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at == QPoint(-1, -1) ? widget->rect().center() : at);
}

inline QString toastText(ShellWindow& w, bool* error = nullptr) {
    OverlayEntry* bar = w.app->overlays()->messageBar();
    auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    if (error) *error = content && content->iconColor() == QColor::fromRgba(kToastErrorIconColor);
    return content ? content->text() : QString();
}

// Light and dark pictures of the window, named <name>_light and <name>_dark.
inline void savePictures(ShellWindow& w, const QString& name) {
    w.setLight(true);
    testsupport::saveScreen(w.window.get(), name + QStringLiteral("_light"));
    w.setLight(false);
    testsupport::saveScreen(w.window.get(), name + QStringLiteral("_dark"));
}

} // namespace lookpickers
