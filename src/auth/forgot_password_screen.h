// Setting a new password without signing in: the address, the mailed code, the new password. Nothing is
// signed in here; a saved password returns to the login page.
#pragma once

#include "auth/auth_page.h"

#include <QCoroTask>

// Only pointers to these types appear below, so forward declarations are enough; a source that
// calls into them needs their headers.
class AppTextField;
class AuthHeader;
class CodeField;
class IconButton;
class PrimaryButton;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;

class ForgotPasswordScreen : public AuthPage {
    Q_OBJECT
public:
    // Unscoped, so the values convert to the plain int that step(), setStep() and m_step use.
    enum Step { EmailStep = 0, CodeStep = 1, PasswordStep = 2 };
    static constexpr int kHeaderFadeMs = 250;
    static constexpr int kBodyChangeMs = 280;

    explicit ForgotPasswordScreen(QWidget* parent = nullptr);

    int step() const { return m_step; }
    QString code() const { return m_code; }
    bool isBusy() const { return m_busy; }
    AuthHeader* header() const { return m_header; }
    AppTextField* emailField() const { return m_email; }
    PrimaryButton* sendButton() const { return m_send; }
    CodeField* codeField() const { return m_codeField; }
    // AuthTextButton has no forward declaration above: its name has to come in through
    // auth/auth_page.h.
    AuthTextButton* changeEmailButton() const { return m_changeEmail; }
    AppTextField* newPasswordField() const { return m_newPassword; }
    AppTextField* repeatField() const { return m_repeat; }
    PrimaryButton* saveButton() const { return m_save; }

private:
    QWidget* buildEmailStep();
    QWidget* buildCodeStep();
    QWidget* buildPasswordStep();
    void setStep(int step);
    void showHeader(int step);
    void slideBodyIn();
    void takeCode(const QString& code);
    void flipHidden();
    QString address() const;
    void setBusy(bool busy);
    // Both are coroutines: after a co_await the page may already be destroyed, so members may be
    // touched again only once that has been checked.
    QCoro::Task<> sendCode();
    QCoro::Task<> save();

    int m_step = EmailStep;
    QString m_code;
    bool m_busy = false;
    bool m_hidden = true;
    // This pointer, m_headerColumn and m_body have no default value, so the constructor must set
    // them before anything reads them. The other widget pointers start as null, and their
    // accessors return null until the widget is built.
    QWidget* m_headerBox;
    QVBoxLayout* m_headerColumn;
    AuthHeader* m_header = nullptr;
    QStackedWidget* m_body;
    QVariantAnimation* m_bodyAnimation = nullptr;
    AppTextField* m_email = nullptr;
    PrimaryButton* m_send = nullptr;
    CodeField* m_codeField = nullptr;
    AuthTextButton* m_changeEmail = nullptr;
    AppTextField* m_newPassword = nullptr;
    AppTextField* m_repeat = nullptr;
    IconButton* m_eye = nullptr;
    PrimaryButton* m_save = nullptr;
};
