/*
 * Shows a sheet with a row for each mute choice, and one more to unmute if the chat is muted when
 * the sheet is asked for. A tap first changes AppState and then closes the sheet; the mute rows
 * also show a message on the overlay host of the page behind. The sheet's closing value is
 * dropped, so the choice reaches the rest of the program through AppState.
 */
#include "chats/mute_sheet.h"

#include "core/app_state.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

struct MuteChoice {
    QString label;
    std::optional<qint64> durationMs; // none: for ever
};

const QList<MuteChoice>& muteChoices() {
    // The first factor is in seconds: 10800 is 3 hours, which makes 10,800,000 ms. The list is
    // built once, on the first call.
    static const QList<MuteChoice> choices{
        {QStringLiteral("На 3 часа"), qint64(10800) * 1000},
        {QStringLiteral("На 8 часов"), qint64(28800) * 1000},
        {QStringLiteral("На 12 часов"), qint64(43200) * 1000},
        {QStringLiteral("Навсегда"), std::nullopt},
    };
    return choices;
}

class MuteHeading : public QWidget {
public:
    MuteHeading() { setFixedHeight(48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlyph(p, QRectF(18, 0, 24, height()), bold(icons::bellSlash), accentColor(), 20);
        p.setFont(uiFont(16, 900));
        p.setPen(Theme::current().onSurface);
        p.drawText(QRectF(52, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Отключить уведомления"));
    }
};

} // namespace

QCoro::Task<> showMuteSheet(QWidget* context, QString chatId) {
    // Read once, before the sheet opens; a change made while it is up neither adds nor removes the
    // unmute row.
    const bool mutedNow = AppState::instance().isMuted(chatId);
    // Becomes null instead of dangling if the page is deleted while the sheet is open.
    QPointer<QWidget> page(context);
    const SheetBuilder build = [chatId, mutedNow, page](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("muteSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        column->addWidget(new MuteHeading);
        for (const MuteChoice& choice : muteChoices()) {
            // The handler runs after this loop has ended, so it keeps its own copies of the chat
            // id and the choice.
            auto* row = new SheetItem(bold(icons::bellSlash), choice.label, [sheet, chatId, choice, page] {
                AppState::instance().muteFor(chatId, choice.durationMs);
                sheet->closeWith(choice.label);
                // A plain snack bar without icon, shown beside any bar already there.
                if (OverlayHost* host = OverlayHost::of(page))
                    host->showMessage(QStringLiteral("Уведомления отключены: ") + choice.label, kToastMs);
            });
            column->addWidget(row);
        }
        if (mutedNow) {
            auto* divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:") + cssColor(hairline()));
            column->addWidget(divider);
            auto* unmute = new SheetItem(bold(icons::bell), QStringLiteral("Включить звук"), [sheet, chatId] {
                AppState::instance().unmute(chatId);
                sheet->closeWith(QStringLiteral("unmute"));
            });
            unmute->setObjectName(QStringLiteral("unmuteRow"));
            unmute->setTitleFont(15, 700);
            column->addWidget(unmute);
        }
        return box;
    };
    co_await showAppSheetValue(context, build);
}
