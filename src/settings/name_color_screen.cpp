/*
 * Offers the own name's colour as a set of dots under a live preview of avatar and name. A tap
 * only writes the colour to AppState; the page catches up when the changed signal runs refresh(),
 * which sets every dot and the preview from the stored value. The page therefore keeps no choice
 * of its own that could drift from AppState. Theme changes take the same path.
 */
#include "settings/name_color_screen.h"

#include "core/app_state.h"
#include "core/look_options.h"
#include "ui/animated_color.h"
#include "ui/avatar.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/wrap_row.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int kDot = 48;
constexpr int kDotGap = 14;

// No colour means the theme's text colour. Dots and preview both resolve through here, so they
// agree on how "none" looks.
QColor nameColourOf(const std::optional<QRgb>& colour) {
    return colour ? QColor::fromRgba(*colour) : Theme::current().onSurface;
}

} // namespace

// The own avatar beside the own name in the chosen colour.
class NameColorScreen::Preview : public QWidget {
public:
    // The animation starts at the stored colour, so opening the page shows no fade from another
    // one. The avatar has no name until refresh().
    Preview()
        : m_avatar(new Avatar(QString(), 46, this))
        , m_colour(new AnimatedColor(this, nameColourOf(AppState::instance().nameColor()), 200)) {
        setObjectName(QStringLiteral("nameColorPreview"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 18, 18, 18);
        row->addWidget(m_avatar, 0, Qt::AlignVCenter);
        row->addStretch(1);
        // The avatar's 46 plus the 18 margins above and below, 82 in all.
        setMinimumHeight(46 + 36);
    }
    const QString& name() const { return m_name; }
    // Gives the colour being faded to, while paintEvent() draws the value in between.
    QColor colour() const { return m_colour->target(); }

    void refresh() {
        const AppState& s = AppState::instance();
        m_name = s.displayName().isEmpty() ? QStringLiteral("Ты") : s.displayName();
        m_avatar->setName(s.nameOrUsername());
        // A missing and an empty address both count as no picture.
        m_avatar->setPicture(s.avatarUrl() && !s.avatarUrl()->isEmpty() ? s.avatarUrl() : std::nullopt);
        m_colour->setTarget(nameColourOf(s.nameColor()));
        // The name is painted by hand, so a rename that leaves the colour alone needs this
        // repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFont font = uiFont(20, 800);
        p.setFont(font);
        p.setPen(m_colour->value());
        // Text starts after margin, avatar and gap at 18 + 46 + 14 = 78. A 300 wide preview leaves
        // 300 - 78 - 18 = 204 before the name is elided.
        const QRectF box = QRectF(rect()).adjusted(18 + 46 + 14, 0, -18, 0);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(m_name, Qt::ElideRight, box.width()));
    }

private:
    Avatar* m_avatar;
    AnimatedColor* m_colour;
    QString m_name;
};

NameColorDot::NameColorDot(std::optional<QRgb> colour, QWidget* parent)
    : Pressable(parent)
    , m_colour(colour)
    , m_selection(new AnimatedValue(this, 0, 180, QEasingCurve::OutCubic)) {
    // The mask drops the alpha and the padding keeps six digits: 0xFF00AA33 becomes
    // nameColor_00aa33.
    setObjectName(colour ? QStringLiteral("nameColor_%1").arg(*colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                         : QStringLiteral("nameColor_none"));
    setAccessibleName(colour ? QColor::fromRgba(*colour).name() : QStringLiteral("Без цвета"));
    setFixedSize(kDot, kDot);
}

void NameColorDot::setSelected(bool selected) {
    m_selected = selected;
    m_selection->setTarget(selected ? 1 : 0);
}

void NameColorDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double shown = m_selection->value();
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(nameColourOf(m_colour));
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    if (shown <= 0) return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlphaScaled(accentColor(), shown), 3));
    // The pen is 3 wide and centred on its path, so an inset of 2.5 covers 1 to 4 from the edge
    // and the ring's outside meets the disc's rim.
    p.drawEllipse(box.adjusted(2.5, 2.5, -2.5, -2.5));
    // The "none" dot is filled with the text colour, so its tick takes the background colour to
    // stand out.
    const QColor tick = m_colour ? QColor(Qt::white) : Theme::current().background;
    paintGlyph(p, box, bold(icons::check), withAlphaScaled(tick, shown), 20);
}

NameColorScreen::NameColorScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Цвет имени"), parent) {
    setObjectName(QStringLiteral("nameColorScreen"));
    setColumnMargins(16, 4, 40);
    m_preview = new Preview;
    add(new SectionCard({m_preview}));
    addSpace(16);

    QList<QWidget*> dots{dot(std::nullopt)};
    for (QRgb colour : nameColors)
        dots << dot(colour);
    auto* choices = new QWidget;
    auto* box = new QVBoxLayout(choices);
    box->setContentsMargins(18, 18, 18, 18);
    box->addWidget(new WrapRow(dots, kDotGap));
    add(new SectionCard({choices}));
    column()->addStretch(1);

    connect(&AppState::instance(), &AppState::changed, this, &NameColorScreen::refresh);
    // "None" is drawn in the theme's text colour, which a theme change replaces.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &NameColorScreen::refresh);
    followLook(this);
    // Without this first call no dot would be marked and the preview would stay nameless until
    // something changed.
    refresh();
}

NameColorDot* NameColorScreen::dot(std::optional<QRgb> colour) {
    auto* d = new NameColorDot(colour);
    // No confirmation and no premium rule: the choice is this device's and takes effect at once.
    d->setTapAction([colour] { AppState::instance().setNameColor(colour); });
    m_dots << d;
    return d;
}

void NameColorScreen::refresh() {
    const std::optional<QRgb> chosen = AppState::instance().nameColor();
    for (NameColorDot* d : std::as_const(m_dots))
        d->setSelected(d->colour() == chosen);
    m_preview->refresh();
}

QString NameColorScreen::previewName() const {
    return m_preview->name();
}

QColor NameColorScreen::previewColour() const {
    return m_preview->colour();
}
