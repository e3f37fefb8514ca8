// The sheet where a chat's silence is chosen: three durations, for ever, and for a muted chat the
// way back to sound.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// Completes when the sheet has closed.
QCoro::Task<> showMuteSheet(QWidget* context, QString chatId);
