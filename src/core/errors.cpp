#include "core/errors.h"

#include <QLoggingCategory>

QString userErrorText(const std::exception& failure) {
    if (const auto* server = dynamic_cast<const ApiException*>(&failure)) return server->message;
    if (dynamic_cast<const ConnectionError*>(&failure)) return QStringLiteral("Нет соединения с сервером");
    if (dynamic_cast<const TimeoutError*>(&failure))
        return QStringLiteral("Сервер долго не отвечает, попробуй ещё раз");
    return QStringLiteral("Что-то пошло не так");
}

QString userErrorText(std::exception_ptr failure) {
    if (!failure) return QStringLiteral("Что-то пошло не так");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return userErrorText(error);
    } catch (...) {
        return QStringLiteral("Что-то пошло не так");
    }
}

void reportUnexpectedFailure(const QLoggingCategory& category, std::exception_ptr failure) {
    // A failure kept by attempt() and rethrown later reaches an outer guard as the same object.
    thread_local std::exception_ptr lastReported;
    if (!failure || failure == lastReported) return;
    lastReported = failure;
    QByteArray what = "not a std::exception";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    qCCritical(category, "unexpected failure: %s", what.constData());
}
