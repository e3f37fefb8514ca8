// The story composer's entry in a test window against the demo server: a picker that answers what the
// test tells it, a compose step that only records what it was given, and video lengths set by hand.
#pragma once

#include "../feed/feed_fixture.h"
#include "core/async.h"
#include "fake_media_picker.h"
#include "stories/compose/story_entry.h"
#include "test_support.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QSignalSpy>

namespace entrytest {

using namespace feedtest;

using testsupport::FakeMediaPicker;
using testsupport::PickCall;
using testsupport::PickLog;

struct Composed {
    QString path, kind;
};

inline QList<Composed>& composedLog() {
    static QList<Composed> log;
    return log;
}

inline QCoro::Task<> recordCompose(QWidget*, QString path, QString kind) {
    composedLog().append({path, kind});
    co_return;
}

inline std::optional<qint64>& fakeVideoLength() {
    static std::optional<qint64> length;
    return length;
}

inline QCoro::Task<std::optional<qint64>> fakeMeasure(QString) {
    co_return fakeVideoLength();
}

inline QCoro::Task<> runEntry(QPointer<QWidget> context, std::shared_ptr<bool> done) {
    co_await openStoryCreate(context);
    *done = true;
}

// Alice signed in with the demo stories, a story window, and the entry's seams in place.
struct EntryRig {
    std::unique_ptr<TestServer> server;
    std::unique_ptr<StoryWindow> w;
    std::shared_ptr<PickLog> picker = std::make_shared<PickLog>();
    std::shared_ptr<bool> done = std::make_shared<bool>(false);

    explicit EntryRig(bool fakePicker = true, bool fakeLength = true) {
        server = aliceWithStories();
        picker->answerBoth(QStringLiteral("/tmp/picked.jpg"));
        composedLog().clear();
        fakeVideoLength().reset();
        if (fakePicker) MediaPicker::setForTests(std::make_unique<FakeMediaPicker>(picker));
        storyentry::setComposeStepForTests(recordCompose);
        if (fakeLength) storyentry::setVideoLengthForTests(fakeMeasure);
        w = std::make_unique<StoryWindow>();
    }
    ~EntryRig() {
        w.reset();
        MediaPicker::setForTests(nullptr);
        storyentry::setComposeStepForTests({});
        storyentry::setVideoLengthForTests({});
    }

    void setLimits(const QJsonObject& limits) { server->data().storyLimits = limits; }

    // Starts the entry from the page of the window.
    void open() {
        *done = false;
        fireAndForget([page = QPointer<QWidget>(w->page), d = done] { return runEntry(page, d); });
    }

    QWidget* find(const char* name) const {
        return w->window->findChild<QWidget*>(QString::fromLatin1(name));
    }
    QString textOf(const char* name) const {
        auto* label = qobject_cast<TextLabel*>(find(name));
        return label ? label->text() : QString();
    }
    // Opens the entry and answers the source sheet with the row of `answer`.
    bool choose(const QString& answer) {
        open();
        const QString name = QStringLiteral("source-") + answer;
        if (!testsupport::waitUntil([&] { return w->window->findChild<QWidget*>(name) != nullptr; }, 5000))
            return false;
        QTest::mouseClick(w->window->findChild<QWidget*>(name), Qt::LeftButton);
        return true;
    }
    bool premiumGateShown() const { return find("premiumGateTitle") != nullptr; }
};

} // namespace entrytest
