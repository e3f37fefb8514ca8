#include "engine_fixture.h"
#include "test_registry.h"

using namespace enginetest;

namespace {

constexpr int kWindow = 50;
constexpr int kPage = 20;

QString liveId(int i) {
    return QStringLiteral("live%1").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

class ConversationWindowTest : public QObject {
    Q_OBJECT
    SignedInSession s;
    QDateTime m_start;
    int m_streamed = 0;

    // A conversation of c1 whose server holds 30 messages, with a window of 50.
    std::unique_ptr<ConversationController> openSmallWindow() {
        s.server->data().messages["c1"] = QJsonArray{};
        seed::messages(s.server->data(), "c1", 30, {"u2"});
        auto c = s.open(chatRef("c1"));
        c->setHeldWindow(kWindow, kPage);
        c->start();
        if (!testsupport::waitUntil([&c] { return !c->loading(); }, 5000)) return nullptr;
        m_start = QDateTime::currentDateTimeUtc();
        m_streamed = 0;
        return c;
    }

    // The channel's next messages, as the server stores them and the realtime channel brings them.
    void stream(ConversationController& c, int count, int* largestHeld = nullptr,
                int* largestMarks = nullptr) {
        for (int n = 0; n < count; ++n, ++m_streamed) {
            QJsonObject message = record(liveId(m_streamed), "u2", QStringLiteral("Поток %1").arg(m_streamed),
                                         m_start.addMSecs(m_streamed));
            s.server->data().messages["c1"].append(message);
            message["type"] = "message";
            c.onIncoming(message);
            if (largestHeld) *largestHeld = std::max(*largestHeld, int(c.messages().size()));
            if (largestMarks) *largestMarks = std::max(*largestMarks, int(c.appearIds().size()));
        }
    }

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() { s.server.reset(); }

    void aStreamPastTheWindowKeepsTheNewestOnly() {
        auto c = openSmallWindow();
        QVERIFY(c);
        QCOMPARE(c->messages().size(), 30);
        QVERIFY(!c->hasOlder());

        int largestHeld = 0;
        int largestMarks = 0;
        stream(*c, 200, &largestHeld, &largestMarks);
        QCOMPARE(largestHeld, kWindow);
        QVERIFY(largestMarks <= kWindow);
        QStringList newest;
        for (int i = 150; i < 200; ++i)
            newest << liveId(i);
        QCOMPARE(idsOf(*c), newest);
        for (const QString& id : c->appearIds())
            QVERIFY2(c->find(id), qPrintable(id));
        QVERIFY(c->hasOlder());

        // A provisional message counts too, and is never the one let go.
        Message draft;
        draft.kind = "text";
        draft.text = "Черновик";
        const QString temp = c->addProvisional(draft);
        QCOMPARE(c->messages().size(), kWindow);
        QVERIFY(c->find(temp));
        QVERIFY(!c->find(liveId(150)));
    }

    void whatIsReadStaysAndScrollingUpBringsTheOlderPagesBack() {
        auto c = openSmallWindow();
        QVERIFY(c);
        stream(*c, 200);
        QCOMPARE(idsOf(*c).first(), liveId(150));

        // The user reads the oldest held message while the channel goes on.
        c->setViewTop(c->find(liveId(150))->dt);
        stream(*c, 100);
        QVERIFY(c->find(liveId(150)));
        QCOMPARE(idsOf(*c).first(), liveId(150));
        QCOMPARE(idsOf(*c).last(), liveId(299));
        QVERIFY(sortedByTime(*c));

        // Each load above brings one page of what was let go, quietly, until the first message is back.
        const QSet<QString> marksBefore = c->appearIds();
        QStringList pageStarts;
        for (int load = 0; load < 20 && c->hasOlder(); ++load) {
            const int before = int(c->messages().size());
            testsupport::await(c->loadOlder());
            QVERIFY(int(c->messages().size()) > before);
            pageStarts << idsOf(*c).first();
        }
        QVERIFY(!c->hasOlder());
        QCOMPARE(pageStarts.first(), liveId(130));
        QCOMPARE(idsOf(*c).first(), QStringLiteral("c1_s0"));
        QCOMPARE(c->messages().size(), 330);
        QVERIFY(sortedByTime(*c));
        QCOMPARE(c->appearIds(), marksBefore);
        const auto loads = s.server->requestsTo("GET", "/chats/c1/messages");
        QVERIFY(!loads.isEmpty());
        QCOMPARE(loads.at(1).query.queryItemValue("limit"), QString::number(150 + kPage));

        // Back at the end, the next arrival lets go of everything beyond the window again.
        c->setViewTop(c->find(liveId(299))->dt);
        stream(*c, 1);
        QCOMPARE(c->messages().size(), kWindow);
        QCOMPARE(idsOf(*c).last(), liveId(300));
        QVERIFY(c->hasOlder());
    }
};

QUORVANE_TEST(ConversationWindowTest)
#include "test_support.h"
#include "window_test.moc"
