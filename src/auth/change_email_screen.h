// Changing the e-mail address the account signs in with: the new address and the password go to the
// server, which changes it at once or mails a code to the new address.
#pragma once

#include "auth/auth_page.h"
#include "ui/ui_text.h" // maskEmail

#include <QCoroTask>

class AppTextField;
class AuthHeader;
class PrimaryButton;
class PwField;

class ChangeEmailScreen : public AuthPage {
    Q_OBJECT
public:
    explicit ChangeEmailScreen(QWidget* parent = nullptr);

    AuthHeader* header() const { return m_header; }
    AppTextField* addressField() const { return m_address; }
    PwField* passwordField() const { return m_password; }
    PrimaryButton* submitButton() const { return m_button; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> _submit();

private:
    void setBusy(bool busy);
    QCoro::Task<> askForCode(QString address, QString password, QString shownAddress);

    AuthHeader* m_header;
    AppTextField* m_address;
    PwField* m_password;
    PrimaryButton* m_button;
    bool m_busy = false;
};
