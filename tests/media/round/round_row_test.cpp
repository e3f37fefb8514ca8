#include "../../conversation/screen/screen_fixture.h"
#include "conversation/round_note.h"
#include "media/round_hub.h"
#include "media/voice_hub.h"
#include "round_demo.h"
#include "test_registry.h"

using namespace screentest;

// A round note in the conversation's list: the circle grows while its sound is on, and its row grows with
// it, so the note never leaves its place.
class RoundNoteRowTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // The row of the list that holds the widget.
    static QWidget* rowOf(QWidget* w, LazyList* list) {
        while (w && w->parentWidget() != list->viewport())
            w = w->parentWidget();
        return w;
    }

    // The circle with its shadow room, in the list's viewport.
    static QRect circleIn(RoundNote* note, LazyList* list) {
        const int side = int(std::ceil(note->diameter())) + 8;
        return QRect(note->mapTo(list->viewport(), QPoint(0, 0)), QSize(side, side));
    }

private Q_SLOTS:
    void init() {
        ss.begin();
        QVERIFY(rounddemo::addRoundChat(ss.s.server->data()));
        RoundHub::instance().resetForTests();
        VoiceHub::instance().resetForTests();
    }
    void cleanup() {
        ss.end();
        VoiceHub::instance().resetForTests();
        RoundHub::instance().resetForTests();
    }

    void playingNoteStaysInItsRow_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow window") << 420;
        QTest::newRow("wide window") << 900;
    }
    void playingNoteStaysInItsRow() {
        QFETCH(int, width);
        ChatScreen* screen = ss.open(chatRef(rounddemo::kChat, "group", "Кружочки"), QSize(width, 900));
        QVERIFY(screen);
        auto* list = screen->findChild<LazyList*>();
        QVERIFY(list);
        RoundNote* note = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (RoundNote* n : screen->findChildren<RoundNote*>())
                    if (n->ready() && n->isVisible()) note = n;
                return note != nullptr;
            }(),
            15000);
        const double muted = note->diameter();
        QWidget* row = rowOf(note, list);
        QVERIFY(row);
        QVERIFY(row->geometry().contains(circleIn(note, list)));

        // Sound on, then paused: the circle stays at its larger size.
        QTest::mouseClick(note, Qt::LeftButton, {}, note->rect().center());
        QVERIFY(note->soundOn());
        note->tap();
        QTRY_VERIFY(note->diameter() > muted);
        QTRY_VERIFY2(
            row->geometry().contains(circleIn(note, list)),
            qPrintable(QStringLiteral("row %1 circle %2")
                           .arg(QDebug::toString(row->geometry()), QDebug::toString(circleIn(note, list)))));
        QVERIFY(note->rect().contains(QRect(QPoint(0, 0), circleIn(note, list).size())));
        QVERIFY(note->soundOn());
        testsupport::saveScreen(screen, QStringLiteral("round_note_row_%1").arg(width));

        // Sound off: the row gives the room back.
        const int grownHeight = row->height();
        RoundHub::instance().stop();
        QTRY_COMPARE(note->diameter(), muted);
        QTRY_VERIFY(row->height() < grownHeight);
        QVERIFY(row->geometry().contains(circleIn(note, list)));
    }
};

QUORVANE_TEST(RoundNoteRowTest)
#include "round_row_test.moc"
