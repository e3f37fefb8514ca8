// The text field of forms: a filled, rounded box with an optional prefix icon or text and a suffix
// control; one line or a few growing lines.
#pragma once

#include "ui/glyph.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

enum class KeyboardKind { Text, Multiline, Email, Number, Phone, Url, Name };

class AppTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<Glyph> prefixIcon;
        int maxLines = 1;
        std::optional<int> maxLength; // enforced without a counter
        bool obscure = false;
        QWidget* suffix = nullptr; // taken over; usually an IconButton
        std::optional<KeyboardKind> keyboard;
        bool autofocus = false;
        std::function<void(const QString&)> onChange;
        std::function<void(const QString&)> onSubmit;
        QString prefixText;
        // Filled with the page background instead of the card colour: a field that stands on a card.
        bool backgroundFill = false;
    };

    explicit AppTextField(const QString& hint, QWidget* parent = nullptr);
    AppTextField(const QString& hint, const Options& options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString hint() const { return m_hint; }
    void setHint(const QString& hint);
    // Obscured text shows "•" for every character (always one line).
    void setObscure(bool obscure);
    bool isObscure() const { return m_options.obscure; }
    bool isMultiLine() const { return !m_line; }
    KeyboardKind keyboardKind() const;
    QWidget* suffix() const { return m_options.suffix; }

    // The editing widget inside (a line edit for one line, a plain text edit otherwise).
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }
    bool editorHasFocus() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);
    void submitted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEditor();
    void limitLineTo(const QString& text);
    void applyLook();
    void applyHints();
    void relayout();
    double textLeft() const;
    double editorRight() const;
    double editorHeight() const;
    int visibleLines() const;
    int textLines() const;
    void updateScrolling();
    QFont textFont() const;

    QString m_hint;
    Options m_options;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    bool m_focusedOnce = false;
};
