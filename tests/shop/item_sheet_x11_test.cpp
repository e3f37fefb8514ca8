// The item sheet as a real X11 window lays it out the first time it opens in a wide window: the try-on,
// then the name and its facts under it, and the price with the main button in view without scrolling.
#include "gifts/gift_sheet_column.h"
#include "item_sheet_fixture.h"
#include "shop/try_on.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/text_label.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace sheettest;

namespace {

// Where the widget stands in the scroll area's view, top to bottom.
QRect inView(QWidget* widget, QScrollArea* area) {
    return QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
}

} // namespace

class ItemSheetX11Test : public QObject {
    Q_OBJECT
    SheetSession ss;

private Q_SLOTS:
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server: the suite runs this class under xvfb-run");
    }
    void cleanup() { ss.end(); }

    void firstOpenedWide_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QString>("id");
        QTest::newRow("light cover") << true << "i3";
        QTest::newRow("dark cover") << false << "i3";
        QTest::newRow("light wallpaper") << true << "i6";
        QTest::newRow("dark wallpaper") << false << "i6";
    }
    void firstOpenedWide() {
        QFETCH(bool, light);
        QFETCH(QString, id);
        QVERIFY(ss.begin(QStringLiteral("alice"), QSize(1100, 820)));
        ss.w.setLight(light);
        ItemSheet* sheet = ss.open(id);
        QVERIFY(sheet);
        testsupport::stillFrame(ss.w.window.get());
        auto* area = sheet->findChild<GiftSheetColumn*>()->scrollArea();
        auto* title = sheet->findChild<TextLabel*>(QStringLiteral("itemSheetTitle"));
        auto* preview = sheet->findChild<shop::TryOn*>();
        auto* pills = sheet->findChild<QWidget*>(QStringLiteral("itemSheetPills"));
        QVERIFY(title && preview && pills);
        // Nothing stands over the try-on: the name starts under it, the facts under the name.
        QVERIFY2(inView(title, area).top() >= inView(preview, area).bottom(),
                 qPrintable(QStringLiteral("name at %1, try-on ends at %2")
                                .arg(inView(title, area).top())
                                .arg(inView(preview, area).bottom())));
        QVERIFY(inView(pills, area).top() > inView(title, area).bottom());
        // The try-on takes half the window's height, no less and no more.
        QCOMPARE(preview->height(), ss.w.window->height() / 2);
        // The price stands under the facts and over the main button; both show without scrolling.
        auto* price = sheet->findChild<QWidget*>(QStringLiteral("itemSheetPrice"));
        QVERIFY(price && price->isVisible() && price->height() > 0);
        QVERIFY(inView(price, area).top() >= inView(pills, area).bottom());
        QVERIFY(inView(price, area).bottom() <= inView(sheet->mainButton(), area).top());
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        QVERIFY2(inView(sheet->mainButton(), area).bottom() <= area->viewport()->height(),
                 qPrintable(QStringLiteral("button ends at %1 of %2")
                                .arg(inView(sheet->mainButton(), area).bottom())
                                .arg(area->viewport()->height())));
        ss.w.save(QStringLiteral("shop_item_sheet_first_wide_%1_%2").arg(id, light ? "light" : "dark"));
    }
};

QUORVANE_TEST(ItemSheetX11Test)

#include "item_sheet_x11_test.moc"
