/*
 * Draws the buttons at the bottom of the call screen and turns taps into calls on the engine and
 * the screen. The rows for an active, an incoming and an ended call are built once; sync then
 * shows the one that fits the phase, refreshes its buttons, creates or drops the panels above it
 * and lays everything out. Nothing about the call is stored as truth here: each sync reads engine,
 * screen and lock anew, so it must run after any of them changes. The layout methods return the
 * height they need, and relayout announces a change of it through heightChanged.
 */
#include "calls/call_controls.h"
#include "calls/call_palette.h"

#include "calls/call_decorations.h"
#include "calls/call_manager.h"
#include "calls/call_screen.h"
#include "calls/device_panel.h"
#include "calls/key_card.h"
#include "calls/source_picker.h"
#include "core/app_state.h"
#include "core/async.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

using callpalette::kGreen;
using callpalette::kRed;
constexpr QRgb kDarkIcon = 0xFF111318;
constexpr int kActiveBtn = 58;
constexpr int kEndGap = 22;
constexpr int kPanelGap = 16;
constexpr int kReplyRowH = 44;

using callpalette::white;

// Used both to measure and to paint a label; two different fonts would make the label outgrow the
// room sizeHint reserves.
QFont labelFont() {
    return uiFont(12, 600);
}

// The quick replies: four rows on a glass panel, each declining the call with its text.
class RepliesPanel : public QWidget {
public:
    RepliesPanel(std::function<void(QString)> onPick, QWidget* parent)
        : QWidget(parent)
        , m_onPick(std::move(onPick)) {
        setObjectName(QStringLiteral("quickReplies"));
        setCursor(Qt::PointingHandCursor);
    }
    // Follows the number of replies: four rows give 8 + 4 * 44 + 8 = 192 px.
    int panelHeight() const { return 8 + kReplyRowH * int(CallControls::quickReplies().size()) + 8; }
    // Painting and hit testing both use this rectangle, so a tap always lands on the row that is
    // seen there. Row 2 starts at 8 + 2 * 44 = 96.
    QRectF rowRect(int i) const { return QRectF(0, 8 + i * kReplyRowH, width(), kReplyRowH); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintGlassPanel(painter, QRectF(rect()));
        const QStringList& replies = CallControls::quickReplies();
        for (int i = 0; i < replies.size(); ++i) {
            const QRectF row = rowRect(i);
            paintGlyph(painter, QRectF(18, row.center().y() - 9, 18, 18), bold(icons::chatCircle), white(0.7),
                       18);
            painter.setFont(uiFont(14.5, 600));
            painter.setPen(Qt::white);
            // Starts after an 18 px margin, the 18 px icon and a 12 px gap, and keeps 18 px free
            // on the right: a panel 360 wide leaves 360 - 48 - 18 = 294 px for the text before it
            // is elided.
            const QRectF text(18 + 18 + 12, row.top(), width() - 48 - 18, row.height());
            painter.drawText(
                text, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(painter.font()).elidedText(replies[i], Qt::ElideRight, text.width()));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QStringList& replies = CallControls::quickReplies();
        // A release in the 8 px strips above and below the rows matches none and does nothing.
        for (int i = 0; i < replies.size(); ++i)
            if (rowRect(i).contains(event->position())) {
                m_onPick(replies[i]);
                return;
            }
    }
    // Empty on purpose: QWidget's own handler ignores the press, which would pass it on to the
    // parent.
    void mousePressEvent(QMouseEvent*) override {}

private:
    std::function<void(QString)> m_onPick;
};

// "Без видео" under the answer button of a video call.
class TextLink : public QWidget {
public:
    TextLink(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // The size is taken from the text once, so the text cannot change afterwards without
        // measuring again.
        setFixedSize(int(std::ceil(textWidth(text, font()))) + 8, int(std::ceil(lineHeightOf(font()))));
    }
    QString text() const { return m_text; }

protected:
    // Hides QWidget::font, so the measuring in the constructor and the painting share this
    // underlined font.
    QFont font() const {
        QFont f = uiFont(12.5, 700);
        f.setUnderline(true);
        return f;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(white(0.8));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Sliding off the link before letting go cancels the tap.
        if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    QString m_text;
    std::function<void()> m_onTap;
};

// Every control acts after the screen's own step; a task's failure is the engine's to report.
void run(std::function<QCoro::Task<>()> step) {
    fireAndForget(std::move(step));
}

} // namespace

// ------------------------------------------------------------------ round button

RoundBtn::RoundBtn(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_press(new AnimatedValue(this, 1, 120, QEasingCurve::OutCubic)) {
    setFixedSize(sizeHint());
}

// Refreshes the whole button and is meant to be called again at each sync. An empty onTap disables
// it: it is drawn faded, has the plain arrow cursor and ignores presses. A given colour overrides
// the look that `active` would choose.
void RoundBtn::set(Glyph icon, const QString& label, bool active, std::function<void()> onTap,
                   std::optional<QColor> color) {
    // Only a label that appears or disappears changes the size; a new text of any length is elided
    // into the same width.
    const bool labelChanged = label.isEmpty() != m_label.isEmpty();
    m_icon = icon;
    m_label = label;
    m_active = active;
    m_onTap = std::move(onTap);
    m_color = color;
    // A button that is disabled while held down goes back to full size at once.
    if (!m_onTap) m_press->setTarget(1);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (labelChanged) setFixedSize(sizeHint());
    update();
}

QSize RoundBtn::sizeHint() const {
    // The widget is 18 px wider than its circle to give the label room: size 58 gives a width of
    // 76, with 9 px on either side of the circle. The 7 px gap is the same one paintButton leaves
    // above the label.
    const int labelH = m_label.isEmpty() ? 0 : 7 + int(std::ceil(lineHeightOf(labelFont())));
    return QSize(int(m_size) + 18, int(m_size) + labelH);
}

QRectF RoundBtn::circleRect() const {
    return QRectF((width() - m_size) / 2, 0, m_size, m_size);
}

QColor RoundBtn::circleFill() const {
    if (m_color) return *m_color;
    return m_active ? QColor(Qt::white) : white(0.16);
}

QColor RoundBtn::iconColour() const {
    // The dark icon goes only with the white circle of an active button; on a given colour or on
    // the translucent fill it is white.
    return !m_color && m_active ? QColor::fromRgba(kDarkIcon) : QColor(Qt::white);
}

void RoundBtn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double scale = m_press->value();
    // Has to hold everything paintButton draws from that can change, so that two different looks
    // never share a key; anything new drawn there must be added. Seventeen digits tell apart any
    // two scales of the press animation, and the zero character keeps neighbouring fields from
    // running together.
    const QString key = QStringList{QString::number(int(m_icon.weight)),
                                    QString::number(m_icon.code),
                                    m_label,
                                    QString::number(m_active),
                                    QString::number(bool(m_onTap)),
                                    m_color ? QString::number(m_color->rgba()) : QString(),
                                    QString::number(scale, 'g', 17)}
                            .join(QChar(0));
    m_picture.paint(painter, *this, key, [this, scale](QPainter& p) { paintButton(p, scale); });
}

void RoundBtn::paintButton(QPainter& painter, double scale) const {
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before save(), so the fading covers the label too, while the scaling below ends with
    // restore() and leaves the label still.
    if (!m_onTap) painter.setOpacity(kDisabledOpacity);
    const QRectF circle = circleRect();
    painter.save();
    // Moving the centre to the origin and back makes the circle shrink about its own middle
    // instead of the widget's corner.
    painter.translate(circle.center());
    painter.scale(scale, scale);
    painter.translate(-circle.center());
    QPainterPath shape;
    shape.addEllipse(circle);
    paintGlass(painter, shape, circleFill());
    const double iconSize = 0.44 * m_size;
    paintGlyph(
        painter,
        QRectF(circle.center().x() - iconSize / 2, circle.center().y() - iconSize / 2, iconSize, iconSize),
        m_icon, iconColour(), iconSize);
    painter.restore();
    if (m_label.isEmpty()) return;
    painter.setFont(labelFont());
    painter.setPen(white(0.7));
    const QRectF line(0, m_size + 7, width(), lineHeightOf(labelFont()));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetricsF(labelFont()).elidedText(m_label, Qt::ElideRight, width()));
}

void RoundBtn::mousePressEvent(QMouseEvent* event) {
    // An ignored press goes on to the parent, so a disabled button does not swallow it.
    if (!m_onTap || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_press->setTarget(0.88);
}

void RoundBtn::mouseReleaseEvent(QMouseEvent* event) {
    // Comes before the checks, so the button springs back even when the release lies outside or
    // does not count as a tap.
    m_press->setTarget(1);
    if (!m_onTap || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!rect().contains(event->position().toPoint())) return;
    // The action may rebuild the row; this button stays, but the action is taken out first.
    const std::function<void()> action = m_onTap;
    action();
}

// ------------------------------------------------------------------ end button

EndButton::EndButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_press(new AnimatedValue(this, 0, 120, QEasingCurve::OutCubic)) {
    setObjectName(QStringLiteral("endButton"));
    // The widget is larger than the circle by kGlow on each side, because a widget cannot paint
    // its glow outside its own rectangle. layoutActive subtracts this margin again when placing
    // it.
    setFixedSize(kCircle + 2 * kGlow, kCircle + 2 * kGlow);
    setCursor(Qt::PointingHandCursor);
}

QRectF EndButton::circleRect() const {
    return QRectF(kGlow, kGlow, kCircle, kCircle);
}

void EndButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double pressed = m_press->value();
    m_picture.paint(painter, *this, QString::number(pressed, 'g', 17),
                    [this, pressed](QPainter& p) { paintButton(p, pressed); });
}

void EndButton::paintButton(QPainter& painter, double pressed) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = circleRect();
    // Here the animated value is the progress of the press, not the scale as in RoundBtn: from 0
    // to 1 the button shrinks to 0.9 and the handset turns by up to 36 degrees anticlockwise.
    const double scale = 1 - 0.1 * pressed;
    painter.translate(circle.center());
    painter.scale(scale, scale);
    painter.translate(-circle.center());
    const QColor red = QColor::fromRgba(kRed);
    paintShadow(painter, circle, Corners::all(kCircle / 2.0), BoxShadow{withAlpha(red, 0.45), {}, kGlow, 0});
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(circle);
    // With the origin at the centre, the rotation turns the glyph about its own middle, and its
    // rectangle runs from -17 to 17.
    painter.translate(circle.center());
    painter.rotate(-0.1 * 360 * pressed);
    paintGlyph(painter, QRectF(-17, -17, 34, 34), fill(icons::phoneDisconnect), Qt::white, 34);
}

void EndButton::mousePressEvent(QMouseEvent* event) {
    // Only the circle takes a press; one on the glow around it goes on to the parent.
    if (event->button() != Qt::LeftButton || !circleRect().contains(event->position())) {
        event->ignore();
        return;
    }
    m_press->setTarget(1);
}

void EndButton::mouseReleaseEvent(QMouseEvent* event) {
    m_press->setTarget(0);
    // The release is tested against the whole widget, so a finger that slips from the circle onto
    // the glow still ends the call.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Calls a copy, so the function being run stays alive even if the call's end destroys this
    // button.
    const std::function<void()> action = m_onTap;
    if (action) action();
}

// ------------------------------------------------------------------ level ring

double RingPainter::strength(double level) {
    // Raises quiet levels and caps loud ones: 0.5 becomes 0.65, and from about 0.77 upwards the
    // result is 1.
    return std::clamp(level * 1.3, 0.0, 1.0);
}

void RingPainter::paint(QPainter& painter, const QRectF& area, double level) {
    if (!visible(level)) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(QColor::fromRgba(kGreen), opacity(level)), 2.5));
    painter.setBrush(Qt::NoBrush);
    const double r = radius(level);
    painter.drawEllipse(area.center(), r, r);
}

// ------------------------------------------------------------------ controls

const QStringList& CallControls::quickReplies() {
    // Both the row on the panel and the text sent with the decline. The panel takes its height
    // from the list, so entries can be added here alone.
    static const QStringList replies{
        QStringLiteral("Не могу говорить, напишу позже"),
        QStringLiteral("Перезвоню через пару минут"),
        QStringLiteral("Я в дороге, позже наберу 🚗"),
        QStringLiteral("Что-то срочное? Напиши"),
    };
    return replies;
}

bool CallControls::offersEndedRow(const QString& reason) {
    // After any other reason, syncEnded hides both buttons and layoutEnded keeps an empty strip.
    static const QStringList reasons{QStringLiteral("busy"),     QStringLiteral("missed"),
                                     QStringLiteral("declined"), QStringLiteral("failed"),
                                     QStringLiteral("error"),    QStringLiteral("privacy")};
    return reasons.contains(reason);
}

CallControls::CallControls(CallManager& engine, CallScreen& screen, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_screen(screen) {
    setObjectName(QStringLiteral("callControls"));
    // All three rows must exist before the first sync, which uses their widgets without testing
    // them. The constructor does not sync by itself.
    buildActive();
    buildIncoming();
    buildEnded();
    // A lock that closes mid-call takes the chat and call-back actions away at once.
    connect(&AppState::instance(), &AppState::lockChanged, this, &CallControls::sync);
}

void CallControls::buildActive() {
    m_activeRow = new QWidget(this);
    m_activeRow->setObjectName(QStringLiteral("activeRow"));
    // The ring gets its level straight from the engine's source, so its movement does not need a
    // sync; sync only decides whether it is shown.
    m_ring = new Smoothed(
        m_engine.micLevelSource(),
        [](QPainter& painter, const QRectF& area, double level) { RingPainter::paint(painter, area, level); },
        m_activeRow);
    m_ring->setObjectName(QStringLiteral("micRing"));
    // layoutActive centres the ring with half of this size, 39, so the two numbers have to change
    // together.
    m_ring->setFixedSize(78, 78);
    const auto make = [this](const char* name, double size) {
        auto* b = new RoundBtn(size, m_activeRow);
        // button() finds a control by this name, so renaming it also changes what callers must ask
        // for.
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_devicesBtn = make("devicesButton", kActiveBtn);
    m_cameraBtn = make("cameraButton", kActiveBtn);
    m_micBtn = make("micButton", kActiveBtn);
    m_screenBtn = make("screenButton", kActiveBtn);
    m_reactionBtn = make("reactionButton", kActiveBtn);
    m_switchBtn = make("switchCameraButton", 50);
    m_minimizeBtn = make("minimizeButton", 50);
    m_end = new EndButton([this] { m_engine.hangup(); }, m_activeRow);
    // A child of the whole control area, not of the active row, because layoutActive places it
    // above that row.
    m_reactions = new ReactionsRow(
        [this](const QString& emoji) {
            m_engine.sendReaction(emoji);
            m_screen.reactionSent();
        },
        this);
    m_reactions->hide();
}

void CallControls::buildIncoming() {
    m_incomingRow = new QWidget(this);
    m_incomingRow->setObjectName(QStringLiteral("incomingRow"));
    // A child of the incoming row, so it disappears with that row whatever its own visibility
    // says.
    m_replies = new RepliesPanel([this](const QString& text) { m_engine.decline(text); }, m_incomingRow);
    m_declineBtn = new RoundBtn(70, m_incomingRow);
    m_declineBtn->setObjectName(QStringLiteral("declineButton"));
    m_replyBtn = new RoundBtn(50, m_incomingRow);
    m_replyBtn->setObjectName(QStringLiteral("replyButton"));
    m_withoutVideo = new TextLink(
        QStringLiteral("Без видео"), [this] { run([this] { return m_engine.accept(false); }); },
        m_incomingRow);
    m_withoutVideo->setObjectName(QStringLiteral("withoutVideo"));
}

void CallControls::buildEnded() {
    m_endedRow = new QWidget(this);
    m_endedRow->setObjectName(QStringLiteral("endedRow"));
    m_closeBtn = new RoundBtn(64, m_endedRow);
    m_closeBtn->setObjectName(QStringLiteral("closeButton"));
    m_callBackBtn = new RoundBtn(64, m_endedRow);
    m_callBackBtn->setObjectName(QStringLiteral("callBackButton"));
}

RoundBtn* CallControls::button(const QString& name) const {
    // A hidden button counts as missing. isVisibleTo(this) looks only at the widgets up to this
    // one, so the answer is the same when the window itself is not shown.
    auto* b = findChild<RoundBtn*>(name);
    return b && b->isVisibleTo(this) ? b : nullptr;
}

QWidget* CallControls::endButton() const {
    return m_end->isVisibleTo(this) ? m_end : nullptr;
}

QWidget* CallControls::micRing() const {
    return m_ring->isVisibleTo(this) ? m_ring : nullptr;
}

void CallControls::sync() {
    const CallPhase phase = m_engine.phase();
    // The active row serves every phase other than incoming and ended; what cannot be used yet is
    // disabled in syncActive. Visibility is settled first because syncPanels and relayout both go
    // by it, and relayout comes last because the steps before it can change sizes.
    m_activeRow->setVisible(phase != CallPhase::incoming && phase != CallPhase::ended);
    m_incomingRow->setVisible(phase == CallPhase::incoming);
    m_endedRow->setVisible(phase == CallPhase::ended);
    if (phase == CallPhase::incoming)
        syncIncoming();
    else if (phase == CallPhase::ended)
        syncEnded();
    else
        syncActive();
    syncPanels();
    relayout();
}

void CallControls::syncActive() {
    const CallPhase phase = m_engine.phase();
    const bool active = phase == CallPhase::active;
    const bool canVideo = m_engine.canVideo();
    const bool micOn = m_engine.micOn();
    const bool camOn = m_engine.camOn();
    const bool screenOn = m_engine.screenOn();
    // The closures below outlive this method. They refer to the screen and the engine themselves,
    // not to these local names, so both objects must live as long as the buttons can be tapped.
    CallScreen& s = m_screen;
    CallManager& e = m_engine;

    m_devicesBtn->set(bold(icons::slidersHorizontal), QStringLiteral("Устройства"), s.devicesOpen(),
                      [&s] { run([&s] { return s._openDevices(); }); });
    // The camera needs only canVideo, so it can be toggled before the call is active; without
    // video the empty function disables the button.
    m_cameraBtn->set(bold(camOn ? icons::videoCamera : icons::videoCameraSlash), QStringLiteral("Камера"),
                     camOn,
                     canVideo ? std::function<void()>([&s, &e] {
                         s._touch();
                         run([&e] { return e.toggleCamera(); });
                     })
                              : std::function<void()>());
    // Lit when the microphone is off, the reverse of the camera button: the white circle marks the
    // muted state.
    m_micBtn->set(bold(micOn ? icons::microphone : icons::microphoneSlash),
                  micOn ? QStringLiteral("Микрофон") : QStringLiteral("Без звука"), !micOn, [&s, &e] {
                      s._touch();
                      e.toggleMic();
                  });
    // Lit while the screen is shared and also while the source list is open. Unlike the camera, it
    // needs the active phase as well.
    m_screenBtn->set(screenOn ? fill(icons::screencast) : bold(icons::screencast), QStringLiteral("Экран"),
                     screenOn || s.sourcesOpen(),
                     active && canVideo
                         ? std::function<void()>([&s] { run([&s] { return s._openSources(); }); })
                         : std::function<void()>());
    m_reactionBtn->set(bold(icons::smiley), QStringLiteral("Реакция"), s.reactionsOpen(),
                       active ? std::function<void()>([&s] {
                           s._touch();
                           s.toggleReactions();
                       })
                              : std::function<void()>());
    m_ring->setVisible(active && micOn);

    // The two small buttons beside the end button belong to the own camera, so they go when it is
    // off or the call is not active.
    const bool cameraSide = active && camOn;
    m_switchBtn->set(bold(icons::cameraRotate), QString(), false, [&s, &e] {
        s._touch();
        run([&e] { return e.switchCamera(); });
    });
    m_minimizeBtn->set(bold(icons::pictureInPicture), QString(), false, [&e] { e.minimize(); });
    m_switchBtn->setVisible(cameraSide);
    m_minimizeBtn->setVisible(cameraSide);
    m_reactions->setVisible(s.reactionsOpen() && active);
}

void CallControls::syncIncoming() {
    const bool locked = AppState::instance().locked();
    CallScreen& s = m_screen;
    CallManager& e = m_engine;
    // The accept button takes the kind of call in its constructor, so it is rebuilt when that
    // differs from the one it was made for. Other syncs keep it, along with a press in progress.
    if (!m_accept || m_acceptVideo != e.video()) {
        delete m_accept;
        m_acceptVideo = e.video();
        m_accept = new AcceptButton(
            m_acceptVideo, [this] { run([this] { return m_engine.accept(); }); }, m_incomingRow);
        m_accept->setObjectName(QStringLiteral("acceptButton"));
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        m_accept->show();
    }
    m_declineBtn->set(
        fill(icons::phoneDisconnect), QStringLiteral("Отклонить"), false, [&e] { e.decline(); },
        QColor::fromRgba(kRed));
    m_replyBtn->set(bold(icons::chatCircle), QStringLiteral("Ответить текстом"), s.repliesOpen(),
                    [&s] { s.toggleReplies(); });
    // Behind the passcode lock nobody may write into the chat.
    m_replyBtn->setVisible(!locked);
    // The lock wins over the screen's open flag, so replies that were open when it closed
    // disappear on the next sync.
    m_replies->setVisible(s.repliesOpen() && !locked);
    m_withoutVideo->setVisible(e.video());
}

void CallControls::syncEnded() {
    const QString reason = m_engine.endReason().value_or(QString());
    // Only the caller is offered this row, and only after the reasons listed in offersEndedRow.
    const bool row = m_engine.isCaller() && offersEndedRow(reason);
    CallManager& e = m_engine;
    m_closeBtn->set(bold(icons::x), QStringLiteral("Закрыть"), false, [&e] { e.dismissEnded(); });
    m_callBackBtn->set(
        bold(m_engine.video() ? icons::videoCamera : icons::phone), QStringLiteral("Перезвонить"), false,
        [&e] {
            e.dismissEnded();
            run([&e] { return e.callBack(); });
        },
        QColor::fromRgba(kGreen));
    // Closing is offered whenever the row is. Calling back also needs an open lock and a reason
    // other than privacy, so the close button can stand alone.
    m_closeBtn->setVisible(row);
    // Behind the passcode lock nobody may place a call.
    m_callBackBtn->setVisible(row && reason != QLatin1String("privacy") && !AppState::instance().locked());
}

void CallControls::syncPanels() {
    CallScreen& s = m_screen;
    const bool activeRow = m_activeRow->isVisibleTo(this);
    const bool devices = activeRow && s.devicesOpen();
    // The device panel wins if both are open, so at most one panel is left after a sync;
    // layoutActive relies on that when it chooses which to place.
    const bool sources = activeRow && !devices && s.sourcesOpen();
    // A panel is built once per opening; a tap inside it may close it, so it goes later.
    if (m_devices &&
        (!devices || m_devicesShown != s.devicesOpenings() || m_devices->listing() != s.devicesListing())) {
        // Hidden at once because deleteLater keeps the object until the event loop gets to it;
        // clearing the pointer lets the code below build a new panel in the same pass.
        m_devices->hide();
        m_devices->deleteLater();
        m_devices = nullptr;
    }
    if (devices && !m_devices) {
        m_devices = new DevicesPanel(m_engine, s.devicesListing(), s.mics(), s.speakers(), s.cameras(), this);
        // Remembers which opening the panel belongs to. If the screen closes and reopens it
        // between two syncs, the number differs and a fresh panel is built, though the open flag
        // looks unchanged.
        m_devicesShown = s.devicesOpenings();
        m_devices->show();
    }
    if (m_devices) m_devices->refresh();
    if (m_picker && (!sources || m_sourcesShown != s.sourcesOpenings())) {
        m_picker->hide();
        m_picker->deleteLater();
        m_picker = nullptr;
    }
    if (sources && !m_picker) {
        m_picker = new SourcePicker([&s](const ScreenSource& source) { s.pickSource(source); }, this);
        m_sourcesShown = s.sourcesOpenings();
        m_picker->show();
    }
    // Runs at each sync, so the list fills in the same picker while the sources are still being
    // found.
    if (m_picker) m_picker->setSources(*s.sources(), s.sourcesListing());
}

void CallControls::resizeEvent(QResizeEvent*) {
    relayout();
}

void CallControls::relayout() {
    const int w = width();
    int h = 0;
    if (m_activeRow->isVisibleTo(this))
        h = layoutActive(w);
    else if (m_incomingRow->isVisibleTo(this))
        h = layoutIncoming(w);
    else
        h = layoutEnded(w);
    // setFixedHeight leads to another resizeEvent and thus another relayout; by then h equals
    // height(), so it ends there and the signal goes out once per change.
    if (h != height()) {
        setFixedHeight(h);
        Q_EMIT heightChanged();
    }
}

int CallControls::layoutActive(int w) {
    int y = 0;
    // Stacks from the top: the open panel, then the reactions, then the buttons. Each part that is
    // present moves y down by its height and kPanelGap, and a missing one takes no room.
    QWidget* panel = m_devices ? static_cast<QWidget*>(m_devices) : m_picker;
    if (panel) {
        const int panelH = panel->heightForWidth(w);
        panel->setGeometry(0, y, w, panelH);
        y += panelH + kPanelGap;
    }
    if (m_reactions->isVisibleTo(this)) {
        const int rowH = m_reactions->sizeHint().height();
        m_reactions->setGeometry(0, y, w, rowH);
        y += rowH + kPanelGap;
    }
    // The button row: every button in an equal share of the width, the ring behind the microphone.
    const QList<RoundBtn*> row{m_devicesBtn, m_cameraBtn, m_micBtn, m_screenBtn, m_reactionBtn};
    const int rowTop = 10; // room for the ring above the microphone
    const int bw = row.first()->width();
    // Equal gaps between the buttons and at both ends. With w = 400 and buttons 76 wide, the gap
    // is (400 - 380) / 6 = 3.33, so the first two stand at 3 and 83. On widths under 380 it stays
    // 0 and the row runs past the right edge.
    const double gap = std::max(0.0, (w - bw * double(row.size())) / (row.size() + 1));
    int rowH = 0;
    for (int i = 0; i < row.size(); ++i) {
        const int x = int(std::round(gap + i * (bw + gap)));
        row[i]->move(x, rowTop);
        rowH = std::max(rowH, row[i]->height());
    }
    const QPoint micCentre = m_micBtn->geometry().topLeft() + QPoint(m_micBtn->width() / 2, kActiveBtn / 2);
    // The ring's centre falls on the microphone's: its top is at 0 and half its size is 39, the
    // same as rowTop plus half a button, 10 + 29.
    m_ring->move(micCentre.x() - 39, rowTop - 10);
    // The stacking order also decides who gets the mouse, so the button and not the ring receives
    // the tap.
    m_ring->lower();
    // The end row, centred, 22 px under the buttons.
    const int endTop = rowTop + rowH + kEndGap;
    const int cx = w / 2;
    // Raised by the glow margin, so that the circle itself, and not the widget's edge, begins at
    // endTop.
    m_end->move(cx - m_end->width() / 2, endTop - EndButton::kGlow);
    const int endCentreY = endTop + EndButton::kCircle / 2;
    const int side = EndButton::kCircle / 2 + 18;
    // The 9 px make up for the extra width RoundBtn leaves beside its circle, so the circles stand
    // exactly 18 px from the end button's on both sides. The 25 is half of their 50 px size and
    // centres them on its height.
    m_switchBtn->move(cx - side - m_switchBtn->width() + 9, endCentreY - 25);
    m_minimizeBtn->move(cx + side - 9, endCentreY - 25);
    // Includes the glow below the circle, since the row would clip whatever reaches past its edge.
    const int rowAreaH = endTop + EndButton::kCircle + EndButton::kGlow;
    m_activeRow->setGeometry(0, y, w, rowAreaH);
    return y + rowAreaH;
}

int CallControls::layoutIncoming(int w) {
    int y = 0;
    if (m_replies->isVisibleTo(m_incomingRow)) {
        // The cast holds because buildIncoming creates m_replies as a RepliesPanel.
        const int panelH = static_cast<RepliesPanel*>(m_replies)->panelHeight();
        m_replies->setGeometry(0, 0, w, panelH);
        y = panelH + 18;
    }
    // The link and its 6 px gap count as part of the accept button's height, which lifts that
    // button and leaves the link room beneath it.
    const int linkH = m_withoutVideo->isVisibleTo(m_incomingRow) ? 6 + m_withoutVideo->height() : 0;
    const int acceptH = m_accept ? m_accept->height() + linkH : 0;
    const int rowH = std::max({m_declineBtn->height(), m_replyBtn->height(), acceptH});
    QList<QWidget*> items{m_declineBtn};
    if (m_replyBtn->isVisibleTo(m_incomingRow)) items << m_replyBtn;
    if (m_accept) items << m_accept;
    int total = 0;
    for (QWidget* item : items)
        total += item->width();
    const double gap = std::max(0.0, (w - total) / double(items.size() + 1));
    double x = gap;
    for (QWidget* item : items) {
        const int itemH = item == m_accept ? acceptH : item->height();
        // Items of different heights share a bottom edge: the shorter ones are pushed down by the
        // difference to the tallest.
        item->move(int(std::round(x)), y + rowH - itemH);
        if (item == m_accept && linkH)
            m_withoutVideo->move(int(std::round(x)) + (item->width() - m_withoutVideo->width()) / 2,
                                 y + rowH - linkH + 6);
        x += item->width() + gap;
    }
    m_incomingRow->setGeometry(0, 0, w, y + rowH);
    return y + rowH;
}

int CallControls::layoutEnded(int w) {
    QList<QWidget*> items;
    for (QWidget* b : {static_cast<QWidget*>(m_closeBtn), static_cast<QWidget*>(m_callBackBtn)})
        if (b->isVisibleTo(m_endedRow)) items << b;
    // With no button to show, the strip keeps a fixed height of 96, so the area does not collapse
    // to nothing.
    if (items.isEmpty()) {
        m_endedRow->setGeometry(0, 0, w, 96);
        return 96;
    }
    int total = 0, rowH = 0;
    for (QWidget* item : items) {
        total += item->width();
        rowH = std::max(rowH, item->height());
    }
    // Two buttons of 82 px at w = 400 leave gaps of (400 - 164) / 3 = 78.67, which puts them at 79
    // and 239. A single button ends up in the middle. Rounding happens only at the move, so errors
    // do not add up along the row.
    const double gap = std::max(0.0, (w - total) / double(items.size() + 1));
    double x = gap;
    for (QWidget* item : items) {
        item->move(int(std::round(x)), rowH - item->height());
        x += item->width() + gap;
    }
    m_endedRow->setGeometry(0, 0, w, rowH);
    return rowH;
}
