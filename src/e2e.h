// End-to-end sealing of message texts. For now every text goes in clear: seal answers the text unchanged
// and no envelope, and remember keeps nothing.
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

struct SealedText {
    QString text;                    // what goes into the message's "text" (empty when sealed)
    std::optional<QString> envelope; // the envelope's JSON text when the text was sealed
};

class E2E {
public:
    E2E() = delete;
    static QCoro::Task<SealedText> seal(QString chatId, QString text);
    // Keeps the plain text of an envelope this device sealed, so the own message reads without opening.
    static void remember(const QString& plainText, const QString& envelope);
};
