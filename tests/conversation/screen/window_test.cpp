#include "screen_fixture.h"
#include "test_registry.h"

using namespace screentest;

namespace {

constexpr int kWindow = 50;
constexpr int kPage = 20;

// The key of the row shown at `y` in the viewport, or empty.
QString keyShownAt(LazyList* column, int y) {
    QWidget* shown = column->viewport()->childAt(QPoint(40, y));
    while (shown && shown->parentWidget() != column->viewport())
        shown = shown->parentWidget();
    for (const QString& key : column->keys())
        if (shown && column->widgetFor(key) == shown) return key;
    return {};
}

// The row stands at least partly in the viewport.
bool inView(LazyList* column, const QString& key) {
    QWidget* row = column->widgetFor(key);
    return row && row->isVisible() && row->geometry().intersects(column->viewport()->rect());
}

} // namespace

class ConversationWindowScreenTest : public QObject {
    Q_OBJECT
    ScreenSession ss;
    QDateTime m_start;
    int m_streamed = 0;

    // The channel's next messages, as the server stores them and the realtime channel brings them.
    void stream(ChatScreen* screen, int count, int* largestAppeared = nullptr) {
        for (int n = 0; n < count; ++n, ++m_streamed) {
            QJsonObject message =
                enginetest::record(QStringLiteral("live%1").arg(m_streamed), "u2",
                                   QStringLiteral("Поток %1").arg(m_streamed), m_start.addMSecs(m_streamed));
            ss.s.server->data().messages["c1"].append(message);
            message["type"] = "message";
            screen->controller()->onIncoming(message);
            QCoreApplication::processEvents();
            if (largestAppeared)
                *largestAppeared = std::max(*largestAppeared, int(screen->appeared().size()));
        }
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void busyChatKeepsItsWindowAndScrollingUpBringsTheRestBack() {
        ss.s.server->data().messages["c1"] = manyRecords(60);
        auto* screen = new ChatScreen(chatRef("c1", "channel", "Новости"), QStringLiteral("Новости"));
        ConversationController* c = screen->controller();
        c->setPeriods(enginetest::quietPeriods());
        c->setHeldWindow(kWindow, kPage);
        QVERIFY(ss.w.open(screen, QSize(520, 820)));
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        m_start = QDateTime::currentDateTimeUtc();
        m_streamed = 0;
        LazyList* column = screen->column();

        // Read at the end while the channel runs: the held messages, their marks and the list stay bounded.
        int largestAppeared = 0;
        stream(screen, 300, &largestAppeared);
        QTRY_COMPARE(column->distanceToEnd(), 0);
        QCOMPARE(c->messages().size(), kWindow);
        QVERIFY(c->appearIds().size() <= kWindow);
        QVERIFY(largestAppeared > 0);
        QVERIFY(largestAppeared <= kWindow);
        QVERIFY(column->heightsKept() <= 2 * column->rowCount() + 64);
        QVERIFY(!c->find("live249"));

        // Up to the top of what is held: the page above comes back and what was read stays in place.
        // The arrivals' second jumps to the end, 120 ms after each, are over first.
        QVERIFY(jumpsDone());
        QTRY_VERIFY(!column->isAnimating());
        column->setOffset(0);
        const QString read = keyShownAt(column, 200);
        QVERIFY(read.startsWith("live"));
        QTRY_VERIFY(c->find("live230"));
        QCOMPARE(c->messages().first().id, QStringLiteral("live230"));
        testsupport::settle(); // the page laid out above
        QVERIFY(inView(column, read));
        QVERIFY(column->offset() > 0);

        // Reading there while the channel goes on: nothing in view is let go.
        stream(screen, 100);
        QVERIFY(c->find(read));
        QVERIFY(inView(column, read));
        QVERIFY(c->find("live230"));

        // Away from the top and back: the next page.
        column->setOffset(column->offset() + 3 * ChatScreen::kOlderAtPx);
        column->setOffset(0);
        QTRY_VERIFY(c->find("live210"));

        // Back at the end, the next arrival shrinks the list to the window again.
        screen->scrollToEnd(true);
        QTRY_COMPARE(column->distanceToEnd(), 0);
        stream(screen, 1);
        QTRY_COMPARE(c->messages().size(), kWindow);
        QCOMPARE(c->messages().last().id, QStringLiteral("live400"));
    }
};

QUORVANE_TEST(ConversationWindowScreenTest)
#include "window_test.moc"
