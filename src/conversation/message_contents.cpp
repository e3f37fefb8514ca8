/*
 * Builds the widget shown for a message and implements two such widgets, the location and contact
 * cards. makeMessageContent looks at the message's state first (sealed, then failed or uploading)
 * and at its kind after that, passing text to textContent, unfinished media to pendingContent and
 * voice notes to voiceContent. Location and contact messages carry their data in the message text,
 * so placeOf and contactOf parse it before a card is made. Both cards draw their two lines through
 * paintCardTexts and act on a left-button release; what a tap on a contact does comes in through
 * ContentActions.
 */
#include "conversation/message_contents.h"
#include "conversation/bubble_colours.h"
#include "conversation/call_contents.h"
#include "conversation/gift_contents.h"
#include "conversation/media_contents.h"
#include "conversation/message_list.h"
#include "conversation/round_note.h"
#include "conversation/voice_player.h"
#include "core/app_state.h"
#include "media/message_media.h"
#include "ui/avatar.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/media_url.h"
#include "ui/open_link.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr QRgb kPlaceGreen = 0xFF22C55E;
constexpr int kCardWidth = 220;

using bubblecolours::onBubble;

using bubblecolours::metaColour;

QWidget* textContent(const Message& m, bool mine, bool jumbo, const ContentActions& actions,
                     QWidget* parent) {
    if (jumbo) {
        auto* label =
            new TextLabel(m.text.trimmed(), TextLook{.size = kJumboEmojiPx, .height = 1.15}, parent);
        label->setObjectName(QStringLiteral("jumbo"));
        return label;
    }
    TextStyle base;
    base.font = uiFont(kTextPx * appState().textScale());
    base.color = onBubble(mine);
    base.height = 1.3;
    const QColor link = mine ? QColor(Qt::white) : accentColor();
    return new LinkText(m.text, base, link, actions.onCommand, actions.onInvite, parent);
}

// The media address of a message: a server path made absolute; none when the message has none.
std::optional<QString> mediaAddressOf(const Message& m) {
    // Only an absent address gives none; a present but empty string still goes through mediaUrl.
    if (!m.mediaUrl) return std::nullopt;
    return mediaUrl(*m.mediaUrl);
}

// Failed and uploading messages: the local photo, a provisional GIF, the round note, or the upload tile.
QWidget* pendingContent(const Message& m, bool mine, QWidget* parent) {
    // The order of the cases matters: a failed round note skips its own view and ends at the tile,
    // while a failed image keeps showing its local photo, with the uploading flag as the message
    // has it.
    const std::optional<QString> address = mediaAddressOf(m);
    const bool hasLocal = m.localPath && !m.localPath->isEmpty();
    if (m.kind == "round" && hasLocal && !m.failed) return new RoundNote(m, mine, parent);
    if (m.kind == "image" && hasLocal)
        return new NetImage(std::nullopt, m.localPath, mine, m.uploading, parent);
    // Reached by an image without a local file: while it uploads, an address that starts with
    // "http" can already be displayed.
    if (m.kind == "image" && m.uploading && address && address->startsWith(QLatin1String("http")))
        return new NetImage(address, std::nullopt, mine, true, parent);
    return new UploadTile(m.kind, m.fileName, mine, m.failed, parent);
}

void paintCardTexts(QPainter& p, const QRectF& r, const QString& title, const QString& subtitle,
                    const QColor& titleColour, const QColor& subtitleColour) {
    const QFont titleFont = uiFont(15, 700);
    const QFont subFont = uiFont(12.5);
    TextBox t(title, titleFont, r.width(), 1);
    TextBox s(subtitle, subFont, r.width(), 1);
    // Centres the two lines as one block. With a 46 px high rect from 0 and lines of 18 and 15 px,
    // top is 23 - 16.5 = 6.5 and the subtitle starts at 24.5.
    const double top = r.center().y() - (t.height() + s.height()) / 2;
    t.paint(p, QPointF(r.left(), top), titleColour);
    s.paint(p, QPointF(r.left(), top + t.height()), subtitleColour);
}

} // namespace

Place placeOf(const QString& text) {
    // Parts after the second are ignored, and value() yields an empty string for a missing one:
    // "55.7, 37.6" gives "55.7" and "37.6", while "55.7" alone leaves the longitude empty.
    const QStringList parts = text.split(QLatin1Char(','));
    return {parts.value(0).trimmed(), parts.value(1).trimmed()};
}

ContactCard contactOf(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not a JSON object becomes the name as it stands. With no id, the resulting card
    // ignores taps.
    if (!doc.isObject()) return {text, {}, {}};
    const QJsonObject o = doc.object();
    auto asText = [](const QJsonValue& v) {
        if (v.isString()) return v.toString();
        // An id may arrive as a JSON number. Sixteen significant digits keep 1234567890 as
        // "1234567890"; the default of six would give "1.23457e+09", whose "." and "+"
        // isPlainUserId rejects.
        if (v.isDouble()) return QString::number(v.toDouble(), 'g', 16);
        return QString();
    };
    const QJsonValue name = o.value("name");
    return {name.isString() ? name.toString() : QStringLiteral("Контакт"), asText(o.value("handle")),
            asText(o.value("id"))};
}

bool isPlainUserId(const QString& id) {
    // Compiled once and reused, since reacts() asks on each call. An empty id does not match,
    // which is how a contact without an id stays inert.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(id).hasMatch();
}

// A voice note plays in place; without a media path there is nothing to play.
static QWidget* voiceContent(const Message& m, bool mine, const QString& chatId, QWidget* parent) {
    // Returns an empty widget rather than null, so the caller still gets something to place in the
    // bubble.
    if (!m.mediaUrl || m.mediaUrl->isEmpty()) return new QWidget(parent);
    // The text of a voice note holds its waveform data. If it does not parse, the length is given
    // as 0 and the bars are taken from the message id below.
    const std::optional<media::VoiceMeta> wave = media::parseWave(m.text);
    QString sender = mine ? QStringLiteral("Вы") : m.senderName;
    if (sender.isEmpty()) sender = QStringLiteral("Голосовое");
    VoiceItem item{m.id, chatId, mediaUrl(*m.mediaUrl), m.localPath, sender, wave ? wave->ms : 0, mine};
    QList<double> bars = wave ? wave->bars : QList<double>{};
    if (bars.isEmpty()) bars = media::_fallbackBars(m.id);
    return new VoicePlayer(std::move(item), std::move(bars), mine, parent);
}

QWidget* makeMessageContent(const Message& m, bool mine, bool jumbo, const ContentActions& actions,
                            QWidget* parent) {
    // Tested before anything else, so a capsule that is still sealed never shows its content,
    // whatever its kind or upload state.
    if (m.sealed && m.openAt) {
        std::function<void()> onOpen = actions.onRefresh;
        // The id and the callback are captured by value because the lambda outlives this call,
        // while m and actions are only references. Without onCapsuleOpen the plain refresh is
        // used.
        if (actions.onCapsuleOpen) onOpen = [open = actions.onCapsuleOpen, id = m.id] { open(id); };
        return new CapsuleSealed(*m.openAt, m.dt, std::move(onOpen), parent);
    }
    // Text that failed or is still being sent looks like any other text; other kinds go to
    // pendingContent. Past this block both flags are false, which is why the image below is built
    // with uploading set to false.
    if (m.failed || m.uploading) {
        if (m.kind == "text") return textContent(m, mine, jumbo, actions, parent);
        return pendingContent(m, mine, parent);
    }
    const std::optional<QString> address = mediaAddressOf(m);
    if (m.kind == "image") return new NetImage(address, m.localPath, mine, false, parent);
    if (m.kind == "video")
        return new VideoTile(address.value_or(QString()), m.localPath, m.fileName.value_or(QString()),
                             parent);
    if (m.kind == "file") {
        const QString name = m.fileName && !m.fileName->isEmpty() ? *m.fileName : QStringLiteral("Файл");
        return new FileTile(address.value_or(QString()), name, mine, parent);
    }
    if (m.kind == "voice") return voiceContent(m, mine, actions.chatId, parent);
    if (m.kind == "round") {
        // With neither a server address nor a local file there is no note to show, so the bubble
        // gets an empty widget.
        if (!address && !(m.localPath && !m.localPath->isEmpty())) return new QWidget(parent);
        return new RoundNote(m, mine, parent);
    }
    if (m.kind == "call") return new CallContent(m, mine, actions.onCall, parent);
    if (m.isGift()) {
        // A gift whose data cannot be obtained falls back to its text.
        if (const std::optional<QJsonObject> gift = m.gift())
            return new GiftContent(*gift, m.text, mine, actions.onOpenUser, parent);
        return textContent(m, mine, jumbo, actions, parent);
    }
    if (m.kind == "location") return new LocationCard(placeOf(m.text), mine, parent);
    if (m.kind == "contact") return new ContactCardView(contactOf(m.text), mine, actions.onOpenUser, parent);
    // Also the fallback for a kind not handled above: its raw text is shown.
    return textContent(m, mine, jumbo, actions, parent);
}

// ---------------------------------------------------------------- location

LocationCard::LocationCard(const Place& place, bool mine, QWidget* parent)
    : QWidget(parent)
    , m_place(place)
    , m_mine(mine) {
    setCursor(Qt::PointingHandCursor);
}

void LocationCard::open() const {
    // Coordinates that yield no address make the tap do nothing.
    if (const std::optional<QUrl> url = mapSearchAddress(m_place.latitude, m_place.longitude))
        openExternally(*url);
}

QSize LocationCard::sizeHint() const {
    return {kCardWidth, 46};
}

void LocationCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, 46, 46);
    const QColor tint = m_mine ? withAlpha(Qt::white, 0.2) : withAlpha(QColor::fromRgba(kPlaceGreen), 0.16);
    paintBox(p, square, BoxDecoration{.fill = {tint}, .corners = Corners::all(14)});
    paintGlyph(p, square, bold(icons::mapPin), m_mine ? QColor(Qt::white) : QColor::fromRgba(kPlaceGreen),
               22);
    // The text starts at 56, the 46 px square plus a 10 px gap; at the hinted width of 220 that
    // leaves 164 px for each line.
    paintCardTexts(p, QRectF(56, 0, width() - 56, 46), QStringLiteral("Геолокация"),
                   QStringLiteral("Открыть на карте"), onBubble(m_mine),
                   m_mine ? withAlpha(Qt::white, 0.7) : accentColor());
}

void LocationCard::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending mouse events to the widget that was pressed, so the release may land
    // outside it. The rect check lets the user drag off the card to call the tap off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

// ---------------------------------------------------------------- contact

ContactCardView::ContactCardView(const ContactCard& contact, bool mine,
                                 std::function<void(QString, QString)> onOpen, QWidget* parent)
    : QWidget(parent)
    , m_contact(contact)
    , m_mine(mine)
    , m_onOpen(std::move(onOpen)) {
    auto* avatar = new Avatar(m_contact.name, 44, this);
    avatar->setGeometry(0, 0, 44, 44);
    // The avatar is a child lying over the card; without this attribute it would be the target of
    // clicks on it instead of the card.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decided once here: reacts() depends on the id and the callback, both set in the initialiser
    // list and not changed afterwards.
    if (reacts()) setCursor(Qt::PointingHandCursor);
}

QSize ContactCardView::sizeHint() const {
    return {kCardWidth, 44};
}

void ContactCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString handle =
        m_contact.handle.isEmpty() ? QStringLiteral("Контакт") : QStringLiteral("@") + m_contact.handle;
    // The text starts at 54, the 44 px avatar plus a 10 px gap.
    paintCardTexts(p, QRectF(54, 0, width() - 54, 44), m_contact.name, handle, onBubble(m_mine),
                   metaColour(m_mine));
}

void ContactCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The check also guards the call itself, since invoking an empty std::function throws.
    if (reacts()) m_onOpen(m_contact.id, m_contact.name);
}
