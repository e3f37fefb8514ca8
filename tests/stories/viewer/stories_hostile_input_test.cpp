// Texts of hostile sizes in stories: an author's name, a caption, a track's title, a viewer's name and
// reaction are held and shown bounded; an address too long to be one reads as none.
#include "hostile_texts.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/badges.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

using hostile::boundedFrom;
using textbounds::kName;
using textbounds::kPreview;

// The search goes through the whole tree below root, and hidden labels are included, so a text
// held but not shown is checked too.
QStringList hostileLabels(QWidget* root) {
    QStringList texts;
    for (TextLabel* label : root->findChildren<TextLabel*>())
        texts.append(label->text());
    return texts;
}

} // namespace

class StoriesHostileInputTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeClock> m_clock;
    std::optional<FakeMedia> m_media;

private Q_SLOTS:
    void init() {
        m_server = aliceWithStories();
        m_clock.emplace();
        m_media.emplace();
    }
    void cleanup() {
        m_media.reset();
        m_clock.reset();
        m_server.reset();
    }

    // Another person's story from the feed with every text hostile.
    void feedStory_data() { hostile::addTextRows(); }
    void feedStory() {
        QFETCH(QString, text);
        // The story is given music, so that the hostile track title has a track to belong to.
        QJsonObject story = storyMap("hostile1", "u2", "image", true);
        story["caption"] = text;
        story["music_title"] = text;
        // The avatar address is the 7 characters of its path followed by kLink letters, so it is
        // over the limit by those 7 and has to be dropped, not cut short: a shortened address
        // would point elsewhere.
        const QJsonObject author{
            {"id", "u2"},
            {"display_name", text},
            {"avatar_url", QString(QStringLiteral("/media/") + QString(textbounds::kLink, QChar(u'a')))}};
        serveFeed(*m_server,
                  {QJsonObject{{"user", author}, {"is_me", false}, {"stories", QJsonArray{story}}}});
        // The texts take the real way in, through the server's answer and the feed's parsing, so
        // the bounds are checked on the stored group first and on the widgets after that.
        await(stories().refresh());
        const int index = stories().indexOf("u2");
        QVERIFY(index >= 0);
        const StoryGroup& group = stories().groups().at(index);
        QVERIFY(boundedFrom(group.displayName, text, kName));
        QVERIFY(!group.avatarUrl);
        const StoryItem& item = group.stories->first();
        QVERIFY(boundedFrom(item.musicTitle().value_or(QString()), text, kName));

        ViewerWindow w;
        QVERIFY(w.open(stories().groups(), index));
        QVERIFY(boundedFrom(w.player()->topBar()->titleText(), text, kName));
        // The caption is compared with the trimmed text because outer spaces are removed before it
        // is bounded. It has the longer limit kPreview, while names and titles keep to kName.
        QVERIFY(boundedFrom(w.player()->bottomBar()->caption(), text.trimmed(), kPreview));
        // This sweep over all labels catches a widget that takes its text by some way not checked
        // above.
        for (const QString& label : hostileLabels(w.window.get()))
            QVERIFY(label.size() <= kPreview);
    }

    // Someone with a hostile name who reacted with a hostile text, in the viewers of an own story.
    void viewers_data() { hostile::addTextRows(); }
    void viewers() {
        QFETCH(QString, text);
        QJsonObject own = storyMap("seen1", "u1");
        // An expiry one hour ahead keeps the story active while the test runs.
        own["expires_at"] = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
        own["viewers"] = QJsonArray{};
        m_server->data().stories.append(own);
        // The name belongs to the user record and the reaction to the view, so the same hostile
        // text reaches the sheet along two separate paths.
        m_server->data().users["u2"]["display_name"] = text;
        storiesdemo::addViewers(m_server->data(), "seen1", {{"u2", text}});
        ViewerWindow w;
        QVERIFY(w.open({makeGroup("u1", "Алиса", {own})}, 0));
        QTest::mouseClick(w.player()->bottomBar()->viewsPill(), Qt::LeftButton);
        // Declared outside the lambda, so that the sheet found by the last poll can be used once
        // the wait is over.
        ViewersSheet* sheet = nullptr;
        QVERIFY(testsupport::waitUntil(
            [&] {
                const QList<ViewersSheet*> sheets = w.window->findChildren<ViewersSheet*>();
                // The sheet can exist before its rows have loaded, so finding it is not enough;
                // the wait goes on until its single viewer is listed.
                return (sheet = sheets.isEmpty() ? nullptr : sheets.first()) && sheet->rowCount() == 1;
            },
            60'000));
        QVERIFY(boundedFrom(sheet->row(0)->findChild<NameBadges*>()->name(), text, kName));
        // The reaction's label is recognised by its content. Its last character is taken off
        // first, as a cut text may end in a mark such as an ellipsis, and what remains must be the
        // beginning of the hostile text. The name is read from NameBadges and checked apart from
        // this.
        QStringList reactions;
        for (const QString& label : hostileLabels(sheet->row(0)))
            if (text.startsWith(label.chopped(1))) reactions << label;
        // Exactly one match is required: with none, the reaction would be missing from the row and
        // the bound below would have nothing to check.
        QCOMPARE(reactions.size(), 1);
        QVERIFY(boundedFrom(reactions.first(), text, kName));
    }
};

QUORVANE_TEST(StoriesHostileInputTest)
#include "stories_hostile_input_test.moc"
