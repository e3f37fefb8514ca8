// The control rows driving two call engines through the test server: answering, declining with and
// without a text, hanging up in each phase and the caller's ended row.
#include "controls_support.h"
#include "test_registry.h"

#include <QCoroNetworkReply>

using namespace controls;

namespace {

constexpr const char* kChat = "c1"; // Alice (u1) and Boris (u2)

// Posts as the given user, as the client's message sending does.
void postAs(QString base, QString token, QString chatId, QString text) {
    static QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base + "/chats/" + chatId + "/messages"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply =
        network.post(request, QJsonDocument(QJsonObject{{"text", text}, {"kind", "text"}}).toJson());
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

QStringList postedTexts(callrig::Rig& rig) {
    QStringList out;
    for (const auto& request :
         rig.server->requestsTo("POST", QStringLiteral("/chats/%1/messages").arg(kChat)))
        out << QJsonDocument::fromJson(request.body).object().value("text").toString();
    return out;
}

// Boris's decline replies reach the server as his messages.
callrig::Side& addBoris(callrig::Rig& rig, std::shared_ptr<MediaBackend> backend = {}) {
    const QString base = rig.server->baseUrlText();
    return rig.add("u2", "dev_boris", backend, [base](callrig::Side& side, CallEnv& env) {
        callrig::Side* s = &side;
        env.postMessage = [base, s](QString chatId, QString text) {
            s->posts.append({chatId, text});
            postAs(base, s->token, chatId, text);
        };
    });
}

RoundBtn* btn(const overlay::Window& w, const char* name) {
    CallControls* controls = controlsOf(w);
    return controls ? controls->button(QLatin1String(name)) : nullptr;
}

} // namespace

class CallControlsFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        freshAppState(false);
        setCallViewTimeScaleForTests(0.05);
    }
    void cleanup() { setCallViewTimeScaleForTests(1.0); }

    void aQuickReplyDeclinesAndPostsItsText() {
        // A slower clock than the default: on a loaded machine the ring must not time out before the tap.
        callrig::Rig rig(0.2);
        callrig::Side& alice = rig.add("u1", "dev_alice");
        callrig::Side& boris = addBoris(rig);
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, kChat);
        overlay::Window w(boris.e());
        QVERIFY(!controlsOf(w)->withoutVideoLink()->isVisible()); // a voice call
        tap(btn(w, "replyButton"));
        QWidget* replies = controlsOf(w)->repliesPanel();
        QVERIFY(replies->isVisible());
        // The second row: "Перезвоню через пару минут".
        QTest::mouseClick(replies, Qt::LeftButton, {}, QPoint(replies->width() / 2, 8 + 44 + 22));
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::ended, 5000);
        QCOMPARE(alice.e().endReason(), std::optional<QString>("declined"));
        QTRY_COMPARE_WITH_TIMEOUT(postedTexts(rig), QStringList({"Перезвоню через пару минут"}), 5000);
        const auto posts = rig.server->requestsTo("POST", QStringLiteral("/chats/%1/messages").arg(kChat));
        QCOMPARE(rig.server->userOf(posts.first()), std::optional<QString>("u2"));
    }

    void declineWithoutReplyPostsNothing() {
        callrig::Rig rig(0.5); // the caller's ended screen stays 4.5 s
        callrig::Side& alice = rig.add("u1", "dev_alice");
        callrig::Side& boris = addBoris(rig);
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, kChat);
        overlay::Window w(boris.e());
        overlay::Window caller(alice.e());
        tap(btn(w, "declineButton"));
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::ended, 5000);
        QCOMPARE(alice.e().endReason(), std::optional<QString>("declined"));
        // A reply would have gone out with the decline itself, which the caller has already seen.
        QVERIFY(boris.posts.isEmpty());
        QVERIFY(postedTexts(rig).isEmpty());

        // The caller's ended row offers close and call back; the callee's shows neither.
        QVERIFY(btn(caller, "closeButton"));
        QVERIFY(btn(caller, "callBackButton"));
        QVERIFY(!btn(w, "closeButton") && !btn(w, "callBackButton"));
        tap(btn(caller, "closeButton"));
        QTRY_COMPARE(alice.e().phase(), CallPhase::idle);
    }

    void withoutVideoAnswersWithSoundOnly() {
        callrig::Rig rig;
        callrig::Side& alice = rig.add("u1", "dev_alice");
        callrig::Side& boris = addBoris(rig);
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, kChat, true);
        overlay::Window w(boris.e());
        QWidget* link = controlsOf(w)->withoutVideoLink();
        QVERIFY(link->isVisible());
        tap(link);
        QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::active, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 5000);
        QVERIFY(!boris.e().camOn());
        QVERIFY(rig.sent(boris, "call.accept").size() == 1);
    }

    void theEndButtonCancelsAnOutgoingCall() {
        callrig::Rig rig;
        callrig::Side& alice = rig.add("u1", "dev_alice");
        callrig::Side& boris = addBoris(rig);
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, kChat);
        overlay::Window w(alice.e());
        QCOMPARE(alice.e().phase(), CallPhase::outgoing);
        tap(controlsOf(w)->endButton());
        QTRY_COMPARE(alice.e().phase(), CallPhase::ended);
        QCOMPARE(alice.e().endReason(), std::optional<QString>("cancelled"));
        // The callee shows its ended screen only briefly at test timings: its phase record is read.
        QTRY_VERIFY_WITH_TIMEOUT(boris.phases.contains(CallPhase::ended), 5000);
    }

    void theEndButtonEndsAConnectingCall() {
        callrig::Rig rig;
        auto stalled = [] {
            auto media = std::make_shared<FakeMediaBackend>();
            media->script.autoConnect = false;
            return media;
        };
        callrig::Side& alice = rig.add("u1", "dev_alice", stalled());
        callrig::Side& boris = addBoris(rig, stalled());
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, kChat);
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::connecting, 5000);
        overlay::Window w(alice.e());
        tap(controlsOf(w)->endButton());
        QTRY_COMPARE(alice.e().phase(), CallPhase::ended);
        QCOMPARE(alice.e().endReason(), std::optional<QString>("ended"));
    }
};

QUORVANE_TEST(CallControlsFlowTest)
#include "call_controls_flow_test.moc"
