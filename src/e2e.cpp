/*
 * Moves the text through a coroutine that awaits nothing; both functions keep no state.
 */
#include "e2e.h"

QCoro::Task<SealedText> E2E::seal(QString chatId, QString text) {
    Q_UNUSED(chatId);
    co_return SealedText{std::move(text), std::nullopt};
}

void E2E::remember(const QString& plainText, const QString& envelope) {
    Q_UNUSED(plainText);
    Q_UNUSED(envelope);
}
