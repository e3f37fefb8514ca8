/*
 * Runs a sign-in by QR code from the first request to the signed-in account, and paints the panel
 * around it. A start fetches the token, the typed code and the picture text; the poll timer then
 * sends checks that change the shown status, renew a lapsed sign-in or pass an approval on to the
 * login flow. These coroutines share the token and the starting and done flags, which a check
 * reads again after its wait because they may have changed meanwhile. The view is derived from the
 * status and the stored reply, so those fields are set before the status.
 */
#include "auth/qr_login.h"
#include "auth/auth_flow.h"
#include "auth/auth_page.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/painting.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <qrencode.h>

namespace {

using records::optionalTextOf;

constexpr QRgb kScannedGreen = 0xFF22C55E;
constexpr QRgb kScannedGreenOnDark = 0xFF86EFAC;
// A finder pattern, the eye in a corner of a QR symbol, is seven modules wide and high.
constexpr int kFinderModules = 7;

// Multiplies the poll interval and is read once, in the panel's constructor: 0.01 turns 2000 ms
// into 20 ms. Panels that already exist keep their interval.
double g_timeScale = 1.0;

// The numbered circle of a step.
class StepNumber : public QWidget {
public:
    explicit StepNumber(const QString& number, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_number(number) {
        setFixedSize(22, 22);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentColor();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, 0.16));
        p.drawEllipse(QRectF(rect()));
        p.setFont(uiFont(12, 800));
        p.setPen(accent);
        p.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

// Reads the theme at the moment of the call, so a label given this colour must be given it again
// when the theme changes; restyle() does that.
QColor scannedTextColor() {
    return QColor::fromRgba(Theme::current().isDark() ? kScannedGreenOnDark : kScannedGreen);
}

} // namespace

// ------------------------------------------------------------------ picture

QrPicture::QrPicture(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The eyes take the accent: draw again when it changes.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        // Before the first setText() there is nothing to draw again.
        if (m_text.isEmpty()) return;
        m_current = render(m_text, accentColor(), kPictureSize, devicePixelRatioF());
        // The outgoing picture still has eyes in the former accent, so it is dropped instead of
        // being blended with the new one.
        m_previous = {};
        update();
    });
}

QSize QrPicture::sizeHint() const {
    // 200 for the picture and 12 of card on both sides make a square of 224, which fits the
    // panel's box height of 226.
    const int side = int(kPictureSize + 2 * kCardMargin);
    return {side, side};
}

// Works in logical pixels throughout: the image carries its pixel ratio, so the painter scales the
// drawing. A size of 200 at ratio 1.25 gives an image 250 pixels wide that still paints as 200.
QImage QrPicture::render(const QString& text, const QColor& eyeColor, double size, double pixelRatio) {
    const QByteArray bytes = text.toUtf8();
    // The symbol belongs to this function and has to be released with QRcode_free. Version 0
    // leaves the choice of symbol size to the library, so the width is known only from the result.
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L);
    if (!code) return {};
    const int n = code->width;
    const int side = int(std::ceil(size * pixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    // The white fill is also the quiet margin and the light modules; below, only dark parts are
    // painted.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Width of one module after the quiet margin is taken off both sides. A symbol of 25 modules
    // at size 200 gives (200 - 20) / 25 = 7.2.
    const double m = (size - 2 * kQuietMargin) / n;
    const QPointF origin(kQuietMargin, kQuietMargin);
    // True inside the three corners that hold an eye; the bottom right corner has none and keeps
    // its ordinary modules. With n = 25 the right-hand eye begins at x = 18.
    auto inFinder = [n](int x, int y) {
        const bool left = x < kFinderModules, top = y < kFinderModules;
        const bool right = x >= n - kFinderModules, bottom = y >= n - kFinderModules;
        return (left && top) || (right && top) || (left && bottom);
    };
    p.setBrush(QColor::fromRgba(kModuleColor));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The lowest bit of a module's byte says whether it is dark; the other bits describe
            // its role and must be masked off. Eye modules are skipped because the eyes are drawn
            // as whole shapes afterwards.
            if (!(code->data[y * n + x] & 1) || inFinder(x, y)) continue;
            // Five percent off each side leaves a dot 0.9 of a module wide, so neighbouring dots
            // do not touch.
            const double inset = m * 0.05;
            p.drawEllipse(
                QRectF(origin.x() + x * m + inset, origin.y() + y * m + inset, m - 2 * inset, m - 2 * inset));
        }
    }
    // Round eyes: a ring of one module and a centre of three.
    p.setBrush(eyeColor);
    for (const QPoint corner : {QPoint(0, 0), QPoint(n - kFinderModules, 0), QPoint(0, n - kFinderModules)}) {
        const QRectF outer(origin.x() + corner.x() * m, origin.y() + corner.y() * m, 7 * m, 7 * m);
        QPainterPath ring;
        ring.addRoundedRect(outer, 2.4 * m, 2.4 * m);
        QPainterPath hole;
        // One module in from each side leaves a hole five modules wide, and the white fill shows
        // through it around the centre.
        hole.addRoundedRect(outer.adjusted(m, m, -m, -m), 1.6 * m, 1.6 * m);
        p.drawPath(ring.subtracted(hole));
        p.drawRoundedRect(outer.adjusted(2 * m, 2 * m, -2 * m, -2 * m), 1.1 * m, 1.1 * m);
    }
    // The module data is read up to the end of the loops above, so the symbol can be released only
    // here.
    QRcode_free(code);
    return image;
}

void QrPicture::setText(const QString& text) {
    // The panel passes the text again at each change of state; without this test a mere change of
    // status would restart the fade.
    if (text == m_text) return;
    m_text = text;
    // The picture on screen has to be kept before the next line replaces it, or there would be
    // nothing to fade from.
    m_previous = m_current;
    m_current = render(text, accentColor(), kPictureSize, devicePixelRatioF());
    if (m_animation) m_animation->stop();
    // With no earlier picture, or with motion turned off, the new one appears at full strength at
    // once.
    if (m_previous.isNull() || !motionEnabled()) {
        m_fade = 1;
        m_previous = {};
        update();
        return;
    }
    m_fade = 0;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kFadeMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toDouble();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_previous = {};
        m_fade = 1;
        update();
    });
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QrPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card keeps its own size and sits in the middle of a larger widget: at a width of 300 it
    // starts at (300 - 224) / 2 = 38.
    const QRectF card((width() - sizeHint().width()) / 2.0, (height() - sizeHint().height()) / 2.0,
                      sizeHint().width(), sizeHint().height());
    p.fillPath(roundedPath(card, Corners::all(kCardRadius)), Qt::white);
    const QRectF picture = card.adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    // The two opacities add up to one: at a fade of 0.25 the old picture is drawn at 0.75 and the
    // new one at 0.25 over it.
    if (!m_previous.isNull() && m_fade < 1) {
        p.setOpacity(1 - m_fade);
        p.drawImage(picture, m_previous);
    }
    p.setOpacity(m_fade);
    if (!m_current.isNull()) p.drawImage(picture, m_current);
}

// ------------------------------------------------------------------ panel: the view

QrLoginPanel::QrLoginPanel(QWidget* parent)
    : QWidget(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_pollTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("qrLoginPanel"));
    m_pollTimer->setObjectName(QStringLiteral("qrPollTimer"));
    // At least 1 ms, since a timer with interval 0 fires whenever the event loop is idle. A scale
    // of 0.0001 gives 0.2, which rounds to 0 and is raised to 1.
    m_pollTimer->setInterval(std::max(1, int(std::lround(kPollMs * g_timeScale))));
    // A tick does not wait for the previous poll, so several answers can be under way together;
    // check() sorts out the late ones by token and done flag.
    connect(m_pollTimer, &QTimer::timeout, this, [this] { fireAndForget(check()); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(0);
    m_title = new TextLabel(QStringLiteral("Вход по QR-коду"),
                            {.size = 19, .weight = 800, .align = Qt::AlignHCenter});
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(buildBox());
    column->addSpacing(14);

    // Shares its place in the column with the steps: showState() shows one of the two, depending
    // on whether the phone has scanned the code.
    m_scannedRow = new QWidget;
    m_scannedRow->setObjectName(QStringLiteral("scannedRow"));
    auto* scanned = new QHBoxLayout(m_scannedRow);
    scanned->setContentsMargins(0, 0, 0, 0);
    scanned->setSpacing(8);
    scanned->addStretch();
    scanned->addWidget(
        new ThemedGlyph(bold(icons::deviceMobile), 18, [] { return QColor::fromRgba(kScannedGreen); }));
    auto* scannedText =
        new TextLabel(QStringLiteral("Подтверди вход на телефоне"), {.size = 14, .weight = 700});
    scannedText->setObjectName(QStringLiteral("scannedText"));
    scanned->addWidget(scannedText);
    scanned->addStretch();
    column->addWidget(m_scannedRow);
    m_steps = buildSteps();
    column->addWidget(m_steps);
    m_codeBlock = buildCodeBlock();
    column->addWidget(m_codeBlock);

    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &QrLoginPanel::restyle);
    // Both calls reach into widgets built above, so they come after the whole column. start()
    // comes last because it already changes the status before its first wait.
    restyle();
    showState();
    fireAndForget(start());
}

QWidget* QrLoginPanel::buildBox() {
    m_box = new QStackedWidget;
    m_box->setFixedHeight(kBoxHeight);
    m_spinner = authSpinner(36);
    m_picture = new QrPicture;
    // The order here fixes the page numbers that showState() uses: 0 for the error, 1 for the
    // spinner, 2 for the picture.
    for (QWidget* state :
         {buildErrorView(), static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_picture)}) {
        auto* holder = new QWidget;
        auto* centre = new QVBoxLayout(holder);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(state, 0, Qt::AlignCenter);
        m_box->addWidget(holder);
    }
    return m_box;
}

QWidget* QrLoginPanel::buildErrorView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new ThemedGlyph(bold(icons::wifiSlash), 40, [] { return subtleText(); }), 0,
                      Qt::AlignHCenter);
    auto* text =
        new TextLabel(QStringLiteral("Нет связи с сервером"), {.size = 14, .align = Qt::AlignHCenter});
    text->setObjectName(QStringLiteral("errorText"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    // Pressing it again while a request is under way does nothing, because start() returns when
    // one is already running.
    m_retry = new AuthTextButton(QStringLiteral("Повторить"), [this] { fireAndForget(start()); });
    m_retry->setObjectName(QStringLiteral("retryButton"));
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    return view;
}

QWidget* QrLoginPanel::buildSteps() {
    auto* steps = new QWidget;
    steps->setObjectName(QStringLiteral("steps"));
    auto* column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QStringList texts{QStringLiteral("Открой Quorvane на телефоне"),
                            QStringLiteral("Настройки → Устройства → Подключить компьютер"),
                            QStringLiteral("Наведи камеру на этот код")};
    for (int i = 0; i < texts.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new StepNumber(QString::number(i + 1)), 0, Qt::AlignTop);
        auto* text = new TextLabel(texts[i], {.size = 13.5});
        text->setObjectName(QStringLiteral("stepText"));
        row->addWidget(text, 1, Qt::AlignVCenter);
        column->addLayout(row);
    }
    return steps;
}

QWidget* QrLoginPanel::buildCodeBlock() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    // The gap above belongs to the block itself, so it disappears together with the code when
    // there is none.
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(4);
    m_codeHint = new TextLabel(QStringLiteral("Нет камеры? Введи код на телефоне:"),
                               {.size = 12.5, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
    column->addWidget(m_codeHint);
    m_codeLabel = new QLabel;
    m_codeLabel->setObjectName(QStringLiteral("qrCode"));
    // The code comes from the server and is shown character for character, not interpreted as
    // markup.
    m_codeLabel->setTextFormat(Qt::PlainText);
    m_codeLabel->setAlignment(Qt::AlignCenter);
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_codeLabel);
    return block;
}

void QrLoginPanel::restyle() {
    QPalette palette = m_codeLabel->palette();
    palette.setColor(QPalette::WindowText, accentColor());
    palette.setColor(QPalette::Highlight, withAlpha(accentColor(), 0.3));
    m_codeLabel->setPalette(palette);
    m_codeLabel->setFont(uiFont(22, 800, 3));
    // The label is found by the object name given in the constructor; renaming it in one place
    // alone would leave its colour unchanged on a new theme.
    if (auto* text = m_scannedRow->findChild<TextLabel*>(QStringLiteral("scannedText")))
        text->setLook({.size = 14, .weight = 700, .color = scannedTextColor()});
    update();
}

void QrLoginPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel outline on whole pixels and inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = roundedPath(card, Corners::all(26));
    p.fillPath(path, cardColor());
    p.setPen(QPen(hairline(), 1));
    p.drawPath(path);
}

// An error wins over a picture. Otherwise a stored QR text is enough to show the picture, even
// while the status is "loading", so a renewal keeps the old picture up and the spinner appears
// only when there is none.
void QrLoginPanel::showState() {
    if (m_status == QLatin1String("error"))
        m_box->setCurrentIndex(0);
    else
        m_box->setCurrentIndex(m_qr ? 2 : 1);
    if (m_qr) m_picture->setText(*m_qr);
    const bool scanned = m_status == QLatin1String("scanned");
    m_scannedRow->setVisible(scanned);
    m_steps->setVisible(!scanned);
    m_codeBlock->setVisible(m_code.has_value());
    m_codeLabel->setText(prettyCode(m_code.value_or(QString())));
}

void QrLoginPanel::setStatus(const QString& status) {
    m_status = status;
    showState();
}

QStringList QrLoginPanel::visibleTexts() const {
    QStringList texts{m_title->text()};
    // Labels on the hidden pages of the box, or in a hidden row, are left out. Visibility is asked
    // relative to the panel, so the answer does not depend on the panel itself being on screen.
    for (TextLabel* label : findChildren<TextLabel*>()) {
        if (label != m_title && label->isVisibleTo(this)) texts << label->text();
    }
    if (m_codeLabel->isVisibleTo(this)) texts << m_codeLabel->text();
    return texts;
}

QString QrLoginPanel::prettyCode(const QString& code) {
    if (code.size() != 8) return code;
    return code.left(4) + QLatin1Char('-') + code.right(4);
}

void QrLoginPanel::setTimeScaleForTests(double scale) {
    // Zero or a negative scale falls back to real time.
    g_timeScale = scale > 0 ? scale : 1.0;
}

void QrLoginPanel::setClock(std::function<qint64()> clock) {
    // The start time already stored stays as it is. A clock that then reads 111 seconds later
    // makes the next check renew the sign-in.
    m_clock = std::move(clock);
}

// Looks for the panel or one of its ancestors among the navigator's pages. A page covered by
// another still counts as open; without a navigator the answer is no.
bool QrLoginPanel::pageOpen() const {
    const Navigator* nav = Navigator::of(this);
    if (!nav) return false;
    const QList<QWidget*> pages = nav->pages();
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (pages.contains(const_cast<QWidget*>(w))) return true;
    }
    return false;
}

// ------------------------------------------------------------------ panel: acting

QCoro::Task<> QrLoginPanel::start() {
    // A renewal already on its way is the one that counts: a second would leave two sign-ins and timers.
    if (m_starting) co_return;
    // Set before the first wait, so that a retry press or a poll during the request finds it.
    m_starting = true;
    m_pollTimer->stop();
    setStatus(QStringLiteral("loading"));
    QPointer<QrLoginPanel> self(this);
    try {
        AppState& app = AppState::instance();
        const QJsonObject reply = co_await Api::qrStart(app.deviceId(), app.platform());
        // The panel may have been destroyed during the request, so from here on its members are
        // reached only through the guarded pointer.
        if (!self) co_return;
        self->m_starting = false;
        self->m_token = optionalTextOf(reply, "token");
        self->m_code = optionalTextOf(reply, "code");
        self->m_qr = optionalTextOf(reply, "qr");
        // The age counts from the arrival of the reply, not from the request.
        self->m_started = self->m_clock();
        // Follows the three fields, because setting the status redraws the view from them.
        self->setStatus(QStringLiteral("pending"));
        self->m_pollTimer->start();
    } catch (const QuorvaneError&) {
        if (!self) co_return;
        self->m_starting = false;
        // The sign-in shown before may have lapsed: its code and picture go, so nobody types a dead code.
        self->m_token.reset();
        self->m_code.reset();
        self->m_qr.reset();
        // The timer stays stopped after a failure, so nothing polls until a new start, such as the
        // retry button's, succeeds.
        self->setStatus(QStringLiteral("error"));
    }
}

QCoro::Task<> QrLoginPanel::check() {
    // There is nothing to poll without a token, after an approval, or while a new sign-in is being
    // fetched.
    if (!m_token || m_done || m_starting) co_return;
    // Whole seconds by integer division: 110999 ms counts as 110 and is still polled, 111000 ms
    // counts as 111 and leads to a renewal.
    if ((m_clock() - m_started) / 1000 > kMaxAgeSeconds) {
        fireAndForget(start());
        co_return;
    }
    // A copy, because the member can be replaced during the request and is compared with this one
    // afterwards.
    const QString token = *m_token;
    QPointer<QrLoginPanel> self(this);
    QJsonObject reply;
    try {
        reply = co_await Api::qrPoll(token);
    } catch (const QuorvaneError&) {
        co_return; // the next tick polls again
    }
    if (!self || self->m_done) co_return;
    // A status that is missing or not a string is read as "pending".
    const QString status = reply.value(QLatin1String("status")).toString(QStringLiteral("pending"));
    // An approval counts whichever QR sign-in it answers; the done flag keeps it single.
    if (status == QLatin1String("approved")) {
        co_await self->takeApproval(reply);
        co_return;
    }
    // A late answer about a QR sign-in already replaced changes nothing on screen.
    if (self->m_starting || self->m_token != token) co_return;
    if (status == QLatin1String("expired")) {
        fireAndForget(self->start());
        co_return;
    }
    // Other statuses are stored as they come; "scanned" swaps the steps for the row about the
    // phone. An unchanged status causes no redraw.
    if (status != self->m_status) self->setStatus(status);
}

QCoro::Task<> QrLoginPanel::takeApproval(QJsonObject reply) {
    // Set before the first wait: a second approved answer from an overlapping poll then stops at
    // the check for this flag.
    m_done = true;
    m_pollTimer->stop();
    QPointer<QrLoginPanel> self(this);
    bool needsCode = false;
    bool finished = false;
    // Captures the locals by reference, which holds because this coroutine waits for it below and
    // keeps them alive until then.
    auto signIn = [&]() -> QCoro::Task<> {
        const AuthResponse step = AuthResponse::read(reply);
        // The code step resends and verifies with the typed login and password, which this road has not.
        needsCode = step.form == AuthResponse::Form::NeedsCode;
        if (!needsCode) {
            co_await continueLogin(this, reply, QString(), QString());
            // Reached only when the login flow returned without an error, so a failed sign-in
            // leaves the flag false.
            finished = step.form == AuthResponse::Form::Finished;
        }
    };
    const auto signedIn = co_await attempt(signIn());
    // After a finished sign-in, or when the login page is gone, the done flag stays set and the
    // timer stopped.
    if (!self || finished || !self->pageOpen()) co_return;
    // Still on the login page: the sign-in failed or its step page was left. A fresh QR sign-in follows.
    if (needsCode)
        toast(self, QStringLiteral("Не удалось войти по QR-коду — войди с паролем"), true);
    else if (!signedIn)
        toast(self, signedIn.error(), true);
    // Without clearing the flag, check() would return at once for the new sign-in as well.
    self->m_done = false;
    fireAndForget(self->start());
}
