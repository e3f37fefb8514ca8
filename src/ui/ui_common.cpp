#include "ui/ui_common.h"

#include "core/app_state.h"
#include "core/process_wide.h"
#include "core/text_bounds.h"
#include "ui/emoji_slots.h"
#include <QLayout>

#include <QAbstractScrollArea>
#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QThread>
#include <QWidget>
#include <cmath>
#include <limits>

namespace {

struct FontKey {
    QString family;
    double px;
    int weight;
    double spacing;
    bool operator==(const FontKey&) const = default;
};

// Fonts are asked for on every paint; the family check behind appFont is kept until the look changes.
QList<std::pair<FontKey, QFont>>& keptFonts() {
    static QList<std::pair<FontKey, QFont>> kept;
    return kept;
}

QMutex& keptFontsLock() {
    static QMutex lock;
    return lock;
}

void forgetKeptFonts() {
    QMutexLocker locked(&keptFontsLock());
    keptFonts().clear();
}

struct TextBoxKey {
    QString text;
    QFont font;
    double width;
    int maxLines;
    double heightFactor;
    Qt::Alignment align;
    bool operator==(const TextBoxKey&) const = default;
};

size_t qHash(const TextBoxKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines, key.heightFactor, key.align.toInt());
}

// Labels and rows lay the same texts out again on every paint and size question; the font in the key
// tells a changed look apart.
QCache<TextBoxKey, TextBox>& keptTextBoxes() {
    static QCache<TextBoxKey, TextBox> kept(512);
    return kept;
}

// A line never shows more than 16 units per font size of its width (a space is a quarter of it, a joined
// emoji sequence of ten units about one), so a text is cut to what its lines can show before anything is
// shaped.
qsizetype unitsLinesCanShow(const QFont& font, double width, int lines) {
    const double narrowest = std::max(0.5, fontPixels(font) / 16);
    const double perLine = std::ceil(std::max(0.0, width) / narrowest) + 1;
    return qsizetype(std::min(double(textbounds::kMessage), perLine * std::max(1, lines)));
}

// A layout of a text with its emoji standing in.
void layOut(QTextLayout& layout, const EmojiSlots& emoji, const QFont& font, QTextOption::WrapMode wrap) {
    layout.setText(emoji.laidText());
    layout.setFont(font);
    layout.setFormats(emoji.formats());
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
}

} // namespace

LookNotifier& LookNotifier::instance() {
    static const auto notifier = processwide::keep(new LookNotifier);
    notifier->watchState();
    return *notifier;
}

LookNotifier::LookNotifier() {
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        m_signature = signature();
        forgetKeptFonts();
        Q_EMIT changed();
    });
}

void LookNotifier::watchState() {
    // The application state is made anew only by tests; follow the one in force.
    AppState* state = &AppState::instance();
    if (m_state == state) return;
    m_state = state;
    m_signature = signature();
    connect(state, &AppState::lookChanged, this, [this] {
        QString now = signature();
        if (now == m_signature) return;
        m_signature = std::move(now);
        forgetKeptFonts();
        Q_EMIT changed();
    });
}

QString LookNotifier::signature() const {
    const AppState& s = AppState::instance();
    return QString::number(s.accent(), 16) + QLatin1Char('|') + s.iconStyleEff() + QLatin1Char('|') +
           s.themeStyleEff() + QLatin1Char('|') + s.fontEff();
}

void followLook(QWidget* widget) {
    QObject::connect(&LookNotifier::instance(), &LookNotifier::changed, widget, [widget] {
        widget->updateGeometry();
        widget->update();
    });
}

QFont uiFont(double px, int weight, double letterSpacing) {
    // The notifier empties the kept fonts when the look changes; it is made on the UI thread. Frames
    // drawn aside ask from worker threads.
    if (QThread::currentThread() == qApp->thread()) (void)LookNotifier::instance();
    QMutexLocker locked(&keptFontsLock());
    auto& kept = keptFonts();
    const FontKey key{AppState::instance().fontEff(), px, weight, letterSpacing};
    for (const auto& [k, font] : std::as_const(kept))
        if (k == key) return font;
    FontSpec wanted{.fontSize = px, .fontWeight = weight};
    if (letterSpacing != 0) wanted.letterSpacing = letterSpacing;
    wanted.color = QColor(Qt::black); // the colour is not used here; saves reading the theme
    const QFont font = appFont(wanted).font;
    if (kept.size() > 64) kept.removeFirst();
    kept.append({key, font});
    return font;
}

double fontPixels(const QFont& font) {
    if (font.pixelSize() > 0) return font.pixelSize();
    return font.pointSizeF() * 96.0 / 72.0;
}

namespace {

double measured(const QString& text, const QFont& font) {
    const EmojiSlots emoji(text, font);
    if (emoji.isEmpty()) return QFontMetricsF(font).horizontalAdvance(text);
    QTextLayout layout;
    layOut(layout, emoji, font, QTextOption::NoWrap);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0.0;
}

} // namespace

double textWidth(const QString& text, const QFont& font) {
    // A longer text is measured only as far as the widest line could reach, first a short start of it,
    // which of most texts already reaches that far: past it the figure would only cost time, and past
    // 2^25 px the metrics overflow to negative widths.
    const qsizetype reach = unitsLinesCanShow(font, kMaxTextWidth, 1);
    if (text.size() <= reach / 8) return measured(text, font);
    if (const double start = measured(textbounds::bounded(text, reach / 8), font); start >= kMaxTextWidth)
        return kMaxTextWidth;
    return std::min(kMaxTextWidth, measured(textbounds::bounded(text, reach), font));
}

double shortTextWidth(const QString& text, const QFont& font) {
    if (text.size() > 16) return textWidth(text, font);
    static QHash<QString, double> widths;
    const QString key = font.key() + QChar(0x1F) + text;
    if (const auto it = widths.constFind(key); it != widths.cend()) return *it;
    if (widths.size() > 4096) widths.clear();
    const double width = textWidth(text, font);
    widths.insert(key, width);
    return width;
}

double lineHeightOf(const QFont& font, double heightFactor) {
    const QFontMetricsF fm(font);
    return heightFactor > 0 ? heightFactor * fontPixels(font) : fm.height();
}

namespace {

// The start of a one-line text that fits `width` with "…" after it; the whole text when it fits.
std::pair<QString, double> elidedLine(const QString& text, const QFont& font, double width) {
    const EmojiSlots emoji(text, font);
    QTextLayout whole;
    layOut(whole, emoji, font, QTextOption::NoWrap);
    whole.beginLayout();
    QTextLine all = whole.createLine();
    whole.endLayout();
    if (!all.isValid()) return {QString(), 0};
    if (all.naturalTextWidth() <= width) return {text, all.naturalTextWidth()};
    const QString ellipsis(QChar(0x2026));
    const double ellipsisWidth = QFontMetricsF(font).horizontalAdvance(ellipsis);
    QTextLayout part;
    layOut(part, emoji, font, QTextOption::WrapAnywhere);
    part.beginLayout();
    QTextLine first = part.createLine();
    if (first.isValid()) first.setLineWidth(std::max(0.0, width - ellipsisWidth));
    part.endLayout();
    if (!first.isValid() || width < ellipsisWidth) return {ellipsis, ellipsisWidth};
    QString kept = emoji.original(0, first.textLength());
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return {kept + ellipsis, std::min(width, first.naturalTextWidth() + ellipsisWidth)};
}

} // namespace

TextBox::TextBox(const QString& text, const QFont& font, double width, int maxLines, double heightFactor,
                 Qt::Alignment align)
    : m_font(font)
    , m_width(std::max(0.0, width))
    , m_align(align) {
    // Only what the lines can show is laid out, and the kept boxes are found by that.
    const qsizetype budget = maxLines > 0 ? unitsLinesCanShow(font, m_width, maxLines) : textbounds::kMessage;
    const QString shown = textbounds::bounded(text, budget);
    const bool cut = shown.size() != text.size();
    const TextBoxKey key{shown, font, m_width, maxLines, heightFactor, align};
    if (const TextBox* kept = keptTextBoxes().object(key)) {
        *this = *kept;
        return;
    }
    const QFontMetricsF fm(font);
    m_lineHeight = lineHeightOf(font, heightFactor);
    m_ascentShift = (m_lineHeight - fm.height()) / 2 + fm.ascent();
    if (shown.isEmpty()) return;

    const EmojiSlots emoji(shown, font);
    QTextLayout layout;
    layOut(layout, emoji, font, QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.beginLayout();
    const int limit = maxLines > 0 ? maxLines : std::numeric_limits<int>::max();
    QList<std::pair<int, int>> spans;
    QList<double> widths;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(m_width);
        if (spans.size() == limit) {
            more = true;
            break;
        }
        spans.append({line.textStart(), line.textLength()});
        widths.append(line.naturalTextWidth());
    }
    layout.endLayout();

    for (int i = 0; i < spans.size(); ++i) {
        QString part = emoji.original(spans[i].first, spans[i].first + spans[i].second);
        double partWidth = widths[i];
        if (i == spans.size() - 1 && more) {
            // The last allowed line takes the rest of the text and ends in an ellipsis.
            std::tie(part, partWidth) =
                elidedLine(shown.mid(emoji.fromLaid(spans[i].first)).simplified(), font, m_width);
            m_elided = true;
        }
        while (part.endsWith(QLatin1Char('\n')) || part.endsWith(QLatin1Char(' ')) ||
               part.endsWith(QChar::LineSeparator))
            part.chop(1);
        m_lines.append(part);
        m_widths.append(std::min(m_width, partWidth));
    }
    m_elided = m_elided || cut;
    keptTextBoxes().insert(key, new TextBox(*this));
}

double TextBox::naturalWidth() const {
    double w = 0;
    for (double lw : m_widths)
        w = std::max(w, lw);
    return w;
}

void TextBox::shape() const {
    m_shaped->clear();
    for (const QString& text : m_lines) {
        ShapedLine shaped;
        shaped.emoji = EmojiSlots(text, m_font);
        QTextLayout layout;
        layOut(layout, shaped.emoji, m_font, QTextOption::NoWrap);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(std::numeric_limits<int>::max() / 4);
            line.setPosition(QPointF(0, 0));
            shaped.ascent = line.ascent();
        }
        layout.endLayout();
        if (line.isValid()) {
            // The stand-ins of emoji have no ink: only the text between them is kept as glyphs.
            qsizetype from = 0;
            for (const EmojiSlots::Slot& slot : shaped.emoji.slots()) {
                if (slot.laidAt > from) shaped.runs += line.glyphRuns(int(from), int(slot.laidAt - from));
                from = slot.laidAt + 1;
            }
            const qsizetype end = shaped.emoji.laidText().size();
            if (end > from) shaped.runs += line.glyphRuns(int(from), int(end - from));
            shaped.placed = shaped.emoji.placedOn(line);
        }
        m_shaped->append(shaped);
    }
}

void TextBox::paint(QPainter& painter, const QPointF& topLeft, const QColor& color) const {
    if (m_shaped->size() != m_lines.size()) shape();
    painter.save();
    painter.setPen(color);
    for (int i = 0; i < m_lines.size(); ++i) {
        double x = topLeft.x();
        if (m_align & Qt::AlignHCenter)
            x += (m_width - m_widths[i]) / 2;
        else if (m_align & Qt::AlignRight)
            x += m_width - m_widths[i];
        const ShapedLine& line = m_shaped->at(i);
        const QPointF origin(x, topLeft.y() + i * m_lineHeight + m_ascentShift - line.ascent);
        for (const QGlyphRun& run : line.runs)
            painter.drawGlyphRun(origin, run);
        line.emoji.paint(painter, origin, line.placed);
    }
    painter.restore();
}

QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void styleScrollArea(QAbstractScrollArea* area) {
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    auto apply = [area] {
        const QString sheet =
            QStringLiteral("QScrollBar { background: transparent; margin: 2px; }"
                           "QScrollBar:vertical { width: 8px; } QScrollBar:horizontal { height: 8px; }"
                           "QScrollBar::handle { background: %1; border-radius: 2px; }"
                           "QScrollBar::handle:vertical { min-height: 32px; }"
                           "QScrollBar::handle:horizontal { min-width: 32px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                .arg(cssColor(withAlpha(subtleText(), 0.35)));
        area->verticalScrollBar()->setStyleSheet(sheet);
        area->horizontalScrollBar()->setStyleSheet(sheet);
    };
    apply();
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, area, apply);
}

void clearLayout(QLayout* layout, const QWidget* keep) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        QWidget* widget = item->widget();
        if (widget && widget != keep) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}
