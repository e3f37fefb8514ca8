#include "ui/emoji_slots.h"

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRawFont>
#include <QTextCharFormat>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");
// A neutral, non-space character every text font has: it takes the emoji's place in the order of a
// right-to-left line as the emoji would.
constexpr char16_t kStandIn = u'*';

// What the text engine would pick for a character: the families before the emoji font first. Raw fonts
// belong to the thread that made them, as the text engine's font engines do.
struct FontFacts {
    QList<QRawFont> text;
    QRawFont emoji;
    double emojiWidth = 0;
    double emojiHeight = 0;
    double standInWidth = 0;
};

const FontFacts& factsOf(const QFont& font) {
    thread_local QHash<QString, FontFacts> kept;
    const QString key = font.key();
    if (const auto it = kept.constFind(key); it != kept.cend()) return *it;
    if (kept.size() > 64) kept.clear();
    FontFacts facts;
    QFont emoji(font);
    emoji.setFamilies({kEmojiFamily});
    facts.emoji = QRawFont::fromFont(emoji);
    if (!facts.emoji.isValid() || facts.emoji.familyName() != kEmojiFamily) facts.emoji = QRawFont();
    for (const QString& family : font.families()) {
        if (family == kEmojiFamily) break;
        QFont one(font);
        one.setFamilies({family});
        if (const QRawFont raw = QRawFont::fromFont(one); raw.isValid()) facts.text.append(raw);
    }
    if (facts.emoji.isValid()) {
        // One picture decoded per font and thread: every glyph of the emoji font has the same width.
        facts.emojiWidth = QFontMetricsF(emoji).horizontalAdvance(QString::fromUcs4(U"\U0001F600", 1));
        facts.emojiHeight = QFontMetricsF(emoji).height();
        facts.standInWidth = QFontMetricsF(font).horizontalAdvance(QChar(kStandIn));
    }
    return *kept.insert(key, facts);
}

// Characters the colour emoji font is asked for: the pictographic planes and the symbol blocks.
bool mayBeEmoji(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2100 && c <= 0x2BFF) || c == 0x203C || c == 0x2049 ||
           c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

bool joinsEmoji(char32_t c) {
    return c == 0xFE0F || c == 0xFE0E || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

bool isRegional(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

char32_t codePointAt(const QString& text, qsizetype i, qsizetype* units) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

// The length of the emoji sequence starting at `at`: modifiers, variation selectors, keycaps and tags
// stay with it, a joiner takes the next picture along, and regional indicators pair up.
qsizetype clusterLength(const QString& text, qsizetype at, char32_t first, qsizetype firstUnits) {
    qsizetype end = at + firstUnits;
    if (isRegional(first) && end < text.size()) {
        qsizetype units = 0;
        if (isRegional(codePointAt(text, end, &units))) return end - at + units;
    }
    while (end < text.size()) {
        qsizetype units = 0;
        const char32_t c = codePointAt(text, end, &units);
        if (joinsEmoji(c)) {
            end += units;
        } else if (c == 0x200D && end + 1 < text.size()) {
            qsizetype next = 0;
            codePointAt(text, end + 1, &next);
            end += 1 + next;
        } else {
            break;
        }
    }
    return end - at;
}

std::atomic<int> g_picturesMade{0};

// Pictures of emoji by cluster, font and device scale, shared by every thread that paints text.
QCache<QString, QImage>& keptPictures() {
    static QCache<QString, QImage> kept(24 * 1024 * 1024);
    return kept;
}

QMutex& keptPicturesLock() {
    static QMutex lock;
    return lock;
}

// The emoji font's glyphs are pictures of one size, decoded again for every size asked: each emoji is
// drawn once at that size and scaled from there to the sizes text uses.
constexpr int kEmojiStrikePixels = 109;

struct Drawn {
    QImage image;
    QSizeF box; // the advance and line height the picture spans
};

Drawn drawnAtStrike(const QString& cluster) {
    const QString key = QStringLiteral("strike") + QChar(0x1F) + cluster;
    {
        QMutexLocker locked(&keptPicturesLock());
        if (const QImage* kept = keptPictures().object(key)) return {*kept, kept->size() - QSizeF(1, 1)};
    }
    QFont emoji(kEmojiFamily);
    emoji.setPixelSize(kEmojiStrikePixels);
    const QFontMetricsF metrics(emoji);
    const QSizeF box(metrics.horizontalAdvance(cluster), metrics.height());
    QImage image(int(std::ceil(box.width())) + 1, int(std::ceil(box.height())) + 1,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(emoji);
        p.setPen(Qt::black);
        p.drawText(QPointF(0, metrics.ascent()), cluster);
    }
    QMutexLocker locked(&keptPicturesLock());
    keptPictures().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    return {image, image.size() - QSizeF(1, 1)};
}

// A picture is known by its emoji and the size it is drawn at, whatever font asked for it.
QImage pictureOf(const QString& sizeKey, const QString& cluster, double width, double height, double dpr) {
    const QString key = sizeKey + QChar(0x1F) + cluster;
    {
        QMutexLocker locked(&keptPicturesLock());
        if (const QImage* kept = keptPictures().object(key)) return *kept;
    }
    const Drawn strike = drawnAtStrike(cluster);
    if (strike.box.isEmpty()) return {};
    // Averaged, not sampled: the picture shrinks several times.
    const QSize pixels(
        std::max(1, int(std::lround(strike.image.width() * width / strike.box.width() * dpr))),
        std::max(1, int(std::lround(strike.image.height() * height / strike.box.height() * dpr))));
    QImage image = strike.image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(dpr);
    ++g_picturesMade;
    QMutexLocker locked(&keptPicturesLock());
    keptPictures().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    return image;
}

} // namespace

EmojiSlots::EmojiSlots(const QString& text, const QFont& font)
    : m_text(text)
    , m_laid(text)
    , m_font(font) {
    // Most texts have no character an emoji could start with: one pass over the units says so.
    const bool any = std::any_of(text.cbegin(), text.cend(),
                                 [](QChar c) { return c.isHighSurrogate() || c.unicode() >= 0x2000; });
    if (!any) return;
    const FontFacts& facts = factsOf(font);
    if (!facts.emoji.isValid()) return;
    m_emojiWidth = facts.emojiWidth;
    m_emojiHeight = facts.emojiHeight;
    m_standInWidth = facts.standInWidth;
    const auto drawnAsEmoji = [&facts](char32_t c) {
        if (!mayBeEmoji(c) || !facts.emoji.supportsCharacter(c)) return false;
        for (const QRawFont& raw : facts.text) {
            if (raw.supportsCharacter(c)) return false;
        }
        return true;
    };
    QString laid;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 0;
        const char32_t c = codePointAt(text, i, &units);
        if (!drawnAsEmoji(c)) {
            i += units;
            continue;
        }
        const qsizetype length = clusterLength(text, i, c, units);
        if (laid.isEmpty()) laid.reserve(text.size());
        laid.append(QStringView(text).mid(copied, i - copied));
        m_slots.append(Slot{i, length, laid.size()});
        laid.append(QChar(kStandIn));
        i += length;
        copied = i;
    }
    if (m_slots.isEmpty()) return;
    laid.append(QStringView(text).mid(copied));
    m_laid = laid;
}

QList<QTextLayout::FormatRange> EmojiSlots::formats() const {
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat standIn;
    standIn.setForeground(Qt::transparent);
    standIn.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    standIn.setFontLetterSpacing(m_emojiWidth - m_standInWidth);
    for (const Slot& slot : m_slots) {
        // Neighbouring emoji share one range.
        if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == slot.laidAt)
            ++ranges.back().length;
        else
            ranges.append({int(slot.laidAt), 1, standIn});
    }
    return ranges;
}

qsizetype EmojiSlots::toLaid(qsizetype at) const {
    // The last emoji starting at or before the position.
    const auto after = std::upper_bound(m_slots.cbegin(), m_slots.cend(), at,
                                        [](qsizetype pos, const Slot& slot) { return pos < slot.at; });
    if (after == m_slots.cbegin()) return at;
    const Slot& slot = *(after - 1);
    if (at < slot.at + slot.length) return slot.laidAt;
    return slot.laidAt + 1 + (at - slot.at - slot.length);
}

qsizetype EmojiSlots::fromLaid(qsizetype laidAt) const {
    const auto after = std::upper_bound(m_slots.cbegin(), m_slots.cend(), laidAt,
                                        [](qsizetype pos, const Slot& slot) { return pos < slot.laidAt; });
    if (after == m_slots.cbegin()) return laidAt;
    const Slot& slot = *(after - 1);
    if (laidAt == slot.laidAt) return slot.at;
    return slot.at + slot.length + (laidAt - slot.laidAt - 1);
}

QString EmojiSlots::original(qsizetype laidFrom, qsizetype laidTo) const {
    const qsizetype from = fromLaid(laidFrom);
    return m_text.mid(from, fromLaid(laidTo) - from);
}

QList<EmojiSlots::Placed> EmojiSlots::placedOn(const QTextLine& line, qsizetype offset) const {
    QList<Placed> placed;
    if (m_slots.isEmpty()) return placed;
    const qsizetype start = offset + line.textStart();
    const qsizetype end = start + line.textLength();
    auto it = std::lower_bound(m_slots.cbegin(), m_slots.cend(), start,
                               [](const Slot& slot, qsizetype pos) { return slot.laidAt < pos; });
    if (it == m_slots.cend() || it->laidAt >= end) return placed;
    QFont emoji(m_font);
    emoji.setFamilies({kEmojiFamily});
    const double top = line.y() + line.ascent() - QFontMetricsF(emoji).ascent();
    for (; it != m_slots.cend() && it->laidAt < end; ++it) {
        const double a = line.cursorToX(int(it->laidAt - offset));
        const double b = line.cursorToX(int(it->laidAt - offset + 1));
        placed.append(Placed{QPointF(std::min(a, b), top), qsizetype(it - m_slots.cbegin())});
    }
    return placed;
}

void EmojiSlots::paint(QPainter& painter, const QPointF& origin, const QList<Placed>& placed) const {
    if (placed.isEmpty()) return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString sizeKey = QString::number(m_emojiWidth) + QLatin1Char('x') +
                            QString::number(m_emojiHeight) + QLatin1Char('@') + QString::number(dpr);
    for (const Placed& one : placed) {
        const Slot& slot = m_slots.at(one.slot);
        painter.drawImage(origin + one.at, pictureOf(sizeKey, m_text.mid(slot.at, slot.length), m_emojiWidth,
                                                     m_emojiHeight, dpr));
    }
}

void EmojiSlots::paintLine(QPainter& painter, const QTextLine& line, const QPointF& origin,
                           qsizetype offset) const {
    paint(painter, origin, placedOn(line, offset));
}

int EmojiSlots::picturesMade() {
    return g_picturesMade.load();
}
