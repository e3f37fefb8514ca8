/*
 * Draws the pad for the numeric passcode and builds the pages that set, change and switch it off.
 * Taps and keyboard digits collect in PinPad's m_code; a full code goes through runCheck to the
 * check coroutine the owner supplied, and m_busy blocks input until the answer is in.
 * PasscodeSetup runs two pads one after the other to have the code typed twice, then stores it in
 * AppState and closes with a true result. PasscodeSettingsScreen awaits that result and rebuilds
 * its rows from AppState. Pads and pages can go away while a coroutine waits, so the coroutines
 * hold them by QPointer and test it after waiting.
 */
#include "auth/passcode_screen.h"
#include "core/app_state.h"
#include "core/async.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/ui.h"

#include <QCoroTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace {

// Sets both the widget size and the painted circle, and also the empty cell in the grid.
constexpr double kKeySize = 72;

// One round key: a digit on the card colour, or the back key without a fill.
class PinKey : public Pressable {
public:
    // A negative digit makes the back key. Keys refuse the focus, so clicking one leaves the
    // keyboard with the pad.
    PinKey(int digit, std::function<void()> onTap)
        : m_digit(digit) {
        setObjectName(digit < 0 ? QStringLiteral("keyBack") : QStringLiteral("key%1").arg(digit));
        setFixedSize(int(kKeySize), int(kKeySize));
        setFocusPolicy(Qt::NoFocus);
        setTapAction(std::move(onTap));
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, kKeySize, kKeySize);
        p.setPen(Qt::NoPen);
        if (m_digit >= 0) {
            p.setBrush(cardColor());
            p.drawEllipse(circle);
        }
        // Laid over the card colour and under the sign. Pressed wins over hovered, with twice the
        // opacity.
        if (isPressed() || isHovered()) {
            p.setBrush(withAlpha(Theme::current().onSurface, isPressed() ? 0.10 : 0.05));
            p.drawEllipse(circle);
        }
        if (m_digit < 0) {
            paintGlyph(p, circle, bold(icons::backspace), subtleText(), 26);
            return;
        }
        p.setFont(uiFont(28, 700));
        p.setPen(Theme::current().onSurface);
        p.drawText(circle, Qt::AlignCenter, QString::number(m_digit));
    }

private:
    int m_digit;
};

} // namespace

// ---------------------------------------------------------------- the pad

// The gradient plate with the lock, the title and the subtitle.
class PinPad::Header : public QWidget {
public:
    Header(const QString& title, const QString& subtitle) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* plate = new Plate;
        col->addWidget(plate, 0, Qt::AlignHCenter);
        col->addSpacing(20);
        auto* titleLabel =
            new TextLabel(title, TextLook{.size = 21, .weight = 800, .align = Qt::AlignHCenter});
        titleLabel->setObjectName(QStringLiteral("padTitle"));
        col->addWidget(titleLabel);
        col->addSpacing(6);
        auto* sub = new TextLabel(subtitle,
                                  TextLook{.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
        sub->setObjectName(QStringLiteral("padSubtitle"));
        col->addWidget(sub);
    }

private:
    // The constructor above can already use Plate, because member function bodies see the whole
    // class.
    class Plate : public QWidget {
    public:
        Plate() {
            setFixedSize(72, 72);
            followLook(this);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box(0, 0, 72, 72);
            p.fillPath(roundedPath(box, Corners::all(24)), accentGradient(accentColor(), box));
            paintGlyph(p, box, bold(icons::lock), Qt::white, 32);
        }
    };
};

// The four dots; they follow the code and shake sideways when told.
class PinPad::Dots : public QWidget {
public:
    // The dot's diameter; kGap lies on both sides of each dot, so neighbours start 16 + 18 = 34
    // apart.
    static constexpr double kDot = 16;
    static constexpr double kGap = 9;

    Dots() {
        // With four dots the row takes 4 * 34 = 136, and 14 more on each side makes 164. That side
        // room holds the shake, which stays below 12, so no dot is cut at the widget's edge.
        setFixedSize(int(kCodeLength * (kDot + 2 * kGap)) + 2 * 14, 24);
        followLook(this);
    }
    void setFilled(int filled) {
        m_filled = filled;
        update();
    }
    void setOffset(double offset) {
        m_offset = offset;
        update();
    }
    double offset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double rowWidth = kCodeLength * (kDot + 2 * kGap);
        // In a width of 164 the first dot starts at 14 + 9 = 23 and the second at 57; the shake
        // moves the whole row by m_offset.
        double x = (width() - rowWidth) / 2 + m_offset + kGap;
        const QColor accent = accentColor();
        for (int i = 0; i < kCodeLength; ++i) {
            const QRectF dot(x, (height() - kDot) / 2, kDot, kDot);
            const bool on = m_filled > i;
            p.setPen(QPen(on ? accent : withAlpha(Theme::current().onSurface, 0.4), 2));
            p.setBrush(on ? QBrush(accent) : QBrush(Qt::transparent));
            // The pen is 2 wide and centred on the outline, so pulling the outline in by 1 keeps
            // the ring within the dot's 16.
            p.drawEllipse(dot.adjusted(1, 1, -1, -1));
            x += kDot + 2 * kGap;
        }
    }

private:
    int m_filled = 0;
    double m_offset = 0;
};

PinPad::PinPad(const QString& title, const QString& subtitle, Check check, QWidget* parent)
    : QWidget(parent)
    , m_check(std::move(check)) {
    setObjectName(QStringLiteral("pinPad"));
    // The pad itself takes the keyboard, since its keys cannot have the focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 16, 0, 16);
    col->setSpacing(0);
    col->addWidget(new Header(title, subtitle), 0, Qt::AlignHCenter);
    col->addSpacing(26);
    m_dots = new Dots;
    m_dots->setObjectName(QStringLiteral("pinDots"));
    col->addWidget(m_dots, 0, Qt::AlignHCenter);
    // The line for a wrong code sits in the space above the keys, so the keys never move.
    col->addSpacing(6);
    m_message = new TextLabel(
        QString(),
        TextLook{
            .size = 13, .weight = 600, .role = TextRole::Danger, .maxLines = 1, .align = Qt::AlignHCenter});
    m_message->setObjectName(QStringLiteral("padMessage"));
    m_message->setFixedHeight(18);
    col->addWidget(m_message);
    // Comes to 3. With the 6 above the message, its height of 18 and the grid's top margin of 7,
    // the gap between dots and keys is 34; a change to one of these numbers has to be matched
    // here.
    col->addSpacing(34 - 7 - 6 - 18);

    auto* keys = new QGridLayout;
    keys->setHorizontalSpacing(28);
    keys->setVerticalSpacing(14);
    keys->setContentsMargins(14, 7, 14, 7);
    // In this table -1 stands for the back key and -2 for a cell without a key; the rest are the
    // digits themselves.
    const int layout[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-2, 0, -1}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int digit = layout[r][c];
            if (digit == -2) {
                keys->addItem(new QSpacerItem(int(kKeySize), int(kKeySize)), r, c);
                continue;
            }
            keys->addWidget(_key(digit), r, c);
        }
    }
    auto* keyRow = new QHBoxLayout;
    keyRow->addStretch(1);
    keyRow->addLayout(keys);
    keyRow->addStretch(1);
    col->addLayout(keyRow);
}

QWidget* PinPad::_key(int digit) {
    if (digit < 0) return new PinKey(-1, [this] { _back(); });
    return new PinKey(digit, [this, digit] { _tap(digit); });
}

void PinPad::_tap(int digit) {
    // Digits are dropped while a check runs, and a full code takes no more.
    if (m_busy || m_code.size() >= kCodeLength) return;
    // The desktop has no haptics: the selection click is left out.
    m_message->setText(QString());
    m_code += QString::number(digit);
    m_dots->setFilled(int(m_code.size()));
    Q_EMIT codeChanged();
    if (m_code.size() < kCodeLength) return;
    // Set before the check starts, so that neither a tap nor the back key can change the code
    // during the pause in runCheck.
    m_busy = true;
    // The coroutine gets its own copy of the code and a guarded pointer, since the pad may be gone
    // by the time it runs.
    fireAndForget([self = QPointer<PinPad>(this), code = m_code]() -> QCoro::Task<> {
        if (self) co_await self->runCheck(code);
    });
}

// While the code is being checked the back key does nothing either: the code is on its way.
void PinPad::_back() {
    if (m_busy || m_code.isEmpty()) return;
    m_code.chop(1);
    m_dots->setFilled(int(m_code.size()));
    Q_EMIT codeChanged();
}

// Returns true when the key is used up here, even if the pad is busy and ignores the digit.
// Callers pass on only what returns false.
bool PinPad::handleKey(QKeyEvent* event) {
    // Combinations such as Ctrl+1 are not code input and stay available as shortcuts.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // The text first: it is the digit the layout gives, whichever key carries it.
    const QString text = event->text();
    // The range test admits only ASCII digits; QChar::isDigit would also let in digits of other
    // scripts.
    if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')) {
        _tap(text.at(0).digitValue());
        return true;
    }
    // Reached when the text is no digit, for example when an event carries only a key code.
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        _tap(key - Qt::Key_0);
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        _back();
        return true;
    }
    // Enter is swallowed without effect: a full code is checked by itself, and the key should not
    // go on to a parent.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void PinPad::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

QCoro::Task<> PinPad::runCheck(QString code) {
    QPointer<PinPad> self(this);
    // The event loop runs during the pause, so the last dot can be painted before the answer
    // comes. A false result or a deleted pad ends the run without calling the check.
    if (!co_await OwnedPause(this, kCheckDelayMs) || !self) co_return;
    const Check check = m_check; // the pad may go while its check runs
    bool right = false;
    // A missing check and a QuorvaneError both leave right as false, so the user sees the same
    // shake and message as for a wrong code.
    try {
        right = check ? co_await check(code) : false;
    } catch (const QuorvaneError&) {
    }
    // The check may have led to this pad's deletion, as unlocking or finishing the setup can; no
    // member may be touched before this test.
    if (!self) co_return;
    // Input opens again whatever the answer was, and the code is emptied below in both cases. The
    // message for a wrong code stays until the next accepted digit clears it.
    m_busy = false;
    if (!right) {
        _shake();
        m_message->setText(m_wrongText);
    }
    m_code.clear();
    m_dots->setFilled(0);
    Q_EMIT codeChanged();
}

double PinPad::shakeOffsetAt(double v) {
    // Three full swings under an amplitude that falls in a straight line from 12 to 0. At v = 1/12
    // the sine is 1 and the offset 12 * 11/12 = 11; at v = 0.25 the sine is -1 and the offset -9;
    // at v = 1 the row is back in place.
    return std::sin(v * std::numbers::pi * 6) * 12 * (1 - v);
}

bool PinPad::isShaking() const {
    // m_shake is null until the first wrong code.
    return m_shake && m_shake->state() == QAbstractAnimation::Running;
}

void PinPad::_shake() {
    // Made on the first use and kept for later ones, so the connections are set up only once.
    if (!m_shake) {
        m_shake = new QVariantAnimation(this);
        m_shake->setStartValue(0.0);
        m_shake->setEndValue(1.0);
        m_shake->setDuration(kShakeMs);
        connect(m_shake, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { m_dots->setOffset(shakeOffsetAt(v.toDouble())); });
        connect(m_shake, &QVariantAnimation::finished, this, [this] { m_dots->setOffset(0); });
    }
    // Starting a running animation does nothing in Qt, so it is stopped first to let the shake
    // begin anew.
    m_shake->stop();
    m_shake->start();
}

// ---------------------------------------------------------------- new code

PasscodeSetup::PasscodeSetup(QWidget* parent)
    : SectionPage(QString(), parent) {
    setObjectName(QStringLiteral("passcodeSetup"));
    m_holder = new QWidget;
    auto* box = new QVBoxLayout(m_holder);
    box->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below centre the holder, whose content showStage swaps.
    column()->addStretch(1);
    add(m_holder);
    column()->addStretch(1);
    showStage();
}

// Each stage gets a fresh, empty pad.
void PasscodeSetup::showStage() {
    if (m_pad) {
        // showStage is called from within the old pad's check, so the pad cannot be deleted on the
        // spot. Hiding it takes it out of the layout at once and leaves the place to the new one.
        m_pad->hide();
        m_pad->deleteLater(); // its own check may still be on the way out
    }
    // The stage is not stored separately: a remembered first code means that the repeat is due.
    const bool second = m_first.has_value();
    QPointer<PasscodeSetup> self(this);
    m_pad = new PinPad(second ? QString::fromUtf8("Повтори код-пароль")
                              : QString::fromUtf8("Придумай код-пароль"),
                       second ? QString::fromUtf8("Чтобы не ошибиться") : QString::fromUtf8("4 цифры"),
                       [self](QString code) { return check(self, code); });
    m_holder->layout()->addWidget(m_pad);
    // The navigator focuses the page when it shows it: the focus goes on to the pad.
    setFocusProxy(m_pad);
    // On a visible page the new pad has to be shown before it can take the focus. During
    // construction the page is not visible yet, and the pad appears together with it.
    if (isVisible()) m_pad->show();
    m_pad->setFocus(Qt::OtherFocusReason);
}

void PasscodeSetup::keyPressEvent(QKeyEvent* event) {
    // Keys that arrive at the page instead of the pad are handed to it; what the pad does not use
    // goes to the base class.
    if (m_pad && m_pad->handleKey(event))
        event->accept();
    else
        SectionPage::keyPressEvent(event);
}

// Works without a this pointer: the guarded pointer and the code are copied into the coroutine
// frame, so the check can start even after the page is gone. True tells the old pad not to shake;
// it does not mean that a passcode was saved, as the first entry returns true too.
QCoro::Task<bool> PasscodeSetup::check(QPointer<PasscodeSetup> self, QString code) {
    if (!self) co_return false;
    if (!self->m_first) {
        // Must come before showStage, which picks the wording by whether m_first is set.
        self->m_first = code;
        self->showStage();
        co_return true;
    }
    if (code != *self->m_first) {
        // A mismatch starts over from the first stage: after 1234 and then 1243 neither is kept,
        // and the next pad asks for a new code.
        self->m_first.reset();
        self->showStage();
        toast(self, QString::fromUtf8("Коды не совпали — попробуй снова"), true);
        co_return false;
    }
    // Stored before the page closes, so whoever awaits the result already finds the new state.
    AppState::instance().setPasscode(code);
    if (Navigator* nav = Navigator::of(self)) {
        // pop takes off the top page, so a page that has another one above it must be removed by
        // name. Both ways hand back true, which _set reads as success.
        if (nav->top() == self)
            nav->pop(true);
        else
            nav->remove(self, true);
    }
    co_return true;
}

// ---------------------------------------------------------------- settings

PasscodeSettingsScreen::PasscodeSettingsScreen(QWidget* parent)
    : SectionPage(QString::fromUtf8("Код-пароль"), parent)
    , m_redraw(new QTimer(this)) {
    setObjectName(QStringLiteral("passcodeSettingsScreen"));
    setColumnMargins(16, 16, 16);
    // A single shot with zero delay gathers several changes from one turn of the event loop into
    // one redraw. It also keeps the rebuild out of the handler that caused the change, which may
    // belong to a row being replaced.
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(0);
    connect(m_redraw, &QTimer::timeout, this, &PasscodeSettingsScreen::redraw);
    connect(&AppState::instance(), &AppState::changed, m_redraw, qOverload<>(&QTimer::start));
    redraw();
}

const QList<int>& PasscodeSettingsScreen::autoLockChoices() {
    // In minutes; 0 locks at once. A new choice needs a case in _lockLabel only if the general
    // wording does not suit it.
    static const QList<int> choices{0, 1, 5, 60};
    return choices;
}

QString PasscodeSettingsScreen::_lockLabel(int minutes) {
    switch (minutes) {
    case 0:
        return QString::fromUtf8("Сразу");
    case 1:
        return QString::fromUtf8("Через 1 минуту");
    case 5:
        return QString::fromUtf8("Через 5 минут");
    case 60:
        return QString::fromUtf8("Через час");
    default:
        // Also covers a stored value that is not among the choices: 15 gives "Через 15 мин".
        return QString::fromUtf8("Через %1 мин").arg(minutes);
    }
}

namespace {

class TintedNote : public QWidget {
public:
    TintedNote() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 18, 18, 18);
        row->setSpacing(14);
        auto* icon = new IconButton(bold(icons::shieldCheck), {}, 24);
        icon->setColor(accentColor());
        // The button has no action and serves as a picture; mouse events pass through it to the
        // note.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(
            new TextLabel(QString::fromUtf8("Код из 4 цифр для входа в приложение на этом устройстве. Если "
                                            "забудешь — придётся выйти из аккаунтов и войти заново."),
                          TextLook{.size = 14, .role = TextRole::Subtle, .height = 1.4}),
            1);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(QRectF(rect()), Corners::all(26)), withAlpha(accentColor(), 0.10));
    }
};

} // namespace

void PasscodeSettingsScreen::redraw() {
    const AppState& s = appState();
    clearColumn();
    add(new FadeSlideIn(new TintedNote, 0));
    addSpace(18);
    // The handlers below outlive this call and may fire when the page is gone, so they hold a
    // guarded pointer instead of this.
    QPointer<PasscodeSettingsScreen> self(this);
    auto runSet = [self] {
        if (self)
            fireAndForget([self]() -> QCoro::Task<> {
                if (self) co_await self->_set();
            });
    };
    // Without a passcode there is nothing to change, time or switch off, so the page ends after
    // the one button.
    if (!s.hasPasscode()) {
        auto* on = new PrimaryButton(QString::fromUtf8("Включить код-пароль"), runSet);
        on->setIcon(bold(icons::lock));
        on->setObjectName(QStringLiteral("enablePasscode"));
        add(on);
        column()->addStretch(1);
        return;
    }
    auto* card = new SectionCard;
    auto* change =
        new SettingsTile(bold(icons::key), QString::fromUtf8("Сменить код-пароль"), {.onTap = runSet});
    change->setObjectName(QStringLiteral("changePasscode"));
    card->addRow(change);
    auto* autoLock = new SettingsTile(bold(icons::timer), QString::fromUtf8("Автоблокировка"),
                                      {.subtitle = _lockLabel(s.autoLock()), .onTap = [self] {
                                           if (self) fireAndForget([self] { return self->_pickAutoLock(); });
                                       }});
    autoLock->setObjectName(QStringLiteral("autoLock"));
    card->addRow(autoLock);
    auto* lockNow =
        new SettingsTile(bold(icons::lock), QString::fromUtf8("Заблокировать сейчас"), {.onTap = [self] {
                             if (!self) return;
                             AppState::instance().lockNow();
                             // The settings page leaves the stack as well, so it is not what the
                             // user returns to after unlocking.
                             if (Navigator* nav = Navigator::of(self)) nav->remove(self);
                         }});
    lockNow->setObjectName(QStringLiteral("lockNow"));
    card->addRow(lockNow);
    add(card);
    addSpace(16);
    auto* off = new SettingsTile(bold(icons::lockOpen), QString::fromUtf8("Выключить код-пароль"),
                                 {.onTap =
                                      [self] {
                                          if (self) fireAndForget([self] { return self->switchOff(); });
                                      },
                                  .danger = true});
    off->setObjectName(QStringLiteral("disablePasscode"));
    add(new SectionCard({off}));
    column()->addStretch(1);
}

QCoro::Task<> PasscodeSettingsScreen::_set() {
    // A second tap while the setup page is open must not push another one.
    if (m_setting) co_return;
    Navigator* nav = Navigator::of(this);
    // Tested before m_setting is set; otherwise the flag would stay on and block later attempts.
    if (!nav) co_return;
    m_setting = true;
    QPointer<PasscodeSettingsScreen> self(this);
    // Suspends for as long as the setup page is open; this page may be closed meanwhile.
    const QVariant result = co_await nav->pushForResult(new PasscodeSetup);
    if (!self) co_return;
    m_setting = false;
    // An empty QVariant converts to false, so a setup that ends without a result changes nothing
    // here.
    if (result.toBool()) {
        redraw();
        toast(this, QString::fromUtf8("Код-пароль включён"));
    }
}

QCoro::Task<> PasscodeSettingsScreen::_pickAutoLock() {
    const int stored = appState().autoLock();
    SheetBuilder build = [stored](AppSheet* sheet) {
        auto* list = new QWidget;
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 4, 0, 8);
        col->setSpacing(0);
        for (int minutes : autoLockChoices()) {
            auto* row = new ListRow;
            row->setObjectName(QStringLiteral("lock:%1").arg(minutes));
            row->setTitle(_lockLabel(minutes));
            row->setPadding(20, 6);
            // If the stored value is not among the choices, no row carries the mark.
            if (minutes == stored) {
                auto* mark = new IconButton(bold(icons::check), {}, 20);
                mark->setColor(accentColor());
                mark->setAttribute(Qt::WA_TransparentForMouseEvents);
                mark->setObjectName(QStringLiteral("checkMark"));
                row->setTrailing(mark);
            }
            row->setTapAction([sheet, minutes] {
                // The choice is stored in the tap itself, which is why the value the sheet closes
                // with is not used after the co_await below.
                AppState::instance().setAutoLock(minutes);
                sheet->closeWith(minutes);
            });
            col->addWidget(row);
        }
        return list;
    };
    co_await showAppSheetValue(this, build);
}

QCoro::Task<> PasscodeSettingsScreen::switchOff() {
    QPointer<PasscodeSettingsScreen> self(this);
    const bool yes = co_await confirm(this, QString::fromUtf8("Выключить"),
                                      QString::fromUtf8("Выключить код-пароль?"), QString(), true);
    // The passcode stays if the user declines, and also if the page went away while the question
    // was open.
    if (!yes || !self) co_return;
    AppState::instance().clearPasscode();
    toast(this, QString::fromUtf8("Код-пароль выключен"));
}
