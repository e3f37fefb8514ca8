// The chat look pages (wallpapers, chat settings, the frame editor) in a window with the root view: the
// page pushed over a plain first page, the messages the window shows, the premium sheet and pictures.
#pragma once

#include "../shell/shell_fixtures.h"
#include "core/api.h"
#include "overlay_probe.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/value_slider.h"

#include "test_support.h"
#include <QApplication>
#include <QScrollArea>
#include <QTest>

namespace looktest {

// Scrolls the widget into view, then clicks its middle.
inline void tap(QWidget* widget) {
    testsupport::tapInView(widget);
}

// Presses the slider where the value's thumb stands.
inline void slideTo(ValueSlider* slider, double value) {
    QVERIFY(slider);
    const QPoint at(int(std::lround(slider->xOf(value))), slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
}

struct LookWindow {
    ShellWindow w;

    // The page over a plain first page; no server answers (the premium page finds nothing).
    template <typename Page> Page* open(Page* page, QSize size = {440, 860}) {
        Api::setBaseUrl(kDeadServer);
        if (!w.open(new QWidget, size)) {
            delete page;
            return nullptr;
        }
        w.nav()->push(page);
        w.nav()->finishTransition();
        QApplication::processEvents();
        return page;
    }
    ~LookWindow() {
        w.window.reset();
        Api::resetForTests();
    }

    Navigator* nav() const { return w.nav(); }
    QWidget* top() const { return nav()->top(); }

    QString toastText() const {
        OverlayEntry* bar = w.app->overlays()->messageBar();
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content ? content->text() : QString();
    }
    Glyph toastIcon() const {
        OverlayEntry* bar = w.app->overlays()->messageBar();
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content ? content->icon() : Glyph{};
    }

    // The open premium sheet, or null.
    QWidget* gate() const { return overlayNamed(w.window.get(), QStringLiteral("premiumGate")); }
    // Every text the premium sheet shows, one after another.
    QString gateText() const {
        QStringList texts;
        if (QWidget* sheet = gate())
            for (TextLabel* label : sheet->findChildren<TextLabel*>())
                texts.append(label->text());
        return texts.join(QLatin1Char('\n'));
    }

    // Light and dark pictures of the window.
    void saveBoth(const QString& name) {
        for (const bool light : {true, false}) {
            w.setLight(light);
            nav()->finishTransition();
            QApplication::processEvents();
            w.save(name + (light ? QString() : QStringLiteral("_dark")));
        }
    }
};

} // namespace looktest
