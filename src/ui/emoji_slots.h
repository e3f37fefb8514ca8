// Colour emoji in laid-out text. The emoji font's glyphs are pictures that the text engine decodes again
// each time it asks for their width, so a text of thousands of emoji takes seconds to lay out. Text is laid
// out with a blank stand-in of the emoji's width in place of each emoji, and the emoji of the lines a
// frame shows are drawn over their stand-ins from pictures made once and kept.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QPainter;

class EmojiSlots {
public:
    // One emoji: where it stands in the given text and in the laid-out text.
    struct Slot {
        qsizetype at = 0;     // in the given text
        qsizetype length = 0; // of its cluster, in the given text
        qsizetype laidAt = 0; // its stand-in, one unit long, in the laid-out text
    };

    EmojiSlots() = default;
    // Finds the emoji of `text` that `font` would draw from the colour emoji font.
    EmojiSlots(const QString& text, const QFont& font);

    bool isEmpty() const { return m_slots.isEmpty(); }
    const QList<Slot>& slots() const { return m_slots; }
    // The text to lay out: the given text when it holds no emoji.
    const QString& laidText() const { return m_laid; }
    // Formats that give each stand-in the emoji's width and no ink.
    QList<QTextLayout::FormatRange> formats() const;
    // Positions between the two texts (a position inside an emoji's cluster maps to its start).
    qsizetype toLaid(qsizetype at) const;
    qsizetype fromLaid(qsizetype laidAt) const;
    // The given text between two laid-out positions.
    QString original(qsizetype laidFrom, qsizetype laidTo) const;

    // Where the emoji of `line` (of a layout of laidText()) stand: their pictures' top left corners,
    // relative to the layout's origin.
    struct Placed {
        QPointF at;
        qsizetype slot = 0;
    };
    // `offset`: the line belongs to a layout of laidText() from that position on.
    QList<Placed> placedOn(const QTextLine& line, qsizetype offset = 0) const;
    // Draws placed emoji, each picture made on its first paint and kept.
    void paint(QPainter& painter, const QPointF& origin, const QList<Placed>& placed) const;
    // The emoji of one line of a layout drawn at `origin`.
    void paintLine(QPainter& painter, const QTextLine& line, const QPointF& origin,
                   qsizetype offset = 0) const;

    // The pictures made so far (each one decodes its emoji once); for tests.
    static int picturesMade();

private:
    QString m_text;
    QString m_laid;
    QFont m_font;
    double m_emojiWidth = 0;
    double m_emojiHeight = 0;
    double m_standInWidth = 0;
    QList<Slot> m_slots;
};
