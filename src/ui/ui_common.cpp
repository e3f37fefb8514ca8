#include "ui/ui_common.h"

#include "core/app_state.h"
#include "core/process_wide.h"
#include "core/text_bounds.h"
#include "ui/emoji_slots.h"
#include "ui/fonts.h"
#include "ui/text_lines.h"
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

// The width of a text's start of at most `units` on one line, measured word by word, each distinct word
// once; kMaxTextWidth when it reaches that far.
double widthOfStart(const QString& text, qsizetype units, const QFont& font) {
    const EmojiSlots emoji(textbounds::bounded(text, units), font);
    const QString& laid = emoji.laidText();
    const QList<textlines::Line> lines =
        textlines::breakText(laid, font, emoji.formats(), kMaxTextWidth, textlines::Wrap::Words, 1);
    const textlines::Line& first = lines.first();
    // A line separator ends the measured line, as it ends a laid-out one.
    const bool separated =
        first.length > 0 && laid.at(first.start + first.length - 1) == QChar::LineSeparator;
    return lines.size() > 1 && !separated ? kMaxTextWidth : std::min(kMaxTextWidth, first.width);
}

} // namespace

double textWidth(const QString& text, const QFont& font) {
    constexpr qsizetype kShapedWhole = 64;
    if (text.size() <= kShapedWhole) return measured(text, font);
    // A longer text is measured only as far as the widest line could reach, first a short start of it,
    // which of most texts already reaches that far: past it the figure would only cost time, and past
    // 2^25 px the metrics overflow to negative widths.
    const qsizetype reach = textlines::unitsLinesCanShow(font, kMaxTextWidth, 1);
    if (text.size() > reach / 8) {
        if (const double start = widthOfStart(text, reach / 8, font); start >= kMaxTextWidth) return start;
    }
    return widthOfStart(text, reach, font);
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
    const QList<textlines::Line> whole =
        textlines::breakText(emoji.laidText(), font, emoji.formats(), width, textlines::Wrap::Words, 1);
    if (text.isEmpty()) return {QString(), 0};
    if (whole.size() == 1) return {text, whole.first().width};
    const QString ellipsis(QChar(0x2026));
    const double ellipsisWidth = QFontMetricsF(font).horizontalAdvance(ellipsis);
    if (width < ellipsisWidth) return {ellipsis, ellipsisWidth};
    const QList<textlines::Line> part =
        textlines::breakText(emoji.laidText(), font, emoji.formats(), std::max(0.0, width - ellipsisWidth),
                             textlines::Wrap::Anywhere, 1);
    const textlines::Line& first = part.first();
    QString kept = emoji.original(0, first.length);
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return {kept + ellipsis, std::min(width, first.width + ellipsisWidth)};
}

} // namespace

TextBox::TextBox(const QString& text, const QFont& font, double width, int maxLines, double heightFactor,
                 Qt::Alignment align)
    : m_font(font)
    , m_width(std::max(0.0, width))
    , m_align(align) {
    // Only what the lines can show is laid out, and the kept boxes are found by that.
    const qsizetype budget =
        maxLines > 0 ? textlines::unitsLinesCanShow(font, m_width, maxLines) : textbounds::kMessage;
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

    // The lines are found by measuring words, not by shaping the text whole; each line is shaped on its own
    // when painted.
    const EmojiSlots emoji(shown, font);
    const QList<textlines::Line> found = textlines::breakText(emoji.laidText(), font, emoji.formats(),
                                                              m_width, textlines::Wrap::Words, maxLines);
    const qsizetype kept = maxLines > 0 ? std::min<qsizetype>(maxLines, found.size()) : found.size();
    const bool more = found.size() > kept;
    for (qsizetype i = 0; i < kept; ++i) {
        const textlines::Line& line = found.at(i);
        QString part = emoji.original(line.start, line.start + line.length);
        double partWidth = line.width;
        if (i == kept - 1 && more) {
            // The last allowed line takes what one line of the rest can show and ends in an ellipsis.
            const QString rest = textbounds::bounded(shown.mid(emoji.fromLaid(line.start)),
                                                     textlines::unitsLinesCanShow(font, m_width, 1));
            std::tie(part, partWidth) = elidedLine(rest.simplified(), font, m_width);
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
