/*
 * Paints a gift's artwork, names its rarity and runs the reveal dialog. The artwork reads the
 * rarity from the top level of its object, while the reveal looks for the title inside a nested
 * "gift" object, so the two take different JSON shapes.
 */
#include "gifts/gift_views.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/painting.h"
#include "ui/ui_common.h"

#include <QPainter>

QString giftRarityLabel(const QString& rarity) {
    if (rarity == QLatin1String("rare")) return QStringLiteral("Редкий");
    if (rarity == QLatin1String("epic")) return QStringLiteral("Эпический");
    if (rarity == QLatin1String("legendary")) return QStringLiteral("Легендарный");
    // Matching is exact and case-sensitive, so "Rare" or an empty string also ends here.
    return QStringLiteral("Обычный");
}

GiftArt::GiftArt(const QJsonObject& gift, int size, bool, QWidget* parent)
    : QWidget(parent)
    , m_gift(gift)
    , m_size(size) {
    setObjectName(QStringLiteral("giftArt"));
    setFixedSize(size, size);
}

void GiftArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = giftRarityColour(m_gift.value(QLatin1String("rarity")).toString());
    const QRectF box(rect());
    // Corners and glyph scale with the size: 100 gives a radius of 20 and a glyph of 45.
    paintBox(p, box,
             BoxDecoration{.fill = {withAlpha(colour.lighter(130), 0.55), withAlpha(colour, 0.35)},
                           .corners = Corners::all(m_size * 0.2)});
    paintGlyph(p, box, fill(icons::sparkle), withAlpha(Qt::white, 0.9), m_size * 0.45);
}

QCoro::Task<> showGiftReveal(QWidget* context, QJsonObject gift, QString heading, QString button,
                             QString subtitle) {
    Haptics::light();
    // A missing or non-object "gift" yields an empty title, and the body falls back to the generic
    // word.
    const QJsonValue type = gift.value(QLatin1String("gift"));
    const QString title = type.toObject().value(QLatin1String("title")).toString();
    auto* card = new DialogCard(heading);
    card->setObjectName(QStringLiteral("giftReveal"));
    const QString body = title.isEmpty() ? QStringLiteral("Подарок") : title;
    card->setBody(subtitle.isEmpty() ? body : body + QLatin1Char('\n') + subtitle);
    card->addAction(button, TextRole::Accent, [card] {
        // Looked up on tap, because the entry does not exist until openDialog below.
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
    });
    OverlayEntry* entry = openDialog(context, card);
    // Without an entry there is nothing to wait for, so the task completes at once.
    if (!entry) co_return;
    co_await OverlayEntry::waitClosed(entry);
}
