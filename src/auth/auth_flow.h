// The two steps every road into an account ends in: continueLogin reads a sign-in answer and opens the
// further step the server asks for, or finishes; finishLogin makes the answer the session in force and
// puts the home shell in place of everything on screen.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QWidget;

// A sign-in answer of the server, read. Only the JSON value true counts for a flag.
struct AuthResponse {
    enum class Form { NeedsCode, NeedsPassword, Finished };

    Form form = Form::Finished;
    // NeedsCode
    QString emailMasked;
    bool sentToChat = false;
    bool sentToEmail = true;
    // NeedsPassword
    QString ticket;
    QString hint;

    // FormatError when a key the form needs is missing or of the wrong type.
    static AuthResponse read(const QJsonObject& answer);
};

// Opens the new-device code page or the cloud-password page on the context's navigator and finishes
// when that page is closed; a finished answer goes to finishLogin. `login` and `password` are what was
// typed on the login screen ("" on the QR road).
QCoro::Task<> continueLogin(QWidget* context, QJsonObject answer, QString login, QString password);

// Stores the session (failing before anything is stored when the answer cannot be one) and replaces the
// root stack with the home shell, also when the calling page `context` has closed meanwhile. A sign-in
// that created the account leaves the onboarding flag alone.
QCoro::Task<> finishLogin(QWidget* context, QJsonObject answer, bool isNewUser = false);

// Something without at signs and blanks, an at sign, the same, a dot, the same: the address check of
// registration and of the e-mail change.
bool isEmailAddress(const QString& address);
