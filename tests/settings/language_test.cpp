// The language page: the eight languages, a mark that is kept nowhere, and its colour.
#include "core/app_state.h"
#include "core/io/prefs_store.h"
#include "settings/language_screen.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/glyph_box.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui_fixtures.h"

#include <QTest>

namespace {

// The screen is a child of `host` and is deleted with it, so ending the scope of a LanguagePage is
// the same as leaving the page.
struct LanguagePage {
    QWidget host;
    LanguageScreen* screen;
    LanguagePage() {
        host.resize(420, 760);
        screen = new LanguageScreen(&host);
        screen->setGeometry(host.rect());
        host.show();
        (void)testsupport::waitExposed(&host);
    }
    // Rows are found by object name, which is built from the English name: "Russian" gives
    // "language_Russian". The result is null for an unknown name.
    ListRow* row(const QString& english) const { return screen->findChild<ListRow*>("language_" + english); }
    // A row counts as marked when it has a trailing widget. All marked rows are returned, by their
    // own-language title, so comparing with a list of one also proves that no second mark is left.
    QStringList markedRows() const {
        QStringList marked;
        for (ListRow* r : screen->findChildren<ListRow*>())
            if (r->objectName().startsWith("language_") && r->trailing()) marked << r->title();
        return marked;
    }
};

} // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshAppState(false); }

    void listsTheEightLanguagesInOrder() {
        LanguagePage page;
        QStringList own;
        for (const LanguageScreen::Language& l : LanguageScreen::languages()) {
            own << l.own;
            QCOMPARE(page.row(l.english)->title(), l.own);
            QCOMPARE(page.row(l.english)->subtitle(), l.english);
        }
        QCOMPARE(own, QStringList({"Русский", "English", "Español", "Deutsch", "Français", "Türkçe",
                                   "Українська", "العربية"}));
        QCOMPARE(page.markedRows(), QStringList({"Русский"}));
    }

    void aMarkIsForgottenOnLeaving() {
        const QStringList before = PrefsStore::instance().keys();
        {
            LanguagePage page;
            QTest::mouseClick(page.row("English"), Qt::LeftButton);
            QCOMPARE(page.markedRows(), QStringList({"English"}));
            QCOMPARE(page.screen->marked(), QStringLiteral("English"));
        }
        // Lets queued work run first, so a delayed write would show in the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(PrefsStore::instance().keys(), before); // nothing stored
        LanguagePage again;
        QCOMPARE(again.markedRows(), QStringList({"Русский"}));
    }

    void aFreeAccountsCheckUsesTheDefaultViolet() {
        AppState::instance().setAccent(0xFFFF3B30); // not one of the free accents
        LanguagePage page;
        // The trailing widget can be of any kind, so the cast also checks that the mark is a
        // glyph.
        auto* check = dynamic_cast<GlyphBox*>(page.row("Russian")->trailing());
        QVERIFY(check);
        // Without premium the accent set above is not used for the mark, which falls back to
        // 0xFF7C6CFF.
        QCOMPARE(check->color(), QColor::fromRgba(0xFF7C6CFF));
    }
};

QUORVANE_TEST(LanguageTest)
#include "language_test.moc"
