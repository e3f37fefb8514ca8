/*
 * Shows the action sheet of one message or the delete sheet for several, waits for the choice and
 * carries it out. A sheet closes with a single int: on the action sheet it stands for a
 * MessageAction::Kind, one of three fixed codes or a quick reaction, on the delete sheet for the
 * reach of the deletion. What the sheet needs is copied before the wait, because the conversation
 * can change and the screen can go while it is open. After the wait the screen is checked and the
 * choice goes to the controller, the composer or a further sheet; Delete in the full sheet leads
 * on to the delete sheet.
 */
#include "conversation/message_actions.h"
#include "conversation/chat_header.h"
#include "conversation/chat_screen.h"
#include "conversation/composer.h"
#include "conversation/conversation_controller.h"
#include "conversation/forward_picker.h"
#include "conversation/reactions.h"
#include "conversation/translate_sheet.h"
#include "media/message_media.h"
#include "ui/dialogs.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/media_url.h"
#include "ui/open_link.h"
#include "ui/scroll_behavior.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// What a sheet was closed with: an entry, or a quick reaction.
constexpr int kReactBase = 1000;
// These codes share one int with MessageAction::Kind, which runs from 0 (Reply) to 9 (Delete), and
// with the reactions from 1000 up. The ranges must stay apart: a Kind that reached 100 would be
// taken for a retry.
constexpr int kRetry = 100;
constexpr int kDeleteLocal = 101;
constexpr int kDeleteForMe = 102;

// The switch has no default label, so a compiler that checks enum switches can point out a kind
// without an icon; the three dots after it catch such a value at run time.
Glyph iconOf(MessageAction::Kind kind) {
    switch (kind) {
    case MessageAction::Reply:
        return bold(icons::arrowBendUpLeft);
    case MessageAction::Copy:
        return bold(icons::copy);
    case MessageAction::Translate:
        return bold(icons::translate);
    case MessageAction::Edit:
        return bold(icons::pencilSimple);
    case MessageAction::Pin:
        return bold(icons::pushPin);
    case MessageAction::Forward:
        return bold(icons::share);
    case MessageAction::Open:
        return bold(icons::arrowSquareOut);
    case MessageAction::Profile:
        return bold(icons::userCircle);
    case MessageAction::Select:
        return bold(icons::checkSquare);
    case MessageAction::Delete:
        return bold(icons::trash);
    }
    return bold(icons::dotsThree);
}

// An exact, case-sensitive comparison with each name in turn; an empty list gives false.
bool oneOf(const QString& kind, std::initializer_list<const char*> kinds) {
    for (const char* k : kinds)
        if (kind == QLatin1StringView(k)) return true;
    return false;
}

// Hands back the box and, through `column`, its layout. Widgets added to that layout become
// children of the box, so callers create them without a parent.
QWidget* sheetColumn(const QString& name, QVBoxLayout*& column) {
    auto* box = new QWidget;
    box->setObjectName(name);
    column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(0);
    return box;
}

// Makes one row that closes the sheet with `value`, which the waiting coroutine then receives. The
// object name is built from the visible title, so the pin row is found as "action-Закрепить" or
// "action-Открепить" depending on the message.
SheetItem* entry(QVBoxLayout* column, AppSheet* sheet, Glyph icon, const QString& title, int value,
                 bool danger = false) {
    auto* item = new SheetItem(
        icon, title, [sheet, value] { sheet->closeWith(value); }, danger);
    item->setObjectName(QStringLiteral("action-") + title);
    column->addWidget(item);
    return item;
}

// A literal inside a coroutine's conditional trips GCC 12: the heading is made here.
QString capsuleHeading(const Message& m) {
    // A sealed message can lack an opening time; the heading then names no date, and the
    // dereference below is reached only with a value.
    if (!m.openAt) return QStringLiteral("Капсула времени");
    return QStringLiteral("Капсула откроется ") + media::_capsuleDate(*m.openAt);
}

} // namespace

// The order of the appends is the order of the rows. Select and Delete have no condition, so the
// list is never empty. An own, readable text without media, in a chat where one can send but not
// pin, gives Reply, Copy, Translate, Edit, Forward, Select, Delete.
QList<MessageAction> messageActions(const ConversationController& c, const Message& m) {
    QList<MessageAction> out;
    const bool text = m.kind == QLatin1StringView("text");
    // A sealed text this device could not open has only its placeholder: nothing of it can leave.
    const bool unopened = m.unopened();
    if (c.canSend()) out.append({MessageAction::Reply, QStringLiteral("Ответить")});
    if (text && !unopened) out.append({MessageAction::Copy, QStringLiteral("Копировать")});
    // For media this is the caption; one made of spaces alone counts as no text and gets no entry.
    if (!unopened && !m.text.trimmed().isEmpty() && oneOf(m.kind, {"text", "image", "video", "file"}))
        out.append({MessageAction::Translate, QStringLiteral("Перевести")});
    if (m.mine && text && c.canSend()) out.append({MessageAction::Edit, QStringLiteral("Изменить")});
    if (c.canPin())
        out.append(
            {MessageAction::Pin, m.pinned ? QStringLiteral("Открепить") : QStringLiteral("Закрепить")});
    if (!unopened && !oneOf(m.kind, {"gift", "call"}))
        out.append({MessageAction::Forward, QStringLiteral("Переслать")});
    if (m.mediaUrl && !oneOf(m.kind, {"voice", "round"}))
        out.append({MessageAction::Open, QStringLiteral("Открыть / сохранить")});
    // The sender id is required because the profile is later opened by it; the name serves as the
    // label.
    if (c.type() == QLatin1StringView("group") && !m.mine && !m.senderId.isEmpty())
        out.append({MessageAction::Profile, QStringLiteral("Профиль: ") + m.senderName});
    out.append({MessageAction::Select, QStringLiteral("Выбрать")});
    out.append({MessageAction::Delete, QStringLiteral("Удалить"), true});
    return out;
}

// Picks one of three sheets by the state of the message: provisional, sealed, or the full one. The
// answer is then decoded in ranges: reactions first, the fixed codes next, and what is left as a
// MessageAction::Kind.
QCoro::Task<> openMessageActions(ChatScreen* screen, QString messageId) {
    // Turns null if the screen is destroyed during the wait. The raw `screen` and `c` are
    // therefore not used after it; the controller is fetched again through `self`.
    QPointer<ChatScreen> self(screen);
    ConversationController* c = screen->controller();
    const Message* found = c->find(messageId);
    if (!found || found->isService()) co_return;
    // A copy, since `found` points at the controller's own message, which may change or go while
    // the sheet is open. Copy, Translate and Forward thus work with the text the person saw when
    // opening the sheet.
    const Message m = *found;
    Haptics::medium();
    if (QWidget* focused = screen->focusWidget()) focused->clearFocus();

    SheetBuilder build;
    bool scrollable = false;
    // Tested before `sealed`, so a message with a temporary id gets this sheet even when it is a
    // capsule too.
    if (m.isTemp()) {
        const bool failed = m.failed;
        build = [failed](AppSheet* sheet) -> QWidget* {
            QVBoxLayout* column = nullptr;
            QWidget* box = sheetColumn(QStringLiteral("provisionalSheet"), column);
            // Retry is offered after a failure; otherwise the sheet holds nothing but the removal.
            if (failed)
                entry(column, sheet, bold(icons::arrowClockwise), QStringLiteral("Отправить ещё раз"),
                      kRetry);
            entry(column, sheet, bold(icons::trash), QStringLiteral("Удалить"), kDeleteLocal, true);
            return box;
        };
    } else if (m.sealed) {
        const QString heading = capsuleHeading(m);
        build = [heading](AppSheet* sheet) -> QWidget* {
            QVBoxLayout* column = nullptr;
            QWidget* box = sheetColumn(QStringLiteral("capsuleSheet"), column);
            auto* title = new TextLabel(heading, {.size = 15.5, .weight = 700});
            title->setContentsMargins(20, 4, 20, 8);
            column->addWidget(title);
            entry(column, sheet, bold(icons::trash), QStringLiteral("Удалить у меня"), kDeleteForMe, true);
            return box;
        };
    } else {
        const bool member = c->isMember();
        // The emoji this person has already put on the message, so that the strip can show them as
        // picked. An element that is not a map reads as an empty object and is passed over.
        QStringList mine;
        for (const QJsonValue& v : m.reactions) {
            const QJsonObject r = v.toObject();
            if (r.value(QLatin1StringView("mine")).toBool())
                mine << r.value(QLatin1StringView("emoji")).toString();
        }
        // Worked out before the sheet opens: a change of rights while it is open does not alter
        // its rows.
        const QList<MessageAction> actions = messageActions(*c, m);
        // This sheet can hold up to nine entries besides the reactions (Edit needs an own message
        // and Profile someone else's), so it alone asks to scroll.
        scrollable = true;
        build = [member, mine, actions](AppSheet* sheet) -> QWidget* {
            QVBoxLayout* column = nullptr;
            QWidget* box = sheetColumn(QStringLiteral("messageSheet"), column);
            if (member) {
                auto* strip = new QScrollArea;
                strip->setObjectName(QStringLiteral("quickReactions"));
                strip->setFrameShape(QFrame::NoFrame);
                strip->setFixedHeight(62);
                strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                // The row fills the strip when its picks are narrower and keeps its minimum width
                // when they are wider; it then scrolls sideways, with both bars hidden.
                strip->setWidgetResizable(true);
                auto* row = new QWidget;
                row->setAutoFillBackground(false);
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(10, 0, 10, 0);
                rowLayout->setSpacing(0);
                const QStringList quick = quickReactions();
                for (int i = 0; i < quick.size(); ++i) {
                    // The first reaction closes the sheet with 1000, the third with 1002; the
                    // position is recovered after the wait by subtracting the base.
                    const int value = kReactBase + i;
                    auto* pick = new ReactionPick(quick.at(i), mine.contains(quick.at(i)),
                                                  [sheet, value] { sheet->closeWith(value); });
                    pick->setObjectName(QStringLiteral("react-") + quick.at(i));
                    rowLayout->addWidget(pick);
                }
                rowLayout->addStretch();
                // Handed over once its layout is in place, which QScrollArea needs to show the
                // contents.
                strip->setWidget(row);
                strip->viewport()->setAutoFillBackground(false);
                applyAppScrollBehavior(strip);
                column->addWidget(strip);
                auto* divider = new QWidget;
                divider->setObjectName(QStringLiteral("reactionsDivider"));
                divider->setFixedHeight(1);
                // The HexArgb form keeps the alpha of the hairline colour; the default name()
                // would drop it.
                divider->setStyleSheet(
                    QStringLiteral("background: %1;").arg(hairline().name(QColor::HexArgb)));
                divider->setAttribute(Qt::WA_StyledBackground);
                column->addWidget(divider);
            }
            for (const MessageAction& action : actions)
                entry(column, sheet, iconOf(action.kind), action.title, int(action.kind), action.danger);
            return box;
        };
    }
    // Suspends here until the sheet closes; no value means that nothing was chosen.
    const std::optional<int> chosen = co_await showAppSheet<int>(screen, build, scrollable);
    if (!self || !chosen) co_return;
    ConversationController* controller = self->controller();
    const int value = *chosen;
    if (value >= kReactBase) {
        const QStringList quick = quickReactions();
        // The list is asked for again after the wait, so the position is checked against its
        // present size: 1002 with only two reactions left does nothing.
        if (value - kReactBase < quick.size()) co_await controller->react(m.id, quick.at(value - kReactBase));
        co_return;
    }
    // The fixed codes are taken out before the cast below, since 100 to 102 are no values of
    // MessageAction::Kind.
    switch (value) {
    case kRetry:
        co_await controller->retry(m.id);
        co_return;
    case kDeleteLocal:
        controller->removeProvisional(m.id);
        co_return;
    case kDeleteForMe:
        controller->deleteForMe(QStringList(m.id));
        co_return;
    default:
        break;
    }
    switch (MessageAction::Kind(value)) {
    case MessageAction::Reply:
        self->composer()->startReply(m.id);
        break;
    case MessageAction::Copy:
        QGuiApplication::clipboard()->setText(m.text);
        toast(self, QStringLiteral("Текст скопирован"), false, bold(icons::copy));
        break;
    case MessageAction::Translate:
        co_await showTranslateSheet(self, m.text);
        break;
    case MessageAction::Edit:
        self->composer()->startEdit(m.id);
        break;
    case MessageAction::Pin:
        co_await controller->togglePin(m.id);
        break;
    case MessageAction::Forward: {
        // Braced lists inside a co_await expression trip GCC 12.
        QList<Message> one;
        one.append(m);
        co_await forwardMessages(self, one);
        break;
    }
    case MessageAction::Open: {
        // Only a web address goes to the system's handler.
        const QUrl address(mediaUrl(m.mediaUrl.value_or(QString())));
        if (isWebAddress(address)) openExternally(address);
        break;
    }
    case MessageAction::Profile:
        openUserProfile(self, m.senderId, m.senderName);
        break;
    case MessageAction::Select:
        self->enterSelect(m.id);
        break;
    // Nothing is deleted yet: the second sheet asks how far the deletion goes, and may be closed
    // without an answer.
    case MessageAction::Delete: {
        QList<Message> one;
        one.append(m);
        co_await showDeleteSheet(self, one);
        break;
    }
    }
}

// ---------------------------------------------------------------- deletion

namespace {

// "Team Red" gives "Team"; a title without a space is returned whole.
QString firstWordOf(const QString& title) {
    const qsizetype space = title.indexOf(QLatin1Char(' '));
    return space < 0 ? title : title.left(space);
}

} // namespace

// Rights, labels and ids are settled before the sheet opens, and only the ids are used afterwards.
// It closes with 2 for everyone or 1 for this person; these numbers are private to this sheet, as
// the action sheet reads the same values as Translate and Copy.
QCoro::Task<> showDeleteSheet(ChatScreen* screen, QList<Message> messages) {
    QPointer<ChatScreen> self(screen);
    ConversationController* c = screen->controller();
    const qsizetype n = messages.size();
    // Deleting for everyone needs the right for each message, so a single one without it removes
    // the row. An empty list has to start as false, because the loop would leave a true standing.
    bool forAll = n > 0;
    QStringList ids;
    for (const Message& m : messages) {
        forAll = forAll && c->canDeleteForAll(m);
        ids << m.id;
    }
    // One message gets no count. Three give the title "Удалить 3 сообщений?" and " (3)" after both
    // labels.
    const QString suffix = n <= 1 ? QString() : QStringLiteral(" (%1)").arg(n);
    const QString title =
        n <= 1 ? QStringLiteral("Удалить сообщение?") : QStringLiteral("Удалить %1 сообщений?").arg(n);
    const QString allLabel = (c->isDirect() ? QStringLiteral("Удалить у меня и у ") + firstWordOf(c->title())
                                            : QStringLiteral("Удалить у всех")) +
                             suffix;
    const QString meLabel = QStringLiteral("Удалить только у меня") + suffix;
    const SheetBuilder build = [title, forAll, allLabel, meLabel](AppSheet* sheet) -> QWidget* {
        QVBoxLayout* column = nullptr;
        QWidget* box = sheetColumn(QStringLiteral("deleteSheet"), column);
        auto* heading = new TextLabel(title, {.size = 17, .weight = 800});
        heading->setObjectName(QStringLiteral("deleteTitle"));
        heading->setContentsMargins(20, 4, 20, 8);
        column->addWidget(heading);
        if (forAll) entry(column, sheet, bold(icons::trash), allLabel, 2, true);
        entry(column, sheet, bold(icons::trash), meLabel, 1);
        return box;
    };
    const std::optional<int> chosen = co_await showAppSheet<int>(screen, build);
    // Closing the sheet without a choice deletes nothing and leaves the selection as it was.
    if (!self || !chosen) co_return;
    ConversationController* controller = self->controller();
    if (*chosen == 2) {
        // Selection ends before the requests finish.
        auto deletion = controller->deleteForAll(ids);
        self->exitSelect();
        // A QCoro task starts running when it is called, so the deletion is already under way;
        // this wait makes the present task end after it.
        co_await std::move(deletion);
        co_return;
    }
    controller->deleteForMe(ids);
    self->exitSelect();
}
