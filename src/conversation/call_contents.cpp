/*
 * Reads a call record out of a message and shows it as a title, a status line and an optional
 * call-back button. The constructor works out the texts and flags once from the record's map, and
 * the paint and resize handlers only use those stored results. A message without a call map still
 * gives a valid widget, because missing fields fall back to defaults.
 */
#include "conversation/call_contents.h"
#include "core/message_preview.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <cmath>

namespace {

constexpr QRgb kBadOwn = 0xFFFFC2C2;
constexpr QRgb kBadRed = 0xFFF43F5E;
constexpr QRgb kGoodGreen = 0xFF22C55E;
constexpr int kButton = 42;

// The round call-back button: a disc with the phone or camera.
class CallBackDisc : public QWidget {
public:
    CallBackDisc(bool mine, bool video, QWidget* parent)
        : QWidget(parent)
        , m_mine(mine)
        , m_video(video) {
        setFixedSize(kButton, kButton);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_mine ? withAlpha(Qt::white, 0.22) : withAlpha(accentColor(), 0.14));
        p.drawEllipse(QRectF(rect()));
        paintGlyph(p, QRectF(rect()), bold(m_video ? icons::videoCamera : icons::phone),
                   m_mine ? QColor(Qt::white) : accentColor(), 21);
    }

private:
    bool m_mine;
    bool m_video;
};

qint64 wholeSeconds(const QJsonValue& v) {
    const double d = v.toDouble(0);
    if (!std::isfinite(d) || d <= 0) return 0;
    return qint64(std::min(d, 1e12));
}

} // namespace

// Rounds to the nearest second before splitting, so 59499 ms gives "0:59" and 59500 ms gives
// "1:00". Negative input counts as 0, and minutes run on past 59 without hours.
QString fmtDur(qint64 ms) {
    const qint64 s = std::llround(double(qMax<qint64>(0, ms)) / 1000.0);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QJsonObject callOf(const Message& m) {
    if (!m.extra) return {};
    const QJsonValue call = m.extra->value(QLatin1String("call"));
    return call.isObject() ? call.toObject() : QJsonObject();
}

// A missing or unknown status is not in the list, so such a call counts as a good one.
bool isBadCall(const QJsonObject& call) {
    static const QStringList bad = {"missed", "busy", "declined", "failed"};
    return bad.contains(call.value(QLatin1String("status")).toString());
}

QString callTitle(const Message& m) {
    return callTitleOf(callOf(m), m.mine);
}

CallContent::CallContent(const Message& m, bool mine, std::function<void(bool video)> onCall, QWidget* parent)
    : QWidget(parent)
    , m_mine(mine) {
    setObjectName(QStringLiteral("callContent"));
    const QJsonObject call = callOf(m);
    m_bad = isBadCall(call);
    m_video = call.value(QLatin1String("video")).toBool(false);
    m_title = callTitle(m);
    const qint64 seconds = wholeSeconds(call.value(QLatin1String("duration")));
    // A call of at least a second shows its length whatever its status. Below that, a bad call
    // shows the hint to call back and a good one the message time.
    if (seconds >= 1)
        m_subtitle = fmtDur(seconds * 1000);
    else
        m_subtitle = m_bad ? QStringLiteral("Нажми, чтобы перезвонить") : m.time;
    // Without a handler m_button stays null, which the resize and paint code test to give the text
    // the full width.
    if (onCall) {
        const bool video = m_video;
        auto* button = new Pressable(
            new CallBackDisc(mine, video, nullptr), [onCall, video] { onCall(video); }, 0.88, this);
        button->setObjectName(QStringLiteral("callBack"));
        button->setFixedSize(kButton, kButton);
        button->setCursor(Qt::PointingHandCursor);
        m_button = button;
    }
}

QColor CallContent::statusColour() const {
    if (m_bad) return QColor::fromRgba(m_mine ? kBadOwn : kBadRed);
    return m_mine ? QColor(Qt::white) : QColor::fromRgba(kGoodGreen);
}

char32_t CallContent::statusIcon() const {
    // An outgoing call keeps its icon even when it failed; for those only statusColour tells the
    // two cases apart.
    if (m_mine) return icons::phoneOutgoing;
    return m_bad ? icons::phoneX : icons::phoneIncoming;
}

void CallContent::resizeEvent(QResizeEvent*) {
    // No layout manages the button, so it is placed by hand at the right edge. At the hinted size
    // of 232 by 44 that is x = 190 and y = 1.
    if (m_button) m_button->move(width() - kButton, (height() - kButton) / 2);
}

void CallContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With a button, 42 + 10 is taken off: 232 leaves 180 for the title, and 180 - 19 = 161 for
    // the subtitle beside its icon.
    const double textWidth = width() - (m_button ? kButton + 10 : 0);
    const TextBox title(m_title, uiFont(15, 700), textWidth, 1);
    const QFont subFont = uiFont(12.5);
    const double subHeight = lineHeightOf(subFont);
    const double top = (height() - title.height() - 3 - subHeight) / 2;
    title.paint(p, QPointF(0, top), m_mine ? QColor(Qt::white) : Theme::current().onSurface);
    const double lineTop = top + title.height() + 3;
    paintGlyph(p, QRectF(0, lineTop, 15, subHeight), bold(statusIcon()), statusColour(), 15);
    p.setFont(subFont);
    p.setPen(m_mine ? withAlpha(Qt::white, 0.7) : subtleText());
    const double subWidth = textWidth - 19;
    p.drawText(QRectF(19, lineTop, subWidth, subHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(subFont).elidedText(m_subtitle, Qt::ElideRight, int(subWidth)));
}
