// Texts of hostile sizes from the server on the people, member, bot and invitation screens: every label
// holds a bounded copy of what was sent, and no file the app writes holds the text whole.
#include "chats/bot_detail_screen.h"
#include "chats/bots_screen.h"
#include "chats/join_preview.h"
#include "chats/user_info_screen.h"
#include "hostile_texts.h"
#include "info_fixture.h"
#include "task_outcome.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/badges.h"

using namespace infotest;

namespace {

using hostile::boundedFrom;
using textbounds::kName;
using textbounds::kPreview;

QString badgeName(QWidget* root) {
    auto* badges = root ? root->findChild<NameBadges*>() : nullptr;
    return badges ? badges->name() : QString();
}

// The texts of the labels under `root`, whatever they show.
QStringList labelTexts(QWidget* root) {
    QStringList out;
    for (TextLabel* label : root->findChildren<TextLabel*>())
        out << label->text();
    return out;
}

template <typename P> P* topPage(InfoSession& ps) {
    P* page = nullptr;
    const bool stands = testsupport::waitUntil(
        [&] { return (page = qobject_cast<P*>(ps.nav()->top())) && !ps.nav()->isAnimating(); }, 5000);
    return stands ? page : nullptr;
}

} // namespace

class ChatsHostileInputTest : public QObject {
    Q_OBJECT
    InfoSession ps;

private Q_SLOTS:
    void init() { ps.begin(); }
    void cleanup() { ps.end(); }

    // A person whose every text is hostile: the profile page, the member list and the picker's recent
    // people show bounded names and lines.
    void person_data() { hostile::addTextRows(); }
    void person() {
        QFETCH(QString, text);
        QJsonObject& boris = ps.server()->data().users["u2"];
        for (const char* key : {"display_name", "bio", "handle", "phone"})
            boris[key] = text;
        boris["last_name"] = QString();

        // Both the members' list and the profile carry all four texts of each person.
        const bool tooLarge = hostile::overReplyLimit(text, 4);
        auto* info = new ChatInfoScreen(chatinfodemo::kGroup, QJsonObject{{"id", chatinfodemo::kGroup}});
        QVERIFY(ps.push(info));
        QVERIFY(testsupport::waitUntil([info] { return !info->membersLoading(); }, 60'000));
        if (tooLarge) {
            QCOMPARE(qobject_cast<TextLabel*>(shown(info, "membersError"))->text(), hostile::kTooLargeText);
        } else {
            MemberTile* member = memberRow(info, "u2");
            QVERIFY(member);
            QVERIFY(boundedFrom(badgeName(member), text, kName));
        }

        auto* profile = new UserInfoScreen("u2", std::nullopt, QString(), std::nullopt);
        QVERIFY(ps.push(profile));
        QVERIFY(testsupport::waitUntil([profile] { return !profile->loading(); }, 60'000));
        auto* failed = profile->findChild<EmptyState*>("profileUnavailable");
        QCOMPARE(failed != nullptr, tooLarge);
        if (failed) {
            QCOMPARE(failed->subtitle(), hostile::kTooLargeText);
        } else {
            auto* name = profile->findChild<NameBadges*>("profileName");
            QVERIFY(name);
            QVERIFY(boundedFrom(name->name(), text, kName));
            QStringList details;
            for (ListRow* row : shown(profile, "profileDetails")->findChildren<ListRow*>())
                details << qobject_cast<TextLabel*>(row->titleWidget())->text();
            QCOMPARE(details.size(), 3);
            QVERIFY(boundedFrom(details.at(0), text, kPreview));
            QVERIFY(details.at(1).startsWith(QLatin1Char('@')) &&
                    boundedFrom(details.at(1).mid(1), text, kName));
            QVERIFY(boundedFrom(details.at(2), text, kName));
        }

        // The recent people come from the chat list, which names him in every chat he wrote in last.
        if (!tooLarge) {
            auto* picker = new UserPickerScreen(QStringLiteral("Кого добавить"), {});
            QVERIFY(ps.push(picker));
            QWidget* row = pickerRow(picker, "u2");
            QVERIFY(row);
            QVERIFY(boundedFrom(badgeName(row), text, kName));
            for (const QString& label : labelTexts(row))
                QVERIFY(label.size() <= kName + 1);
        }

        QCOMPARE(hostile::filesHolding(hostile::wholeMark(text)), QStringList());
    }

    // An own bot whose every text is hostile: its row in the list and its page.
    void bot_data() { hostile::addTextRows(); }
    void bot() {
        QFETCH(QString, text);
        QJsonObject& weather = ps.server()->data().users["u6"];
        weather["display_name"] = text;
        weather["bio"] = text;
        weather["commands"] = QJsonArray{QJsonObject{{"command", text}, {"description", text}}};
        ps.server()->data().bots["u6"]["username"] = text;

        auto* bots = new BotsScreen;
        QVERIFY(ps.push(bots));
        QVERIFY(testsupport::waitUntil([bots] { return !bots->loading(); }, 60'000));
        // Five copies in one reply are past what the client reads: the list fails as a whole.
        auto* failed = bots->findChild<EmptyState*>("botsFailed");
        QCOMPARE(failed != nullptr, hostile::overReplyLimit(text, 5));
        if (failed) {
            QCOMPARE(failed->subtitle(), hostile::kTooLargeText);
            return;
        }
        QWidget* row = shown(bots, "bot-u6");
        QVERIFY(row);
        QVERIFY(boundedFrom(badgeName(row), text, kName));
        for (const QString& label : labelTexts(row))
            QVERIFY(label.size() <= kName + 1);

        tap(row);
        BotDetailScreen* detail = topPage<BotDetailScreen>(ps);
        QVERIFY(detail);
        QVERIFY(
            boundedFrom(qobject_cast<SettingsTile*>(shown(detail, "botNameRow"))->subtitle(), text, kName));
        QVERIFY(boundedFrom(qobject_cast<SettingsTile*>(shown(detail, "botAboutRow"))->subtitle(), text,
                            kPreview));
        QList<ListRow*> commands;
        for (ListRow* row : shown(detail, "commandsCard")->findChildren<ListRow*>())
            if (row->objectName().startsWith(QLatin1String("command-"))) commands << row;
        QCOMPARE(commands.size(), 1);
        QVERIFY(boundedFrom(commands.first()->title().mid(1), text, kName));
        QVERIFY(boundedFrom(commands.first()->subtitle(), text, kPreview));
        for (const QString& label : labelTexts(detail))
            QVERIFY(label.size() <= kPreview + 1);
        QCOMPARE(hostile::filesHolding(hostile::wholeMark(text)), QStringList());
    }

    // A group's hostile title and description: the invitation sheet and the information page.
    void group_data() { hostile::addTextRows(); }
    void group() {
        QFETCH(QString, text);
        QJsonObject& group = ps.server()->data().chats[chatinfodemo::kGroup];
        group["title"] = text;
        group["description"] = text;
        ps.server()->data().chats["c7"]["title"] = text;
        ps.server()->data().chats["c7"]["description"] = text;

        auto* info = new ChatInfoScreen(chatinfodemo::kGroup, QJsonObject{{"id", chatinfodemo::kGroup}});
        QVERIFY(ps.push(info));
        QVERIFY(testsupport::waitUntil([info] { return !info->membersLoading(); }, 60'000));
        QVERIFY(
            testsupport::waitUntil([info] { return info->chat().contains(QLatin1String("title")); }, 60'000));
        for (const QString& label : labelTexts(info))
            QVERIFY(label.size() <= kPreview + 1);
        QVERIFY(boundedFrom(qobject_cast<NameBadges*>(shown(info, "infoTitle"))->name(), text, kName));

        auto out = testsupport::start(showJoinPreview(info, QStringLiteral("invc7code")));
        _JoinBody* body = nullptr;
        QVERIFY(testsupport::waitUntil(
            [&] { return (body = OverlayHost::of(info)->findChild<_JoinBody*>("joinBody")) != nullptr; },
            60'000));
        QVERIFY(boundedFrom(body->findChild<TextLabel*>("joinTitle")->text(), text, kName));
        QVERIFY(boundedFrom(body->findChild<TextLabel*>("joinDescription")->text(), text, kPreview));
        QCOMPARE(hostile::filesHolding(hostile::wholeMark(text)), QStringList());
    }
};

QUORVANE_TEST(ChatsHostileInputTest)
#include "chats_hostile_input_test.moc"
