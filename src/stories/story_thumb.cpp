#include "stories/story_thumb.h"
#include "ui/fonts.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>

StoryThumb::StoryThumb(QString address, bool video, double radius, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_video(video)
    , m_radius(radius) {
    setObjectName(QStringLiteral("storyThumb"));
}

void StoryThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    paintBox(p, QRectF(rect()),
             BoxDecoration{.fill = {withAlpha(accent, 0.55), withAlpha(accent.darker(160), 0.75)},
                           .corners = Corners::all(m_radius)});
    if (m_video) paintGlyph(p, QRectF(rect()), fill(0xE3D0), Qt::white, 14);
}
