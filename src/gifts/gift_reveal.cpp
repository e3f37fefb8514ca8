#include "gifts/gift_reveal.h"
#include "gifts/gift_style.h"
#include "ui/dialogs.h"
#include "ui/haptics.h"
#include "ui/overlay_host.h"
#include "ui/ui_common.h"

QCoro::Task<> showGiftReveal(QWidget* context, QJsonObject gift, QString title, QString button,
                             QString subtitle) {
    Haptics::light();
    const QString name = giftTypeOf(gift).value(QLatin1String("title")).toString();
    auto* card = new DialogCard(title);
    card->setObjectName(QStringLiteral("giftReveal"));
    const QString body = name.isEmpty() ? QStringLiteral("Подарок") : name;
    card->setBody(subtitle.isEmpty() ? body : body + QLatin1Char('\n') + subtitle);
    card->addAction(button, TextRole::Accent, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
    });
    OverlayEntry* entry = openDialog(context, card);
    if (!entry) co_return;
    co_await OverlayEntry::waitClosed(entry);
}
