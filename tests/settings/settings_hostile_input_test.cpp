// Texts of hostile sizes on the own profile, the block list and the profile editor: what the server
// sends is shown bounded and never written whole; what a person pastes is cut to its field, and a bio
// beyond its limit is refused rather than sent.
#include "edit_profile_fixture.h"
#include "hostile_texts.h"
#include "own_profile_fixture.h"
#include "settings/blocklist_screen.h"
#include "test_registry.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using hostile::boundedFrom;
using textbounds::kName;
using textbounds::kPreview;

// The child with that name that shows now (a rebuilt one's predecessor may linger until deleted).
template <typename T = QWidget> T* shownNamed(QWidget* root, const QString& name) {
    T* found = nullptr;
    testsupport::waitUntil([&] {
        for (T* child : root->findChildren<T*>(name))
            if (child->isVisibleTo(root)) return (found = child) != nullptr;
        return false;
    });
    return found;
}

} // namespace

class SettingsHostileInputTest : public QObject {
    Q_OBJECT
    profiletest::ScreenSession ss;
    editprofiletest::EditorSession es;

private Q_SLOTS:
    void cleanup() {
        ss.end();
        es.end();
        QGuiApplication::clipboard()->clear();
    }

    // The own name, bio and an own group's title of hostile size: the profile shows bounded copies, and
    // the cached profile and chat list hold no whole copy.
    void ownProfile_data() { hostile::addTextRows(); }
    void ownProfile() {
        QFETCH(QString, text);
        ownprofiletest::beginOwnProfile(ss);
        ss.s.server->data().chats["c3"]["title"] = text;
        ownprofiletest::changeMe(ss, {{"display_name", text}, {"last_name", ""}, {"bio", text}});
        ProfileScreen* screen = ownprofiletest::openProfile(ss);
        QVERIFY(screen);
        auto* name = shownNamed<NameBadges>(screen, "profileName");
        QVERIFY(name);
        QVERIFY(boundedFrom(name->name(), text, kName));
        auto* about = shownNamed(screen, "aboutCard");
        QVERIFY(about);
        QStringList bio;
        for (ListRow* row : about->findChildren<ListRow*>())
            if (row->subtitle() == QStringLiteral("О себе"))
                bio << qobject_cast<TextLabel*>(row->titleWidget())->text();
        QCOMPARE(bio.size(), 1);
        QVERIFY(boundedFrom(bio.first(), text, kPreview));
        QWidget* chat = shownNamed(screen, "ownChat-c3");
        QVERIFY(chat);
        QVERIFY(boundedFrom(chat->findChild<TextLabel*>("rowTitle")->text(), text, kName));
        QCOMPARE(hostile::filesHolding(hostile::wholeMark(text)), QStringList());
    }

    // Blocked people with hostile names and handles.
    void blockList_data() { hostile::addTextRows(); }
    void blockList() {
        QFETCH(QString, text);
        ss.begin();
        ss.s.server->data().users["u2"]["display_name"] = text;
        ss.s.server->data().users["u2"]["handle"] = text;
        ss.s.server->data().blocks["u1"] = QStringList{"u2"};
        QVERIFY(ss.w.open(new QWidget, QSize(440, 860)));
        auto* page = new BlocklistScreen;
        ss.w.nav()->push(page);
        QVERIFY(
            testsupport::waitUntil([page] { return page->view() == BlocklistScreen::View::List; }, 60'000));
        auto* name = shownNamed<TextLabel>(page, "blockedName");
        QVERIFY(name);
        QVERIFY(boundedFrom(name->text(), text, kName));
        QStringList handles;
        for (TextLabel* label : name->parentWidget()->findChildren<TextLabel*>())
            if (label->text().startsWith(QLatin1Char('@'))) handles << label->text().mid(1);
        QCOMPARE(handles.size(), 1);
        QVERIFY(boundedFrom(handles.first(), text, kName));
    }

    // A hostile paste into each field of the editor is cut to the field's bound; the bio, cut to a bio's
    // bound, is still over the limit and saving refuses it without a request.
    void pastedFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("bound");
        QTest::newRow("first name") << "firstNameField" << 64;
        QTest::newRow("last name") << "lastNameField" << 64;
        QTest::newRow("handle") << "handleField" << 32;
        QTest::newRow("phone") << "phoneField" << 32;
        QTest::newRow("bio") << "bioField" << int(kPreview);
    }
    void pastedFields() {
        QFETCH(QString, field);
        QFETCH(int, bound);
        es.begin();
        EditProfileScreen* page = es.open();
        QVERIFY(page);
        auto* input = page->findChild<AppTextField*>(field);
        QVERIFY(input);
        input->setText(QString());
        QGuiApplication::clipboard()->setText(hostile::repeated(QStringLiteral("7слово "), 5 * 1024 * 1024));
        input->editor()->setFocus();
        QTest::keyClick(input->editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(input->text().size(), bound);
        if (field != QLatin1String("bioField")) return;
        editprofiletest::tapWidget(page->findChild<QWidget*>("saveButton"));
        QTRY_COMPARE(editprofiletest::shownToast(page), QStringLiteral("О себе — до 140 символов"));
        QVERIFY(es.patches().isEmpty());
        QVERIFY(!es.closed);
    }
};

QUORVANE_TEST(SettingsHostileInputTest)
#include "settings_hostile_input_test.moc"
