// The own profile and the showcase against the demo server: Alice signed in with her own groups and
// channels and a person who hides their gifts in the data, the screen as the window's first page.
#pragma once

#include "../chats/profile/profile_fixture.h"
#include "own_profile_demo.h"
#include "settings/profile_screen.h"
#include "settings/profile_showcase.h"
#include "test_support.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/pull_to_refresh.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

namespace ownprofiletest {

using namespace profiletest;

inline void beginOwnProfile(ScreenSession& ss) {
    ss.begin();
    ownprofiledemo::addOwnChats(ss.s.server->data());
    ownprofiledemo::addGiftHider(ss.s.server->data());
}

// Alice's record on the server changed, then read again as a refresh does.
inline void changeMe(ScreenSession& ss, const QJsonObject& fields) {
    QJsonObject& me = ss.s.server->data().users["u1"];
    for (auto it = fields.begin(); it != fields.end(); ++it)
        me[it.key()] = it.value();
    testsupport::await(appState().refreshMe());
}

inline ProfileScreen* openProfile(ScreenSession& ss, QSize size = QSize(440, 900)) {
    auto* screen = new ProfileScreen;
    if (!ss.w.open(screen, size)) return nullptr;
    if (!testsupport::waitUntil([screen] { return !screen->loading(); }, 5000)) return nullptr;
    testsupport::settle();
    return screen;
}

// A showcase alone on a plain page.
inline ProfileShowcase* openShowcase(ScreenSession& ss, const QString& userId, const QString& name,
                                     std::function<void()> giftAction = {}, QSize size = QSize(440, 760)) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* showcase = new ProfileShowcase(userId, name, QString(), std::move(giftAction));
    column->addWidget(showcase);
    column->addStretch();
    if (!ss.w.open(page, size)) return nullptr;
    return showcase;
}

inline bool showcaseLoaded(ProfileShowcase* showcase) {
    return testsupport::waitUntil([showcase] { return showcase->posts() && showcase->gifts(); }, 5000);
}

inline QString shownText(QWidget* root, const QString& name) {
    auto* label = root->findChild<TextLabel*>(name);
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

// The gifts reply the server gives for the user from now on.
inline void giftsReplyIs(TestServer* server, const QString& userId, const QJsonObject& reply) {
    TestServer::Fault fault;
    fault.method = QStringLiteral("GET");
    fault.path = QRegularExpression(QStringLiteral("^/users/") + userId + QStringLiteral("/gifts$"));
    fault.status = 200;
    fault.body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    server->addFault(fault);
}

inline QJsonObject giftMap(const QString& id) {
    return QJsonObject{{"id", id},
                       {"gift", QJsonObject{{"id", "rose"}, {"title", "Роза"}, {"rarity", "common"}}},
                       {"value", 10}};
}

} // namespace ownprofiletest
