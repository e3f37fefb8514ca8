// Creating an account: name, address, login and password twice; the address is confirmed with a mailed
// code when the server asks for one, and the new account is signed in at once.
#pragma once

#include "auth/auth_page.h"

#include <QCoroTask>

class AppTextField;
class AuthHeader;
class IconButton;
class PrimaryButton;

class RegisterScreen : public AuthPage {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 64;
    static constexpr int kMaxLoginLength = 32;
    static constexpr int kMinPasswordLength = 8;

    explicit RegisterScreen(QWidget* parent = nullptr);

    // What was typed, read as it is sent.
    struct Values {
        QString name, email, login, password, repeat;
    };
    // The text of the first local check that fails, or an empty text.
    static QString refusalOf(const Values& values);

    AuthHeader* header() const { return m_header; }
    AppTextField* nameField() const { return m_name; }
    AppTextField* emailField() const { return m_email; }
    AppTextField* loginField() const { return m_login; }
    AppTextField* passwordField() const { return m_password; }
    AppTextField* repeatField() const { return m_repeat; }
    PrimaryButton* submitButton() const { return m_submit; }
    AuthTextButton* termsLink() const { return m_terms; }
    bool isBusy() const { return m_busy; }

private:
    QWidget* buildTermsRow();
    void flipHidden();
    void openTerms();
    Values readValues() const;
    QCoro::Task<> submit();
    void setBusy(bool busy);

    AuthHeader* m_header;
    AppTextField* m_name;
    AppTextField* m_email;
    AppTextField* m_login;
    AppTextField* m_password;
    AppTextField* m_repeat;
    IconButton* m_eye;
    PrimaryButton* m_submit;
    AuthTextButton* m_terms = nullptr;
    bool m_hidden = true;
    bool m_busy = false;
};
