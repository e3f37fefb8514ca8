/*
 * Opens kept exceptions and puts them into words, for the log through factsOf and for the person
 * through userErrorText. Both work through lookAtFailure, which rethrows the kept pointer and
 * hands over the live exception, and then tell the kinds apart by dynamic_cast. A new kind with
 * words of its own therefore needs a branch in failureOwnWords, and one with its own screen text a
 * branch in userErrorText.
 */
#include "core/errors.h"

#include "core/e2e_crypto.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

// type.name() is the mangled form, such as St13runtime_error for std::runtime_error; it is used as
// it is when demangling fails. The demangled string comes from malloc, hence free as the deleter.
QString failureTypeName(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && readable ? readable.get() : type.name());
}

// The failure's own words when it carries some.
QString failureOwnWords(const std::exception& error) {
    if (const auto* server = dynamic_cast<const ApiException*>(&error)) return server->message;
    if (const auto* connection = dynamic_cast<const ConnectionError*>(&error)) return connection->detail;
    // ReplyTooLarge derives from FormatError and is answered here too, with its fixed detail.
    if (const auto* format = dynamic_cast<const FormatError*>(&error)) return format->detail;
    if (const auto* store = dynamic_cast<const SecretStoreError*>(&error)) return store->detail;
    if (const auto* sealing = dynamic_cast<const E2EError*>(&error)) return sealing->detail;
    if (const auto* tooLong = dynamic_cast<const TextTooLong*>(&error))
        return QStringLiteral("over %1").arg(tooLong->limit);
    return {};
}

} // namespace

// For an empty pointer `look` is not called at all, so callers set their default answer
// beforehand.
void lookAtFailure(const std::exception_ptr& failure,
                   const std::function<void(const std::exception*)>& look) {
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        look(&error);
    } catch (...) {
        // Not one of ours nor the library's: it has nothing to say.
        look(nullptr);
    }
}

FailureFacts factsOf(const std::exception_ptr& failure) {
    FailureFacts facts{QStringLiteral("unknown"), QStringLiteral("unknown")};
    lookAtFailure(failure, [&facts](const std::exception* error) {
        if (!error) return;
        // typeid of the dereferenced pointer gives the class really thrown, since std::exception
        // is polymorphic.
        facts.type = failureTypeName(typeid(*error));
        facts.message = failureOwnWords(*error);
        if (facts.message.isEmpty()) facts.message = QString::fromLocal8Bit(error->what());
    });
    return facts;
}

// Kinds without a branch, such as SecretStoreError or E2EError, get the general text, and their
// detail is not shown.
QString userErrorText(const std::exception& failure) {
    if (const auto* server = dynamic_cast<const ApiException*>(&failure)) return server->message;
    if (dynamic_cast<const ConnectionError*>(&failure)) return QStringLiteral("Нет соединения с сервером");
    if (dynamic_cast<const TimeoutError*>(&failure))
        return QStringLiteral("Сервер долго не отвечает, попробуй ещё раз");
    if (dynamic_cast<const ReplyTooLarge*>(&failure))
        return QStringLiteral("Сервер прислал слишком большой ответ");
    if (const auto* tooLong = dynamic_cast<const TextTooLong*>(&failure))
        return QStringLiteral("Слишком длинный текст: сократи его до %1 символов").arg(tooLong->limit);
    return QStringLiteral("Что-то пошло не так");
}

QString userErrorText(std::exception_ptr failure) {
    QString text = QStringLiteral("Что-то пошло не так");
    lookAtFailure(failure, [&text](const std::exception* error) {
        if (error) text = userErrorText(*error);
    });
    return text;
}

void reportUnexpectedFailure(const QLoggingCategory& category, std::exception_ptr failure) {
    // A failure kept by attempt() and rethrown later reaches an outer guard as the same object.
    thread_local std::exception_ptr lastReported;
    if (!failure || failure == lastReported) return;
    // Holding the pointer keeps the exception alive, so a new one cannot take its address and pass
    // for the same. Only the latest is remembered, per thread: A, B, A is logged three times.
    lastReported = failure;
    const FailureFacts facts = factsOf(failure);
    qCCritical(category, "unexpected failure: %s", qUtf8Printable(facts.line()));
}
