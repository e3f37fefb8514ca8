/*
 * Drives the profile editor with widget taps against the demo server and judges each case by the
 * requests the server recorded, the toast on screen and whether the page was popped. A case starts
 * with begin(), which builds the server, signs alice in and installs the fake picker, and then
 * open(), which pushes the editor. Cases that need other profile data change the server's user and
 * refresh between those two steps. Both classes call end() from cleanup(), so the replaced picker
 * and the upload time-out, which are global, don't leak into the next case. The picture class
 * saves the editor with a freshly chosen cover in both themes and two widths.
 */
#include "edit_profile_fixture.h"
#include "test_registry.h"

using namespace editprofiletest;

class EditProfileTest : public QObject {
    Q_OBJECT
    EditorSession es;

    // Returns null when the window can't be opened or the page isn't on top and still within five
    // seconds, so callers check the pointer first. Cases that seed the profile call begin() and
    // open() themselves, because the refreshed data has to be in place before the page is built.
    EditProfileScreen* openEditor(bool premium = false) {
        es.begin(premium);
        return es.open();
    }

private Q_SLOTS:
    // Qt Test runs this after every data row, also when a QVERIFY has left the test early, so the
    // time-out and picker are restored even after a failure.
    void cleanup() { es.end(); }

    void bioLimit_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QString>("bio");
        QTest::addColumn<QString>("refusal");
        const QString a140 = QString(140, QLatin1Char('a'));
        QTest::newRow("140 saves") << false << a140 << QString();
        QTest::newRow("141 refused") << false << QString(141, QLatin1Char('a'))
                                     << QStringLiteral("О себе — до 140 символов");
        // One space and 140 letters make 141 characters. The row is refused, which shows that the
        // limit counts the text before trimming; trimmed first, it would be 140 and pass.
        QTest::newRow("spaces count")
            << false << QStringLiteral(" ") + a140 << QStringLiteral("О себе — до 140 символов");
        QTest::newRow("premium 300 saves") << true << QString(300, QLatin1Char('b')) << QString();
        // 301 is the first length over the premium limit, and the refusal names 300 instead of
        // 140.
        QTest::newRow("premium 301 refused")
            << true << QString(301, QLatin1Char('b')) << QStringLiteral("О себе — до 300 символов");
    }
    void bioLimit() {
        QFETCH(bool, premium);
        QFETCH(QString, bio);
        QFETCH(QString, refusal);
        EditProfileScreen* page = openEditor(premium);
        QVERIFY(page);
        page->bioField()->setText(bio);
        const QColor counter = page->bioCounter()->color();
        // Compares two booleans, so it holds both ways: the counter has this colour in the refused
        // rows and must not have it in the accepted ones.
        QCOMPARE(counter == QColor(0xFFF43F5E), !refusal.isEmpty());
        // The counter shows the untrimmed length, so the row with the leading space starts with
        // "141/".
        QVERIFY(page->bioCounter()->text().startsWith(QString::number(bio.size()) + "/"));
        // Only a free account sees the hint about the higher limit.
        QCOMPARE(page->bioCounter()->text().endsWith(QStringLiteral(" · с Premium — до 300")), !premium);
        tapWidget(page->saveButton());
        if (!refusal.isEmpty()) {
            QTRY_COMPARE(shownToast(page), refusal);
            // The toast alone doesn't prove that nothing was sent, so the network has to settle
            // before the request list is read.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(es.patches().isEmpty());
            QVERIFY(!es.closed);
            return;
        }
        QTRY_COMPARE(es.patches().size(), 1);
        QCOMPARE(es.patches().first().jsonObject().value("bio").toString(), bio.trimmed());
        QTRY_VERIFY(es.closed);
    }

    void handleRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: no handle request
        QTest::addColumn<bool>("refused");
        QTest::newRow("at sign dropped") << "@alice_2"
                                         << "alice_2" << false;
        QTest::newRow("two characters") << "ab"
                                        << "" << true;
        QTest::newRow("hyphen") << "a-b"
                                << "" << true;
        QTest::newRow("cyrillic") << QStringLiteral("алиса") << "" << true;
        // An empty "sent" with "refused" false means the save goes through without a handle
        // request. This row and the next expect a PATCH alone, since neither an unchanged nor a
        // cleared handle is a new one.
        QTest::newRow("unchanged") << "alice"
                                   << "" << false;
        QTest::newRow("cleared keeps the handle") << ""
                                                  << "" << false;
    }
    void handleRules() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(bool, refused);
        EditProfileScreen* page = openEditor();
        QVERIFY(page);
        page->handleField()->setText(typed);
        tapWidget(page->saveButton());
        if (refused) {
            // Too short, a hyphen and Cyrillic letters share one message that states the whole
            // rule.
            QTRY_COMPARE(shownToast(page), QStringLiteral("Юзернейм: 3–32 символа, латиница, цифры и _"));
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(es.handlePosts().isEmpty());
            // A bad handle stops the whole save, so the other fields aren't stored either.
            QVERIFY(es.patches().isEmpty());
            return;
        }
        // The handle goes out before the PATCH, so once the PATCH is recorded the handle request,
        // if there was one, can be counted without waiting.
        QTRY_COMPARE(es.patches().size(), 1);
        if (sent.isEmpty()) {
            QVERIFY(es.handlePosts().isEmpty());
        } else {
            QCOMPARE(es.handlePosts().size(), 1);
            QCOMPARE(es.handlePosts().first().jsonObject(), QJsonObject({{"handle", sent}}));
            QCOMPARE(appState().handle().value_or(QString()), sent);
        }
        QTRY_VERIFY(es.closed);
        // Read through the navigator, since the editor has been popped by now and its pointer
        // should no longer be used.
        QCOMPARE(shownToast(es.w.nav()), QStringLiteral("Профиль сохранён"));
    }

    // The handle is well formed, so it passes the local check and the server refuses it. Because
    // the handle request comes first, its refusal ends the save before the PATCH, and the typed
    // name stays in the form unsaved.
    void takenHandleShowsTheServersTextAndKeepsEdits() {
        EditProfileScreen* page = openEditor();
        QVERIFY(page);
        retype(page->firstNameField(), QStringLiteral("Алиса Новая"));
        page->handleField()->setText("bob");
        tapWidget(page->saveButton());
        QTRY_COMPARE(shownToast(page), QStringLiteral("Этот юзернейм уже занят"));
        QVERIFY(es.patches().isEmpty());
        QVERIFY(!es.closed);
        QCOMPARE(page->firstNameField()->text(), QStringLiteral("Алиса Новая"));
        QCOMPARE(page->handleField()->text(), QStringLiteral("bob"));
        // Polled, because saving may become possible again only a moment after the toast appears.
        QTRY_VERIFY(page->canSave());
    }

    // PATCH /me keys in order; the cover keys only when the cover changed; a removed cover sends an empty
    // address and no kind; a removed avatar an empty address.
    void patchBody_data() {
        QTest::addColumn<QString>("coverAction"); // none, photo, remove
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("coverUrl");
        // Keys sent by every save, in wire order. The rows append the cover keys, so these must
        // stay in front.
        const QStringList base{"display_name", "last_name", "bio", "phone", "birthday", "avatar_url"};
        QTest::newRow("cover untouched") << "none" << base << "";
        QTest::newRow("cover photo") << "photo" << (base + QStringList{"cover_url", "cover_kind"})
                                     << "/media/";
        QTest::newRow("cover removed") << "remove" << (base + QStringList{"cover_url"}) << "";
    }
    void patchBody() {
        QFETCH(QString, coverAction);
        QFETCH(QStringList, keys);
        QFETCH(QString, coverUrl);
        es.begin();
        // Seeded before refreshMe() and open(), so the editor starts with a cover and an avatar
        // that can be removed and a birthday that must survive the save.
        es.server->data().users["u1"]["cover_url"] = "/media/old_cover.png";
        es.server->data().users["u1"]["cover_kind"] = "image";
        es.server->data().users["u1"]["avatar_url"] = "/media/old_avatar.png";
        es.server->data().users["u1"]["birthday"] = "1990-05-17";
        testsupport::await(appState().refreshMe());
        EditProfileScreen* page = es.open();
        QVERIFY(page);
        QCOMPARE(page->birthday(), std::optional<QDate>(QDate(1990, 5, 17)));
        // The spaces around the name check trimming: "  Смирнова " must be sent as "Смирнова".
        page->lastNameField()->setText(QStringLiteral("  Смирнова "));
        page->phoneField()->setText("+7 900 000-00-00");
        if (coverAction == "photo") {
            tapWidget(page->coverPhotoButton());
            // Waits for both conditions, as the cover counts as finished only when it has changed
            // and its upload is no longer running.
            QTRY_VERIFY(page->coverChanged() && !page->coverBusy());
            // Covers are requested wider and at higher quality than avatars, which ask for 88 and
            // 1080.
            QCOMPARE(es.picks->calls.last().quality, 92);
            QCOMPARE(es.picks->calls.last().maxWidth, 1600);
            QCOMPARE(page->coverKind(), std::optional<QString>("image"));
        } else if (coverAction == "remove") {
            // The button shows because a cover was seeded, and hides as soon as the removal is
            // tapped, before anything is saved.
            QVERIFY(page->coverRemoveButton()->isVisible());
            tapWidget(page->coverRemoveButton());
            QVERIFY(!page->coverRemoveButton()->isVisible());
        }
        // The avatar removed through its sheet.
        tapWidget(page->avatarButton());
        QWidget* remove = nullptr;
        QTRY_VERIFY((remove = overlayNamed(page, "avatarRemove")));
        tapWidget(remove);
        // The optional holds an empty string here, which is different from holding nothing: it
        // marks the avatar as removed.
        QTRY_COMPARE(page->avatarUrl(), std::optional<QString>(QString()));
        QVERIFY(testsupport::transitionsDone(page)); // the sheet closes

        tapWidget(page->doneAction());
        QTRY_COMPARE(es.patches().size(), 1);
        const TestServer::Request patch = es.patches().first();
        // The order is taken from key positions in the raw body, since a parsed QJsonObject lists
        // its keys sorted and would lose it.
        QCOMPARE(keyOrder(patch.body), keys);
        const QJsonObject sent = patch.jsonObject();
        QCOMPARE(sent.value("display_name").toString(), QStringLiteral("Алиса"));
        QCOMPARE(sent.value("last_name").toString(), QStringLiteral("Смирнова"));
        QCOMPARE(sent.value("birthday").toString(), QStringLiteral("1990-05-17"));
        QCOMPARE(sent.value("avatar_url").toString(), QString());
        if (keys.contains("cover_url")) {
            QVERIFY(sent.value("cover_url").toString().startsWith(coverUrl));
            // startsWith() is true for an empty prefix, so this second check is what makes the
            // removed cover's address really empty. For a photo it requires a non-empty one.
            QCOMPARE(sent.value("cover_url").toString().isEmpty(), coverUrl.isEmpty());
        }
        if (keys.contains("cover_kind"))
            QCOMPARE(sent.value("cover_kind").toString(), QStringLiteral("image"));
        QTRY_VERIFY(es.closed);
        QCOMPARE(shownToast(es.w.nav()), QStringLiteral("Профиль сохранён"));
        // No address and an empty address both count as no avatar.
        QVERIFY(!appState().avatarUrl() || appState().avatarUrl()->isEmpty());
    }

    void coverVideo_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<qint64>("lengthMs"); // -1: cannot be opened
        QTest::addColumn<bool>("accepted");
        // The limit lies between 15500 and 15600 ms, a little above the 15 seconds named in the
        // message and asked of the picker.
        QTest::newRow("15.5 s accepted") << true << qint64(15500) << true;
        QTest::newRow("15.6 s refused") << true << qint64(15600) << false;
        QTest::newRow("unreadable refused") << true << qint64(-1) << false;
        // One second is well within the length limit, so only the missing premium can stop this
        // row.
        QTest::newRow("no premium: the gate") << false << qint64(1000) << false;
    }
    void coverVideo() {
        QFETCH(bool, premium);
        QFETCH(qint64, lengthMs);
        QFETCH(bool, accepted);
        EditProfileScreen* page = openEditor(premium);
        QVERIFY(page);
        // Stands in for reading the file, because the fixture's picked.mp4 is just 4096 equal
        // bytes and has no length to read. A negative length becomes nullopt, the answer for a
        // video that can't be opened.
        page->setVideoLength([lengthMs](QString) -> QCoro::Task<std::optional<qint64>> {
            if (lengthMs < 0) co_return std::nullopt;
            co_return lengthMs;
        });
        tapWidget(page->coverVideoButton());
        if (!premium) {
            QTRY_VERIFY(overlayNamed(page, "premiumGate") || OverlayHost::of(page)->topmost());
            QVERIFY(testsupport::networkQuiet());
            // The gate comes before the picker, so a free account is never asked to choose a file.
            QVERIFY(es.picks->calls.isEmpty());
            QVERIFY(es.uploads().isEmpty());
            return;
        }
        if (!accepted) {
            // A video that is too long and one that can't be read give the same text.
            QTRY_COMPARE(shownToast(page), QStringLiteral("Видео должно быть не длиннее 15 секунд"));
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(es.uploads().isEmpty());
            QVERIFY(!page->coverChanged());
            // A refused video leaves the form as it was, with saving still possible.
            QVERIFY(page->canSave());
            return;
        }
        QCOMPARE(es.picks->calls.first().video, true);
        QCOMPARE(es.picks->calls.first().maxDurationSec, 15);
        QTRY_VERIFY(page->coverChanged() && !page->coverBusy());
        QCOMPARE(es.uploads().size(), 1);
        QCOMPARE(page->coverKind(), std::optional<QString>("video"));
    }

    // Saving waits while a picture goes up: both actions are off, a tap sends nothing, and once the upload
    // is in the new address is what is sent.
    void saveWaitsForTheUpload() {
        EditProfileScreen* page = openEditor();
        QVERIFY(page);
        // Holds the reply for 1.2 seconds, long enough to look at the page and tap both actions
        // while the upload is still running.
        es.server->addFault({.method = "POST", .path = QRegularExpression("^/upload$"), .delayMs = 1200});
        tapWidget(page->avatarButton());
        QWidget* gallery = nullptr;
        QTRY_VERIFY((gallery = overlayNamed(page, "avatarGallery")));
        tapWidget(gallery);
        QTRY_VERIFY(page->avatarUploading());
        QCOMPARE(es.picks->calls.first().quality, 88);
        QCOMPARE(es.picks->calls.first().maxWidth, 1080);
        QVERIFY(!page->canSave());
        QVERIFY(!page->saveButton()->isActive());
        tapWidget(page->saveButton());
        tapWidget(page->doneAction());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(es.patches().isEmpty());
        // Taps during an upload are ignored silently, without even a message.
        QVERIFY(shownToast(page).isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!page->avatarUploading(), 10000);
        QVERIFY(page->avatarUrl() && page->avatarUrl()->startsWith("/media/"));
        // Copied now, because the page closes after the save and must not be asked for the address
        // then.
        const QString uploaded = *page->avatarUrl();
        QVERIFY(page->saveButton()->isActive());
        tapWidget(page->saveButton()); // the page closes once saved
        QTRY_COMPARE(es.patches().size(), 1);
        QCOMPARE(es.patches().first().jsonObject().value("avatar_url").toString(), uploaded);
        QTRY_VERIFY(es.closed);
    }

    // A stalled upload ends in the time-out text and saving works again.
    void stalledUploadTimesOut() {
        EditProfileScreen* page = openEditor();
        QVERIFY(page);
        // Shortened from 60000 ms so the stall ends within the test; end() puts the normal value
        // back.
        apinet::uploadIdleTimeoutMs = 300;
        es.server->addFault({.method = "POST", .path = QRegularExpression("^/upload$"), .stall = true});
        tapWidget(page->coverPhotoButton());
        QTRY_VERIFY(page->coverBusy());
        QVERIFY(!page->canSave());
        QTRY_COMPARE_WITH_TIMEOUT(shownToast(page),
                                  QStringLiteral("Сервер долго не отвечает, попробуй ещё раз"), 10000);
        QTRY_VERIFY(page->canSave());
        QVERIFY(!page->coverChanged());
        tapWidget(page->saveButton());
        QTRY_COMPARE(es.patches().size(), 1);
        // The failed upload never became a cover change, so the save leaves the cover keys out and
        // the server keeps its cover.
        QVERIFY(!es.patches().first().jsonObject().contains("cover_url"));
    }

    void birthdayStart_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        // Eighteen years before a leap year is never a leap year, as 18 isn't a multiple of 4. So
        // 29 February 2024 has no match in 2006 and falls back to the 28th.
        QTest::newRow("29 February") << QDate(2024, 2, 29) << QDate(2006, 2, 28);
        QTest::newRow("ordinary day") << QDate(2026, 12, 16) << QDate(2008, 12, 16);
        QTest::newRow("leap to leap") << QDate(2028, 2, 29) << QDate(2010, 2, 28);
    }
    void birthdayStart() {
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        // A static function of its argument, so no server or window is started; end() then only
        // resets empty pointers.
        QCOMPARE(EditProfileScreen::defaultBirthdayStart(today), start);
    }

    // On 29 February the calendar opens on the 28th eighteen years back, offers nothing after today or
    // before 1920, and the chosen date is what is saved; a cleared birthday is sent empty.
    void birthdayPicker() {
        EditProfileScreen* page = openEditor();
        QVERIFY(page);
        // Set before the tile is tapped, so that the calendar's start and upper bound follow this
        // date and not the real clock.
        page->setToday([] { return QDate(2024, 2, 29); });
        tapWidget(page->birthdayTile());
        QCalendarWidget* calendar = nullptr;
        QTRY_VERIFY((calendar = qobject_cast<QCalendarWidget*>(overlayNamed(page, "birthdayCalendar"))));
        QCOMPARE(calendar->selectedDate(), QDate(2006, 2, 28));
        QCOMPARE(calendar->minimumDate(), QDate(1920, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2024, 2, 29));
        // 2004 is a leap year, so the 29th can be chosen although the calendar opened on a 28th.
        calendar->setSelectedDate(QDate(2004, 2, 29));
        tapWidget(dialogAction(page, "Готово"));
        QTRY_COMPARE(page->birthday(), std::optional<QDate>(QDate(2004, 2, 29)));
        QTRY_VERIFY(page->findChild<QWidget*>("clearBirthday"));
        tapWidget(page->doneAction());
        QTRY_COMPARE(es.patches().size(), 1);
        QCOMPARE(es.patches().first().jsonObject().value("birthday").toString(),
                 QStringLiteral("2004-02-29"));
        QTRY_VERIFY(es.closed);

        // Opens a second editor in the same session. The server still has the saved date, so the
        // page must show it again, and the request count goes on from one.
        page = es.open();
        QVERIFY(page);
        QCOMPARE(page->birthday(), std::optional<QDate>(QDate(2004, 2, 29)));
        QWidget* clear = nullptr;
        QTRY_VERIFY((clear = page->findChild<QWidget*>("clearBirthday")));
        tapWidget(clear);
        QVERIFY(!page->birthday());
        tapWidget(page->saveButton());
        QTRY_COMPARE(es.patches().size(), 2);
        // Compared as a JSON value, so a missing key or a null would fail; clearing must send an
        // empty string.
        QCOMPARE(es.patches().last().jsonObject().value("birthday"), QJsonValue(QString()));
    }

    void emptyNameRefused() {
        EditProfileScreen* page = openEditor();
        QVERIFY(page);
        // Three spaces count as an empty name, so the check looks at the trimmed text.
        page->firstNameField()->setText("   ");
        tapWidget(page->doneAction());
        QTRY_COMPARE(shownToast(page), QStringLiteral("Имя не может быть пустым"));
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(es.patches().isEmpty());
    }
};

// Review pictures of the editor: light and dark, narrow and wide.
class EditProfilePicturesTest : public QObject {
    Q_OBJECT
    EditorSession es;

private Q_SLOTS:
    void cleanup() { es.end(); }

    void editor_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light_narrow") << true << QSize(420, 860);
        QTest::newRow("dark_narrow") << false << QSize(420, 860);
        QTest::newRow("light_wide") << true << QSize(900, 860);
        QTest::newRow("dark_wide") << false << QSize(900, 860);
    }
    void editor() {
        QFETCH(bool, light);
        QFETCH(QSize, size);
        es.begin();
        es.server->data().users["u1"]["bio"] = QStringLiteral("Люблю горы и кофе");
        es.server->data().users["u1"]["birthday"] = "1995-07-03";
        testsupport::await(appState().refreshMe());
        // Opened here first so the theme is set before the editor is built; es.open() finds the
        // window and only pushes the page.
        QVERIFY(es.w.open(new QWidget, size));
        es.w.setLight(light);
        EditProfileScreen* page = es.open(size);
        QVERIFY(page);
        // A cover is uploaded so that the pictures show it in place.
        tapWidget(page->coverPhotoButton());
        QTRY_VERIFY(page->coverChanged() && !page->coverBusy());
        testsupport::stillFrame(page);
        // The row's tag ends the name, as in edit_profile_light_narrow, so the four pictures don't
        // overwrite each other.
        const QString name = QStringLiteral("edit_profile_%1").arg(QTest::currentDataTag());
        QVERIFY(QFile::exists(es.w.save(name)));
    }
};

QUORVANE_TEST(EditProfileTest)
QUORVANE_TEST(EditProfilePicturesTest)
#include "edit_profile_test.moc"
