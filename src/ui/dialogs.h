// The overlay helpers every screen uses: the message bar (toast), the yes/no question (confirm), the
// one-field prompt (askText) and the bottom sheet in the application's look (showAppSheet).
// They open on the overlay host of the window that holds the context widget. A dialog or sheet closes
// without a result when that widget goes away, so a screen awaiting it gets "no" or nothing.
//
// GCC 12 mishandles braced lists and lambdas written inside a co_await expression: build the options
// and sheet builders as named locals first.
#pragma once

#include "ui/glyph.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <type_traits>

class OverlayEntry;
class QVBoxLayout;
class QHBoxLayout;

// ------------------------------------------------------------------ message bar

constexpr int kToastMs = 2400;
constexpr Glyph kToastIcon = fill(icons::checkCircle);        // a tick in a circle
constexpr Glyph kToastErrorIcon = fill(icons::warningCircle); // a warning in a circle
constexpr QRgb kToastIconColor = 0xFF86EFAC;
constexpr QRgb kToastErrorIconColor = 0xFFFB7185;

// What the message bar shows: an icon, a 12 px gap and the message, wrapping without a line limit.
class ToastContent : public QWidget {
    Q_OBJECT
public:
    static constexpr double kIconSize = 20;
    static constexpr double kGap = 12;

    ToastContent(const QString& text, Glyph icon, const QColor& iconColor, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    Glyph icon() const { return m_icon; }
    QColor iconColor() const { return m_iconColor; }
    QRectF iconRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Glyph m_icon;
    QColor m_iconColor;
};

// Shows the message for 2.4 s in place of the bar that is showing. The icon is the given one or the
// tick (the warning with `error`); its colour follows `error` alone. Without a host it does nothing.
void toast(QWidget* context, const QString& text, bool error = false,
           std::optional<Glyph> icon = std::nullopt);

// ------------------------------------------------------------------ dialogs

// A text action of a dialog: the label in its colour, tinted while hovered or pressed. With the keyboard
// focus (Tab) it shows a ring, and Enter or Space runs it.
class DialogAction : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    DialogAction(const QString& label, TextRole role, std::function<void()> onTap, int weight = 700,
                 QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const;
    int weight() const { return m_weight; }
    // Runs the action as a click would (nothing while disabled).
    void trigger();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    QString m_label;
    TextRole m_role;
    std::function<void()> m_action;
    int m_weight;
    bool m_keyboardFocus = false;
};

// The content of a dialog card in the theme's dialog look: the title, the body text or a control under
// it, and the actions in a row at the end.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreferredWidth = 360;
    static constexpr int kMaxWidth = 440;

    explicit DialogCard(const QString& title, QWidget* parent = nullptr);

    void setBody(const QString& text);
    // Takes ownership; stands under the title (and the body).
    void setContent(QWidget* content);
    DialogAction* addAction(const QString& label, TextRole role, std::function<void()> onTap,
                            int weight = 700);

    QString title() const;
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* bodyLabel() const { return m_body; }
    QWidget* content() const { return m_content; }
    QList<DialogAction*> actions() const { return m_actions; }

    QSize sizeHint() const override;

private:
    QVBoxLayout* m_texts;
    QHBoxLayout* m_actionRow;
    TextLabel* m_title;
    TextLabel* m_body = nullptr;
    QWidget* m_content = nullptr;
    QList<DialogAction*> m_actions;
};

// Shows the content as a dialog on the context's window. It closes without a result when the context
// goes away. Null (and the content deleted) when there is no host.
OverlayEntry* openDialog(QWidget* context, QWidget* content, bool dismissible = true);

// "Отмена" and the action; true only when the action was chosen (cancel, a tap outside or Esc: false).
// The danger form shows the action in the danger red.
QCoro::Task<bool> confirm(QWidget* context, QString action, QString title, QString body = QString(),
                          bool danger = false);
QCoro::Task<bool> confirmDanger(QWidget* context, QString action, QString title, QString body = QString());

// The eye button of a password field: closed while the text is hidden, open while it shows.
constexpr Glyph kPasswordHiddenIcon = bold(icons::eyeSlash);
constexpr Glyph kPasswordShownIcon = bold(icons::eye);

struct AskTextOptions {
    QString action = QStringLiteral("Готово");
    QString hint;
    QString initial;
    std::optional<KeyboardKind> keyboard;
    int maxLength = 128;
    // A secret: hidden behind dots with an eye button, no length limit, and given back exactly as
    // typed (never trimmed).
    bool password = false;
    // Asks the input method for capitals; what is typed is given back as typed.
    bool capitals = false;
};

// One text field under the title. The action or Enter gives the text with the white space around it
// removed (only spaces give the empty text; the password form gives it untouched); cancel, a tap
// outside or Esc give nothing.
QCoro::Task<std::optional<QString>> askText(QWidget* context, QString title, AskTextOptions options = {});

// ------------------------------------------------------------------ bottom sheet

// The frame of a sheet: a card-coloured box with rounded corners standing 10 px in from the sides and
// the bottom, a drag handle on top and the content under it. The content is clipped to the box and is
// squeezed when the window is too low for it (long content scrolls by itself).
class AppSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 26;
    static constexpr int kInset = 10;
    static constexpr double kHandleTop = 10;
    static constexpr double kHandleWidth = 40;
    static constexpr double kHandleHeight = 4.5;
    static constexpr double kHandleGap = 6;

    explicit AppSheet(QWidget* parent = nullptr);

    // Takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Closes the sheet with a value (what showAppSheet gives), or without one.
    void closeWith(const QVariant& value);
    void dismiss();

    QRectF cardRect() const;
    QRectF handleRect() const;
    QRect contentRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentTop() const;
    void relayout();

    QWidget* m_slot;
    QPointer<QWidget> m_content;
};

// Builds a sheet's content; the sheet is there to close it with a value.
using SheetBuilder = std::function<QWidget*(AppSheet* sheet)>;

// Opens the sheet without waiting for it (null without a host). `scrollable` lets it take the whole
// height of the window; otherwise it takes at most 9/16 of it.
OverlayEntry* openAppSheet(QWidget* context, const SheetBuilder& build, bool scrollable = false);

// What the sheet was closed with; null when it was dragged down, dismissed or never opened.
QCoro::Task<QVariant> showAppSheetValue(QWidget* context, SheetBuilder build, bool scrollable = false);

// The value the sheet was closed with as a T; nothing when dismissed or closed with something else.
template <typename T = QVariant>
QCoro::Task<std::optional<T>> showAppSheet(QWidget* context, SheetBuilder build, bool scrollable = false) {
    const QVariant value = co_await showAppSheetValue(context, std::move(build), scrollable);
    if (!value.isValid()) co_return std::nullopt;
    if constexpr (std::is_same_v<T, QVariant>) {
        co_return value;
    } else {
        if (value.metaType() == QMetaType::fromType<T>()) co_return value.value<T>();
        QVariant converted = value;
        if (!converted.convert(QMetaType::fromType<T>())) co_return std::nullopt;
        co_return converted.value<T>();
    }
}
