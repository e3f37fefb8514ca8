// Shared pieces of the UI kit tests: theme switching, a page that paints the theme's background,
// and checks of what a person would see (nothing cut off, nothing on top of something else).
#pragma once

#include "core/app_state.h"
#include "test_support.h"
#include "ui/halo.h"
#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace kit {

inline void useTheme(Brightness brightness, QRgb accent = 0) {
    AppState& s = AppState::instance();
    Theme::setCurrent(buildTheme(accent ? accent : s.accent(), brightness));
}

inline QString themeName(Brightness brightness) {
    return brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// A page in the theme's background colour.
class Page : public QWidget {
public:
    explicit Page(QWidget* parent = nullptr)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Theme::current().background);
    }
};

// Shows the widget at a size and lets layouts and first paints settle.
inline void showAt(QWidget* widget, int width, int height = 0) {
    widget->resize(width, height > 0 ? height : std::max(1, widget->heightForWidth(width)));
    if (height <= 0 && widget->heightForWidth(width) <= 0) widget->adjustSize();
    widget->show();
    QApplication::processEvents();
    if (height <= 0) {
        const int wanted =
            widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        if (wanted > 0) widget->resize(width, wanted);
    }
    QApplication::processEvents();
    testsupport::waitExposed(widget);
    testsupport::settle();
}

inline bool isInternal(const QWidget* w) {
    return qobject_cast<const QScrollBar*>(w) || w->objectName().startsWith(QLatin1String("qt_")) ||
           dynamic_cast<const Halo*>(w);
}

// Every visible widget under root lies inside its parent, and no two visible siblings overlap.
// Scrolled content (inside a scroll area's viewport) and `skip` parents are not checked below them.
inline QStringList layoutFaults(QWidget* root, const QList<const QWidget*>& skip = {}) {
    QStringList faults;
    auto describe = [](const QWidget* w) {
        return QStringLiteral("%1 '%2' at %3,%4 %5x%6")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName())
            .arg(w->x())
            .arg(w->y())
            .arg(w->width())
            .arg(w->height());
    };
    std::function<void(QWidget*)> visit = [&](QWidget* parent) {
        if (skip.contains(parent)) return;
        if (parent->objectName() == QLatin1String("qt_scrollarea_viewport")) return;
        QList<QWidget*> children;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || !w->isVisible() || w->isWindow() || isInternal(w)) continue;
            children.append(w);
        }
        for (QWidget* w : children) {
            if (!parent->rect().contains(w->geometry()))
                faults << QStringLiteral("%1 sticks out of %2").arg(describe(w), describe(parent));
            // (A scroll area scrolls whatever does not fit.)
            if (!w->hasHeightForWidth() && !qobject_cast<QAbstractScrollArea*>(w) &&
                w->height() < w->minimumSizeHint().height())
                faults << QStringLiteral("%1 is lower than it needs (%2)")
                              .arg(describe(w))
                              .arg(w->minimumSizeHint().height());
            if (w->hasHeightForWidth() && w->height() < w->heightForWidth(w->width()))
                faults << QStringLiteral("%1 cuts its content (needs %2)")
                              .arg(describe(w))
                              .arg(w->heightForWidth(w->width()));
        }
        for (int i = 0; i < children.size(); ++i)
            for (int j = i + 1; j < children.size(); ++j)
                if (children[i]->geometry().intersects(children[j]->geometry()))
                    faults
                        << QStringLiteral("%1 overlaps %2").arg(describe(children[i]), describe(children[j]));
        for (QWidget* w : children)
            visit(w);
    };
    visit(root);
    return faults;
}

// Shadows and glows cut off by the widget they sit in: a halo whose visible pixels reach past its
// parent's edge shows a hard border where it ends. Section cards clip their rows on purpose.
inline QStringList cutShadows(QWidget* root, int visibleAlpha = 6) {
    QStringList faults;
    for (Halo* halo : root->findChildren<Halo*>()) {
        QWidget* parent = halo->parentWidget();
        if (!halo->isVisible() || !parent || parent->inherits("SectionCard")) continue;
        const QImage image = halo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const double ratio = image.width() / double(std::max(1, halo->width()));
        const QRectF inside = QRectF(parent->rect().translated(-halo->pos()));
        int cut = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) > visibleAlpha && !inside.contains(QPointF(x + 0.5, y + 0.5) / ratio))
                    ++cut;
        }
        if (cut == 0) continue;
        // The halo is stacked right under the widget that casts it.
        const QObjectList& siblings = parent->children();
        const qsizetype at = siblings.indexOf(halo);
        const QObject* owner = at + 1 < siblings.size() ? siblings.at(at + 1) : halo;
        faults << QStringLiteral("the shadow of %1 is cut off by %2 '%3' (%4 pixels)")
                      .arg(QString::fromLatin1(owner->metaObject()->className()),
                           QString::fromLatin1(parent->metaObject()->className()), parent->accessibleName())
                      .arg(cut);
    }
    return faults;
}

// How many pixels of the image differ clearly from the colour.
inline int pixelsUnlike(const QImage& image, const QColor& colour, int tolerance = 24) {
    int count = 0;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = line[x];
            if (std::abs(qRed(px) - colour.red()) > tolerance ||
                std::abs(qGreen(px) - colour.green()) > tolerance ||
                std::abs(qBlue(px) - colour.blue()) > tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace kit
