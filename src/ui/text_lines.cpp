#include "ui/text_lines.h"
#include "core/text_bounds.h"
#include "ui/fonts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace textlines {

namespace {

struct PieceMetrics {
    double advance = 0;
    double height = 0;
    double overhang = 0; // of the last glyph past its advance: a layout keeps it inside the line too
};

// Measured pieces by font, kept across texts: a conversation's words come back again and again.
QHash<QString, PieceMetrics>& measuredPieces(const QFont& font) {
    thread_local QHash<QString, QHash<QString, PieceMetrics>> byFont;
    const QString key = font.key();
    auto it = byFont.find(key);
    if (it == byFont.end()) {
        if (byFont.size() >= 16) byFont.clear();
        it = byFont.insert(key, {});
    }
    if (it->size() > 50'000) it->clear();
    return *it;
}

// The one character a text layout ends a line at (line feeds of a message are turned into it).
bool isBreakingSeparator(QChar c) {
    return c == QChar::LineSeparator;
}

// Measures pieces of one text; a piece is known by its characters and the looks over them.
class PieceMeter {
public:
    PieceMeter(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats)
        : m_text(text)
        , m_font(font)
        , m_metrics(font)
        , m_kept(measuredPieces(font)) {
        // Every line of a layout takes the height of the font's own engine, whatever fallback draws it.
        QTextLayout probe(QStringLiteral(" "), font);
        probe.beginLayout();
        const QTextLine line = probe.createLine();
        probe.endLayout();
        m_plainHeight = line.height();
        if (formats.isEmpty()) return;
        // Each distinct look gets a number; the number over each character goes into the key.
        m_looks.reserve(text.size());
        m_looks.fill(QChar(0), text.size());
        for (const QTextLayout::FormatRange& range : formats) {
            auto found = std::find(m_distinct.cbegin(), m_distinct.cend(), range.format);
            if (found == m_distinct.cend()) {
                m_distinct.append(range.format);
                found = m_distinct.cend() - 1;
            }
            const QChar look(ushort(found - m_distinct.cbegin() + 1));
            const int end = std::min(int(text.size()), range.start + range.length);
            for (int i = std::max(0, range.start); i < end; ++i)
                m_looks[i] = look;
        }
    }

    double plainHeight() const { return m_plainHeight; }

    PieceMetrics measure(int from, int length) {
        const QStringView piece = QStringView(m_text).mid(from, length);
        QString key;
        key.reserve(2 * length + 1);
        key.append(piece);
        if (!m_looks.isEmpty()) key.append(QChar(0x1F)).append(QStringView(m_looks).mid(from, length));
        if (const auto it = m_kept.constFind(key); it != m_kept.cend()) return *it;
        const bool plain =
            m_looks.isEmpty() || std::all_of(m_looks.cbegin() + from, m_looks.cbegin() + from + length,
                                             [](QChar c) { return c.isNull(); });
        if (plain) {
            const PieceMetrics metrics{m_metrics.horizontalAdvance(piece.toString()), m_plainHeight,
                                       overhangOf(piece)};
            m_kept.insert(key, metrics);
            return metrics;
        }
        QTextLayout layout(piece.toString(), m_font);
        layout.setFormats(formatsOf(from, length));
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const PieceMetrics metrics{line.isValid() ? line.horizontalAdvance() : 0.0,
                                   line.isValid() ? line.height() : 0.0, overhangOf(piece)};
        m_kept.insert(key, metrics);
        return metrics;
    }

private:
    double overhangOf(QStringView piece) const {
        const QChar last = piece.isEmpty() ? QChar() : piece.back();
        return last.isNull() || last.isSurrogate() ? 0.0 : std::max(0.0, -m_metrics.rightBearing(last));
    }

    QList<QTextLayout::FormatRange> formatsOf(int from, int length) const {
        QList<QTextLayout::FormatRange> ranges;
        for (int i = from; i < from + length;) {
            const ushort look = m_looks.at(i).unicode();
            int end = i + 1;
            while (end < from + length && m_looks.at(end).unicode() == look)
                ++end;
            if (look) ranges.append({i - from, end - i, m_distinct.at(look - 1)});
            i = end;
        }
        return ranges;
    }

    const QString& m_text;
    QFont m_font;
    QFontMetricsF m_metrics;
    double m_plainHeight = 0;
    QHash<QString, PieceMetrics>& m_kept;
    QString m_looks;
    QList<QTextCharFormat> m_distinct;
};

// Fills lines piece by piece: a word goes on the line when it fits or the line is empty, spaces after a
// word hang past the width, and a word wider than a whole line is cut between graphemes. Wrapping
// anywhere, a word that does not fit is cut to fill the line.
class LineFiller {
public:
    LineFiller(const QString& text, PieceMeter& meter, double width, Wrap wrap, double emptyHeight,
               int longestFitting)
        : m_text(text)
        , m_meter(meter)
        , m_width(width)
        , m_wrap(wrap)
        , m_emptyHeight(emptyHeight)
        , m_longestFitting(longestFitting) {}

    qsizetype lineCount() const { return m_lines.size(); }

    void addWord(int from, int length) {
        if (length == 0) return;
        // A word of more units than a line can show is never measured whole: it is cut between graphemes.
        if (length > m_longestFitting) {
            if (m_line.length > 0 && m_wrap == Wrap::Words) finishLine();
            addCutWord(from, length);
            return;
        }
        const PieceMetrics word = m_meter.measure(from, length);
        const bool fits = m_x + word.advance + word.overhang <= m_width;
        if (!fits && m_wrap == Wrap::Anywhere) {
            addCutWord(from, length);
            return;
        }
        if (fits || m_line.length == 0) {
            if (!fits) {
                addCutWord(from, length);
                return;
            }
            place(from, length, word);
            return;
        }
        finishLine();
        addWord(from, length);
    }

    void addSpaces(int from, int length) {
        if (length == 0) return;
        const PieceMetrics spaces = m_meter.measure(from, length);
        m_line.length = from + length - m_line.start;
        m_x += spaces.advance;
        m_height = std::max(m_height, spaces.height);
    }

    void addSeparator(int at) {
        m_line.length = at + 1 - m_line.start;
        finishLine();
    }

    QList<Line> finish() {
        if (m_line.length > 0 || m_lines.isEmpty() || m_line.start == m_text.size()) finishLine();
        return m_lines;
    }

private:
    void place(int from, int length, const PieceMetrics& metrics) {
        m_line.length = from + length - m_line.start;
        m_x += metrics.advance;
        m_line.width = m_x;
        m_height = std::max(m_height, metrics.height);
    }

    void addCutWord(int from, int length) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_text.constData() + from, length);
        int at = 0;
        for (int next = int(graphemes.toNextBoundary()); next > 0; next = int(graphemes.toNextBoundary())) {
            const PieceMetrics one = m_meter.measure(from + at, next - at);
            if (m_line.length > 0 && m_x + one.advance + one.overhang > m_width) finishLine();
            place(from + at, next - at, one);
            at = next;
        }
    }

    void finishLine() {
        m_line.height = m_height > 0 ? m_height : m_emptyHeight;
        m_lines.append(m_line);
        m_line = Line{.start = m_line.start + m_line.length};
        m_x = 0;
        m_height = 0;
    }

    const QString& m_text;
    PieceMeter& m_meter;
    double m_width;
    Wrap m_wrap;
    double m_emptyHeight;
    int m_longestFitting;
    QList<Line> m_lines;
    Line m_line;
    double m_x = 0;
    double m_height = 0;
};

} // namespace

QList<Line> breakText(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                      double width, Wrap wrap, int maxLines) {
    PieceMeter meter(text, font, formats);
    const int longestFitting = int(unitsLinesCanShow(font, width, 1));
    LineFiller filler(text, meter, std::max(0.0, width), wrap, meter.plainHeight(), longestFitting);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int from = 0;
    for (int to = int(breaks.toNextBoundary()); to > 0 && from < text.size();
         to = int(breaks.toNextBoundary())) {
        // A piece is a word, the spaces after it and maybe a line separator. The finder does not always
        // end a piece at a separator (after a number it may run on), so a piece is cut after each one.
        while (from < to) {
            if (maxLines > 0 && filler.lineCount() > maxLines) return filler.finish();
            int pieceEnd = from;
            while (pieceEnd < to - 1 && !isBreakingSeparator(text.at(pieceEnd)))
                ++pieceEnd;
            ++pieceEnd;
            int end = pieceEnd;
            const bool separator = isBreakingSeparator(text.at(end - 1));
            if (separator) --end;
            int wordEnd = end;
            while (wordEnd > from && text.at(wordEnd - 1).isSpace() &&
                   !isBreakingSeparator(text.at(wordEnd - 1)))
                --wordEnd;
            filler.addWord(from, wordEnd - from);
            filler.addSpaces(wordEnd, end - wordEnd);
            if (separator) filler.addSeparator(end);
            from = pieceEnd;
        }
    }
    return filler.finish();
}

qsizetype unitsLinesCanShow(const QFont& font, double width, int lines) {
    const double narrowest = std::max(0.5, fontPixels(font) / 16);
    const double perLine = std::ceil(std::max(0.0, width) / narrowest) + 1;
    return qsizetype(std::min(double(textbounds::kMessage), perLine * std::max(1, lines)));
}

QList<QTextLayout::FormatRange> formatsWithin(const QList<QTextLayout::FormatRange>& formats, int from,
                                              int length) {
    QList<QTextLayout::FormatRange> ranges;
    const int to = from + length;
    for (const QTextLayout::FormatRange& range : formats) {
        const int start = std::max(from, range.start);
        const int end = std::min(to, range.start + range.length);
        if (start < end) ranges.append({start - from, end - start, range.format});
    }
    return ranges;
}

} // namespace textlines
