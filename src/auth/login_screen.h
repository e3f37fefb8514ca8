// The sign-in page: login and password, the QR sign-in beside the form (above it on narrow windows) and
// the ways to password reset and registration. In add mode it signs in one more account.
#pragma once

#include "auth/auth_page.h"

#include <QCoroTask>
#include <QMargins>
#include <QRect>

class AppTextField;
class AuthHeader;
class IconButton;
class PrimaryButton;
class QrLoginPanel;

class LoginScreen : public AuthPage {
    Q_OBJECT
public:
    // From this width on the QR panel stands beside the form.
    static constexpr int kWideWidth = 820;
    static constexpr int kQrColumnWidth = 360;
    static constexpr int kColumnGap = 40;
    static constexpr int kMaxRowWidth = 900;
    static constexpr int kMaxNarrowWidth = 420;
    static constexpr int kWideFormHeight = 620;
    static constexpr int kNarrowFormHeight = 600;

    explicit LoginScreen(bool addMode = false, QWidget* parent = nullptr);

    bool addMode() const { return m_addMode; }
    bool isWide() const { return m_wide; }
    bool isBusy() const { return m_busy; }
    // Where the QR sign-in panel goes (a column with a vertical layout).
    QWidget* qrSlot() const { return m_qrSlot; }
    QrLoginPanel* qrPanel() const { return m_qrPanel; }
    QWidget* form() const { return m_form; }
    // The column the form's fields fill (the form widget reaches past it by the button's shadow).
    QRect formColumn() const;
    AuthHeader* header() const { return m_header; }
    AppTextField* loginField() const { return m_login; }
    AppTextField* passwordField() const { return m_password; }
    PrimaryButton* submitButton() const { return m_submit; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Body;

    QWidget* buildForm();
    QWidget* buildRegisterRow();
    void placeColumns();
    static QMargins formRoom();
    void flipHidden();
    bool isSavedAccount(const QString& login) const;
    QCoro::Task<> submit();
    void setBusy(bool busy);

    bool m_addMode;
    bool m_wide = false;
    bool m_busy = false;
    bool m_hidden = true;
    Body* m_body;
    QWidget* m_qrSlot;
    QrLoginPanel* m_qrPanel;
    QWidget* m_form;
    AuthHeader* m_header = nullptr;
    AppTextField* m_login = nullptr;
    AppTextField* m_password = nullptr;
    IconButton* m_eye = nullptr;
    PrimaryButton* m_submit = nullptr;
};
