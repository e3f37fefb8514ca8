/*
 * Shows the energy saving page: a status card with the main switch, a card of three related
 * switches and a link to the sessions screen. A flipped switch only writes to AppState; its
 * changed signal runs DeviceScreen::refresh, which passes the stored values to the card and the
 * tiles, so changes made elsewhere arrive the same way. Turning saving on also disables and dims
 * the card of three switches. build must run before refresh, because refresh uses the widgets
 * created there.
 */
#include "settings/device_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>

namespace {

// The two ends of the card's gradient while saving is on. Each is blended with the accent colour
// at the same end.
const QColor kSavingGreenFrom = QColor::fromRgba(0xFF16A34A);
const QColor kSavingGreenTo = QColor::fromRgba(0xFF4ADE80);
constexpr double kTextGap = 3;

QColor blendColours(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

// The card on top: green while saving, the accent gradient otherwise, with the switch of the mode.
class EnergyStatusCard : public QWidget {
public:
    // m_on is declared before the other two members and so is initialised first; both take their
    // starting state from it. The card therefore opens in the right colour without a fade.
    explicit EnergyStatusCard(QWidget* parent = nullptr)
        : QWidget(parent)
        , m_on(AppState::instance().energySaving())
        , m_green(new AnimatedValue(this, m_on ? 1 : 0, 300, QEasingCurve::OutCubic))
        , m_switch(new ToggleSwitch(m_on, this)) {
        setObjectName(QStringLiteral("energyStatus"));
        setFixedHeight(96);
        m_switch->setObjectName(QStringLiteral("energySwitch"));
        connect(m_switch, &ToggleSwitch::flipped, this,
                [](bool on) { AppState::instance().setDeviceSettings({.energySaving = on}); });
    }
    // Called from refresh with the stored mode. The texts and the icon follow m_on at once, while
    // the background follows m_green and fades.
    void setOn(bool on) {
        m_on = on;
        m_switch->setValue(on);
        m_green->setTarget(on ? 1 : 0);
        update();
    }
    bool isOn() const { return m_on; }
    ToggleSwitch* toggle() const { return m_switch; }
    QString headline() const {
        return m_on ? QStringLiteral("Энергосбережение включено") : QStringLiteral("Обычный режим");
    }
    QString detail() const {
        return m_on ? QStringLiteral("Анимации выключены, чаты обновляются реже")
                    : QStringLiteral("Все анимации и мгновенные обновления");
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize s = m_switch->sizeHint();
        // Keeps the switch 18 px from the right edge and centred in height. paintEvent reads its x
        // to find where the text must end, so the placement has to be done here, before painting.
        m_switch->setGeometry(width() - 18 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const double t = m_green->value();
        const QList<QColor> accent = accentGradientColors(accentColor());
        // Green runs left to right, the accent gradient top left to bottom right.
        QLinearGradient background(box.topLeft(), t >= 0.5 ? box.topRight() : box.bottomRight());
        // The first two accent colours are used, so the list must hold at least two.
        background.setColorAt(0, blendColours(accent[0], kSavingGreenFrom, t));
        background.setColorAt(1, blendColours(accent[1], kSavingGreenTo, t));
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawPath(roundedPath(box, Corners::all(SectionCard::kRadius)));
        const Glyph icon = m_on ? fill(icons::batteryCharging) : fill(icons::lightning);
        paintGlyph(p, QRectF(18, (height() - 34) / 2.0, 34, 34), icon, Qt::white, 34);
        // The left margin, the icon and a gap make 66. With the switch at x = 332 the text is 332
        // - 12 - 66 = 254 wide; the floor of 10 keeps the width positive on a very narrow card.
        const double left = 18 + 34 + 14;
        const double textWidth = std::max(10.0, m_switch->x() - 12 - left);
        // A narrow card wraps the headline instead of cutting it; the two texts stay centred together.
        const TextBox title(headline(), uiFont(16, 800), textWidth, 2);
        const TextBox text(detail(), uiFont(12.5), textWidth, 2);
        // The two texts and the gap are centred as one block: with heights 20 and 16 in a card of
        // 96, the title starts at 28.5 and the detail at 51.5.
        const double top = (height() - title.height() - kTextGap - text.height()) / 2;
        title.paint(p, QPointF(left, top), Qt::white);
        text.paint(p, QPointF(left, top + title.height() + kTextGap), Qt::white);
    }

private:
    bool m_on;
    AnimatedValue* m_green; // 0 accent .. 1 green
    ToggleSwitch* m_switch;
};

DeviceScreen::DeviceScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Энергосбережение"), parent) {
    setObjectName(QStringLiteral("deviceScreen"));
    build();
    refresh();
    connect(&AppState::instance(), &AppState::changed, this, &DeviceScreen::refresh);
}

void DeviceScreen::build() {
    setColumnMargins(16, 4, 40);
    m_status = new EnergyStatusCard;
    add(new FadeSlideIn(m_status, 0, 12));

    addSpace(22);
    add(new SectionLabel(QStringLiteral("Что экономить")));
    const AppState& state = AppState::instance();
    // This value is stored with the chat settings, unlike the other two switches of the card,
    // which write device settings.
    m_animations =
        new SwitchTile(bold(icons::sparkle), QStringLiteral("Анимации интерфейса"),
                       QStringLiteral("Переходы, появление сообщений, эффекты"), state.animations(),
                       [](bool on) { AppState::instance().setChatSettings({.animations = on}); });
    m_animations->setObjectName(QStringLiteral("animations"));
    // This setting and the photo one below are the same AppState values that the storage screen
    // edits; both screens follow the changed signal and so stay in step.
    m_autoplay = new SwitchTile(bold(icons::playCircle), QStringLiteral("Автовоспроизведение видео"),
                                QString(), state.autoplayVideo(), [](bool on) {
                                    AppState::instance().setDeviceSettings({.autoplayVideo = on});
                                });
    m_autoplay->setObjectName(QStringLiteral("autoplayVideo"));
    m_autoDownload = new SwitchTile(
        bold(icons::image), QStringLiteral("Автозагрузка фото"), QString(), state.autoDownloadPhotos(),
        [](bool on) { AppState::instance().setDeviceSettings({.autoDownloadPhotos = on}); });
    m_autoDownload->setObjectName(QStringLiteral("autoDownloadPhotos"));
    m_savings = add(new SectionCard({m_animations, m_autoplay, m_autoDownload}));
    m_savings->setObjectName(QStringLiteral("savingsCard"));
    auto* dimEffect = new QGraphicsOpacityEffect(m_savings);
    // The widget takes ownership of the effect. It fades the whole card with its tiles, so the
    // tiles need no dimming of their own.
    m_savings->setGraphicsEffect(dimEffect);
    m_dim = new AnimatedValue(m_savings, state.energySaving() ? 0.5 : 1, 200, QEasingCurve::OutCubic);
    // The starting opacity is applied by hand, since the connection below acts only on later
    // changes; without it a page opened during saving would show the card at full strength.
    dimEffect->setOpacity(m_dim->value());
    connect(m_dim, &AnimatedValue::changed, dimEffect,
            [this, dimEffect] { dimEffect->setOpacity(m_dim->value()); });

    addSpace(22);
    SettingsTile::Options sessions;
    sessions.subtitle = QStringLiteral("Где выполнен вход в аккаунт");
    QPointer<DeviceScreen> self(this);
    // The callback holds a QPointer instead of the bare pointer, so it does nothing once the
    // screen is gone.
    sessions.onTap = [self] {
        if (self)
            fireAndForget([self]() -> QCoro::Task<> {
                if (self) co_await routes::open(self, routes::Screen::Security);
            });
    };
    auto* sessionsTile =
        new SettingsTile(bold(icons::devices), QStringLiteral("Устройства и сеансы"), sessions);
    sessionsTile->setObjectName(QStringLiteral("sessions"));
    add(new SectionCard({sessionsTile}));
    column()->addStretch(1);
}

// Gives the opacity of the moment, not the target, so during the fade it lies between 0.5 and 1.
double DeviceScreen::savingsOpacity() const {
    return m_dim->value();
}

void DeviceScreen::refresh() {
    const AppState& state = AppState::instance();
    const bool saving = state.energySaving();
    m_status->setOn(saving);
    // Each switch keeps its own stored value; energy saving freezes them without moving them.
    m_animations->setValue(state.animations());
    m_autoplay->setValue(state.autoplayVideo());
    m_autoDownload->setValue(state.autoDownloadPhotos());
    // Disabling the card disables the tiles inside it too, so they cannot be flipped while saving
    // is on, yet they go on showing their stored values.
    m_savings->setEnabled(!saving);
    m_dim->setTarget(saving ? 0.5 : 1);
}
