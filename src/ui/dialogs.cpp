/*
 * Builds the short-lived surfaces shown over a screen: a message bar, dialog cards with action
 * buttons, and a rounded bottom sheet. The opening functions find the OverlayHost of a context
 * widget and hand it the content; without a host nothing is shown. For dialogs and sheets the host
 * returns an entry, which buttons look up from their card or sheet at the moment of the press and
 * close with a value. The coroutine waiting on that entry receives the value, and the yes/no and
 * text dialogs check its type to tell an answer from a dismissal. Dialogs and sheets also close
 * when their context widget is destroyed.
 */
#include "ui/dialogs.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/overlay_host.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A dialog or sheet goes when the widget that opened it goes: a screen that awaits it then gets no
// result instead of an overlay that outlives it.
void closeWithContext(OverlayEntry* entry, QWidget* context) {
    // A context that is the entry's own window needs no link: the entry is its descendant and is
    // destroyed with it.
    if (!entry || !context || context == entry->window()) return;
    // The entry is the receiver, so Qt drops the connection when the entry goes first and the
    // lambda never runs on a deleted one.
    QObject::connect(context, &QObject::destroyed, entry, [entry] {
        // On a later turn: the context is half destroyed now, and focus may still point into it.
        QMetaObject::invokeMethod(
            entry, [entry] { entry->close(QVariant()); }, Qt::QueuedConnection);
    });
}

} // namespace

// ------------------------------------------------------------------ message bar

ToastContent::ToastContent(const QString& text, Glyph icon, const QColor& iconColor, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_icon(icon)
    , m_iconColor(iconColor) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    followLook(this);
}

int ToastContent::heightForWidth(int width) const {
    const TextStyle& style = Theme::current().snackBar;
    // The text wraps in the width left by the icon and the gap, never less than 1. paintEvent
    // builds its box with the same sum; if the two differed, the measured height would not fit the
    // lines drawn.
    const TextBox box(m_text, style.font, std::max(1.0, width - kIconSize - kGap), 0, style.height);
    return int(std::ceil(std::max(kIconSize, box.height())));
}

QSize ToastContent::sizeHint() const {
    const int w = 360;
    return QSize(w, heightForWidth(w));
}

QRectF ToastContent::iconRect() const {
    return QRectF(0, (height() - kIconSize) / 2, kIconSize, kIconSize);
}

void ToastContent::paintEvent(QPaintEvent*) {
    const TextStyle& style = Theme::current().snackBar;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintGlyph(p, iconRect(), m_icon, m_iconColor, kIconSize);
    const double textLeft = kIconSize + kGap;
    const TextBox box(m_text, style.font, std::max(1.0, width() - textLeft), 0, style.height);
    // Text taller than the widget starts at the top edge instead of above it, so its first line
    // stays visible.
    box.paint(p, QPointF(textLeft, std::max(0.0, (height() - box.height()) / 2)), style.color);
}

void toast(QWidget* context, const QString& text, bool error, std::optional<Glyph> icon) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) return;
    // A given icon replaces the default for either kind, but the colour below still follows
    // `error` alone.
    const Glyph glyph = icon.value_or(error ? kToastErrorIcon : kToastIcon);
    const QColor colour = QColor::fromRgba(error ? kToastErrorIconColor : kToastIconColor);
    host->showMessageBar(new ToastContent(text, glyph, colour), kToastMs);
}

// ------------------------------------------------------------------ dialog actions

DialogAction::DialogAction(const QString& label, TextRole role, std::function<void()> onTap, int weight,
                           QWidget* parent)
    : Pressable(parent)
    , m_label(label)
    , m_role(role)
    , m_action(std::move(onTap))
    , m_weight(weight) {
    setTapAction([this] { trigger(); });
    setPressScale(0.96);
    // Tab reaches the button but a click does not focus it, so pressing it with the mouse leaves
    // the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    followLook(this);
}

QColor DialogAction::color() const {
    return roleColor(m_role);
}

QFont DialogAction::labelFont() const {
    return uiFont(fontPixels(Theme::current().textButton.font), m_weight);
}

QSize DialogAction::sizeHint() const {
    // The label gets 14 pixels on each side and the button is at least 64 wide: a 30-pixel label
    // gives 58 and so 64, one of 50.2 gives 51 + 28 = 79.
    const int w = int(std::ceil(textWidth(m_label, labelFont()))) + 2 * 14;
    return QSize(std::max(64, w), kHeight);
}

void DialogAction::trigger() {
    if (!isEnabled() || !m_action) return;
    auto action = m_action; // the action may close the dialog and delete this
    action();
}

void DialogAction::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    const QColor colour = color();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const Corners corners = Corners::all(theme.radii.textButton);
    double tint = 0;
    // Pressing outranks hover and keyboard focus, which share the weaker tint; a disabled button
    // gets none.
    if (isEnabled()) tint = isPressed() ? 0.14 : (isHovered() || m_keyboardFocus) ? 0.08 : 0;
    if (tint > 0) p.fillPath(roundedPath(box, corners), withAlpha(colour, tint));
    if (m_keyboardFocus) {
        p.setPen(QPen(withAlpha(colour, 0.7), 1.5));
        p.setBrush(Qt::NoBrush);
        // The outline is moved in by 0.75, half the pen's width, so the ring's outer edge meets
        // the edge of the tinted box instead of spilling over it.
        p.drawPath(roundedPath(box.adjusted(0.75, 0.75, -0.75, -0.75), corners));
    }
    p.setFont(labelFont());
    p.setPen(isEnabled() ? colour : withAlpha(colour, 0.38));
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

void DialogAction::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key triggers once. Its repeats are still accepted below, so they do not travel on
        // to the parent widget.
        if (!event->isAutoRepeat()) trigger();
        event->accept();
        return;
    default:
        Pressable::keyPressEvent(event);
    }
}

void DialogAction::focusInEvent(QFocusEvent* event) {
    // The ring is for keyboard travel only; the focus a dialog gives its first action when it opens
    // stays unmarked.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    Pressable::focusInEvent(event);
}

void DialogAction::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    update();
    Pressable::focusOutEvent(event);
}

void DialogAction::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // The cursor has to follow the enabled state here, since a button can be disabled after it
        // was built.
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    Pressable::changeEvent(event);
}

// ------------------------------------------------------------------ dialog card

DialogCard::DialogCard(const QString& title, QWidget* parent)
    : QWidget(parent) {
    const Theme& theme = Theme::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_texts = new QVBoxLayout;
    m_texts->setContentsMargins(24, 24, 24, 0);
    m_texts->setSpacing(10);
    m_title = new TextLabel(title, TextLook{.size = fontPixels(theme.dialogTitle.font),
                                            .weight = theme.dialogTitle.font.weight(),
                                            .role = TextRole::Main,
                                            .height = 1.25});
    m_texts->addWidget(m_title);
    column->addLayout(m_texts);

    m_actionRow = new QHBoxLayout;
    m_actionRow->setContentsMargins(16, 18, 12, 12);
    m_actionRow->setSpacing(4);
    // The stretch comes first and takes the spare width, so actions added later gather at the end
    // of the row in the order they were added.
    m_actionRow->addStretch(1);
    column->addLayout(m_actionRow);
    setAccessibleName(title);
}

QString DialogCard::title() const {
    return m_title->text();
}

void DialogCard::setBody(const QString& text) {
    // The label is made on the first call, so a card without a body has no empty line. Index 1
    // puts it straight after the title even when the content was set earlier.
    if (!m_body) {
        const Theme& theme = Theme::current();
        m_body = new TextLabel(QString(), TextLook{.size = fontPixels(theme.dialogContent.font),
                                                   .weight = theme.dialogContent.font.weight(),
                                                   .role = TextRole::Subtle,
                                                   .height = theme.dialogContent.height});
        m_texts->insertWidget(1, m_body);
    }
    m_body->setText(text);
}

void DialogCard::setContent(QWidget* content) {
    // The card deletes its previous content, so a caller must not use the old widget after this;
    // null just leaves the card without content.
    delete m_content;
    m_content = content;
    if (!content) return;
    m_texts->addSpacing(6);
    m_texts->addWidget(content);
}

DialogAction* DialogCard::addAction(const QString& label, TextRole role, std::function<void()> onTap,
                                    int weight) {
    auto* action = new DialogAction(label, role, std::move(onTap), weight, this);
    m_actionRow->addWidget(action);
    m_actions << action;
    return action;
}

QSize DialogCard::sizeHint() const {
    // Wide enough for the title on one line when that fits the limit; bodies wrap.
    const int titleWidth = int(std::ceil(m_title->sizeHint().width())) + 48;
    // 28 is the row's side margins, 16 + 12, and each action adds 4 for spacing: actions of 64 and
    // 90 need 28 + 68 + 94 = 190. The 48 added to the title is its two margins of 24.
    int actionsWidth = 28;
    for (DialogAction* a : m_actions)
        actionsWidth += a->sizeHint().width() + 4;
    // The wider of the two needs decides, but a short dialog still gets the preferred width, and a
    // long title stops at the limit and wraps.
    const int w = std::clamp(std::max(titleWidth, actionsWidth), kPreferredWidth, kMaxWidth);
    return QSize(w, heightForWidth(w));
}

OverlayEntry* openDialog(QWidget* context, QWidget* content, bool dismissible) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        // The content has no parent that would delete it yet, so it is freed here. After a null
        // result the caller must not touch it again.
        delete content;
        return nullptr;
    }
    OverlayEntry* entry = host->showDialog(content, dismissible);
    closeWithContext(entry, context);
    return entry;
}

QCoro::Task<bool> confirm(QWidget* context, QString action, QString title, QString body, bool danger) {
    auto* card = new DialogCard(title);
    if (!body.isEmpty()) card->setBody(body);
    // The actions find their entry when pressed: the card is not in one yet.
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(false);
    });
    // The confirming label is drawn at weight 800 and is red or accented by `danger`; only this
    // action closes the entry with true.
    card->addAction(
        action, danger ? TextRole::Danger : TextRole::Accent,
        [card] {
            if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
        },
        800);
    OverlayEntry* entry = openDialog(context, card);
    if (!entry) co_return false;
    const QVariant result = co_await OverlayEntry::waitClosed(entry);
    // A dialog closed because its context went away carries an empty value, not a bool. Checking
    // the type first makes everything but an explicit true count as a refusal.
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

QCoro::Task<bool> confirmDanger(QWidget* context, QString action, QString title, QString body) {
    co_return co_await confirm(context, std::move(action), std::move(title), std::move(body), true);
}

QCoro::Task<std::optional<QString>> askText(QWidget* context, QString title, AskTextOptions options) {
    auto* card = new DialogCard(title);
    const bool password = options.password;
    IconButton* eye = nullptr;
    // The button needs the field for its action and the field needs the button as its suffix, so
    // the button is made first with an empty action that is filled in below.
    if (password) eye = new IconButton(kPasswordHiddenIcon, {}, 20);
    std::optional<int> maxLength;
    // A negative limit is treated as 0. A password gets no limit at all, so a long one is not cut.
    if (!password) maxLength = std::max(0, options.maxLength);
    auto* field = new AppTextField(options.hint, AppTextField::Options{.maxLength = maxLength,
                                                                       .obscure = password,
                                                                       .suffix = eye,
                                                                       .keyboard = options.keyboard,
                                                                       .autofocus = true,
                                                                       .backgroundFill = true});
    if (eye) {
        eye->setColor(subtleText());
        eye->setTapAction([field, eye] {
            field->setObscure(!field->isObscure());
            eye->setIcon(field->isObscure() ? kPasswordHiddenIcon : kPasswordShownIcon);
        });
    }
    // The hint is added to those the field already has, so the chosen keyboard stays in force. It
    // only asks the input method for capitals; typed text is not converted.
    if (options.capitals && field->lineEdit())
        field->lineEdit()->setInputMethodHints(field->lineEdit()->inputMethodHints() |
                                               Qt::ImhPreferUppercase);
    field->setText(options.initial);
    card->setContent(field);
    // Submitting the field and pressing the confirming action share this path. A password is
    // returned exactly as typed, since spaces may belong to it; other text is trimmed, so "  abc "
    // gives "abc".
    auto answer = [card, field, password] {
        if (OverlayEntry* entry = OverlayEntry::of(card))
            entry->close(password ? field->text() : field->text().trimmed());
    };
    QObject::connect(field, &AppTextField::submitted, card, answer);
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->dismiss();
    });
    card->addAction(options.action, TextRole::Accent, answer, 800);
    OverlayEntry* entry = openDialog(context, card);
    if (!entry) co_return std::nullopt;
    const QVariant result = co_await OverlayEntry::waitClosed(entry);
    // Only a string is an answer. Confirming an empty field still gives a present, empty string,
    // which callers can tell from the nullopt of a cancelled dialog.
    if (result.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return result.toString();
}

// ------------------------------------------------------------------ bottom sheet

AppSheet::AppSheet(QWidget* parent)
    : QWidget(parent)
    , m_slot(new QWidget(this)) {
    m_slot->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followLook(this);
}

void AppSheet::setContent(QWidget* content) {
    // Setting the same widget again has to stop here, or it would be deleted below and then used.
    if (m_content == content) return;
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(m_slot);
        // Qt hides a widget when its parent changes, so it has to be shown explicitly.
        content->show();
    }
    relayout();
    updateGeometry();
}

void AppSheet::closeWith(const QVariant& value) {
    if (OverlayEntry* entry = OverlayEntry::of(this)) entry->close(value);
}

void AppSheet::dismiss() {
    if (OverlayEntry* entry = OverlayEntry::of(this)) entry->dismiss();
}

QRectF AppSheet::cardRect() const {
    // The card leaves a margin at the left, right and bottom but none at the top. The sizes stop
    // at 0, so a sheet narrower than its margins gives an empty card, not a negative one.
    return QRectF(kInset, 0, std::max(0, width() - 2 * kInset), std::max(0, height() - kInset));
}

QRectF AppSheet::handleRect() const {
    return QRectF((width() - kHandleWidth) / 2, kHandleTop, kHandleWidth, kHandleHeight);
}

int AppSheet::contentTop() const {
    // Rounded up, so a fractional handle position can never make the content overlap the handle or
    // its gap.
    return int(std::ceil(kHandleTop + kHandleHeight + kHandleGap));
}

QRect AppSheet::contentRect() const {
    const int w = std::max(0, width() - 2 * kInset);
    return QRect(kInset, contentTop(), w, std::max(0, height() - kInset - contentTop()));
}

// Adds exactly the parts that contentRect takes away, and both must change together: content that
// asks for 300 gives contentTop() + 300 + kInset, from which contentRect leaves 300 again.
int AppSheet::heightForWidth(int width) const {
    const int w = std::max(0, width - 2 * kInset);
    int content = 0;
    if (m_content) {
        content =
            m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
        // The content's minimum height is a floor for its own hint, so a fixed or minimum size set
        // on it is respected.
        content = std::max(content, m_content->minimumHeight());
    }
    return contentTop() + content + kInset;
}

QSize AppSheet::sizeHint() const {
    const int w = 480;
    return QSize(w, heightForWidth(w));
}

QSize AppSheet::minimumSizeHint() const {
    return QSize(2 * kInset + 80, contentTop() + kInset);
}

void AppSheet::relayout() {
    const QRect slot = contentRect();
    m_slot->setGeometry(slot);
    // Geometry is relative to the parent, so inside the slot the content starts at 0, 0, not at
    // the slot's own position.
    if (m_content) m_content->setGeometry(QRect(QPoint(0, 0), slot.size()));
    // The content keeps inside the rounded corners of the card.
    const QPainterPath card = roundedPath(cardRect().translated(-slot.topLeft()), Corners::all(kRadius));
    // The card's outline was shifted into the slot's coordinates, which a mask uses. Cutting it to
    // the slot's rectangle drops the part above the content, where the handle is; children are
    // clipped by the mask as well.
    m_slot->setMask(QRegion(card.toFillPolygon().toPolygon()) & QRegion(m_slot->rect()));
}

void AppSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool AppSheet::eventFilter(QObject* watched, QEvent* event) {
    // Content that changes its size asks its parent (the slot) to lay out again: the sheet is measured
    // again by its entry.
    if (watched == m_slot && event->type() == QEvent::LayoutRequest) {
        // The new size hint has to be announced as well as laid out: relayout alone would fit the
        // content into the sheet's old height.
        updateGeometry();
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void AppSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(cardRect(), Corners::all(kRadius)), cardColor());
    p.fillPath(roundedPath(handleRect(), Corners::all(4)), withAlpha(subtleText(), 0.35));
}

void AppSheet::mousePressEvent(QMouseEvent* event) {
    // The see-through margin around the card counts as outside the sheet.
    if (!cardRect().contains(event->position())) {
        // Accepted, so the press ends here and does not travel on to the parent, unlike a press on
        // the card.
        event->accept();
        dismiss();
        return;
    }
    event->ignore(); // the sheet's entry starts a drag
}

OverlayEntry* openAppSheet(QWidget* context, const SheetBuilder& build, bool scrollable) {
    OverlayHost* host = OverlayHost::of(context);
    // Checked before building, so the builder does not run when there is nowhere to show its
    // result.
    if (!host) return nullptr;
    auto* sheet = new AppSheet;
    // The builder gets the sheet before it is in an entry. Its handlers can keep the pointer and
    // call closeWith or dismiss later, because both look the entry up when called.
    if (build) sheet->setContent(build(sheet));
    OverlayEntry* entry = host->showSheet(sheet, SheetOptions{.dismissible = true, .scrollable = scrollable});
    closeWithContext(entry, context);
    return entry;
}

QCoro::Task<QVariant> showAppSheetValue(QWidget* context, SheetBuilder build, bool scrollable) {
    OverlayEntry* entry = openAppSheet(context, build, scrollable);
    // Without a host the result is the same empty value as when the context is destroyed, so a
    // caller can treat both as no choice made.
    if (!entry) co_return QVariant();
    co_return co_await OverlayEntry::waitClosed(entry);
}
