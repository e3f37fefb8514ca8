/*
 * Draws a gift card and the chip of a story reply. The card derives its texts from the message
 * once, in the constructor; its size hint and its painting then share one row calculation, so they
 * agree on where each line sits. The art, the story thumbnail and the profile line are child
 * widgets, and the rest is painted by hand. A tap on the card starts the reveal and a tap on the
 * chip opens the owner's stories, both without waiting for the result. The signed-in user comes
 * from the shared app state.
 */
#include "conversation/gift_contents.h"
#include "conversation/message_bubble.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/record_readers.h"
#include "gifts/gift_art.h"
#include "gifts/gift_record.h"
#include "gifts/gift_reveal.h"
#include "gifts/gift_style.h"
#include "stories/story_thumb.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/media_url.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

using records::mapOf;

// The art is centred by these widths: (250 - 150) / 2 leaves 50 px on either side. The side margin
// of 14 leaves 222 px for text and also serves as the space under the last row.
constexpr int kGiftCardWidth = 250;
constexpr int kArt = 150;
constexpr double kSide = 14;
constexpr double kTop = 16;

// The share is the part of black: at 0.35 a channel of 200 becomes 130. The result is opaque
// whatever the alpha of the input.
QColor mixWithBlack(const QColor& c, double share) {
    return QColor::fromRgbF(c.redF() * (1 - share), c.greenF() * (1 - share), c.blueF() * (1 - share));
}

// An id the server sent as a text or a whole number, as text; empty otherwise.
QString idText(const QJsonValue& v) {
    if (v.isString()) return records::textOf(v);
    // Only numbers within the exact whole range are turned into text, so an id that may have lost
    // digits comes out empty instead of naming another user.
    const std::optional<qint64> number =
        records::wholeNumberIn(v, -records::kExactWholeLimit, records::kExactWholeLimit);
    return number ? QString::number(*number) : QString();
}

// "Уже в вашем профиле →": opens the signed-in user's profile.
class ProfileLine : public QWidget {
public:
    ProfileLine(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("giftProfileLine"));
        setCursor(Qt::PointingHandCursor);
    }
    static QString text() { return QStringLiteral("Уже в вашем профиле →"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(uiFont(12, 600));
        p.setPen(withAlpha(Qt::white, 0.75));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The callback is tested first because calling an empty std::function throws.
        if (isContentClick(this, event) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

QString giftHeading(const QJsonObject& giftMessage, bool mine) {
    // The order decides which heading wins: the sender's own view comes before both flags, and a
    // gift with both flags set gets the heading of the first one.
    if (mine) return QStringLiteral("Вы подарили");
    if (records::flagOf(giftMessage, "from_quorvane")) return QStringLiteral("Подарок от Quorvane");
    if (records::flagOf(giftMessage, "anonymous")) return QStringLiteral("Анонимный подарок");
    return QStringLiteral("Подарок для вас");
}

QString giftNote(const QString& text) {
    const QString trimmed = text.trimmed();
    // Blanks around the text are dropped before quoting, so "  Hi " becomes «Hi». The empty result
    // for blank text is what makes the note take no height on the card.
    return trimmed.isEmpty() ? QString() : QStringLiteral("«") + trimmed + QStringLiteral("»");
}

GiftContent::GiftContent(const QJsonObject& giftMessage, const QString& text, bool mine,
                         std::function<void(const QString&, const QString&)> onProfile, QWidget* parent)
    : QWidget(parent)
    , m_message(giftMessage)
    , m_gift(mapOf(giftMessage.value(QLatin1String("gift"))))
    , m_text(text)
    , m_mine(mine) {
    setObjectName(QStringLiteral("giftContent"));
    setCursor(Qt::PointingHandCursor);
    m_rarity = giftRarity(m_gift);
    m_heading = giftHeading(giftMessage, mine);
    // A gift without a title gets the general word, so the title row has text in either case.
    const QString title = records::textOf(m_gift, "title", textbounds::kName);
    m_title = title.isEmpty() ? QStringLiteral("Подарок") : title;
    // The number sign is added only when there is a serial: a serial text of 7 gives the rarity
    // name followed by " · №7", and without one the chip shows the rarity name alone.
    const QString serial = serverValueText(giftMessage.value(QLatin1String("serial")));
    m_rarityLine = rarityName(m_rarity) + (serial.isEmpty() ? QString() : QStringLiteral(" · №") + serial);
    m_note = giftNote(text);

    auto* art = new GiftArt(m_gift, kArt, true, std::nullopt, this);
    art->move((kGiftCardWidth - kArt) / 2, int(kTop));
    // Lets the mouse pass through the art, so a tap on it reaches the card and opens the reveal.
    art->setAttribute(Qt::WA_TransparentForMouseEvents);
    // On a sent gift the pointer stays null, which painting checks before it places the line.
    if (!mine) {
        auto open = [onProfile] {
            if (!onProfile) return;
            // The user is read at the tap, not when the card is built, so the callback gets
            // whoever is signed in by then. With no user id it gets an empty one.
            const AppState& app = appState();
            onProfile(app.userId().value_or(QString()), app.nameOrUsername());
        };
        m_profileLine = new ProfileLine(open, this);
    }
}

QString GiftContent::openLabel() const {
    return m_mine ? QStringLiteral("Посмотреть") : QStringLiteral("Открыть подарок");
}

QJsonObject GiftContent::revealMap() const {
    // The values go on as the server sent them. A key the message lacks is left out of the map,
    // because QJsonObject drops undefined values. The text is the raw one, without the trimming
    // and quotes of the note.
    return QJsonObject{{"gift", m_gift},
                       {"serial", m_message.value(QLatin1String("serial"))},
                       {"supply", m_gift.value(QLatin1String("supply"))},
                       {"text", m_text},
                       {"anonymous", m_message.value(QLatin1String("anonymous"))}};
}

void GiftContent::reveal() {
    fireAndForget(showGiftReveal(this, revealMap(), m_heading));
}

double GiftContent::noteHeight() const {
    // Zero here closes the gap completely: the 10 px above the note belong to the note's height,
    // not to the fixed rows.
    if (m_note.isEmpty()) return 0;
    QFont font = uiFont(14);
    font.setItalic(true);
    // Font, width and line spacing must match those used when the note is painted, or the rows
    // below it would overlap the text or drift away from it.
    return 10 + TextBox(m_note, font, kGiftCardWidth - 2 * kSide, 0, 1.3, Qt::AlignHCenter).height();
}

// The vertical places of the card's lines, top to bottom.
namespace {
struct GiftRows {
    double heading, title, chip, note, open, profile, bottom;
};
// Each row starts from the one before, so the assignments must stay in this order. Without a note
// the heading is at 178, the title at 198, the chip at 230, the button at 262 and the profile line
// at 300. A sent card then ends at 262 + 30 + 14 = 306, a received one at 300 + 18 + 14 = 332.
GiftRows giftRows(double noteHeight, bool mine) {
    GiftRows r{};
    r.heading = kTop + kArt + 12;
    r.title = r.heading + 18 + 2;
    r.chip = r.title + 28 + 4;
    r.note = r.chip + 20;
    r.open = r.note + noteHeight + 12;
    r.profile = r.open + 30 + 8;
    r.bottom = (mine ? r.open + 30 : r.profile + 18) + kSide;
    return r;
}
} // namespace

QSize GiftContent::sizeHint() const {
    // Rounded up so that a fractional note height is not cut off, with 2 px to spare: 306 gives a
    // height of 308.
    return {kGiftCardWidth, int(std::ceil(giftRows(noteHeight(), m_mine).bottom)) + 2};
}

void GiftContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GiftRows rows = giftRows(noteHeight(), m_mine);
    // The line's place depends on the height of the note, so it is set along with the other rows.
    // Setting the same geometry again changes nothing.
    if (m_profileLine) m_profileLine->setGeometry(0, int(rows.profile), kGiftCardWidth, 18);
    const QRectF card(0, 0, kGiftCardWidth, rows.bottom);
    const QColor colour = rarityColor(m_rarity);
    const bool legendary = m_rarity == QLatin1String("legendary");
    BoxDecoration look;
    look.corners = Corners::all(18);
    // A legendary card glows in its own amber; the others use the colour of their rarity.
    look.shadows = {
        BoxShadow{withAlpha(legendary ? QColor::fromRgba(0xFFFFB020) : colour, 0.35), {0, 6}, 18}};
    QLinearGradient gradient(card.topLeft(), card.bottomLeft());
    if (legendary) {
        gradient.setColorAt(0, QColor::fromRgba(0xFF7A4A00));
        gradient.setColorAt(1, QColor::fromRgba(0xFF1A0F00));
        look.borderColor = QColor::fromRgba(0xFFFFD166);
        look.borderWidth = 1.4;
    } else {
        // A common gift starts darker, keeping 65% of its colour at the top against 90% for the
        // others. All of these fade to 28% at the bottom.
        gradient.setColorAt(0, mixWithBlack(colour, m_rarity == QLatin1String("common") ? 0.35 : 0.10));
        gradient.setColorAt(1, mixWithBlack(colour, 0.72));
    }
    // The shadow and border from the kit; the fill top to bottom.
    BoxDecoration shadowOnly = look;
    // The kit's box is used for the shadow alone: a transparent fill and no border, since the
    // gradient painted next covers the card's whole shape.
    shadowOnly.fill = {Qt::transparent};
    shadowOnly.borderColor.reset();
    paintBox(p, card, shadowOnly);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawPath(roundedPath(card, look.corners));
    // The border comes after the gradient, which would otherwise paint over its inner half or all
    // of it.
    if (look.borderColor) {
        BoxDecoration border;
        border.fill = {Qt::transparent};
        border.borderColor = look.borderColor;
        border.borderWidth = look.borderWidth;
        border.corners = look.corners;
        paintBox(p, card, border);
    }

    const double inner = kGiftCardWidth - 2 * kSide;
    p.setPen(withAlpha(Qt::white, 0.8));
    p.setFont(uiFont(12.5, 700));
    p.drawText(QRectF(kSide, rows.heading, inner, 18), Qt::AlignCenter, m_heading);
    const QFont titleFont = uiFont(20, 900);
    const QRectF titleBox(kSide, rows.title, inner, 28);
    // Cut to the 222 px between the margins, so a long title ends in dots instead of running off
    // the card.
    const QString title = QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, int(inner));
    p.setFont(titleFont);
    p.setPen(withAlpha(Qt::black, 0.4));
    // A dark copy 1.5 px lower acts as the shadow, so it has to be drawn before the white text.
    p.drawText(titleBox.translated(0, 1.5), Qt::AlignCenter, title);
    p.setPen(Qt::white);
    p.drawText(titleBox, Qt::AlignCenter, title);

    const QFont chipFont = uiFont(11.5, 800);
    // The 16 extra pixels give 8 on either side of the text: a text 84 px wide makes a chip of
    // 100, placed at 75.
    const double chipWidth = textWidth(m_rarityLine, chipFont) + 16;
    const QRectF chip((kGiftCardWidth - chipWidth) / 2, rows.chip, chipWidth, 20);
    paintBox(p, chip, BoxDecoration{.fill = {withAlpha(colour, 0.35)}, .corners = Corners::all(8)});
    p.setFont(chipFont);
    p.setPen(Qt::white);
    p.drawText(chip, Qt::AlignCenter, m_rarityLine);

    if (!m_note.isEmpty()) {
        QFont noteFont = uiFont(14);
        noteFont.setItalic(true);
        TextBox(m_note, noteFont, inner, 0, 1.3, Qt::AlignHCenter)
            .paint(p, QPointF(kSide, rows.note + 10), Qt::white);
    }

    const QFont openFont = uiFont(13, 800);
    // Glyph 16, gap 6, text, and 12 px of padding at each end. The text therefore starts at 12 +
    // 16 + 6 = 34 from the left. The button is only painted; the tap is handled by the whole card.
    const double openWidth = 16 + 6 + textWidth(openLabel(), openFont) + 24;
    const QRectF open((kGiftCardWidth - openWidth) / 2, rows.open, openWidth, 30);
    paintBox(p, open, BoxDecoration{.fill = {withAlpha(Qt::white, 0.16)}, .corners = Corners::all(14)});
    paintGlyph(p, QRectF(open.left() + 12, open.top(), 16, 30), fill(icons::sparkle), Qt::white, 16);
    p.setFont(openFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(open.left() + 34, open.top(), openWidth - 34, 30), Qt::AlignLeft | Qt::AlignVCenter,
               openLabel());
}

void GiftContent::mouseReleaseEvent(QMouseEvent* event) {
    // The row sees the release too: its long press ends here instead of opening the menu later.
    if (isContentClick(this, event)) reveal();
}

// ---------------------------------------------------------------- story reply

QString storyReplyLine(const QJsonObject& story) {
    const QString owner = idText(story.value(QLatin1String("owner_id")));
    const std::optional<QString>& me = appState().userId();
    // Both ids are compared as text, so an owner sent as the number 42 matches the user id "42". A
    // missing owner id or a signed-out user falls through to the line with the owner's name.
    if (!owner.isEmpty() && me && owner == *me) return QStringLiteral("ответ на вашу историю");
    return QStringLiteral("ответ на историю ") + records::textOf(story, "owner_name", textbounds::kName);
}

StoryReplyChip::StoryReplyChip(const QJsonObject& story, bool mine, QWidget* parent)
    : QWidget(parent)
    , m_ownerId(idText(story.value(QLatin1String("owner_id"))))
    , m_line(storyReplyLine(story))
    , m_mine(mine) {
    setObjectName(QStringLiteral("storyReplyChip"));
    setCursor(Qt::PointingHandCursor);
    const QString media = records::linkOf(story, "media_url").value_or(QString());
    auto* thumb =
        new StoryThumb(mediaUrl(media), records::textOf(story, "kind") == QLatin1String("video"), 8, this);
    // The thumbnail fills the chip's height of 56 with 5 px above and below (5 + 46 + 5).
    thumb->setGeometry(5, 5, 34, 46);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StoryReplyChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The chip is 56 high while the size hint asks for 62, which leaves 6 px of space below it.
    const QRectF chip(0, 0, width(), 56);
    paintBox(p, chip,
             BoxDecoration{.fill = {m_mine ? withAlpha(Qt::white, 0.16) : withAlpha(accentColor(), 0.10)},
                           .corners = Corners::all(12)});
    const QColor ink = m_mine ? QColor(Qt::white) : accentColor();
    const double left = 5 + 34 + 9;
    // Text begins at 48, past the thumbnail and a gap of 9, and stops 9 px before the right edge:
    // at a width of 230 it has 173 px.
    const double textW = width() - left - 4 - 5;
    paintGlyph(p, QRectF(left, 10, 13, 18), bold(icons::circleDashed), ink, 13);
    p.setFont(uiFont(12.5, 800));
    p.setPen(ink);
    p.drawText(QRectF(left + 17, 10, textW - 17, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("История"));
    const QFont lineFont = uiFont(12);
    p.setFont(lineFont);
    p.setPen(m_mine ? withAlpha(Qt::white, 0.7) : subtleText());
    p.drawText(QRectF(left, 30, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(lineFont).elidedText(m_line, Qt::ElideRight, int(textW)));
}

void StoryReplyChip::mouseReleaseEvent(QMouseEvent* event) {
    if (isContentClick(this, event)) fireAndForget(routes::openStories(this, m_ownerId));
}
