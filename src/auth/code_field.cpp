/*
 * Turns whatever reaches an invisible line edit into a short digit code and paints that code as a
 * row of cells. Each text change goes to takeText, which filters it, stores it in m_code, starts
 * the pop of a new digit and calls the completion callback when the code is full. Painting reads
 * m_code and not the line edit, apart from its focus. The line edit is laid over the painted row,
 * and an event filter keeps its cursor at the end on mouse clicks.
 */
#include "auth/code_field.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

CodeField::CodeField(std::function<void(const QString&)> onCompleted, int length, QWidget* parent)
    : QWidget(parent)
    , m_onCompleted(std::move(onCompleted))
    , m_length(std::max(1, length)) {
    // A length below 1 is raised to 1, so there is at least one cell and an empty code can never
    // count as complete.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_newDigit = new QVariantAnimation(this);
    m_newDigit->setDuration(160);
    m_newDigit->setStartValue(0.3);
    m_newDigit->setEndValue(1.0);
    // OutBack runs a little past 1.0 before it settles, which makes the digit pop.
    m_newDigit->setEasingCurve(QEasingCurve::OutBack);
    connect(m_newDigit, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_newDigitScale = v.toDouble();
        update();
    });

    // The real input covers the cells and shows nothing of itself: no text, cursor, frame or menu.
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("codeInput"));
    m_input->setFrame(false);
    m_input->setContextMenuPolicy(Qt::NoContextMenu);
    m_input->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_input->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: transparent; border: none;"
                       " selection-background-color: transparent;"
                       " selection-color: transparent; font-size: 1px; }"));
    m_input->setAccessibleName(QStringLiteral("Код"));
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::textChanged, this, &CodeField::takeText);
    followLook(this);
}

// Picks out the digits in order and stops at `length`: "12a 34-567" with 6 gives "123456", and the
// 7 is dropped. The range check is deliberate in effect: QChar::isDigit would also let in the
// digits of other scripts.
QString CodeField::digitsOf(const QString& text, int length) {
    QString digits;
    for (const QChar c : text) {
        if (digits.size() >= length) break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    return digits;
}

// Text that needs filtering is handled in two rounds: setText calls this method again with the
// clean digits, and that inner call does the work. With "123456" stored, a seventh digit is cut
// off again and the inner call ends at the comparison with m_code, so the callback does not run
// twice for one code.
void CodeField::takeText(const QString& text) {
    const QString digits = digitsOf(text, m_length);
    if (digits != text) {
        // Put back only what may stay; this change comes round again through textChanged.
        m_input->setText(digits);
        return;
    }
    if (digits == m_code) return;
    const bool grew = digits.size() > m_code.size();
    m_code = digits;
    m_newDigit->stop();
    // Stopping the animation leaves the scale wherever it was, so it is reset for the case that no
    // new one starts, such as after a deletion.
    m_newDigitScale = 1;
    if (grew && motionEnabled() && isVisible()) m_newDigit->start();
    update();
    if (m_code.size() == m_length && m_onCompleted) {
        // Named: the callback may clear this field or close its page.
        const auto completed = m_onCompleted;
        completed(m_code);
    }
}

void CodeField::clear() {
    // Clearing a filled input reaches takeText through textChanged, and that is what empties
    // m_code.
    m_input->clear();
    m_input->setFocus(Qt::OtherFocusReason);
    update();
}

// The row is centred in the widget. Six cells take 6 * (44 + 2 * 3) = 300, so in a width of 400
// the row starts at 50, cell 0 at 53 and cell 1 at 103, with 6 between neighbours.
QRectF CodeField::rowRect() const {
    const double w = m_length * (kCellWidth + 2 * kCellMargin);
    return {(width() - w) / 2, (height() - kCellHeight) / 2, w, kCellHeight};
}

QRectF CodeField::cellRect(int index) const {
    const QRectF row = rowRect();
    return {row.left() + index * (kCellWidth + 2 * kCellMargin) + kCellMargin, row.top(), kCellWidth,
            kCellHeight};
}

QSize CodeField::sizeHint() const {
    return {int(std::ceil(m_length * (kCellWidth + 2 * kCellMargin))), int(kCellHeight)};
}

void CodeField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // toAlignedRect rounds outwards, so a row that starts on half a pixel is still covered
    // completely.
    m_input->setGeometry(rowRect().toAlignedRect());
}

void CodeField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show takes the focus; coming back to the page later leaves it where it is.
    if (m_shownOnce) return;
    m_shownOnce = true;
    // After the first frame, and only if the field is still on screen by then.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) m_input->setFocus(Qt::OtherFocusReason);
    });
}

bool CodeField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            update();
            break;
        // No selecting with the mouse: a click only focuses and puts the cursor at the end.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (event->type() == QEvent::MouseButtonPress) m_input->setFocus(Qt::MouseFocusReason);
            m_input->end(false);
            // The line edit never sees these mouse events, so the next typed digit goes behind the
            // last one, into the cell painted as the current one.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CodeField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    const QColor accent = accentColor();
    const bool focused = m_input->hasFocus();
    QFont digitFont = uiFont(26, 800);
    for (int i = 0; i < m_length; ++i) {
        const QRectF cell = cellRect(i);
        const bool filled = i < m_code.size();
        std::optional<QColor> border;
        // With "123" and the focus, cells 0 to 2 get the soft border, cell 3 the full accent and
        // the rest none. A full code has no current cell.
        if (focused && i == m_code.size()) {
            border = accent;
        } else if (filled) {
            QColor soft = accent;
            soft.setAlphaF(0.45);
            border = soft;
        }
        paintBox(p, cell,
                 {.fill = {theme.surface},
                  .borderColor = border,
                  .borderWidth = border ? kBorderWidth : 0,
                  .corners = Corners::all(kCellRadius)});
        if (!filled) continue;
        const double scale = i == m_code.size() - 1 ? m_newDigitScale : 1.0;
        p.save();
        // The origin moves to the cell's centre so that the digit grows from its middle and not
        // from a corner.
        p.translate(cell.center());
        p.scale(scale, scale);
        p.setFont(digitFont);
        p.setPen(theme.onSurface);
        p.drawText(QRectF(-cell.width() / 2, -cell.height() / 2, cell.width(), cell.height()),
                   Qt::AlignCenter, m_code.mid(i, 1));
        p.restore();
    }
}
