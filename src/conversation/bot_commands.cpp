/*
 * Lists a bot's commands in a sheet and sends the tapped one to the conversation. The commands are
 * read from the controller before the sheet opens, the builder makes a row for each, and the
 * chosen command comes back as the sheet's result.
 */
#include "conversation/bot_commands.h"

#include "conversation/chat_screen.h"
#include "conversation/conversation_controller.h"
#include "core/record_readers.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using records::textOf;

} // namespace

QCoro::Task<> showCommands(ChatScreen* screen) {
    QPointer<ChatScreen> self(screen);
    QStringList commands;
    QStringList descriptions;
    for (const QJsonValue& value : screen->controller()->botCommands()) {
        const QString command = textOf(value.toObject(), "command");
        // An entry without a command is skipped before either list grows. The two lists are
        // matched by index when the rows are built, so they must stay the same length.
        if (command.isEmpty()) continue;
        commands.append(command);
        descriptions.append(textOf(value.toObject(), "description"));
    }
    const SheetBuilder build = [commands, descriptions](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("commandsSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        auto* title = new TextLabel(QStringLiteral("Команды бота"), {.size = 17, .weight = 800});
        title->setContentsMargins(20, 4, 20, 8);
        column->addWidget(title);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // The row handlers hold the sheet weakly, so a late tap finds null and is ignored.
        QPointer<AppSheet> guard(sheet);
        for (qsizetype i = 0; i < commands.size(); ++i) {
            const QString command = commands.at(i);
            auto* row = new SheetItem(
                bold(icons::terminalWindow), QStringLiteral("/") + command,
                [guard, command] {
                    if (guard) guard->closeWith(command);
                },
                false, descriptions.at(i));
            row->setTitleFont(15, 700);
            row->setObjectName(QStringLiteral("command-") + command);
            rows->addWidget(row);
        }
        // The stretch takes the spare height, which keeps a short list at the top instead of
        // spreading its rows.
        rows->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
        return box;
    };
    const std::optional<QString> chosen = co_await showAppSheet<QString>(screen, build, true);
    if (!self || !chosen) co_return;
    // The lists hold the command without the slash that is added here: "start" is sent as
    // "/start".
    co_await self->controller()->sendText(QStringLiteral("/") + *chosen);
}
