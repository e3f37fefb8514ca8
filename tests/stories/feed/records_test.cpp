/*
 * Checks how one story and one group of stories are read from JSON maps. A map goes into
 * StoryItem::fromMap or StoryGroup::fromMap, and the getters show whether a value was kept,
 * replaced by a default or refused with a FormatError. Absent fields take defaults, while a
 * missing id or a caption, count or overlays value of the wrong type ends the read. Only the last
 * test sets up app state, because mine() depends on the signed-in user.
 */
#include "core/app_state.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "stories/story_item.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTest>

namespace {

// A map without an id is refused, so the rows add one here and then pass or fail by the field they
// are about.
QJsonObject withId(QJsonObject map) {
    map.insert("id", "s1");
    return map;
}

QJsonObject storyMap(const QString& id, bool seen) {
    return QJsonObject{{"id", id}, {"seen", seen}};
}

} // namespace

class StoryRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyAnIdGivesTheDefaults() {
        // Without created_at the story takes the current time. That time must fall between the
        // start of the test and the check below, with a second of slack at both ends.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const StoryItem item = StoryItem::fromMap({{"id", "s1"}});
        QCOMPARE(item.kind(), QString("image"));
        QCOMPARE(item.audience(), QString("all"));
        QVERIFY(item.caption().isEmpty() && item.mediaUrl().isEmpty() && item.userId().isEmpty());
        QVERIFY(!item.pinned() && item.active() && !item.seen());
        QCOMPARE(item.viewsCount(), 0);
        QCOMPARE(item.reactionsCount(), 0);
        QVERIFY(!item.myReaction() && !item.musicUrl() && !item.musicTitle());
        QVERIFY(item.overlays().isEmpty());
        QVERIFY(item.createdAt() >= before && item.createdAt() <= QDateTime::currentDateTime().addSecs(1));
        QVERIFY(!item.isVideo());
    }

    // The field column names the getter that fieldRules() compares, so one table can hold flags,
    // counts and lists.
    void fieldRules_data() {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // A text is not a boolean: it reads as false and does not fail the read, unlike a text
        // given as a count.
        QTest::newRow("pinned as text") << withId({{"pinned", "true"}}) << "pinned" << QVariant(false);
        QTest::newRow("pinned true") << withId({{"pinned", true}}) << "pinned" << QVariant(true);
        // Null counts as absent, and the default of active is true, not false.
        QTest::newRow("active null") << withId({{"active", QJsonValue::Null}}) << "active" << QVariant(true);
        QTest::newRow("active false") << withId({{"active", false}}) << "active" << QVariant(false);
        // A fraction is cut, not rounded: 12.9 gives 12.
        QTest::newRow("views 12.9") << withId({{"views_count", 12.9}}) << "views" << QVariant(12);
        // A number too large for an exact whole count is held at the limit instead of overflowing.
        QTest::newRow("views huge") << withId({{"views_count", 1e300}}) << "views"
                                    << QVariant(records::kExactWholeLimit);
        QTest::newRow("views null") << withId({{"views_count", QJsonValue::Null}}) << "views" << QVariant(0);
        // Entries that are not maps are dropped and the rest keep their order: the 3 and the "x"
        // go, emoji and time stay.
        QTest::newRow("overlays mixed")
            << withId({{"overlays",
                        QJsonArray{QJsonObject{{"type", "emoji"}}, 3, "x", QJsonObject{{"type", "time"}}}}})
            << "overlays" << QVariant(QStringList{"emoji", "time"});
        QTest::newRow("video") << withId({{"kind", "video"}}) << "video" << QVariant(true);
        QTest::newRow("other kind is a picture") << withId({{"kind", "gif"}}) << "video" << QVariant(false);
    }
    void fieldRules() {
        QFETCH(QJsonObject, map);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const StoryItem item = StoryItem::fromMap(map);
        // A row runs the one comparison that matches its field. A new field name needs its own
        // branch here, or its row would compare nothing.
        if (field == "pinned") QCOMPARE(item.pinned(), expected.toBool());
        if (field == "active") QCOMPARE(item.active(), expected.toBool());
        if (field == "views") QCOMPARE(item.viewsCount(), expected.toLongLong());
        if (field == "video") QCOMPARE(item.isVideo(), expected.toBool());
        if (field == "overlays") {
            QStringList types;
            for (const QJsonObject& overlay : item.overlays())
                types.append(overlay.value("type").toString());
            QCOMPARE(types, expected.toStringList());
        }
    }

    void createdAtIsReadAsUtcOrNow() {
        // A time without a zone is taken as UTC and then turned into local time. On a machine
        // three hours ahead of UTC the item shows 13:00, and toUTC() gives 10:00 back.
        const StoryItem zoneless = StoryItem::fromMap(withId({{"created_at", "2024-03-01T10:00:00"}}));
        QCOMPARE(zoneless.createdAt().toUTC(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(zoneless.createdAt().timeSpec(), Qt::LocalTime);
        // Text that is no date falls back to the current time instead of failing the read. The
        // five seconds allow for a slow run.
        const StoryItem unreadable = StoryItem::fromMap(withId({{"created_at", "вчера"}}));
        QVERIFY(qAbs(unreadable.createdAt().secsTo(QDateTime::currentDateTime())) < 5);
    }

    // A default stands in only for a value that is absent or null. In these rows the id is missing
    // or a value is present with the wrong type, and the whole story is refused.
    void wrongTypesFailTheRead_data() {
        QTest::addColumn<QJsonObject>("map");
        QTest::newRow("no id") << QJsonObject{{"kind", "image"}};
        QTest::newRow("numeric id") << QJsonObject{{"id", 5}};
        QTest::newRow("caption a number") << withId({{"caption", 3}});
        QTest::newRow("count a text") << withId({{"views_count", "12"}});
        QTest::newRow("overlays a map") << withId({{"overlays", QJsonObject{}}});
    }
    void wrongTypesFailTheRead() {
        QFETCH(QJsonObject, map);
        QVERIFY_THROWS_EXCEPTION(FormatError, StoryItem::fromMap(map));
    }

    void groups() {
        // A group without a user is still read, with empty texts and no avatar.
        const StoryGroup noUser = StoryGroup::fromMap({{"stories", QJsonArray{}}});
        QVERIFY(noUser.id.isEmpty() && noUser.displayName.isEmpty() && !noUser.avatarUrl && !noUser.isMe);
        QCOMPARE(noUser.startIndex(), 0);
        QVERIFY(!noUser.hasUnseen());

        // startIndex() is the place of the first unseen story: a and b are seen, so it is 2 for c.
        // The text given for is_premium reads as false, just as with pinned.
        const StoryGroup third = StoryGroup::fromMap(
            {{"user", QJsonObject{{"id", "u2"}, {"display_name", "Борис"}, {"is_premium", "yes"}}},
             {"is_me", true},
             {"stories", QJsonArray{storyMap("a", true), storyMap("b", true), storyMap("c", false)}}});
        QCOMPARE(third.id, QString("u2"));
        QVERIFY(third.isMe && !third.isPremium);
        QCOMPARE(third.startIndex(), 2);
        QVERIFY(third.hasUnseen());

        // With nothing unseen the group starts again from its first story.
        const StoryGroup allSeen =
            StoryGroup::fromMap({{"stories", QJsonArray{storyMap("a", true), storyMap("b", true)}}});
        QCOMPARE(allSeen.startIndex(), 0);
        QVERIFY(!allSeen.hasUnseen());

        // Read directly, a group with a malformed user or story throws. The store's tests show the
        // feed passing over such records instead.
        QVERIFY_THROWS_EXCEPTION(FormatError, StoryGroup::fromMap({{"user", "u2"}}));
        QVERIFY_THROWS_EXCEPTION(FormatError, StoryGroup::fromMap({{"stories", QJsonArray{1}}}));
    }

    // The store and the viewer hold copies of one group: a story marked in one is marked in both.
    void copiesShareTheirStories() {
        const StoryGroup group = StoryGroup::fromMap({{"stories", QJsonArray{storyMap("a", false)}}});
        // Copying the group copies the handle to the list, not the list itself, so the write
        // through copy is visible through group.
        StoryGroup copy = group;
        (*copy.stories)[0].setSeen(true);
        QVERIFY(group.stories->at(0).seen());
    }

    // mine() looks at the signed-in user when it is called. The same item answers false and then
    // true, without being read again.
    void mineFollowsTheSignedInUser() {
        // Stores and app state are reset first, so no user left by an earlier test can match u1.
        testsupport::resetStores();
        AppState& state = AppState::resetForTests();
        const StoryItem item = StoryItem::fromMap({{"id", "s1"}, {"user_id", "u1"}});
        QVERIFY(!item.mine());
        state.profileForTests().userId = QString("u1");
        QVERIFY(item.mine());
    }
};

QUORVANE_TEST(StoryRecordsTest)
#include "records_test.moc"
