// The failures that cross co_await between the server layer and the screens.
#pragma once

#include <QString>
#include <exception>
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

// The protected store refused an operation (no keyring, locked, denied).
struct SecretStoreError : QuorvaneError {
    explicit SecretStoreError(QString detail = {})
        : detail(std::move(detail)) {}
    const char* what() const noexcept override { return "SecretStoreError"; }
    QString detail;
};

// The kept failure when it is of `Kind`, else nothing: a screen asks what a failure was without rethrowing
// it by hand.
template <typename Kind> std::optional<Kind> failureOf(const std::exception_ptr& failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const Kind& kept) {
        return kept;
    } catch (...) {
        // Another kind: the caller still holds it and deals with it.
        return std::nullopt;
    }
}

// The one text a person sees for a failure: the server's message, or a fixed text by kind of failure.
QString userErrorText(std::exception_ptr failure);
QString userErrorText(const std::exception& failure);

// The one place a failure outside the family is reported: logged once, with its what(), to `category`.
// The same failure passed on again (rethrown to an outer guard) is not logged twice.
void reportUnexpectedFailure(const QLoggingCategory& category, std::exception_ptr failure);
