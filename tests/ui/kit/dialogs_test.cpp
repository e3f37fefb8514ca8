// The overlay helpers as a person meets them: the message bar, the yes/no question, the text prompt and
// the bottom sheet, driven with clicks and keys on a window with an overlay host, plus review pictures.
#include "core/app_state.h"
#include "kit_fixtures.h"
#include "task_outcome.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/ui.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <memory>

using namespace kit;

namespace {

// A window as a screen shows it: a settings page under the overlay host.
struct Screen {
    // Root owns everything: page and host are raw pointers to its children, so resetting root
    // destroys both and leaves the two pointers dangling. A test may also delete the page by
    // itself, because a QWidget takes itself off its parent's child list when it dies.
    std::unique_ptr<Page> root = std::make_unique<Page>();
    Page* page;
    OverlayHost* host;

    // The default size is the source of the numbers in the geometry checks below: 760 is the
    // window's height and 420 its width. Root is resized first, since page and host copy its
    // rectangle at the moment they are placed.
    explicit Screen(QSize size = {420, 760}) {
        root->resize(size);
        page = new Page(root.get());
        page->setGeometry(root->rect());
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(16, 24, 16, 16);
        box->setSpacing(0);
        box->addWidget(new SectionLabel(QStringLiteral("Аккаунт")));
        box->addWidget(new SectionCard({
            new SettingsTile(bold(icons::user), QStringLiteral("Профиль"),
                             {.subtitle = QStringLiteral("Имя, фото, о себе"), .onTap = [] {}}),
            new SettingsTile(bold(icons::bell), QStringLiteral("Уведомления"), {.onTap = [] {}}),
            new SettingsTile(bold(icons::lock), QStringLiteral("Конфиденциальность"), {.onTap = [] {}}),
            new SettingsTile(bold(icons::palette), QStringLiteral("Оформление"), {.onTap = [] {}}),
        }));
        box->addStretch(1);
        // The host is created after the page, so as the later sibling it lies on top of it and
        // covers the same rectangle.
        host = new OverlayHost(root.get());
        host->setGeometry(root->rect());
        root->show();
        root->activateWindow();
        // Keyboard focus exists only in an active window. Without this wait
        // QApplication::focusWidget() could still be null when a test sends its first key.
        QVERIFY(testsupport::waitActive(root.get()));
    }

    // Null while no entry is open. It is looked up anew at each call, so after the upper of two
    // dialogs closes it gives the lower one.
    OverlayEntry* top() const { return host->topmost(); }
    // Gives null both when nothing is open and when the topmost content is of another type, so a
    // test can check the kind of overlay and its presence in one step.
    template <typename T> T* topContent() const {
        return top() ? qobject_cast<T*>(top()->content()) : nullptr;
    }
    // Root is painted together with its children, overlays included. The tests use widget
    // coordinates as pixel coordinates in this image, which holds at a device pixel ratio of 1.
    QImage shot() const { return root->grab().toImage(); }
};

using testsupport::Outcome;
using testsupport::start;

// Types text one character at a time, Cyrillic included.
void typeText(QWidget* target, const QString& text) {
    // QTest::keyClicks squeezes each character through Latin-1, which would lose Cyrillic. Here
    // the character travels as the text of the key event, under Key_unknown. An empty string sends
    // nothing.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The key goes to whatever holds the focus, as a real key press would, and not to a widget the
// test picks. With stacked dialogs this is how the test sees which of them reacts. It fails when
// nothing has the focus.
void pressEsc() {
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Escape);
}

// Pixels of the area within a small distance of the colour.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40) {
    // The distance is the sum of the three channel differences, with alpha left out. With a
    // tolerance of 12, a pixel that is 4 off in each channel counts (4 + 4 + 4 = 12), while one
    // that is 5 off in each does not (15).
    int count = 0;
    const QRect r = area.intersected(image.rect());
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence the <=.
    // When the area misses the image, the intersection is empty, bottom lies above top, and the
    // count stays 0.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                ++count;
        }
    return count;
}

// Moves a rectangle from w's own coordinates to root's; root must be an ancestor of w for mapTo to
// work. toAlignedRect rounds outwards, so a fractional rectangle is never cut: one from 0.5 to
// 20.5 becomes 0 to 21.
QRect rectIn(QWidget* root, QWidget* w, const QRectF& local) {
    return QRectF(local.translated(w->mapTo(root, QPoint(0, 0)))).toAlignedRect();
}

QRect rectIn(QWidget* root, QWidget* w) {
    return rectIn(root, w, QRectF(w->rect()));
}

// The rows of an action sheet, each closing it with its index; a little space ends the sheet.
QWidget* actionRows(AppSheet* sheet, const QList<std::pair<Glyph, QString>>& rows, int dangerFrom = -1) {
    // The column is returned without a parent, and the sheet that asked for it through its builder
    // takes it in. The default dangerFrom of -1 marks no row as dangerous; 3 with four rows marks
    // just the last.
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 8);
    box->setSpacing(0);
    // Each lambda copies its own i, so a row reports its place in the list: clicking the second
    // row closes the sheet with 1. The callers read that number back as the int result of
    // showAppSheet.
    for (int i = 0; i < rows.size(); ++i)
        box->addWidget(new SheetItem(
            rows[i].first, rows[i].second, [sheet, i] { sheet->closeWith(i); },
            dangerFrom >= 0 && i >= dangerFrom));
    return column;
}

// Content that would like to be taller than any window.
class TallContent : public QWidget {
public:
    // 2000 px is far beyond the 760 px test window, so in sheetHeights it is the sheet's own limit
    // that decides the height, not the content.
    QSize sizeHint() const override { return {300, 2000}; }
};

// The order counts: tests click rows 1 and 2 and expect those numbers back, compare the title of
// row 1, and pass 3 as the first dangerous row.
const QList<std::pair<Glyph, QString>> kChatActions = {
    {bold(icons::pushPin), QStringLiteral("Закрепить")},
    {bold(icons::shareNetwork), QStringLiteral("Поделиться")},
    {bold(icons::copy), QStringLiteral("Копировать ссылку")},
    {bold(icons::trash), QStringLiteral("Удалить чат")},
};

} // namespace

// Most tests follow one path: build a Screen, begin a helper with start(), find its overlay
// through the host, act on it with clicks or keys, then wait for the outcome's done flag before
// reading its value. The overlay can be inspected as soon as start() returns, but the answer may
// need further event loop turns. Slots ending in _data supply the rows for the test of the same
// name.
class DialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the state of the one before. With animations off, geometry and colours can be checked right
    // after opening, without waiting. withMotion and reviewPictures change the animation or the
    // theme again for themselves.
    void init() {
        testsupport::resetStores();
        AppState& s = AppState::resetForTests();
        s.setChatSettings({.animations = false});
        useTheme(Brightness::Dark);
    }

    void toastReplacesAndExpires() {
        // The time scale is static and would leak into later tests. A failed QVERIFY returns from
        // the function at once, so the guard is what puts the scale back to 1 on every way out.
        const auto restore = qScopeGuard([] { OverlayHost::setMessageTimeScaleForTests(1); });
        Screen screen;
        // Bars that stay while they are looked at.
        OverlayHost::setMessageTimeScaleForTests(100);
        toast(screen.page, QStringLiteral("Ссылка скопирована"));
        // A QPointer turns null when its object is destroyed, so the wait below proves that the
        // replaced bar is really deleted and not merely hidden.
        QPointer<OverlayEntry> first = screen.host->messageBar();
        QVERIFY(first);
        toast(screen.page, QStringLiteral("Нет соединения с сервером"), true);
        OverlayEntry* second = screen.host->messageBar();
        QTRY_VERIFY(first.isNull());
        // Checked again after the first bar is gone: its late destruction must not make the host
        // forget the bar that took its place.
        QCOMPARE(screen.host->messageBar(), second);
        auto* content = qobject_cast<ToastContent*>(second->content());
        QVERIFY(content);
        QCOMPARE(content->text(), QStringLiteral("Нет соединения с сервером"));
        // The theme's bar: floating 16 px from the sides and 96 px above the bottom.
        QCOMPARE(second->geometry().left(), 16);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a 760 px
        // window the bar's last row is 760 - 96 - 1 = 663.
        QCOMPARE(second->geometry().bottom(), 760 - 96 - 1);
        // Only one bar is on screen, the second one.
        QCOMPARE(screen.host->findChildren<ToastContent*>().size(), 1);

        // Its 2.4 s on a tenth of the clock, which starts before the bar's own.
        constexpr double kScale = 0.1;
        // The scale has to change before the next toast is shown, since the bar already on screen
        // was opened to last a hundred times longer.
        OverlayHost::setMessageTimeScaleForTests(kScale);
        QElapsedTimer clock;
        clock.start();
        toast(screen.page, QStringLiteral("Нет соединения с сервером"), true);
        OverlayEntry* timed = screen.host->messageBar();
        // The text and the error flag are the same as before, yet a repeated message must get a
        // bar of its own with a full showing time, not reuse the old one.
        QVERIFY(timed && timed != second);
        // Starts at -1 so that a bar which vanishes without emitting closed fails the lower bound
        // below.
        qint64 closedAt = -1;
        connect(timed, &OverlayEntry::closed, timed, [&] { closedAt = clock.elapsed(); });
        // The upper bound leaves a second of slack on the unscaled clock: 3400 * 0.1 = 340 ms goes
        // into patientMs. The lower bound below is 2400 * 0.1 * 0.95 = 228 ms for a 2.4 s bar.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.host->messageBar(), testsupport::patientMs(int(3400 * kScale)));
        // Never gone before its time; a coarse timer may fire up to 5 % early.
        QVERIFY2(closedAt >= kToastMs * kScale * 0.95, qPrintable(QString::number(closedAt)));
        // With neither a bar nor a dialog left, the host has to hide; it covers the entire page.
        QVERIFY(!screen.host->isVisible());
    }

    // The four rows cross the two inputs to show that they act apart: the error flag alone picks
    // the colour, while a given icon replaces the glyph. In the last row the star therefore stays
    // a star but takes the error colour.
    void toastIcons_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("givenIcon");
        QTest::addColumn<uint>("code");
        QTest::addColumn<uint>("colour");
        QTest::newRow("plain") << false << false << uint(icons::checkCircle) << uint(kToastIconColor);
        QTest::newRow("error") << true << false << uint(icons::warningCircle) << uint(kToastErrorIconColor);
        QTest::newRow("own icon") << false << true << uint(icons::star) << uint(kToastIconColor);
        QTest::newRow("own icon, error") << true << true << uint(icons::star) << uint(kToastErrorIconColor);
    }
    void toastIcons() {
        QFETCH(bool, error);
        QFETCH(bool, givenIcon);
        QFETCH(uint, code);
        QFETCH(uint, colour);
        Screen screen;
        const std::optional<Glyph> icon = givenIcon ? std::optional<Glyph>(fill(icons::star)) : std::nullopt;
        toast(screen.page, QStringLiteral("Реакция на историю"), error, icon);
        auto* content = qobject_cast<ToastContent*>(screen.host->messageBar()->content());
        QCOMPARE(uint(content->icon().code), code);
        // The filled weight is expected in each row, for the built-in icons as well as for the
        // star passed in.
        QCOMPARE(content->icon().weight, GlyphWeight::Fill);
        // What shows in the icon's place is that colour, and never the other one.
        const QImage shot = screen.shot();
        // iconRect() is in the content's coordinates, while the picture is of the whole window, so
        // it has to be moved before pixels are counted.
        const QRect iconArea = rectIn(screen.root.get(), content, content->iconRect());
        const QColor expected = QColor::fromRgba(colour);
        const QColor other = QColor::fromRgba(error ? kToastIconColor : kToastErrorIconColor);
        // The count asks for more than 25 close pixels instead of a full match, because the glyph
        // covers just part of its square and its edges are blended with the bar.
        QVERIFY2(pixelsNear(shot, iconArea, expected, 12) > 25,
                 qPrintable(QString::number(pixelsNear(shot, iconArea, expected, 12))));
        QCOMPARE(pixelsNear(shot, iconArea, other, 12), 0);
        // The message stands 12 px after the 20 px icon, in the bar's white text.
        const QRect textArea =
            rectIn(screen.root.get(), content, QRectF(32, 0, content->width() - 32, content->height()));
        QVERIFY(pixelsNear(shot, textArea, Qt::white, 30) > 20);
    }

    void toastWrapsAndNeedsAHost() {
        Screen screen;
        const QString text = QStringLiteral(
            "Не удалось отправить сообщение: файл слишком большой для этого чата, выбери другой");
        toast(screen.page, text, true);
        OverlayEntry* bar = screen.host->messageBar();
        auto* content = qobject_cast<ToastContent*>(bar->content());
        // No line limit: the bar grows with the text and keeps it whole.
        QVERIFY(content->height() >= content->heightForWidth(content->width()));
        // Makes sure the sample text really wraps; a message that fitted on one line would let the
        // check above pass without testing growth.
        QVERIFY(content->heightForWidth(content->width()) > 2 * ToastContent::kIconSize);
        // The bottom edge is where it is for a short message, so a longer bar grows upwards.
        QVERIFY(bar->geometry().bottom() == 760 - 96 - 1);

        // A widget outside any window with a host: nothing happens, nothing breaks.
        screen.root.reset();
        QWidget lonely;
        toast(&lonely, QStringLiteral("никуда"));
        QVERIFY(!OverlayHost::of(&lonely));
    }

    // A question answers true only through its action button, by click or by Enter while that
    // button has the focus. Every other way out in these rows counts as "no", including Enter
    // right after opening.
    void confirmResults_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("expected");
        QTest::newRow("action") << "action" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("esc") << "esc" << false;
        QTest::newRow("tap outside") << "outside" << false;
        QTest::newRow("enter on the first action") << "enter" << false;
        QTest::newRow("tab to the action, enter") << "tab enter" << true;
    }
    void confirmResults() {
        QFETCH(QString, way);
        QFETCH(bool, expected);
        Screen screen;
        auto result =
            start(confirm(screen.page, QStringLiteral("Выйти"), QStringLiteral("Выйти из аккаунта?"),
                          QStringLiteral("Сообщения останутся на сервере.")));
        auto* card = screen.topContent<DialogCard>();
        QVERIFY(card);
        QCOMPARE(card->title(), QStringLiteral("Выйти из аккаунта?"));
        QCOMPARE(card->bodyLabel()->text(), QStringLiteral("Сообщения останутся на сервере."));
        QCOMPARE(card->actions().size(), 2);
        DialogAction* cancel = card->actions().at(0);
        DialogAction* action = card->actions().at(1);
        QCOMPARE(cancel->label(), QStringLiteral("Отмена"));
        QCOMPARE(action->label(), QStringLiteral("Выйти"));
        // Ties the order of the actions() list to the order on screen: index 0 is the left button.
        // Other tests rely on this when they pick at(0) to cancel and at(1) to act.
        QVERIFY(cancel->geometry().right() < action->geometry().left()); // "Отмена" first

        if (way == "action") {
            QTest::mouseClick(action, Qt::LeftButton);
        } else if (way == "cancel") {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else if (way == "esc") {
            pressEsc();
        } else if (way == "outside") {
            // The click goes to the entry, which surrounds the card, at a point near its corner
            // that the card does not reach.
            QTest::mouseClick(screen.top(), Qt::LeftButton, {}, QPoint(8, 8));
        } else if (way == "enter") {
            QCOMPARE(QApplication::focusWidget(), cancel); // the safe choice holds the focus
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            // One Tab is enough to get from the cancel button to the action, so both choices can
            // be reached from the keyboard.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), action);
            QTest::keyClick(action, Qt::Key_Return);
        }
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, expected);
        // The answer alone is not enough: the dialog must also have left the host's list by the
        // time the result is known.
        QVERIFY(screen.host->entries().isEmpty());
    }

    void confirmColours_data() {
        QTest::addColumn<bool>("danger");
        QTest::newRow("normal") << false;
        QTest::newRow("danger") << true;
    }
    // Colours are checked twice, as properties of the buttons and as pixels in the picture, so a
    // button that knows its colour but paints another one fails too.
    void confirmColours() {
        QFETCH(bool, danger);
        Screen screen;
        auto result =
            danger
                ? start(confirmDanger(screen.page, QStringLiteral("Удалить"), QStringLiteral("Удалить чат?")))
                : start(confirm(screen.page, QStringLiteral("Сохранить"),
                                QStringLiteral("Сохранить изменения?")));
        auto* card = screen.topContent<DialogCard>();
        QVERIFY(!card->bodyLabel()); // no body: the title alone
        DialogAction* cancel = card->actions().at(0);
        DialogAction* action = card->actions().at(1);
        const QColor expected = danger ? QColor::fromRgba(kDangerRed) : accentColor();
        QCOMPARE(action->color(), expected);
        QCOMPARE(action->weight(), 800);
        QCOMPARE(cancel->color(), subtleText());
        const QImage shot = screen.shot();
        QVERIFY(pixelsNear(shot, rectIn(screen.root.get(), action), expected, 20) > 15);
        // The cancel button must not show even one pixel of the action's colour, or the two
        // choices would look equally important.
        QCOMPARE(pixelsNear(shot, rectIn(screen.root.get(), cancel), expected, 20), 0);
        if (danger) QCOMPARE(pixelsNear(shot, rectIn(screen.root.get(), action), accentColor(), 20), 0);
        // The card is the dialog surface with the title in the main text colour.
        const QRect cardArea = rectIn(screen.root.get(), card);
        // The sample point is half way along the card and 6 px below its top edge, away from the
        // corners and above the title, so plain surface is expected there.
        QCOMPARE(shot.pixelColor(cardArea.topLeft() + QPoint(cardArea.width() / 2, 6)),
                 Theme::current().surface);
        QVERIFY(pixelsNear(shot, rectIn(screen.root.get(), card->titleLabel()), Theme::current().onSurface,
                           30) > 30);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value);
    }

    // Two dialogs opened from one page lie on top of each other, and each keeps its own outcome.
    // Closing the upper one must neither answer nor close the lower one.
    void dialogsStack() {
        Screen screen;
        auto lower = start(confirm(screen.page, QStringLiteral("Да"), QStringLiteral("Первый вопрос")));
        auto upper = start(askText(screen.page, QStringLiteral("Второй вопрос")));
        QCOMPARE(screen.host->entries().size(), 2);
        QCOMPARE(qobject_cast<DialogCard*>(screen.top()->content())->title(),
                 QStringLiteral("Второй вопрос"));
        pressEsc(); // the later one only
        QTRY_VERIFY(upper->done);
        QVERIFY(!upper->value.has_value());
        QCOMPARE(screen.host->entries().size(), 1);
        QVERIFY(!lower->done);
        // topContent() now finds the first question, since the second has left the host, so this
        // click answers the lower dialog.
        QTest::mouseClick(screen.topContent<DialogCard>()->actions().at(1), Qt::LeftButton);
        QTRY_VERIFY(lower->done);
        QVERIFY(lower->value);
    }

    // The rows separate an empty answer from no answer. Confirming with blanks or nothing typed
    // yields a present but empty string, while cancel, Escape and a tap outside yield no value at
    // all. Blanks around the text are dropped and those inside stay: "  Рабочий чат  " becomes
    // "Рабочий чат".
    void askTextAnswers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::newRow("word between spaces") << "  Рабочий чат  "
                                             << "action" << true << "Рабочий чат";
        QTest::newRow("spaces alone") << "   "
                                      << "action" << true << "";
        QTest::newRow("nothing typed") << ""
                                       << "action" << true << "";
        QTest::newRow("enter") << " Дача "
                               << "enter" << true << "Дача";
        QTest::newRow("cancel") << "Дача"
                                << "cancel" << false << "";
        QTest::newRow("esc") << "Дача"
                             << "esc" << false << "";
        QTest::newRow("tap outside") << "Дача"
                                     << "outside" << false << "";
    }
    void askTextAnswers() {
        QFETCH(QString, typed);
        QFETCH(QString, way);
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        Screen screen;
        const AskTextOptions options{.action = QStringLiteral("Сохранить"),
                                     .hint = QStringLiteral("Название")};
        auto result = start(askText(screen.page, QStringLiteral("Новая папка"), options));
        auto* card = screen.topContent<DialogCard>();
        auto* field = qobject_cast<AppTextField*>(card->content());
        QVERIFY(field);
        QCOMPARE(field->hint(), QStringLiteral("Название"));
        // Typing below is sent straight to the line edit and would arrive without focus too, so
        // the focus needs this check of its own. It may come a few event loop turns after opening,
        // hence the retry.
        QTRY_VERIFY(field->editorHasFocus()); // ready for typing at once
        QCOMPARE(card->actions().at(0)->label(), QStringLiteral("Отмена"));
        QCOMPARE(card->actions().at(1)->label(), QStringLiteral("Сохранить"));
        typeText(field->lineEdit(), typed);
        // The field still holds the blanks as typed; trimming belongs to the answer, not to the
        // input.
        QCOMPARE(field->text(), typed);

        if (way == "action")
            QTest::mouseClick(card->actions().at(1), Qt::LeftButton);
        else if (way == "enter")
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        else if (way == "cancel")
            QTest::mouseClick(card->actions().at(0), Qt::LeftButton);
        else if (way == "esc")
            pressEsc();
        else
            QTest::mouseClick(screen.top(), Qt::LeftButton, {}, QPoint(8, 8));
        QTRY_VERIFY(result->done);
        // The answer column is compared only when a value is present; for the dismissed rows its
        // empty string is just a filler.
        QCOMPARE(result->value.has_value(), answered);
        if (answered) QCOMPARE(*result->value, answer);
        QVERIFY(screen.host->entries().isEmpty());
    }

    void askTextFieldLimits() {
        Screen screen;
        AskTextOptions options;
        options.initial = QStringLiteral("Мой канал");
        auto result = start(askText(screen.page, QStringLiteral("Название канала"), options));
        auto* card = screen.topContent<DialogCard>();
        auto* field = qobject_cast<AppTextField*>(card->content());
        QCOMPARE(card->actions().at(1)->label(), QStringLiteral("Готово")); // the default action
        QCOMPARE(field->text(), QStringLiteral("Мой канал"));
        // Filled with the page background, so it stands out on the card.
        const QImage shot = screen.shot();
        const QRect fieldArea = rectIn(screen.root.get(), field);
        // Sampled 30 px in from the right edge at half height, where the short text, which starts
        // at the left, does not reach.
        QCOMPARE(shot.pixelColor(fieldArea.right() - 30, fieldArea.center().y()),
                 Theme::current().background);
        // At most 128 characters: further input is refused.
        field->lineEdit()->selectAll();
        // The initial text is selected, so the first key replaces it. Of the 130 keys sent, the
        // last two find the field full and change nothing, leaving 128.
        QTest::keyClicks(field->lineEdit(), QString(130, QLatin1Char('a')));
        QCOMPARE(field->text().size(), 128);
        // Key_Enter is the key on the number pad, while Key_Return, used elsewhere here, is the
        // one on the main block; both must confirm.
        QTest::keyClick(field->lineEdit(), Qt::Key_Enter);
        QTRY_VERIFY(result->done);
        QCOMPARE(*result->value, QString(128, QLatin1Char('a')));

        AskTextOptions shortOne;
        shortOne.maxLength = 4;
        shortOne.initial = QStringLiteral("12");
        auto second = start(askText(screen.page, QStringLiteral("Код"), shortOne));
        auto* shortField = qobject_cast<AppTextField*>(screen.topContent<DialogCard>()->content());
        QTRY_VERIFY(shortField->editorHasFocus());
        // Moves the cursor to the end without selecting, which also drops any selection, so typing
        // adds to "12" instead of replacing it. Of "3456" just 3 and 4 still fit into the limit of
        // four, giving "1234".
        shortField->lineEdit()->end(false);
        typeText(shortField->lineEdit(), QStringLiteral("3456"));
        QCOMPARE(shortField->text(), QStringLiteral("1234"));
        QTest::keyClick(shortField->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(second->done);
        QCOMPARE(*second->value, QStringLiteral("1234"));
    }

    // The password form: hidden behind dots with an eye that shows it, no length limit, and the answer
    // exactly as typed (blanks around it and blanks only included).
    void askTextPasswordForm_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::newRow("blanks around") << " pass " << false;
        QTest::newRow("blanks only, enter") << "   " << true;
        QTest::newRow("longer than 128") << QString(200, QLatin1Char('x')) << false;
    }
    void askTextPasswordForm() {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        Screen screen;
        AskTextOptions options{.action = QStringLiteral("Отключить"), .password = true};
        auto result = start(askText(screen.page, QStringLiteral("Пароль"), options));
        auto* field = qobject_cast<AppTextField*>(screen.topContent<DialogCard>()->content());
        // The form starts out hidden; the eye is found as the field's suffix and has to be an
        // IconButton.
        QVERIFY(field && field->isObscure());
        QTRY_VERIFY(field->editorHasFocus());
        // The sample passwords are plain ASCII, so keyClicks is enough here. The 200 character row
        // is longer than the default limit of 128, which must not apply to passwords.
        QTest::keyClicks(field->lineEdit(), typed);
        QCOMPARE(field->text(), typed);
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        auto* eye = qobject_cast<IconButton*>(field->suffix());
        QVERIFY(eye);
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->icon(), kPasswordShownIcon);
        // The second click hides the text again. Switching back and forth must leave the text
        // itself untouched, as the final comparison shows.
        QTest::mouseClick(eye, Qt::LeftButton);
        QVERIFY(field->isObscure());
        if (enter)
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(screen.topContent<DialogCard>()->actions().at(1), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        // Compared with the input unchanged: " pass " keeps both blanks and three blanks stay
        // three, where the ordinary form would trim them.
        QCOMPARE(result->value, std::optional<QString>(typed));
    }

    void sheetItemsAndResult() {
        Screen screen;
        const SheetBuilder build = [](AppSheet* sheet) { return actionRows(sheet, kChatActions, 3); };
        auto result = start(showAppSheet<int>(screen.page, build));
        auto* sheet = screen.topContent<AppSheet>();
        QVERIFY(sheet);
        // findChildren lists siblings in the order they were added, so the index here equals the
        // row's index in kChatActions and the number the row closes with.
        const QList<SheetItem*> items = sheet->findChildren<SheetItem*>();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(1)->title(), QStringLiteral("Поделиться"));

        // The card stands 10 px in from the sides and the bottom, the handle centred 10 px below its top,
        // and the sheet is as tall as its rows (no cap reached).
        QCOMPARE(sheet->geometry().bottom(), 760 - 1);
        // The width follows from the window: 420 - 2 * 10 = 400. The sheet widget itself is wider
        // and 10 px taller than the card, so the margin around the card still belongs to the
        // sheet.
        QCOMPARE(sheet->cardRect(), QRectF(10, 0, 400, sheet->height() - 10));
        // Centred: (420 - 40) / 2 = 190. The handle ends at 10 + 4.5 = 14.5, which leaves the
        // rows, starting at 20 or lower, clear of it.
        QCOMPARE(sheet->handleRect(), QRectF(190, 10, 40, 4.5));
        QCOMPARE(sheet->height(), sheet->heightForWidth(420));
        const QRect rows = rectIn(sheet, items.first()).united(rectIn(sheet, items.last()));
        QVERIFY(sheet->cardRect().contains(QRectF(rows)));
        QVERIFY(rows.top() >= 20);
        QCOMPARE(layoutFaults(sheet), QStringList());
        // Seen: the card colour around the handle, the handle in the subtle text colour at 35 %, and
        // the dimmed page in the margin under the card.
        const QImage shot = screen.shot();
        // Row 18 lies between the handle's end at 14.5 and the first item at 20 or lower. The next
        // sample is level with the handle but at x 150, left of its edge at 190.
        QCOMPARE(shot.pixelColor(210, sheet->y() + 18), cardColor());
        QCOMPARE(shot.pixelColor(150, sheet->y() + 12), cardColor());
        const QColor handle = shot.pixelColor(210, sheet->y() + 12);
        QVERIFY(handle != cardColor());
        // A lightness close to the card's shows that the handle is blended into it and not painted
        // in the full text colour.
        QVERIFY(std::abs(handle.lightness() - cardColor().lightness()) < 60);
        // The card's last row is 749, so row 755 falls into the margin beneath it.
        QVERIFY(shot.pixelColor(210, 755) != cardColor());

        QTest::mouseClick(items.at(1), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, std::optional<int>(1));
        QVERIFY(screen.host->entries().isEmpty());
    }

    void sheetDismissals_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("esc") << "esc";
        QTest::newRow("tap on the dimmed page") << "outside";
        QTest::newRow("tap beside the card") << "margin";
        QTest::newRow("dragged down") << "drag";
    }
    // However the sheet is dismissed, the outcome must be done and hold no value, which keeps a
    // dismissal apart from choosing row 0.
    void sheetDismissals() {
        QFETCH(QString, way);
        Screen screen;
        const SheetBuilder build = [](AppSheet* sheet) { return actionRows(sheet, kChatActions); };
        auto result = start(showAppSheet<int>(screen.page, build));
        OverlayEntry* entry = screen.top();
        auto* sheet = screen.topContent<AppSheet>();
        if (way == "esc") {
            pressEsc();
        } else if (way == "outside") {
            QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(200, 40));
        } else if (way == "margin") {
            // Four pixels above the sheet's lower edge is inside the sheet widget but below the
            // card, which ends 10 px higher. The click therefore reaches the sheet and not the
            // dimmed entry, and the sheet has to treat it as a tap outside.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(210, sheet->height() - 4));
        } else {
            // The drag goes in steps, press, a 60 px move, then half the sheet's height, so the
            // sheet sees real movement before the release. Letting go that far down must dismiss
            // it.
            const QPoint grip(210, 12); // on the handle
            QTest::mousePress(sheet, Qt::LeftButton, {}, grip);
            QTest::mouseMove(sheet, grip + QPoint(0, 60));
            QTest::mouseMove(sheet, grip + QPoint(0, sheet->height() / 2));
            QTest::mouseRelease(sheet, Qt::LeftButton, {}, grip + QPoint(0, sheet->height() / 2));
        }
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value.has_value());
    }

    void sheetHeights() {
        Screen screen;
        // Long content is squeezed to 9/16 of the window; a scroll-controlled sheet may take it all.
        const SheetBuilder build = [](AppSheet*) -> QWidget* { return new TallContent; };
        openAppSheet(screen.page, build);
        auto* capped = screen.topContent<AppSheet>();
        // Whole number arithmetic: 760 * 9 / 16 = 427.5, cut to 427.
        QCOMPARE(capped->height(), 760 * 9 / 16);
        // The content is really shrunk to the space between its top edge and the lower inset, not
        // left at full height and clipped by the sheet.
        QCOMPARE(capped->content()->height(),
                 capped->height() - capped->contentRect().top() - AppSheet::kInset);
        // The first sheet is dismissed so that the next topContent() call finds the one opened
        // after it.
        screen.top()->dismiss();
        openAppSheet(screen.page, build, true);
        QCOMPARE(screen.topContent<AppSheet>()->height(), 760);

        // Content that grows after the sheet opened makes it taller.
        screen.top()->dismiss();
        // The builder fills this in while the sheet opens, so the test can resize the content
        // afterwards. The sheet's widget tree owns it; the test just borrows the pointer.
        QWidget* grower = nullptr;
        const SheetBuilder growing = [&grower](AppSheet*) {
            grower = new QWidget;
            grower->setFixedHeight(100);
            return grower;
        };
        openAppSheet(screen.page, growing);
        auto* sheet = screen.topContent<AppSheet>();
        const int before = sheet->height();
        // A changed size reaches the parents through posted layout events, hence the retry below.
        // At 200 px the content is still under the 427 px cap, so the whole growth of 200 - 100 =
        // 100 px must show up in the sheet's height.
        grower->setFixedHeight(200);
        QTRY_COMPARE(sheet->height(), before + 100);
    }

    void withMotion() {
        // Set before the window and its overlays are made, since init() has just switched
        // animations off.
        AppState::instance().setChatSettings({.animations = true});
        Screen screen;
        auto asked =
            start(confirmDanger(screen.page, QStringLiteral("Удалить"), QStringLiteral("Удалить чат?")));
        DialogAction* action = screen.topContent<DialogCard>()->actions().at(1);
        // An opacity effect sits on the entry while it fades in, so its absence marks the end of
        // the animation and the click then meets a settled dialog.
        QTRY_VERIFY(!screen.top()->graphicsEffect()); // the fade-in has ended
        QTest::mouseClick(action, Qt::LeftButton);
        QTRY_VERIFY(asked->done);
        QVERIFY(asked->value);

        const SheetBuilder build = [](AppSheet* sheet) { return actionRows(sheet, kChatActions); };
        auto picked = start(showAppSheet<int>(screen.page, build));
        auto* sheet = screen.topContent<AppSheet>();
        // Has to be read straight after opening, before the event loop runs the slide: the sheet
        // starts partly below the window, so its bottom lies beyond row 759. The click then waits
        // until it has arrived.
        QVERIFY(sheet->geometry().bottom() > 760 - 1); // still sliding up
        QTRY_COMPARE(sheet->geometry().bottom(), 760 - 1);
        QTest::mouseClick(sheet->findChildren<SheetItem*>().at(2), Qt::LeftButton);
        QTRY_VERIFY(picked->done);
        QCOMPARE(picked->value, std::optional<int>(2));
    }

    // Checks that nobody is left waiting for an answer when a page, a window or the parent itself
    // is gone. A question then answers false, and the text prompt and the sheet come back without
    // a value.
    void closesWithItsPage() {
        Screen screen;
        auto asked = start(confirm(screen.page, QStringLiteral("Да"), QStringLiteral("Вопрос")));
        auto typed = start(askText(screen.page, QStringLiteral("Название")));
        const SheetBuilder build = [](AppSheet* sheet) { return actionRows(sheet, kChatActions); };
        auto picked = start(showAppSheet<int>(screen.page, build));
        // Weak pointers, so that the end of the test can tell that the entries are destroyed as
        // well as taken off the host's list.
        QList<QPointer<OverlayEntry>> entries;
        for (OverlayEntry* e : screen.host->entries())
            entries << e;
        QCOMPARE(entries.size(), 3);
        // The page that asked goes away: everything it opened closes without an answer.
        delete screen.page;
        // The host and its window are still alive here and just the page has gone, so the entries
        // must close because of the page and not because their own parent died.
        QTRY_VERIFY(asked->done && typed->done && picked->done);
        QVERIFY(!asked->value);
        QVERIFY(!typed->value.has_value());
        QVERIFY(!picked->value.has_value());
        QVERIFY(screen.host->entries().isEmpty());
        for (const auto& e : entries)
            QTRY_VERIFY(e.isNull());

        // The whole window goes: a question still open answers "no".
        Screen other;
        auto last = start(confirm(other.page, QStringLiteral("Да"), QStringLiteral("Вопрос")));
        // The entry, the host and the page die together here. The outcome is held by the test, so
        // it can still be read after the window is gone.
        other.root.reset();
        QTRY_VERIFY(last->done);
        QVERIFY(!last->value);
        // No window at all: the helpers answer at once.
        screen.root.reset();
        // No retry here: with a null parent the outcome has to be done already when start()
        // returns, without a turn of the event loop.
        auto none = start(confirm(nullptr, QStringLiteral("Да"), QStringLiteral("Вопрос")));
        QVERIFY(none->done && !none->value);
        auto noText = start(askText(nullptr, QStringLiteral("Вопрос")));
        QVERIFY(noText->done && !noText->value.has_value());
    }

    void reviewPictures_data() {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::Light);
        QTest::newRow("dark") << int(Brightness::Dark);
    }
    // Renders each kind of overlay in both themes and saves a picture of each. The saved files are
    // not compared with anything here; what can fail is the layout checks, the geometry and the
    // focus wait. Each block has a window of its own, so nothing left open shows up in the next
    // picture.
    void reviewPictures() {
        QFETCH(int, brightness);
        const auto b = Brightness(brightness);
        useTheme(b);
        const QString suffix = "_" + themeName(b);
        // Gathers layout faults and cut shadows into one list, so a failure names them all, and
        // requires the content to lie entirely within its entry. It takes the entry and not the
        // card, which lets it serve dialogs and sheets alike.
        auto checkCard = [](OverlayEntry* entry) {
            const QStringList faults = layoutFaults(entry->content()) + cutShadows(entry->content());
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
            QVERIFY(entry->rect().contains(entry->content()->geometry()));
        };
        {
            Screen screen;
            toast(screen.page, QStringLiteral("Ссылка скопирована"));
            testsupport::saveScreen(screen.root.get(), "dialogs_toast" + suffix);
            // The same window is used for the three bars, since a new toast replaces the one
            // before it.
            toast(screen.page, QStringLiteral("Нет соединения с сервером"), true);
            testsupport::saveScreen(screen.root.get(), "dialogs_toast_error" + suffix);
            toast(screen.page,
                  QStringLiteral(
                      "Не удалось отправить сообщение: файл больше 2 ГБ. Сожми его или выбери другой"),
                  true);
            testsupport::saveScreen(screen.root.get(), "dialogs_toast_long" + suffix);
        }
        {
            Screen screen;
            auto r = start(confirm(
                screen.page, QStringLiteral("Выйти"), QStringLiteral("Выйти из аккаунта?"),
                QStringLiteral("Сообщения и чаты останутся на сервере, войти можно в любой момент.")));
            checkCard(screen.top());
            testsupport::saveScreen(screen.root.get(), "dialogs_confirm" + suffix);
        }
        {
            Screen screen;
            auto r = start(
                confirmDanger(screen.page, QStringLiteral("Удалить"), QStringLiteral("Удалить чат?"),
                              QStringLiteral("Переписка исчезнет у тебя. Это действие нельзя отменить.")));
            checkCard(screen.top());
            testsupport::saveScreen(screen.root.get(), "dialogs_confirm_danger" + suffix);
        }
        {
            Screen screen;
            AskTextOptions options;
            options.hint = QStringLiteral("Название папки");
            options.action = QStringLiteral("Создать");
            auto r = start(askText(screen.page, QStringLiteral("Новая папка"), options));
            auto* field = qobject_cast<AppTextField*>(screen.topContent<DialogCard>()->content());
            // Waiting for the focus first makes the picture show the field as it looks while
            // someone is typing.
            QTRY_VERIFY(field->editorHasFocus());
            typeText(field->lineEdit(), QStringLiteral("Работа"));
            checkCard(screen.top());
            testsupport::saveScreen(screen.root.get(), "dialogs_ask_text" + suffix);
            // Emptying the field gives a second picture of the same dialog with no text in it.
            field->setText(QString());
            testsupport::saveScreen(screen.root.get(), "dialogs_ask_text_empty" + suffix);
        }
        {
            Screen screen;
            const SheetBuilder build = [](AppSheet* sheet) { return actionRows(sheet, kChatActions, 3); };
            auto r = start(showAppSheet<int>(screen.page, build));
            checkCard(screen.top());
            testsupport::saveScreen(screen.root.get(), "dialogs_sheet" + suffix);
        }
        {
            Screen wide(QSize(1100, 720));
            auto r = start(confirmDanger(wide.page, QStringLiteral("Завершить"),
                                         QStringLiteral("Завершить все другие сеансы?")));
            // Shown while the question is still open. The bar is kept apart from the dialogs, so
            // top() below still gives the question and messageBar() gives the bar.
            toast(wide.page, QStringLiteral("Сеансы завершены"));
            checkCard(wide.top());
            QVERIFY(wide.top()->content()->width() <= DialogCard::kMaxWidth);
            // Across a wide window the bar keeps a readable width, centred.
            const QRect bar = wide.host->messageBar()->geometry();
            QCOMPARE(bar.width(), 672);
            // Centred means left at (1100 - 672) / 2 = 214 and the last column at 885;
            // QRect::center() halves 214 + 885 and cuts 549.5 to 549, which is 1100 / 2 - 1.
            QCOMPARE(bar.center().x(), 1100 / 2 - 1);
            testsupport::saveScreen(wide.root.get(), "dialogs_wide" + suffix);
        }
        // The questions closed with their windows answer on the next turn.
        QCoreApplication::processEvents();
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included at the end,
// after the class is fully defined; without that include the slots could not be found or linked.
QUORVANE_TEST(DialogsTest)
#include "dialogs_test.moc"
