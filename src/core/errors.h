// The failures that cross co_await between the server layer and the screens.
#pragma once

#include <QString>
#include <exception>

// A server call that answered with a status the caller does not accept.
struct ApiException : std::exception {
    ApiException(QString message, int statusCode) : message(std::move(message)), statusCode(statusCode) {}
    const char* what() const noexcept override { return "ApiException"; }

    QString message;
    int statusCode = 0;
};

// The server could not be reached at all (refused, unreachable, reset before a reply).
struct ConnectionError : std::exception {
    explicit ConnectionError(QString detail = {}) : detail(std::move(detail)) {}
    const char* what() const noexcept override { return "ConnectionError"; }
    QString detail;
};

// The whole exchange took longer than its limit.
struct TimeoutError : std::exception {
    const char* what() const noexcept override { return "TimeoutError"; }
};

// A reply or stored value that does not have the expected shape.
struct FormatError : std::exception {
    explicit FormatError(QString detail = {}) : detail(std::move(detail)) {}
    const char* what() const noexcept override { return "FormatError"; }
    QString detail;
};

// The protected store refused an operation (no keyring, locked, denied).
struct SecretStoreError : std::exception {
    explicit SecretStoreError(QString detail = {}) : detail(std::move(detail)) {}
    const char* what() const noexcept override { return "SecretStoreError"; }
    QString detail;
};

// The one text a person sees for a failure: the server's message, or a fixed text by kind of failure.
QString userErrorText(std::exception_ptr failure);
QString userErrorText(const std::exception& failure);
