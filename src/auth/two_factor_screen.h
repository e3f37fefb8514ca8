// The cloud-password step of sign-in, and the page that switches the cloud password off with a mailed
// code when it was forgotten.
#pragma once

#include "auth/auth_page.h"

#include <QCoroTask>

class AppTextField;
class AuthHeader;
class CodeField;
class IconButton;
class PrimaryButton;

class TwoFactorScreen : public AuthPage {
    Q_OBJECT
public:
    TwoFactorScreen(const QString& ticket, const QString& hint, QWidget* parent = nullptr);

    AuthHeader* header() const { return m_header; }
    AppTextField* passwordField() const { return m_password; }
    PrimaryButton* submitButton() const { return m_submit; }
    AuthTextButton* forgotButton() const { return m_forgot; }
    // The "Подсказка: …" row; null when the account has no hint.
    QWidget* hintRow() const { return m_hintRow; }
    bool isBusy() const { return m_busy; }

private:
    QCoro::Task<> submit();
    QCoro::Task<> forgot();
    void setBusy(bool busy);
    void flipHidden();

    QString m_ticket;
    AuthHeader* m_header;
    AppTextField* m_password;
    IconButton* m_eye;
    QWidget* m_hintRow = nullptr;
    PrimaryButton* m_submit;
    AuthTextButton* m_forgot;
    bool m_hidden = true;
    bool m_busy = false;
};

// The mailed code that switches the cloud password off and signs in at once. No resend here: a new code
// is asked for from the cloud-password page again.
class ResetTwoFactor : public AuthPage {
    Q_OBJECT
public:
    ResetTwoFactor(const QString& ticket, const QString& emailMasked, QWidget* parent = nullptr);

    AuthHeader* header() const { return m_header; }
    CodeField* codeField() const { return m_field; }
    bool isBusy() const { return m_busy; }

private:
    QCoro::Task<> go(QString code);
    void setBusy(bool busy);

    QString m_ticket;
    AuthHeader* m_header;
    CodeField* m_field;
    Spinner* m_spinner;
    bool m_busy = false;
};
