// The sheet of a bot's commands; a pick is sent as "/" and the command.
#pragma once

#include <QCoroTask>

class ChatScreen;

QCoro::Task<> showCommands(ChatScreen* screen);
