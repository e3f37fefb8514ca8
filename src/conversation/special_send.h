// The sheet a hold on the send button opens: a preview of the text, the message effects, and the silent
// and time-capsule sends. It closes with "fx:<id>", "silent" or "capsule".
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

inline const QString kSpecialEffectPrefix = QStringLiteral("fx:");
inline const QString kSpecialSilent = QStringLiteral("silent");
inline const QString kSpecialCapsule = QStringLiteral("capsule");

// None when dismissed.
QCoro::Task<std::optional<QString>> showSpecialSendSheet(QWidget* context, QString text);
