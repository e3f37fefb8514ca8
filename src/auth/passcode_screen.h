// The local passcode: the 4-digit pad, the page that takes a new code twice and the settings page.
// The lock itself (hash, check, auto-lock) lives in the application state.
#pragma once

#include "ui/motion.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QVariantAnimation;
class TextLabel;

// The keypad with its dots. Once four digits are in, it waits a moment and asks its check; a "no"
// shakes the dots. Either way the dots empty again.
class PinPad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 4;
    static constexpr int kCheckDelayMs = 120;
    static constexpr int kShakeMs = 420;

    using Check = std::function<QCoro::Task<bool>(QString code)>;

    PinPad(const QString& title, const QString& subtitle, Check check, QWidget* parent = nullptr);

    QString code() const { return m_code; }
    bool isBusy() const { return m_busy; }
    bool isShaking() const;
    // The dots' sideways offset at a point v (0..1) of the shake.
    static double shakeOffsetAt(double v);

    void _tap(int digit);
    void _back();
    // Digits from the row or the keypad and Backspace act as the keys; Enter is taken and does no more
    // (the check runs on the fourth digit). True when the key was the pad's.
    bool handleKey(QKeyEvent* event);
    // Shown under the dots after a "no" until the next digit; empty (the default): the shake alone.
    void setWrongText(const QString& text) { m_wrongText = text; }

Q_SIGNALS:
    void codeChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* _key(int digit); // -1: the back key
    QCoro::Task<> runCheck(QString code);
    void _shake();

    class Header;
    class Dots;
    Dots* m_dots;
    TextLabel* m_message;
    QString m_wrongText;
    QString m_code;
    bool m_busy = false;
    Check m_check;
    QVariantAnimation* m_shake = nullptr;
};

// Takes a new code twice; pops with true once it was stored.
class PasscodeSetup : public SectionPage {
    Q_OBJECT
public:
    explicit PasscodeSetup(QWidget* parent = nullptr);
    PinPad* pad() const { return m_pad; }
    bool hasFirstCode() const { return m_first.has_value(); }

protected:
    // Typed digits reach the pad wherever the focus sits on the page (the back button, the page itself).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStage();
    static QCoro::Task<bool> check(QPointer<PasscodeSetup> self, QString code);

    QWidget* m_holder;
    PinPad* m_pad = nullptr;
    std::optional<QString> m_first;
};

class PasscodeSettingsScreen : public SectionPage {
    Q_OBJECT
public:
    explicit PasscodeSettingsScreen(QWidget* parent = nullptr);

    // The text of an auto-lock delay in minutes.
    static QString _lockLabel(int minutes);
    static const QList<int>& autoLockChoices();

private:
    void redraw();
    QCoro::Task<> _set();
    QCoro::Task<> _pickAutoLock();
    QCoro::Task<> switchOff();

    QTimer* m_redraw;
    bool m_setting = false;
};
