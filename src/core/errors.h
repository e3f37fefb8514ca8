// The failures that cross co_await between the server layer and the screens.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QLoggingCategory;

// Every failure the product raises on purpose. Code that recovers catches this family; anything else (a
// logic error, no memory) is a fault and goes to reportUnexpectedFailure.
struct QuorvaneError : std::exception {
    const char* what() const noexcept override { return "QuorvaneError"; }
};

// A server call that answered with a status the caller does not accept.
struct ApiException : QuorvaneError {
    ApiException(QString message, int statusCode)
        : message(std::move(message))
        , statusCode(statusCode) {}
    const char* what() const noexcept override { return "ApiException"; }

    QString message;
    int statusCode = 0;
};

// The server could not be reached at all (refused, unreachable, reset before a reply).
struct ConnectionError : QuorvaneError {
    explicit ConnectionError(QString detail = {})
        : detail(std::move(detail)) {}
    const char* what() const noexcept override { return "ConnectionError"; }
    QString detail;
};

// The whole exchange took longer than its limit.
struct TimeoutError : QuorvaneError {
    const char* what() const noexcept override { return "TimeoutError"; }
};

// An upload the person stopped while its bytes went: screens take it silently.
struct UploadCancelled : QuorvaneError {
    const char* what() const noexcept override { return "UploadCancelled"; }
};

// A reply or stored value that does not have the expected shape.
struct FormatError : QuorvaneError {
    explicit FormatError(QString detail = {})
        : detail(std::move(detail)) {}
    const char* what() const noexcept override { return "FormatError"; }
    QString detail;
};

// A reply longer than the client reads (Api::kMaxReplyBytes): asking again gets the same until it shrinks.
struct ReplyTooLarge : FormatError {
    ReplyTooLarge()
        : FormatError(QStringLiteral("reply too large")) {}
    const char* what() const noexcept override { return "ReplyTooLarge"; }
};

// The protected store refused an operation (no keyring, locked, denied).
struct SecretStoreError : QuorvaneError {
    explicit SecretStoreError(QString detail = {})
        : detail(std::move(detail)) {}
    const char* what() const noexcept override { return "SecretStoreError"; }
    QString detail;
};

// A text the person typed is longer than the server takes: refused before any request goes out.
struct TextTooLong : QuorvaneError {
    explicit TextTooLong(qsizetype limit)
        : limit(limit) {}
    const char* what() const noexcept override { return "TextTooLong"; }
    qsizetype limit = 0;
};

// The last guard of a send: a typed text over `limit` goes no further.
inline void refuseLongerThan(const QString& text, qsizetype limit) {
    if (text.size() > limit) throw TextTooLong(limit);
}

// Hands `look` the kept failure as a std::exception, or null when something else was thrown. The one
// place a kept failure is opened, so nothing else needs a catch-all to ask what it was.
void lookAtFailure(const std::exception_ptr& failure, const std::function<void(const std::exception*)>& look);

// The kept failure when it is of `Kind`, else nothing: a screen asks what a failure was without rethrowing
// it by hand.
template <typename Kind> std::optional<Kind> failureOf(const std::exception_ptr& failure) {
    std::optional<Kind> found;
    lookAtFailure(failure, [&found](const std::exception* error) {
        if (const auto* kept = dynamic_cast<const Kind*>(error)) found = *kept;
    });
    return found;
}

// What a failure was, for a log line or a start-up error page: its type ("ApiException",
// "std::runtime_error") and its own words (the server's message, the failure's detail, else what());
// "unknown" when what was thrown says nothing.
struct FailureFacts {
    QString type;
    QString message;
    QString line() const { return type + QStringLiteral(": ") + message; }
};
FailureFacts factsOf(const std::exception_ptr& failure);

// The one text a person sees for a failure: the server's message, or a fixed text by kind of failure.
QString userErrorText(std::exception_ptr failure);
QString userErrorText(const std::exception& failure);

// The one place a failure outside the family is reported: logged once, with its type and message, to
// `category`. The same failure passed on again (rethrown to an outer guard) is not logged twice.
void reportUnexpectedFailure(const QLoggingCategory& category, std::exception_ptr failure);
