// Small pieces every control of the kit shares: the motion switch, the accent, following theme changes,
// and text measuring and drawing with the theme's text styles.
#pragma once

#include "ui/emoji_slots.h"
#include "ui/theme.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>

class QAbstractScrollArea;
class QLayout;
class QPainter;
class QWidget;

constexpr QRgb kOnlineGreen = 0xFF22C55E;

// Fires when something the controls draw from changes: the theme, or the accent, icon style, theme
// style or font of the settings. Other changes of the application state do not concern them.
class LookNotifier : public QObject {
    Q_OBJECT
public:
    static LookNotifier& instance();

Q_SIGNALS:
    void changed();

private:
    LookNotifier();
    void watchState();
    QString signature() const;
    QString m_signature;
    QPointer<QObject> m_state;
};

// Repaints the widget, and lets its layout measure it again, whenever the look changes.
void followLook(QWidget* widget);

// A font of the effective family at a size in logical pixels.
QFont uiFont(double px, int weight = 400, double letterSpacing = 0);

// Text laid out in a width: wrapped, cut after maxLines with an ellipsis (0: no limit) and drawn with a
// line height of factor × font size (0: the font's own). Only what the lines can show is laid out (a
// text without a line limit at most textbounds::kMessage units), so its cost never follows the text's size.
class TextBox {
public:
    TextBox() = default;
    TextBox(const QString& text, const QFont& font, double width, int maxLines = 0, double heightFactor = 0,
            Qt::Alignment align = Qt::AlignLeft);

    double height() const { return m_lines.size() * m_lineHeight; }
    // The widest line (at most the width given).
    double naturalWidth() const;
    int lineCount() const { return int(m_lines.size()); }
    bool elided() const { return m_elided; }
    const QStringList& lines() const { return m_lines; }

    void paint(QPainter& painter, const QPointF& topLeft, const QColor& color) const;

private:
    // Lines are shaped on their first paint and the glyphs kept, shared by every copy of this box:
    // shaping again on each paint is what scrolling long lists spends its time on.
    struct ShapedLine {
        QList<QGlyphRun> runs;
        double ascent = 0;
        EmojiSlots emoji;
        QList<EmojiSlots::Placed> placed;
    };
    void shape() const;

    std::shared_ptr<QList<ShapedLine>> m_shaped = std::make_shared<QList<ShapedLine>>();
    QStringList m_lines;
    QList<double> m_widths;
    QFont m_font;
    double m_width = 0;
    double m_lineHeight = 0;
    double m_ascentShift = 0;
    Qt::Alignment m_align = Qt::AlignLeft;
    bool m_elided = false;
};

// No natural width is taken as wider than this: no one line of the app asks for more, and it stays far
// below where text metrics overflow.
inline constexpr double kMaxTextWidth = 2048;
// The width of text on one line, at most kMaxTextWidth.
double textWidth(const QString& text, const QFont& font);
// The same for short texts drawn again and again (emoji, counters): remembered per font, because
// colour-emoji glyphs are decoded anew on every shaping.
double shortTextWidth(const QString& text, const QFont& font);
// The height of one line of the font with a line height factor (0: the font's own).
double lineHeightOf(const QFont& font, double heightFactor = 0);

// A colour as style sheets write it: "rgba(r,g,b,a)" with the alpha from 0 to 255.
QString cssColor(const QColor& color);

// Empties a layout so that it can be built again. Its widgets are hidden, taken out of the window and
// deleted later, since the control that asked for the rebuild may still be handling its click; `keep` is
// only taken out of the layout.
void clearLayout(QLayout* layout, const QWidget* keep = nullptr);

// Thin, theme-coloured scroll bars and a see-through background for a scroll area.
void styleScrollArea(QAbstractScrollArea* area);
