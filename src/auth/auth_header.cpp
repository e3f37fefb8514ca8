#include "auth/auth_header.h"
#include "ui/fonts.h"
#include "ui/halo.h"
#include "ui/loop_gate.h"
#include "ui/mascot.h"
#include "ui/motion.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QColor subtitleColor() {
    return QColor::fromRgba(Theme::current().isDark() ? 0xFF8A8F9C : 0xFF6B7280);
}

} // namespace

// The tile itself: tall enough for its float, painted at the header's current float value.
class AuthHeader::Tile : public QWidget {
public:
    explicit Tile(AuthHeader* header)
        : QWidget(header)
        , m_header(header) {
        setFixedSize(int(kTileSize), int(kTileSize + kFloatHeight));
    }

    QRectF tileRect() const { return {0, kFloatHeight * (1 - m_header->m_float), kTileSize, kTileSize}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = tileRect();
        p.fillPath(roundedPath(box, Corners::all(kTileRadius)), accentGradient(accentColor(), box));
        if (const std::optional<Glyph> icon = m_header->m_icon)
            paintGlyph(p, box, *icon, Qt::white, 40);
        else
            AppLogo::paintMark(p, box);
    }

private:
    AuthHeader* m_header;
};

AuthHeader::AuthHeader(const QString& title, const QString& subtitle, std::optional<Glyph> icon,
                       QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_subtitleText(subtitle) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tile = new Tile(this);
    column->addWidget(m_tile, 0, Qt::AlignHCenter);
    column->addSpacing(22);
    m_title = new TextLabel(
        title, {.size = 25, .weight = 800, .letterSpacing = -0.5, .align = Qt::AlignHCenter}, this);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    column->addWidget(m_title);
    column->addSpacing(6);
    // Text layout breaks lines only at the line separator, not at a plain line feed.
    QString shown = subtitle;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_subtitle = new TextLabel(shown, {.size = 15, .height = 1.4, .align = Qt::AlignHCenter}, this);
    m_subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    column->addWidget(m_subtitle);

    m_halo = new Halo(m_tile, kShadowBleed, [this](QPainter& p, const QRectF& target) {
        paintTileShadow(p, m_tile->tileRect().translated(target.topLeft()));
    });
    auto restyle = [this] {
        TextLook look = m_subtitle->look();
        look.color = subtitleColor();
        m_subtitle->setLook(look);
        m_halo->refresh();
    };
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, restyle);
    restyle();

    // Decided once: later changes of the motion settings leave a header as it is.
    if (motionEnabled()) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(2 * kFloatMs);
        m_animation->setStartValue(0.0);
        m_animation->setKeyValueAt(0.5, 1.0);
        m_animation->setEndValue(0.0);
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setFloat(v.toDouble()); });
        // It moves by half a pixel a few times a second: a frame every 40 ms catches each step.
        runWhileSeen(this, m_animation, 40);
    }
}

void AuthHeader::setFloat(double progress) {
    static const QEasingCurve easing(QEasingCurve::InOutSine);
    m_float = easing.valueForProgress(progress);
    // The tile moves a few pixels over seconds: it repaints only when it has moved by half a device pixel,
    // a handful of times a second instead of every animation frame.
    const int step = qRound(kFloatHeight * m_float * 2 * devicePixelRatioF());
    if (step == m_paintedStep) return;
    m_paintedStep = step;
    m_tile->update();
    m_halo->update();
}

void AuthHeader::paintTileShadow(QPainter& painter, const QRectF& box) const {
    // The shadows at rest and at the top are blurred once (kept in the shared store) and cross-faded.
    const QColor accent = accentColor();
    const double opacity = painter.opacity();
    for (const double end : {0.0, 1.0}) {
        const double share = end == 0 ? 1 - m_float : m_float;
        if (share <= 0) continue;
        painter.setOpacity(opacity * share);
        paintShadow(painter, box, Corners::all(kTileRadius), tileShadow(accent, end));
    }
    painter.setOpacity(opacity);
}

QString AuthHeader::title() const {
    return m_title->text();
}

QString AuthHeader::subtitle() const {
    return m_subtitleText;
}

QRectF AuthHeader::tileRect() const {
    return m_tile->tileRect().translated(m_tile->pos());
}

BoxShadow AuthHeader::tileShadow(const QColor& accent, double t) {
    QColor colour = accent;
    colour.setAlphaF(0.3 + 0.15 * t);
    return {colour, QPointF(0, 14 - 4 * t), 30 + 10 * t};
}
