#include "core/async.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

#include <memory>
#include <optional>

namespace {

// Starts a step that waits out a pause of `owner` and keeps what the pause answered.
std::shared_ptr<std::optional<bool>> pauseOf(QObject* owner, int ms) {
    auto answer = std::make_shared<std::optional<bool>>();
    [](QObject* owner, int ms, std::shared_ptr<std::optional<bool>> answer) -> QCoro::Task<> {
        *answer = co_await OwnedPause(owner, ms);
    }(owner, ms, answer);
    return answer;
}

} // namespace

class OwnedPauseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The time up: the step goes on, told so.
    void endsWhenTheTimeIsUp() {
        QObject owner;
        const auto answer = pauseOf(&owner, 1);
        QVERIFY(!answer->has_value());
        QVERIFY(testsupport::waitUntil([&] { return answer->has_value(); }));
        QCOMPARE(**answer, true);
    }

    // The owner gone first: the step ends at once, not an hour later or never, and knows the pause was cut.
    void endsAtOnceWhenTheOwnerGoes() {
        auto owner = std::make_unique<QObject>();
        const auto answer = pauseOf(owner.get(), 3'600'000);
        QVERIFY(!answer->has_value());
        owner.reset();
        QVERIFY(answer->has_value());
        QCOMPARE(**answer, false);
        testsupport::settle(); // its timer goes on the next turn
    }

    // An owner already gone: no wait at all.
    void noOwnerNoWait() {
        const auto answer = pauseOf(nullptr, 3'600'000);
        QVERIFY(answer->has_value());
        QCOMPARE(**answer, false);
    }
};

QUORVANE_TEST(OwnedPauseTest)
#include "owned_pause_test.moc"
