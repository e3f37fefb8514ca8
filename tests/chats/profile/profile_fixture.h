// Profile, shared media and own-bot pages against the demo server: Alice signed in, Marina's profile and
// chat in the data, pages pushed over a plain first page of the window's navigator.
#pragma once

#include "../../conversation/header/header_fixture.h"
#include "chats/bot_detail_screen.h"
#include "chats/bots_screen.h"
#include "chats/shared_media.h"
#include "chats/user_info_screen.h"
#include "core/io/secret_store.h"
#include "hostile_texts.h"
#include "overlay_probe.h"
#include "profile_demo.h"
#include "test_support.h"
#include "ui/desktop_pane.h"
#include "ui/open_link.h"
#include "ui/states.h"

#include <QLineEdit>

namespace profiletest {

using namespace headertest;

// The window with a plain first page and the page pushed over it.
template <typename P> P* pushPage(ScreenSession& ss, P* page, QSize size = QSize(440, 860)) {
    if (!ss.w.open(new QWidget, size)) {
        delete page;
        return nullptr;
    }
    ss.w.nav()->push(page);
    if (!testsupport::transitionsDone(page)) return nullptr;
    return page;
}

inline void beginWithProfiles(ScreenSession& ss) {
    ss.begin();
    profiledemo::addProfilePerson(ss.s.server->data());
}

inline bool profileLoaded(UserInfoScreen* page) {
    return testsupport::waitUntil([page] { return !page->loading(); }, 5000);
}

template <typename W = QWidget> W* named(QWidget* root, const QString& name) {
    return root->findChild<W*>(name);
}

// The request paths as sent (still percent-encoded), in order.
inline QStringList rawPaths(TestServer* server) {
    QStringList out;
    for (const TestServer::Request& r : server->requests())
        out << r.method + QLatin1Char(' ') + r.rawPath;
    return out;
}

using hostile::filesHolding;

} // namespace profiletest
