/*
 * Shows the logo while the application starts and decides which page comes first. The constructor
 * builds the view, begins the entrance animation and launches start(), and from then on the two
 * run independently. start() pings the server, tries to restore the session, and then offers
 * offline entry, opens the home shell or goes to sign-in. The page can vanish or be covered during
 * any of its waits, so it checks for both before moving on. setStatus passes the result of the
 * ping to the marker, the label and the signal.
 */
#include "shell/splash_screen.h"

#include "chats/chats_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "shell/home_shell.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/mascot.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <chrono>
#include <cmath>

namespace {

constexpr QRgb kConnectedGreen = 0xFF10B981;
// Shared by all splash screens in the process: it multiplies the pause that start() makes before
// leaving the page.
double g_pauseScale = 1;
constexpr QRgb kUnreachableRed = 0xFFF43F5E;

// The part of an interval [from, to] of the entrance that has passed, 0..1.
double within(double value, double from, double to) {
    // For the interval 0.45 to 1.0 a value of 0.725 gives 0.5. Values before the interval give 0
    // and values after it give 1; the two ends must differ, or this divides by zero.
    return qBound(0.0, (value - from) / (to - from), 1.0);
}

} // namespace

// The logo with its shadow, scaled and faded by the entrance.
class SplashLogo : public QWidget {
public:
    explicit SplashLogo(QWidget* parent)
        : QWidget(parent) {
        // Room for the shadow, which reaches below and around the mark.
        setFixedSize(int(SplashScreen::kLogoSize * 1.9), int(SplashScreen::kLogoSize * 1.9));
        // The widget is almost twice as wide as the mark, and its empty margin should not swallow
        // clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(double scale, double opacity) {
        m_scale = scale;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(qBound(0.0, m_opacity, 1.0));
        // The corners, the shadow's offset and its blur are all fractions of this scaled size, so
        // the mark and its shadow grow as one.
        const double size = SplashScreen::kLogoSize * m_scale;
        const QRectF square(QPointF(width() / 2.0 - size / 2, height() / 2.0 - size / 2), QSizeF(size, size));
        const QColor colour = accentColor();
        paintShadow(p, square, Corners::all(0.31 * size),
                    BoxShadow{withAlpha(colour, 0.45), QPointF(0, 0.13 * size), 0.4 * size, 0});
        AppLogo::paintLogo(p, square, colour);
    }

private:
    // These match the start of the entrance, so a paint before the first set() shows nothing.
    double m_scale = 0.82;
    double m_opacity = 0;
};

// Before the ping answers a turning spinner; then a green check or a red cross.
class SplashMarker : public QWidget {
public:
    explicit SplashMarker(QWidget* parent)
        : QWidget(parent)
        , m_clock(new QTimer(this)) {
        setFixedSize(15, 15);
        // About sixty repaints a second, which only the spinner needs.
        m_clock->setInterval(16);
        connect(m_clock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_clock->start();
        m_started = QDateTime::currentMSecsSinceEpoch();
    }
    void setStatus(SplashScreen::Status status) {
        m_status = status;
        // The check and the cross stand still, so repainting on a timer ends with the spinner.
        if (status != SplashScreen::Status::Connecting) m_clock->stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        switch (m_status) {
        case SplashScreen::Status::Connecting:
            // The angle follows the time elapsed rather than a count of ticks, so late timer
            // events do not slow the spinner down.
            paintSpinner(p, QRectF(0.5, 0.5, 14, 14), accentColor(), 2,
                         QDateTime::currentMSecsSinceEpoch() - m_started);
            break;
        case SplashScreen::Status::Connected:
            paintGlyph(p, rect(), fill(icons::checkCircle), QColor::fromRgba(kConnectedGreen), 15);
            break;
        case SplashScreen::Status::Unreachable:
            paintGlyph(p, rect(), fill(icons::warningCircle), QColor::fromRgba(kUnreachableRed), 15);
            break;
        }
    }

private:
    QTimer* m_clock;
    qint64 m_started = 0;
    SplashScreen::Status m_status = SplashScreen::Status::Connecting;
};

namespace {

// A filled button in the accent colour, as wide as its label.
class FilledButton : public Pressable {
public:
    FilledButton(const QString& label, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent)
        , m_label(label) {
        setTapAction(std::move(onTap));
        followLook(this);
    }
    QString label() const { return m_label; }
    // Leaves 28 on either side of the label and 12 above and below. The font has to be the one
    // paintEvent draws with, and rounding up keeps a fractional width from cutting into that
    // space.
    QSize sizeHint() const override {
        const QFont f = Theme::current().filledButton.font;
        return QSize(int(std::ceil(textWidth(m_label, f))) + 56, int(std::ceil(lineHeightOf(f))) + 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme& t = Theme::current();
        p.fillPath(roundedPath(rect(), Corners::all(t.radii.filledButton)), accentColor());
        p.setFont(t.filledButton.font);
        p.setPen(t.onAccent);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

} // namespace

SplashScreen::SplashScreen(QWidget* parent)
    : Page(parent)
    , m_entrance(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("splash"));
    // Must come before the entrance is set, because setEntrance writes to the logo and to the
    // text's opacity effect, which are created here.
    buildView();
    m_entrance->setDuration(kEntranceMs);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setEntrance(v.toDouble()); });
    // Without motion the page goes straight to its final state; left at the start value, the logo
    // and the text would stay invisible.
    if (motionEnabled()) {
        setEntrance(0);
        m_entrance->start();
    } else {
        setEntrance(1);
    }
    // Runs up to the ping before the constructor returns. The page cannot be on a navigator yet,
    // but start() asks about that only after the ping.
    fireAndForget(start());
}

// ---------------------------------------------------------------- view

void SplashScreen::buildView() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();
    m_logo = new SplashLogo(this);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    // The logo's widget leaves room for its shadow; the gap under the mark itself is 30.
    column->addSpacing(30 - int((m_logo->height() - kLogoSize) / 2));

    // The name, the status row and the offline offer share this block so that a single opacity
    // effect fades them together.
    m_textBlock = new QWidget(this);
    auto* text = new QVBoxLayout(m_textBlock);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    m_name = new QLabel(QStringLiteral("Quorvane"), m_textBlock);
    m_name->setObjectName(QStringLiteral("productName"));
    m_name->setAlignment(Qt::AlignCenter);
    text->addWidget(m_name);
    text->addSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_marker = new SplashMarker(m_textBlock);
    m_statusLabel = new QLabel(m_textBlock);
    m_statusLabel->setObjectName(QStringLiteral("status"));
    row->addStretch();
    row->addWidget(m_marker, 0, Qt::AlignVCenter);
    row->addWidget(m_statusLabel, 0, Qt::AlignVCenter);
    row->addStretch();
    text->addLayout(row);

    m_offlineBlock = new QWidget(m_textBlock);
    auto* offline = new QVBoxLayout(m_offlineBlock);
    offline->setContentsMargins(40, 22, 40, 0);
    offline->setSpacing(0);
    m_offlineNote =
        new QLabel(QString::fromUtf8(
                       "Нет соединения с сервером. Можно зайти офлайн — посмотреть загруженные чаты и фото."),
                   m_offlineBlock);
    m_offlineNote->setObjectName(QStringLiteral("offlineNote"));
    m_offlineNote->setAlignment(Qt::AlignCenter);
    m_offlineNote->setWordWrap(true);
    offline->addWidget(m_offlineNote);
    offline->addSpacing(16);
    // The shell is created only at the tap, and here without prefetched chats, unlike the one
    // start() opens.
    m_offlineButton = new FilledButton(
        QString::fromUtf8("Зайти офлайн"), [this] { go(new HomeShell()); }, m_offlineBlock);
    m_offlineButton->setObjectName(QStringLiteral("offlineButton"));
    offline->addWidget(m_offlineButton, 0, Qt::AlignHCenter);
    // A hidden block takes no room, so the logo and the status stay centred between the two
    // stretches and move up once the offer appears.
    m_offlineBlock->hide();
    text->addWidget(m_offlineBlock);

    m_textFade = new QGraphicsOpacityEffect(m_textBlock);
    m_textBlock->setGraphicsEffect(m_textFade);
    column->addWidget(m_textBlock);
    column->addStretch();
    // Both calls need the widgets above to exist. The signal that setStatus emits here finds no
    // outside listener, as the constructor is still running.
    setStatus(Status::Connecting);
    themeChanged();
}

void SplashScreen::themeChanged() {
    const Theme& t = Theme::current();
    const auto apply = [](QLabel* label, const TextStyle& style) {
        label->setFont(style.font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, style.color);
        label->setPalette(pal);
    };
    apply(m_name, appFont({.color = t.onSurface, .fontSize = 32, .fontWeight = 800, .letterSpacing = -1}));
    apply(m_statusLabel, appFont({.color = subtleText(t), .fontSize = 13, .fontWeight = 600}));
    apply(m_offlineNote, appFont({.color = subtleText(t), .fontSize = 13}));
    // The logo takes the accent colour while painting, so it has no stored colour to change.
    m_logo->update();
}

// The logo grows over the first half and is opaque at 0.35, before the text begins to appear at
// 0.45. OutBack runs past its end and returns: at 0.25 it gives about 1.09, so the scale is about
// 1.016 and the logo is half faded in. It settles at 0.82 + 0.18 = 1.
void SplashScreen::setEntrance(double value) {
    const double scale =
        0.82 + 0.18 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(within(value, 0, 0.5));
    const double logo = QEasingCurve(QEasingCurve::InQuad).valueForProgress(within(value, 0, 0.35));
    m_logo->set(scale, logo);
    // Squared by InQuad, so the text comes in slowly: at 0.725, the middle of its interval, the
    // opacity is 0.25.
    m_textFade->setOpacity(QEasingCurve(QEasingCurve::InQuad).valueForProgress(within(value, 0.45, 1.0)));
}

QString SplashScreen::statusText() const {
    return m_statusLabel->text();
}

void SplashScreen::setStatus(Status status) {
    m_status = status;
    m_marker->setStatus(status);
    switch (status) {
    case Status::Connecting:
        m_statusLabel->setText(QString::fromUtf8("Подключение…"));
        break;
    case Status::Connected:
        m_statusLabel->setText(QString::fromUtf8("Подключено"));
        break;
    case Status::Unreachable:
        m_statusLabel->setText(QString::fromUtf8("Не подключено"));
        break;
    }
    // Emitted last, so listeners find the status, the marker and the label already changed.
    Q_EMIT statusChanged(status);
}

// Reached when the ping failed but a session was restored. start() ends right after it, so the
// page waits for the button.
void SplashScreen::showOfflineOffer() {
    m_offlineOffer = true;
    m_offlineBlock->show();
}

// ---------------------------------------------------------------- start-up road

QCoro::Task<> SplashScreen::start() {
    // Becomes null if the page is destroyed during a wait. It has to be tested before isCurrent()
    // or any other member is used.
    QPointer<SplashScreen> self(this);
    const bool reachable = co_await Api::ping();
    if (!self) co_return;
    // A covered page keeps its old status, but the restore below still goes ahead.
    if (isCurrent()) setStatus(reachable ? Status::Connected : Status::Unreachable);

    // The restore runs to its end in the application state even when this page has gone.
    const bool session = co_await AppState::instance().tryAutoLogin();
    if (!self || !isCurrent()) co_return;
    // Without a session there is nothing to open offline, so an unreachable server then leads to
    // the sign-in page after the pause.
    if (!reachable && session) {
        showOfflineOffer();
        co_return;
    }
    // The shell's chat list and pictures get ready during the pause rather than after it.
    std::shared_ptr<ChatListPrefetch> chats = session ? HomeShell::prepare(this) : nullptr;
    // Rounded to whole milliseconds after scaling; a scale of 0.1 makes the pause a tenth as long.
    const bool waited = co_await OwnedPause(this, int(std::lround(kDecisionPauseMs * g_pauseScale)));
    // The pause is one more wait in which the page may have gone or been covered, so both checks
    // are repeated before it is replaced.
    if (!waited || !self || !isCurrent()) co_return;
    if (session)
        go(new HomeShell(std::move(chats)));
    else
        go(routes::signInPage());
}

void SplashScreen::setTimeScaleForTests(double scale) {
    g_pauseScale = scale;
}

bool SplashScreen::isCurrent() const {
    const Navigator* nav = Navigator::of(this);
    return nav && nav->top() == this;
}

// Takes charge of the page it is given: it is either passed to the navigator or deleted here.
// Callers create the page before knowing whether it can be shown, so without the delete a refused
// one would leak.
void SplashScreen::go(QWidget* page) {
    Navigator* nav = Navigator::of(this);
    if (!nav || nav->top() != this) {
        delete page;
        return;
    }
    nav->replace(page, RouteOptions{.transition = QStringLiteral("fade"), .durationMs = kFadeMs});
}
