// Lines of a long text found without shaping the text whole. A text layout shapes every character before
// it can say where its lines end, which for a message of thousands of words costs many frames. Here each
// distinct word (with its look) is measured once and the lines are filled word by word; whoever draws
// the text lays out each line it shows on its own, so what is drawn breaks where the heights were counted.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace textlines {

struct Line {
    int start = 0;     // in the text given
    int length = 0;    // trailing spaces and a line separator included
    double width = 0;  // without trailing spaces
    double height = 0; // ascent and descent of what it holds
};

enum class Wrap {
    Words,    // at word boundaries, a word longer than a line anywhere between its graphemes
    Anywhere, // between any two graphemes
};

// Lines of `text` in `width`, ended by a QChar::LineSeparator as a text layout ends them. `formats` may
// change weight or letter spacing of ranges; other attributes do not matter here. With `maxLines`, the
// text is read only until more lines than that are found.
QList<Line> breakText(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                      double width, Wrap wrap = Wrap::Words, int maxLines = 0);

// A line never shows more than 16 units per font size of its width (a space is a quarter of it, a joined
// emoji sequence of ten units about one), so a text is cut to what its lines can show before anything is
// shaped; at most textbounds::kMessage.
qsizetype unitsLinesCanShow(const QFont& font, double width, int lines);

// The formats of `formats` that touch [from, from + length), moved to start at `from`.
QList<QTextLayout::FormatRange> formatsWithin(const QList<QTextLayout::FormatRange>& formats, int from,
                                              int length);

} // namespace textlines
