#include "conversation/link_text.h"
#include "core/api.h"
#include "core/text_bounds.h"
#include "ui/open_link.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>

LinkSettings& LinkSettings::instance() {
    static LinkSettings settings;
    return settings;
}

QList<TextSpan> splitSpans(const QString& text, bool withCommands) {
    static const QRegularExpression linkRe(
        QStringLiteral("((?:https?://|www\\.)[^\\s]+)|((?<![\\w/])/[a-zA-Z0-9_]{1,32}\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<TextSpan> spans;
    qsizetype from = 0;
    auto it = linkRe.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const bool command = match.capturedStart(1) < 0;
        if (command && !withCommands) continue;
        if (match.capturedStart() > from)
            spans << TextSpan{TextSpan::Kind::Plain, text.mid(from, match.capturedStart() - from)};
        spans << TextSpan{command ? TextSpan::Kind::Command : TextSpan::Kind::Link, match.captured()};
        from = match.capturedEnd();
    }
    if (from < text.size()) spans << TextSpan{TextSpan::Kind::Plain, text.mid(from)};
    return spans;
}

bool isJumboEmoji(const QString& raw) {
    static const QRegularExpression emojiOnly(QStringLiteral(
        "^(?:\\p{Extended_Pictographic}|\\p{Emoji_Modifier}|\\p{Emoji_Component}|\u200D|\uFE0F|\\s)+$"));
    static const QRegularExpression digitsOrSigns(QStringLiteral("[0-9#*]"));
    // Three emoji, joined sequences and flags included, are a few dozen units: a longer text is none, and
    // is not read further.
    constexpr qsizetype kLongest = 64;
    const QStringView trimmed = QStringView(raw).trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kLongest) return false;
    const QString text = trimmed.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int graphemes = 0;
    while (finder.toNextBoundary() > 0) {
        if (++graphemes > 3) return false;
    }
    if (text.contains(digitsOrSigns)) return false;
    return emojiOnly.match(text).hasMatch();
}

QString trimLinkTail(QString link) {
    static const QString tail = QStringLiteral(".,!?)»\"'…");
    while (!link.isEmpty() && tail.contains(link.back()))
        link.chop(1);
    return link;
}

bool isOurHost(const QString& link) {
    const QString address = link.startsWith(QLatin1String("http")) ? link : QStringLiteral("https://") + link;
    const QUrl url(address, QUrl::TolerantMode);
    const QString host = url.host();
    if (!url.isValid() || host.isEmpty()) return false;
    const QString serverHost = QUrl(Api::kBaseUrl()).host();
    const QString publicDomain = LinkSettings::instance().publicLinkDomain.trimmed().toLower();
    return host == serverHost || (!publicDomain.isEmpty() && host == publicDomain);
}

std::optional<QUrl> mapSearchAddress(const QString& latitude, const QString& longitude) {
    QUrl url(LinkSettings::instance().mapSearchUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return std::nullopt;
    // The place is another user's text: encoded whole so that it stays one value of one key.
    const QByteArray place = QUrl::toPercentEncoding(latitude + QLatin1Char(',') + longitude);
    url.setQuery(QStringLiteral("query=") + QString::fromLatin1(place), QUrl::StrictMode);
    url.setFragment({});
    return url;
}

struct LinkText::Laid {
    double width = 0;
    double height = 0;
    QTextLayout layout;
    QList<QRect> underlines; // under each line's piece of every link
};

LinkText::LinkText(const QString& text, const TextStyle& base, const QColor& linkColor,
                   CommandAction onCommand, InviteAction onInvite, QWidget* parent)
    : QWidget(parent)
    , m_text(textbounds::bounded(text, textbounds::kMessage))
    , m_cut(m_text.size() != text.size())
    , m_spans(splitSpans(m_text, bool(onCommand)))
    , m_emoji(m_text, base.font)
    , m_base(base)
    , m_linkColor(linkColor)
    , m_onCommand(std::move(onCommand))
    , m_onInvite(std::move(onInvite)) {
    int start = 0;
    for (const TextSpan& span : std::as_const(m_spans)) {
        m_starts << start;
        start += int(span.text.size());
    }
    setFont(base.font);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

LinkText::~LinkText() = default;

QList<QTextLayout::FormatRange> LinkText::formats() const {
    QList<QTextLayout::FormatRange> ranges;
    for (int i = 0; i < m_spans.size(); ++i) {
        const TextSpan& span = m_spans.at(i);
        if (span.kind == TextSpan::Kind::Plain) continue;
        QTextCharFormat format;
        format.setForeground(m_linkColor);
        if (span.kind == TextSpan::Kind::Command) {
            format.setFontWeight(QFont::Bold);
        }
        const qsizetype start = m_emoji.toLaid(m_starts.at(i));
        const qsizetype end = m_emoji.toLaid(m_starts.at(i) + span.text.size());
        ranges.append({int(start), int(end - start), format});
    }
    // The emoji's stand-ins come last, so that their look wins inside a link.
    ranges += m_emoji.formats();
    return ranges;
}

const LinkText::Laid& LinkText::laidAt(double width) const {
    for (const auto& laid : m_laid) {
        if (laid->width == width) return *laid;
    }
    if (m_laid.size() >= 3) m_laid.erase(m_laid.begin());
    auto laid = std::make_unique<Laid>();
    laid->width = width;
    // Line breaks of the message become line separators, which the layout breaks at; the length stays.
    QString shown = m_emoji.laidText();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid->layout.setText(shown);
    laid->layout.setFont(m_base.font);
    laid->layout.setFormats(formats());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->layout.setTextOption(option);
    const double lineHeight = lineHeightOf(m_base.font, m_base.height);
    double top = 0;
    laid->layout.beginLayout();
    for (QTextLine line = laid->layout.createLine(); line.isValid(); line = laid->layout.createLine()) {
        line.setLineWidth(width);
        const double step = std::max(lineHeight, line.height());
        line.setPosition(QPointF(0, top + (step - line.height()) / 2));
        top += step;
    }
    laid->layout.endLayout();
    laid->height = top;
    laid->underlines = underlinesOf(laid->layout);
    m_laid.push_back(std::move(laid));
    return *m_laid.back();
}

QSize LinkText::sizeHint() const {
    // A long text fills whatever width it is given: laying it out unwrapped to measure it would cost as
    // much as the layout that shows it. Its height comes from heightForWidth.
    if (m_text.size() > kMeasuredLength)
        return {kUnmeasuredWidth, int(std::ceil(lineHeightOf(m_base.font, m_base.height)))};
    if (m_naturalWidth < 0) m_naturalWidth = laidAt(1e6).layout.maximumWidth();
    const int width = int(std::ceil(m_naturalWidth)) + 1;
    return {width, heightForWidth(width)};
}

int LinkText::heightForWidth(int width) const {
    return int(std::ceil(laidAt(std::max(1, width)).height));
}

// Underlines are whole-pixel rectangles of our own: the text engine strokes them as antialiased lines,
// which the raster engine hands to its thread pool, a wait on every paint of a link.
// Links and lines are both in text order: one walk over the two, not every line for every link.
QList<QRect> LinkText::underlinesOf(const QTextLayout& layout) const {
    QList<QRect> rects;
    const QFontMetricsF metrics(m_base.font);
    const int thickness = std::max(1, int(std::lround(metrics.lineWidth())));
    int first = 0;
    for (int i = 0; i < m_spans.size(); ++i) {
        if (m_spans.at(i).kind != TextSpan::Kind::Link) continue;
        const int start = int(m_emoji.toLaid(m_starts.at(i)));
        const int end = int(m_emoji.toLaid(m_starts.at(i) + m_spans.at(i).text.size()));
        while (first < layout.lineCount() &&
               layout.lineAt(first).textStart() + layout.lineAt(first).textLength() <= start)
            ++first;
        for (int n = first; n < layout.lineCount(); ++n) {
            const QTextLine line = layout.lineAt(n);
            if (line.textStart() >= end) break;
            const int from = std::max(start, line.textStart());
            const int to = std::min(end, line.textStart() + line.textLength());
            if (from >= to) continue;
            const int left = int(std::lround(line.cursorToX(from)));
            const int right = int(std::lround(line.cursorToX(to)));
            const int y = int(std::lround(line.y() + line.ascent() + metrics.underlinePos()));
            if (right > left) rects << QRect(left, y, right - left, thickness);
        }
    }
    return rects;
}

// Only the lines in the exposed area are drawn, their emoji too: a long message is mostly outside the view.
void LinkText::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setPen(m_base.color);
    const Laid& laid = laidAt(width());
    const QRect exposed = event->rect();
    laid.layout.draw(&p, QPointF(0, 0), {}, exposed);
    if (!m_emoji.isEmpty()) {
        for (int n = 0; n < laid.layout.lineCount(); ++n) {
            const QTextLine line = laid.layout.lineAt(n);
            if (line.y() > exposed.bottom()) break;
            if (line.y() + line.height() >= exposed.top()) m_emoji.paintLine(p, line, QPointF(0, 0));
        }
    }
    if (laid.underlines.isEmpty()) return;
    QColor underline = m_linkColor;
    underline.setAlphaF(0.6 * underline.alphaF());
    for (const QRect& rect : laid.underlines) {
        if (rect.intersects(exposed)) p.fillRect(rect, underline);
    }
}

int LinkText::spanAt(const QPointF& point) const {
    const QTextLayout& layout = laidAt(width()).layout;
    for (int n = 0; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
        if (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()) return -1;
        const qsizetype at = m_emoji.fromLaid(line.xToCursor(point.x(), QTextLine::CursorOnCharacter));
        // The last span starting at or before the position; spans follow each other without gaps.
        const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), at);
        const int i = int(after - m_starts.cbegin()) - 1;
        if (i < 0 || at >= m_starts.at(i) + m_spans.at(i).text.size()) return -1;
        return m_spans.at(i).kind == TextSpan::Kind::Plain ? -1 : i;
    }
    return -1;
}

QRectF LinkText::spanRect(int span) const {
    if (span < 0 || span >= m_spans.size()) return {};
    const int start = int(m_emoji.toLaid(m_starts.at(span)));
    const QTextLayout& layout = laidAt(width()).layout;
    const QTextLine line = layout.lineForTextPosition(start);
    if (!line.isValid()) return {};
    const int spanEnd = int(m_emoji.toLaid(m_starts.at(span) + m_spans.at(span).text.size()));
    const int end = std::min(spanEnd, line.textStart() + line.textLength());
    const double left = line.cursorToX(start);
    return QRectF(left, line.y(), line.cursorToX(end) - left, line.height());
}

QFont LinkText::spanFont(int span) const {
    QFont font = m_base.font;
    if (span >= 0 && span < m_spans.size() && m_spans.at(span).kind == TextSpan::Kind::Command)
        font.setWeight(QFont::Bold);
    return font;
}

// Presses on plain text are left to the bubble (long press, swipe to reply); only spans are taken.
void LinkText::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton ? spanAt(event->position()) : -1;
    if (m_pressed < 0) event->ignore();
}

void LinkText::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed < 0) {
        event->ignore();
        return;
    }
    if (spanAt(event->position()) == pressed) activate(pressed);
}

void LinkText::mouseMoveEvent(QMouseEvent* event) {
    if (spanAt(event->position()) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (m_pressed < 0) event->ignore();
}

void LinkText::activate(int span) {
    if (span < 0 || span >= m_spans.size()) return;
    const TextSpan& s = m_spans.at(span);
    if (s.kind == TextSpan::Kind::Command && m_onCommand) m_onCommand(s.text);
    if (s.kind == TextSpan::Kind::Link) openUrl(s.text, m_onInvite);
}

void LinkText::openUrl(const QString& raw, const InviteAction& onInvite) {
    const QString link = trimLinkTail(raw);
    const std::optional<QString> code = Api::inviteCodeOf(link);
    if (code && isOurHost(link) && onInvite) {
        onInvite(*code);
        return;
    }
    openLink(link);
}
