/*
 * Draws and lays out the controls over one author's stories: the round buttons, the music pill,
 * the header with its progress bars, and the curve of the reaction burst. The header holds no copy
 * of the story; it asks GroupPlayer for the current story, index, progress and mute state when it
 * refreshes or paints, and its buttons call back into the player. After the story or the mute
 * state changes, refresh() has to run, because it sets the mute button and the layout; a plain
 * update() only redraws.
 */
#include "stories/story_page.h"

#include "core/app_state.h"
#include "core/async.h"
#include "stories/group_player.h"
#include "stories/story_pixels.h"
#include "ui/avatar.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The dark copy goes first and one pixel lower, so the white glyph covers most of it and a thin
// shadow is left that keeps the icon readable over bright media.
void paintShadowedGlyph(QPainter& p, const QRectF& rect, Glyph glyph, double size) {
    paintGlyph(p, rect.translated(0, 1), glyph, QColor(0, 0, 0, 90), size);
    paintGlyph(p, rect, glyph, Qt::white, size);
}

} // namespace

// ------------------------------------------------------------------ round button

StoryRoundBtn::StoryRoundBtn(Glyph icon, std::function<void()> onTap, bool filled, bool accent,
                             QWidget* parent)
    : Pressable(parent)
    , m_icon(icon)
    , m_filled(filled)
    , m_accent(accent) {
    setTapAction(std::move(onTap));
    setPressScale(0.88);
    // Only `filled` decides the size: an accent button without it is still 40 px, with a gradient
    // disc.
    const int side = filled ? 46 : 40;
    setFixedSize(side, side);
}

void StoryRoundBtn::setIcon(Glyph icon) {
    m_icon = icon;
    update();
}

void StoryRoundBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Scaling happens about the centre; without the two translations a pressed button would shrink
    // towards its top-left corner.
    p.translate(box.center());
    p.scale(visualScale(), visualScale());
    p.translate(-box.center());
    if (m_accent) {
        p.setPen(Qt::NoPen);
        p.setBrush(accentGradient(QColor::fromRgb(AppState::instance().accent()), box));
        p.drawEllipse(box);
    } else if (m_filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 36));
        p.drawEllipse(box);
    }
    paintShadowedGlyph(p, box, m_icon, 22);
}

// ------------------------------------------------------------------ music badge

MusicBadge::MusicBadge(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MusicBadge::setTitle(const QString& title) {
    m_title = title;
    // The size hint depends on the title, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void MusicBadge::setPlaying(bool playing) {
    m_playing = playing;
    update();
}

void MusicBadge::showEvent(QShowEvent*) {
    const AppState& app = AppState::instance();
    // The clock is made on the first show that finds motion allowed; later shows keep it, so a
    // second clock is never stacked on the first.
    if (m_clock || !app.animations() || app.energySaving()) return;
    m_clock = new QVariantAnimation(this);
    m_clock->setStartValue(0.0);
    m_clock->setEndValue(1.0);
    m_clock->setDuration(900);
    m_clock->setLoopCount(-1);
    connect(m_clock, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_clock->start();
}

// Paused bars are 4 px. Playing ones swing between 5 and 14 px, each 1.7 rad ahead of the bar
// before; bar 0 is 9.5 px at v = 0 and 14 px at v = 0.25. A full sine period per cycle makes v = 1
// meet v = 0 without a jump. Without a clock v stays 0, so the bars stand still at uneven heights.
double MusicBadge::barHeight(int k) const {
    if (!m_playing) return 4;
    const double v = m_clock ? m_clock->currentValue().toDouble() : 0;
    return 5 + 9 * (0.5 + 0.5 * std::sin(2 * M_PI * v + 1.7 * k));
}

QSize MusicBadge::sizeHint() const {
    const QFontMetricsF metrics(uiFont(13, 700));
    // Left padding, three bars of 5 px, gap, title, right padding. These must match the offsets in
    // paintEvent, or a title that fits would be elided.
    const double width = 10 + 15 + 8 + metrics.horizontalAdvance(m_title) + 12;
    return QSize(int(std::min<double>(kMaxWidth, std::ceil(width))), 30);
}

void MusicBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 41));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    p.setBrush(Qt::white);
    double x = 10;
    for (int k = 0; k < 3; ++k) {
        const double h = barHeight(k);
        p.drawRoundedRect(QRectF(x + 1, height() / 2.0 - h / 2, 3, h), 2, 2);
        x += 5;
    }
    x += 8;
    p.setPen(Qt::white);
    p.setFont(uiFont(13, 700));
    const QRectF text(x, 0, width() - x - 12, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(text.width())));
}

// ------------------------------------------------------------------ top bar

StoryTopBar::StoryTopBar(GroupPlayer* player)
    : QWidget(player)
    , m_player(player)
    , m_avatar(
          new Avatar(player->group().displayName, 38, Avatar::Options{.picture = player->group().avatarUrl}))
    , m_avatarTap(new Pressable(
          m_avatar,
          [player] {
              // The avatar opens a profile only on someone else's stories.
              if (!player->_mine()) player->_openProfile();
          },
          0.96, this))
    , m_mute(new StoryRoundBtn(
          bold(icons::speakerHigh), [player] { player->_toggleMute(); }, false, false, this))
    , m_more(new StoryRoundBtn(
          bold(icons::dotsThreeVertical), [player] { fireAndForget(player->_more()); }, false, false, this))
    , m_close(new StoryRoundBtn(
          bold(icons::x),
          [this] {
              if (m_player) m_player->_close();
          },
          false, false, this)) {
    m_avatarTap->setFixedSize(38, 38);
}

void StoryTopBar::refresh() {
    if (!m_player->hasStory()) return;
    const StoryItem& story = m_player->_story();
    m_mute->setVisible(story.isVideo() || story.musicUrl().has_value());
    m_mute->setIcon(bold(m_player->muted() ? icons::speakerSlash : icons::speakerHigh));
    // Showing or hiding the mute button changes the row without a resize, so the layout is run by
    // hand; resizeEvent ignores its argument, which makes null fine here.
    resizeEvent(nullptr);
    update();
}

QString StoryTopBar::titleText() const {
    return m_player->_mine() ? QStringLiteral("Моя история") : m_player->group().displayName;
}

QString StoryTopBar::metaText() const {
    if (!m_player->hasStory()) return {};
    const StoryItem& story = m_player->_story();
    QString text = storyAgo(story.createdAt());
    if (!story.active()) text += QStringLiteral(" · в профиле");
    return text;
}

// Buttons are placed from the right edge inwards: close, more, then mute if it is shown.
void StoryTopBar::resizeEvent(QResizeEvent*) {
    const int y = 8 + 3 + 10;
    m_avatarTap->move(12, y);
    int x = width() - 8 - m_close->width();
    m_close->move(x, y - 1);
    x -= m_more->width();
    m_more->move(x, y - 1);
    // isVisibleTo(this) is true for a shown button even while the bar itself is hidden, so a
    // layout made before the first show is already right.
    if (m_mute->isVisibleTo(this)) {
        x -= m_mute->width();
        m_mute->move(x, y - 1);
    }
}

void StoryTopBar::mousePressEvent(QMouseEvent* event) {
    // An accepted press is not passed on to the parent player.
    event->accept();
}

void StoryTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, m_shade.at(size(), devicePixelRatioF()));
    if (!m_player->hasStory()) return;

    // Progress bars: one segment per story, 2 px either side.
    const int count = int(m_player->group().stories->size());
    // With a width of 416 and 4 stories a segment is 100 px and its track 96 px, the first
    // starting at x = 10.
    const double segment = (width() - 16.0) / count;
    const double progress = m_player->progress()->value();
    for (int i = 0; i < count; ++i) {
        const QRectF track(8 + i * segment + 2, 8, segment - 4, 2.8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 77));
        p.drawRoundedRect(track, 2, 2);
        // Stories before the current one are full and later ones empty; at index 1 and progress
        // 0.5, track 0 is full and track 1 half filled.
        const double fill = i < m_player->index() ? 1 : i == m_player->index() ? progress : 0;
        if (fill > 0) {
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fill, track.height())), 2, 2);
        }
    }

    // Title and time.
    const StoryItem& story = m_player->_story();
    const double left = 12 + 38 + 10;
    // The text's right limit repeats the button row of resizeEvent, so long names are elided
    // before the leftmost button.
    double right = width() - 8 - m_close->width() - m_more->width();
    if (m_mute->isVisibleTo(this)) right -= m_mute->width();
    const double top = 8 + 3 + 10;
    p.setPen(Qt::white);
    p.setFont(uiFont(15, 800));
    p.drawText(QRectF(left, top, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(titleText(), Qt::ElideRight, int(right - left)));
    p.setFont(uiFont(12.5));
    p.setPen(QColor(255, 255, 255, 179));
    const QString ago = storyAgo(story.createdAt());
    // x moves along the second line past the time and past each icon drawn, so absent icons leave
    // no gap.
    double x = left;
    const QRectF line(left, top + 20, right - left, 18);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, ago);
    x += p.fontMetrics().horizontalAdvance(ago) + 6;
    if (story.audience() == QLatin1String("contacts")) {
        paintGlyph(p, QRectF(x, line.top(), 13, line.height()), bold(icons::users),
                   QColor(255, 255, 255, 179), 13);
        x += 13 + 6;
    }
    if (story.pinned()) {
        paintGlyph(p, QRectF(x, line.top(), 13, line.height()), bold(icons::pushPin),
                   QColor(255, 255, 255, 179), 13);
        x += 13 + 6;
    }
    if (!story.active())
        p.drawText(QRectF(x, line.top(), right - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("· в профиле"));
}

// The scale springs up from about 0.4, overshoots, and rests at 1.6 from v = 0.625, where 1.6·v
// reaches 1. Opacity holds until 0.7 and then falls evenly, 0.5 at v = 0.85.
BurstLook burstLook(double v) {
    BurstLook look;
    if (v <= 0 || v >= 1) return look;
    look.visible = true;
    look.lift = 60 * v;
    const QEasingCurve elastic(QEasingCurve::OutElastic);
    look.scale = elastic.valueForProgress(std::min(1.0, 1.6 * v)) * 1.2 + 0.4;
    look.opacity = v < 0.7 ? 1 : std::clamp(1 - (v - 0.7) / 0.3, 0.0, 1.0);
    return look;
}
