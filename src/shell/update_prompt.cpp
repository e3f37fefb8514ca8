/*
 * Fetches an update entry, decides whether it is worth showing and puts it up as a dialog over the
 * shell. checkForUpdate turns the server's entry into an UpdateOffer, compares it with the build
 * stored when an earlier offer was put off, and hands it to showUpdateDialog. The buttons act
 * later, so they work on copies of the offer's fields and look the shell up again through a
 * QPointer.
 */
#include "shell/update_prompt.h"

#include "core/api.h"
#include "core/io/prefs_store.h"
#include "core/outside_messenger.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/ui_common.h"

#include <QDesktopServices>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returned by reference so that setUrlOpenerForTests can assign through it. While the function is
// empty, openExternally uses the desktop.
std::function<void(const QUrl&)>& urlOpener() {
    static std::function<void(const QUrl&)> open;
    return open;
}

void openExternally(const QUrl& url) {
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

// With nothing stored this is 0, so an optional offer needs a build of at least 1 to be shown.
qint64 dismissedBuild() {
    return PrefsStore::instance().getInt(kDismissedUpdateBuildKey).value_or(0);
}

// Still one of the pages of its navigator (not merely not deleted yet).
bool isMounted(const QPointer<QWidget>& shell) {
    if (!shell) return false;
    Navigator* navigator = Navigator::of(shell);
    // A shell outside any navigator has no page list to be missing from, so being alive is enough.
    if (!navigator) return true;
    for (QWidget* page : navigator->pages())
        if (page == shell || page->isAncestorOf(shell)) return true;
    return false;
}

QWidget* notesView(const QString& notes, QWidget* shell) {
    // One label per line: the notes keep the line breaks the server wrote.
    auto* column = new QWidget;
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    const QString text = notes.isEmpty() ? QStringLiteral("Вышла новая версия Quorvane.") : notes;
    // Empty parts are kept, so a blank line in the notes gets a label of its own.
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines->addWidget(new TextLabel(line, TextLook{.size = 15, .role = TextRole::Subtle, .height = 1.4}));
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("updateNotes"));
    area->setWidget(column);
    column->setAutoFillBackground(false); // the card shows through
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(area);
    // Half the window, or 300 without one, but at least 60: a 700 px window gives 350, a 100 px
    // one 60.
    const int halfWindow = shell && shell->window() ? shell->window()->height() / 2 : 300;
    area->setMaximumHeight(std::max(60, halfWindow));
    area->setMinimumHeight(std::min(area->maximumHeight(), column->heightForWidth(300)));
    return area;
}

void showUpdateDialog(QWidget* shell, const UpdateOffer& offer) {
    QString title = QStringLiteral("Доступно обновление");
    if (!offer.version.isEmpty()) title += QLatin1Char(' ') + offer.version;
    auto* card = new DialogCard(title);
    card->setObjectName(QStringLiteral("updateDialog"));
    card->setContent(notesView(offer.notes, shell));

    const QPointer<QWidget> guard(shell);
    const qint64 build = offer.build;
    const bool mandatory = offer.mandatory;
    // This client cannot install the offered package itself, so even a mandatory offer can be put off.
    card->addAction(QStringLiteral("Позже"), TextRole::Subtle, [card, guard, build] {
        // Stored before the check, so the choice counts even when the shell has gone.
        PrefsStore::instance().setInt(kDismissedUpdateBuildKey, build);
        if (!isMounted(guard)) return;
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(QStringLiteral("later"));
    });
    auto opener = [card, mandatory](const QUrl& url) {
        return [card, mandatory, url] {
            // An optional offer closes before the address opens; a mandatory one stays up behind
            // the browser.
            if (!mandatory)
                if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(url.toString());
            openExternally(url);
        };
    };
    if (!offer.messengerUrl.isEmpty())
        card->addAction(outsideMessenger().name, TextRole::Accent, opener(offer.messengerUrl));
    if (!offer.directUrl.isEmpty())
        card->addAction(QStringLiteral("Скачать"), TextRole::Accent, opener(offer.directUrl), 800);

    // A mandatory offer stays up on a tap outside and on Esc, unless it has nothing to offer.
    const bool hasAddress = !offer.messengerUrl.isEmpty() || !offer.directUrl.isEmpty();
    openDialog(shell, card, !mandatory || !hasAddress);
}

} // namespace

QCoro::Task<> checkForUpdate(QWidget* shell) {
    const QPointer<QWidget> self(shell);
    const std::optional<QJsonObject> entry = co_await Api::checkUpdate();
    if (!entry || !isMounted(self)) co_return;
    const UpdateOffer offer = UpdateOffer::fromEntry(*entry);
    // After build 120 was put off, optional offers up to 120 stay quiet and 121 shows again. A
    // mandatory offer skips this test.
    if (!offer.mandatory && dismissedBuild() >= offer.build) co_return;
    showUpdateDialog(self, offer);
}

void setUrlOpenerForTests(std::function<void(const QUrl&)> open) {
    urlOpener() = std::move(open);
}
