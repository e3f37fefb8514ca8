// The premium page against the demo server: Alice signed in, the page pushed over a plain first page of
// the window's navigator once its perks and plans have settled.
#pragma once

#include "shop/buy_contact.h"
#include "shop/premium_screen.h"
#include "test_support.h"
#include "ui/text_field.h"
#include "wallet_fixture.h"

#include <QLineEdit>

namespace premiumtest {

using namespace wallettest;

// The page colour of the theme in force, behind the page.
class PlainPage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::current().background); }
};

struct PremiumSession {
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    QPointer<QWidget> first;

    void begin() {
        resetShopCacheForTests();
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        appState().setChatSettings({.animations = false});
    }

    QString me() const { return appState().userId().value_or(QString()); }

    // Alice's record on the server, read by the page's refresh.
    void serverPremium(bool premium, const QJsonValue& until) {
        QJsonObject& record = server->data().users[me()];
        record["is_premium"] = premium;
        record["premium_until"] = until;
    }

    bool openWindow(QSize size = QSize(440, 900)) {
        first = new PlainPage;
        return w.open(first, size) != nullptr;
    }

    // The page once its perks and plans have settled (and the refresh the perks start has come back).
    PremiumScreen* open(QSize size = QSize(440, 900)) {
        if (!openWindow(size)) return nullptr;
        auto* screen = new PremiumScreen;
        w.nav()->push(screen);
        if (!settled(screen)) return nullptr;
        return screen;
    }

    static bool settled(PremiumScreen* screen) {
        const bool done =
            testsupport::waitUntil([screen] { return !screen->loading() && screen->plansLoaded(); }, 5000);
        testsupport::settle();
        return done;
    }

    int redeems() const { return int(server->requestsTo("POST", "/premium/redeem").size()); }

    void end() {
        w.window.reset();
        server.reset();
        resetShopCacheForTests();
    }
};

inline void typeCode(PremiumScreen* screen, const QString& code) {
    QLineEdit* line = screen->promoField()->lineEdit();
    line->setFocus();
    line->clear();
    QTest::keyClicks(line, code);
}

inline void pressEnter(PremiumScreen* screen) {
    QTest::keyClick(screen->promoField()->lineEdit(), Qt::Key_Return);
}

// The success dialog while it is open.
inline DialogCard* redeemedDialog(QWidget* anywhere) {
    return qobject_cast<DialogCard*>(overlayNamed(anywhere, QStringLiteral("premiumRedeemed")));
}

} // namespace premiumtest
