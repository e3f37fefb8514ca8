// The pages that take a six-digit code: the new-device step of sign-in (VerifyCodeScreen) and the general
// page for a mailed code whose check and resend its caller gives (EmailCodeScreen). Both count 60 s down
// before a new code may be asked for.
#pragma once

#include "auth/auth_page.h"

#include <QCoroTask>
#include <functional>

class AuthHeader;
class CodeField;
class QStackedWidget;
class QTimer;

class CodeEntryPage : public AuthPage {
    Q_OBJECT
public:
    static constexpr int kResendSeconds = 60;

    AuthHeader* header() const { return m_header; }
    CodeField* codeField() const { return m_field; }
    HintCard* hintCard() const { return m_hint; }
    AuthTextButton* resendButton() const { return m_resendButton; }
    TextLabel* countdownLabel() const { return m_countdownLabel; }
    QTimer* countdown() const { return m_countdown; }
    int secondsLeft() const { return m_secondsLeft; }
    bool isBusy() const { return m_busy; }
    bool isResending() const { return m_resending; }

protected:
    CodeEntryPage(const QString& title, const QString& subtitle, Glyph icon, const QString& hint,
                  QWidget* parent = nullptr);

    // Checks the code; fails when it was not accepted. May return early when the page has closed.
    virtual QCoro::Task<> check(QString code) = 0;
    virtual QCoro::Task<> sendAgain() = 0;

private:
    QCoro::Task<> verify(QString code);
    QCoro::Task<> resend();
    void startCountdown();
    void tick();
    void setBusy(bool busy);
    void setResending(bool resending);
    void showResendState();

    AuthHeader* m_header;
    CodeField* m_field;
    QStackedWidget* m_resendArea;
    Spinner* m_spinner;
    TextLabel* m_countdownLabel;
    AuthTextButton* m_resendButton;
    HintCard* m_hint;
    QTimer* m_countdown;
    int m_secondsLeft = kResendSeconds;
    bool m_busy = false;
    bool m_resending = false;
};

// Signing in on a new device: the code mailed (and maybe posted to the chat on another device).
class VerifyCodeScreen : public CodeEntryPage {
    Q_OBJECT
public:
    VerifyCodeScreen(const QString& login, const QString& password, const QString& emailMasked,
                     bool sentToChat, bool sentToEmail, QWidget* parent = nullptr);

    static QString subtitleFor(const QString& emailMasked, bool sentToChat, bool sentToEmail);

protected:
    QCoro::Task<> check(QString code) override;
    QCoro::Task<> sendAgain() override;

private:
    QString m_login;
    QString m_password;
};

// A code the server mailed; what checks it and what sends a new one come from the caller.
class EmailCodeScreen : public CodeEntryPage {
    Q_OBJECT
public:
    // Completes normally when the code was accepted; fails otherwise.
    using VerifyFn = std::function<QCoro::Task<>(QWidget* context, QString code)>;
    using ResendFn = std::function<QCoro::Task<>()>;

    EmailCodeScreen(const QString& title, const QString& subtitle, Glyph icon, VerifyFn onVerify,
                    ResendFn onResend, QWidget* parent = nullptr);

protected:
    QCoro::Task<> check(QString code) override;
    QCoro::Task<> sendAgain() override;

private:
    VerifyFn m_onVerify;
    ResendFn m_onResend;
};
