#include "conversation/link_text.h"
#include "core/api.h"
#include "core/text_bounds.h"
#include "ui/open_link.h"
#include "ui/text_lines.h"
#include "ui/ui_common.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <memory>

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

// One line of a laid-out text: positions in `line` are those of the laid-out text less `offset`.
struct LinkText::LineAt {
    QTextLine line;
    int offset = 0;
    int start() const { return offset + line.textStart(); }
    int end() const { return start() + line.textLength(); }
};

// Texts up to this long are laid out whole: below it a layout of every line costs less than a frame.
constexpr qsizetype kLaidWholeLength = 512;

// The text at one width. A short text is one layout; of a long one only where its lines break is found,
// and a line is laid out on its own when it is first shown.
class LinkText::Laid {
public:
    Laid(const QString& shown, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
         double width, double lineHeight)
        : m_width(width)
        , m_shown(shown)
        , m_font(font)
        , m_formats(formats)
        , m_direction(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight) {
        if (shown.size() > kLaidWholeLength) {
            for (const textlines::Line& line : textlines::breakText(shown, font, formats, width)) {
                addSlot(line.start, line.height, lineHeight);
                m_widest = std::max(m_widest, line.width);
            }
            return;
        }
        m_whole = std::make_unique<QTextLayout>(shown, font);
        m_whole->setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_whole->setTextOption(option);
        m_whole->beginLayout();
        for (QTextLine line = m_whole->createLine(); line.isValid(); line = m_whole->createLine()) {
            line.setLineWidth(width);
            addSlot(line.textStart(), line.height(), lineHeight);
            placeIn(line, m_slots.back());
        }
        m_whole->endLayout();
    }

    double width() const { return m_width; }
    double height() const { return m_slots.isEmpty() ? 0 : m_slots.back().top + m_slots.back().step; }
    double naturalWidth() const { return m_whole ? m_whole->maximumWidth() : m_widest; }
    int lineCount() const { return int(m_slots.size()); }

    LineAt lineAt(int n) const {
        if (m_whole) return {m_whole->lineAt(n), 0};
        const Slot& slot = m_slots.at(n);
        if (m_shownLines.size() >= kKeptLines && !m_shownLines.contains(n)) m_shownLines.clear();
        std::shared_ptr<QTextLayout>& kept = m_shownLines[n];
        if (!kept) {
            const int length =
                (n + 1 < m_slots.size() ? m_slots.at(n + 1).start : int(m_shown.size())) - slot.start;
            kept = std::make_shared<QTextLayout>(m_shown.mid(slot.start, length), m_font);
            kept->setFormats(textlines::formatsWithin(m_formats, slot.start, length));
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setTextDirection(m_direction);
            kept->setTextOption(option);
            kept->beginLayout();
            QTextLine line = kept->createLine();
            if (line.isValid()) {
                line.setLineWidth(m_width);
                placeIn(line, slot);
            }
            kept->endLayout();
        }
        return {kept->lineAt(0), slot.start};
    }

    // The first line whose bottom is below y (lineCount() when none).
    int lineBelow(double y) const {
        const auto it =
            std::upper_bound(m_slots.cbegin(), m_slots.cend(), y,
                             [](double at, const Slot& slot) { return at < slot.top + slot.step; });
        return int(it - m_slots.cbegin());
    }

    // The line holding a position of the laid-out text.
    int lineOf(int position) const {
        const auto it = std::upper_bound(m_slots.cbegin(), m_slots.cend(), position,
                                         [](int at, const Slot& slot) { return at < slot.start; });
        return std::max(0, int(it - m_slots.cbegin()) - 1);
    }

private:
    struct Slot {
        int start = 0;
        double top = 0;
        double step = 0;
    };

    void addSlot(int start, double drawnHeight, double lineHeight) {
        m_slots.append({start, height(), std::max(lineHeight, drawnHeight)});
    }
    static void placeIn(QTextLine& line, const Slot& slot) {
        line.setPosition(QPointF(0, slot.top + (slot.step - line.height()) / 2));
    }

    double m_width;
    QString m_shown;
    QFont m_font;
    QList<QTextLayout::FormatRange> m_formats;
    Qt::LayoutDirection m_direction;
    std::unique_ptr<QTextLayout> m_whole;
    double m_widest = 0;
    QList<Slot> m_slots;
    // Lines of a long text laid out so far; a long scroll through it keeps a few windows' worth.
    static constexpr qsizetype kKeptLines = 128;
    mutable QHash<int, std::shared_ptr<QTextLayout>> m_shownLines;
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

const QList<QTextLayout::FormatRange>& LinkText::formats() const {
    if (m_formats) return *m_formats;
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
    m_formats = std::move(ranges);
    return *m_formats;
}

const LinkText::Laid& LinkText::laidAt(double width) const {
    for (const auto& laid : m_laid) {
        if (laid->width() == width) return *laid;
    }
    if (m_laid.size() >= 3) m_laid.erase(m_laid.begin());
    // Line breaks of the message become line separators, which the layout breaks at; the length stays.
    QString shown = m_emoji.laidText();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_laid.push_back(std::make_unique<Laid>(shown, m_base.font, formats(), width,
                                            lineHeightOf(m_base.font, m_base.height)));
    return *m_laid.back();
}

QSize LinkText::sizeHint() const {
    // A long text fills whatever width it is given: laying it out unwrapped to measure it would cost as
    // much as the layout that shows it. Its height comes from heightForWidth.
    if (m_text.size() > kMeasuredLength)
        return {kUnmeasuredWidth, int(std::ceil(lineHeightOf(m_base.font, m_base.height)))};
    if (m_naturalWidth < 0) m_naturalWidth = laidAt(1e6).naturalWidth();
    const int width = int(std::ceil(m_naturalWidth)) + 1;
    return {width, heightForWidth(width)};
}

int LinkText::heightForWidth(int width) const {
    return int(std::ceil(laidAt(std::max(1, width)).height()));
}

// Underlines are whole-pixel rectangles of our own: the text engine strokes them as antialiased lines,
// which the raster engine hands to its thread pool, a wait on every paint of a link.
QList<QRect> LinkText::underlinesOn(const LineAt& at) const {
    QList<QRect> rects;
    const int lineStart = at.start();
    const int lineEnd = at.end();
    // The last span starting at or before the line, then the spans that follow on it.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), m_emoji.fromLaid(lineStart));
    const QFontMetricsF metrics(m_base.font);
    const int thickness = std::max(1, int(std::lround(metrics.lineWidth())));
    const int y = int(std::lround(at.line.y() + at.line.ascent() + metrics.underlinePos()));
    for (int i = std::max(0, int(after - m_starts.cbegin()) - 1); i < m_spans.size(); ++i) {
        const int start = int(m_emoji.toLaid(m_starts.at(i)));
        if (start >= lineEnd) break;
        if (m_spans.at(i).kind != TextSpan::Kind::Link) continue;
        const int end = int(m_emoji.toLaid(m_starts.at(i) + m_spans.at(i).text.size()));
        const int from = std::max(start, lineStart);
        const int to = std::min(end, lineEnd);
        if (from >= to) continue;
        const int left = int(std::lround(at.line.cursorToX(from - at.offset)));
        const int right = int(std::lround(at.line.cursorToX(to - at.offset)));
        if (right > left) rects << QRect(left, y, right - left, thickness);
    }
    return rects;
}

// Only the lines in the exposed area are laid out and drawn, their emoji and links too: a long message is
// mostly outside the view.
void LinkText::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setPen(m_base.color);
    const Laid& laid = laidAt(width());
    const QRect exposed = event->rect();
    QColor underline = m_linkColor;
    underline.setAlphaF(0.6 * underline.alphaF());
    for (int n = laid.lineBelow(exposed.top()); n < laid.lineCount(); ++n) {
        const LineAt at = laid.lineAt(n);
        if (at.line.y() > exposed.bottom()) break;
        at.line.draw(&p, QPointF(0, 0));
        if (!m_emoji.isEmpty()) m_emoji.paintLine(p, at.line, QPointF(0, 0), at.offset);
        for (const QRect& rect : underlinesOn(at))
            p.fillRect(rect, underline);
    }
}

int LinkText::spanAt(const QPointF& point) const {
    const Laid& laid = laidAt(width());
    const int n = laid.lineBelow(point.y());
    if (point.y() < 0 || n >= laid.lineCount()) return -1;
    const LineAt at = laid.lineAt(n);
    const QTextLine& line = at.line;
    if (point.y() < line.y() || point.y() >= line.y() + line.height()) return -1;
    if (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()) return -1;
    const qsizetype cursor = at.offset + line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    const qsizetype where = m_emoji.fromLaid(cursor);
    // The last span starting at or before the position; spans follow each other without gaps.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), where);
    const int i = int(after - m_starts.cbegin()) - 1;
    if (i < 0 || where >= m_starts.at(i) + m_spans.at(i).text.size()) return -1;
    return m_spans.at(i).kind == TextSpan::Kind::Plain ? -1 : i;
}

QRectF LinkText::spanRect(int span) const {
    if (span < 0 || span >= m_spans.size()) return {};
    const int start = int(m_emoji.toLaid(m_starts.at(span)));
    const Laid& laid = laidAt(width());
    if (laid.lineCount() == 0) return {};
    const LineAt at = laid.lineAt(laid.lineOf(start));
    if (start < at.start() || start > at.end()) return {};
    const int spanEnd = int(m_emoji.toLaid(m_starts.at(span) + m_spans.at(span).text.size()));
    const int end = std::min(spanEnd, at.end());
    const double left = at.line.cursorToX(start - at.offset);
    return QRectF(left, at.line.y(), at.line.cursorToX(end - at.offset) - left, at.line.height());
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
