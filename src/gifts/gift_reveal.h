// The full-window celebration of a received, sent, opened or upgraded gift.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QWidget;

// `gift`: an owned-gift or message map with the type under `gift`, or a type itself. Completes when the
// person closes it.
QCoro::Task<> showGiftReveal(QWidget* context, QJsonObject gift, QString title,
                             QString button = QStringLiteral("Класс!"), QString subtitle = QString());
