// Esc in the wide window takes away the topmost layer only, whatever kind each layer is: overlays, the
// story and picture viewers, and last the section or chat in the pane.
#include "media/image_viewer.h"
#include "media/media_clock.h"
#include "shell_fixtures.h"
#include "shop/wallet_screen.h"
#include "stories/story_viewer.h"
#include "stories/story_views.h"
#include "test_registry.h"
#include "ui/desktop_pane.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace {

StoryGroup oneStory() {
    const QJsonObject story{
        {"id", "s1"},
        {"user_id", "u2"},
        {"media_url", "/media/story1.png"},
        {"kind", "image"},
        {"audience", "all"},
        {"active", true},
        {"seen", false},
        {"created_at", QDateTime::currentDateTimeUtc().addSecs(-300).toString(Qt::ISODate)}};
    return StoryGroup(QStringLiteral("u2"), QStringLiteral("Алиса"), std::nullopt, false, false,
                      {StoryItem::fromMap(story)});
}

} // namespace

class EscLayersTest : public QObject {
    Q_OBJECT

    ShellWindow w;
    QTemporaryDir dir;
    std::optional<QCoro::Task<>> storyOpening;
    std::optional<QCoro::Task<QVariant>> paneOpening;

    // As a person presses it: to the widget with the keyboard focus.
    void pressEsc() {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w.window.get(), Qt::Key_Escape);
    }

    // Opens one layer on top of what is open; gives a probe that says whether it is still open.
    std::function<bool()> openLayer(HomeShell* shell, const QString& kind) {
        if (kind == "wallet") {
            auto* wallet = new WalletScreen;
            paneOpening = DesktopPane::openSection(wallet);
            QPointer<WalletScreen> page(wallet);
            return [page] { return page && DesktopPane::sectionMode(); };
        }
        if (kind == "chat") {
            paneOpening = DesktopPane::open(new QLabel(QStringLiteral("chat")), QStringLiteral("c1"));
            return [] { return DesktopPane::currentChatId().has_value(); };
        }
        if (kind == "story") {
            // Opened from the list column, beside whatever the pane shows.
            storyOpening = openStoryViewer(shell->tabPage(0), {oneStory()}, 0);
            QPointer<StoryViewerScreen> viewer = w.window->findChild<StoryViewerScreen*>();
            return [viewer] { return !viewer.isNull(); };
        }
        if (kind == "picture") {
            const QString file = dir.filePath(QStringLiteral("p.png"));
            QImage picture(300, 200, QImage::Format_RGB32);
            picture.fill(Qt::red);
            picture.save(file);
            openImageViewer(shell->paneNavigator()->top(), QString(), file);
            QPointer<ImageViewer> viewer = w.window->findChild<ImageViewer*>();
            return [viewer] { return !viewer.isNull(); };
        }
        OverlayHost* host = rootOverlays();
        auto* content = new QLabel(kind);
        QPointer<OverlayEntry> entry = kind == "sheet"   ? host->showSheet(content)
                                       : kind == "popup" ? host->showPopup(content, QPoint(100, 100))
                                                         : host->showDialog(content);
        return [entry] { return entry && !entry->isClosed(); };
    }

private Q_SLOTS:
    void init() {
        freshAppState(false);
        // Stories stand still: none runs out and closes the viewer by itself.
        MediaClock::setForTests([] { return qint64(1'700'000'000'000); });
    }
    void cleanup() {
        storyOpening.reset();
        paneOpening.reset();
        w.window.reset();
        MediaClock::setForTests(nullptr);
        Api::resetForTests();
    }

    // Layers bottom to top; each Esc closes the top one and leaves every layer under it open.
    void escTakesOneLayerAtATime_data() {
        QTest::addColumn<QStringList>("layers");
        QTest::newRow("story over the wallet") << QStringList{"wallet", "story"};
        QTest::newRow("picture over a chat") << QStringList{"chat", "picture"};
        QTest::newRow("dialog over a sheet") << QStringList{"chat", "sheet", "dialog"};
        QTest::newRow("popup over a dialog") << QStringList{"wallet", "dialog", "popup"};
        QTest::newRow("sheet over the story") << QStringList{"wallet", "story", "sheet"};
        QTest::newRow("dialog over the picture") << QStringList{"chat", "picture", "dialog"};
    }
    void escTakesOneLayerAtATime() {
        QFETCH(QStringList, layers);
        HomeShell* shell = openShell(w, QSize(1200, 760));
        QVERIFY(shell);
        QList<std::function<bool()>> open;
        for (const QString& kind : layers) {
            open << openLayer(shell, kind);
            QTRY_VERIFY2(open.last()(), qPrintable(kind));
        }
        testsupport::settle();
        for (qsizetype top = layers.size() - 1; top >= 0; --top) {
            pressEsc();
            QTRY_VERIFY2(!open[top](), qPrintable(layers[top] + " stays open"));
            testsupport::settle();
            for (qsizetype below = 0; below < top; ++below)
                QVERIFY2(open[below](), qPrintable(layers[below] + " closed with " + layers[top]));
        }
        QCOMPARE(shell->paneNavigator()->depth(), 1);
        // Whoever opened a layer hears that it closed.
        if (storyOpening) QTRY_VERIFY(storyOpening->isReady());
        if (paneOpening) QTRY_VERIFY(paneOpening->isReady());
    }
};

QUORVANE_TEST(EscLayersTest)
#include "esc_layers_test.moc"
