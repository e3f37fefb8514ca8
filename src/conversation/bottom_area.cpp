/*
 * Decides which row stands at the foot of a conversation and draws the rows other than the
 * composer. bottomRowFor reduces the chat's facts to one row, and bottomRowLook turns that row
 * into a label, an icon and a form. BottomAction covers the primary and flat forms, and BottomInfo
 * covers the plain notice.
 */
#include "conversation/bottom_area.h"

#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>

// The order of the tests carries the rule. Membership comes first, so a muted channel the user has
// not joined still gives Subscribe. A block counts only in a direct chat and outranks canSend.
// Past the canSend test, a group gives AdminsOnly, so only a channel reaches the notification
// rows.
BottomRow bottomRowFor(const BottomFacts& f) {
    if (!f.isMember) return f.isChannel ? BottomRow::Subscribe : BottomRow::JoinGroup;
    if (f.peerDeleted) return BottomRow::Deleted;
    if (f.isDirect && f.blockedByMe) return f.isBot ? BottomRow::RestartBot : BottomRow::Unblock;
    if (f.canSend) return BottomRow::Composer;
    if (!f.isChannel) return BottomRow::AdminsOnly;
    // The row names the action on offer, not the present state: a muted channel offers Unmute.
    return f.muted ? BottomRow::Unmute : BottomRow::Mute;
}

BottomRowLook bottomRowLook(BottomRow row) {
    using Form = BottomRowLook::Form;
    switch (row) {
    case BottomRow::Subscribe:
        return {QStringLiteral("Подписаться"), bold(icons::bellSimpleRinging), Form::Primary};
    case BottomRow::JoinGroup:
        return {QStringLiteral("Вступить в группу"), bold(icons::userPlus), Form::Primary};
    case BottomRow::Deleted:
        return {QStringLiteral("Этот аккаунт удалён"), bold(icons::userMinus), Form::Info};
    case BottomRow::RestartBot:
        return {QStringLiteral("Перезапустить бота"), bold(icons::userCheck), Form::Flat};
    case BottomRow::Unblock:
        return {QStringLiteral("Разблокировать"), bold(icons::userCheck), Form::Flat};
    case BottomRow::AdminsOnly:
        return {QStringLiteral("Писать в группу могут только администраторы"), bold(icons::lock), Form::Info};
    case BottomRow::Mute:
        return {QStringLiteral("Выключить уведомления"), bold(icons::bellSlash), Form::Flat};
    case BottomRow::Unmute:
        return {QStringLiteral("Включить уведомления"), bold(icons::bell), Form::Flat};
    case BottomRow::Composer:
        break;
    }
    // Reached for Composer, which has no look of its own and gets an empty label. The switch has
    // no default case, so a compiler can warn when a new row is left out.
    return {QString(), bold(0), Form::Info};
}

namespace {

// The flat bar's face: accent icon and bold accent label, centred on the card colour.
class FlatFace : public QWidget {
public:
    FlatFace(const QString& label, Glyph icon, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_label(label)
        , m_icon(icon) {
        setFixedHeight(52);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), cardColor());
        const QFont font = uiFont(15, 700);
        const double textW = textWidth(m_label, font);
        // Icon 22, gap 8 and text are centred as one block. In a bar 300 wide with text of 120 the
        // total is 150, so the icon starts at 75 and the text at 75 + 30 = 105.
        const double total = 22 + 8 + textW;
        const double left = (width() - total) / 2;
        paintGlyph(p, QRectF(left, 0, 22, height()), m_icon, accentColor(), 20);
        p.setFont(font);
        p.setPen(accentColor());
        p.drawText(QRectF(left + 30, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    QString m_label;
    Glyph m_icon;
};

} // namespace

// The action is copied into m_action before the body moves the parameter into the inner button, so
// both a tap and trigger() can run it. The busy flag affects only the primary form; the flat bar
// has no spinner.
BottomAction::BottomAction(const QString& label, Glyph icon, std::function<void()> action, bool busy,
                           bool flat, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_flat(flat)
    , m_action(action) {
    setObjectName(QStringLiteral("bottomAction"));
    auto* layout = new QHBoxLayout(this);
    if (flat) {
        layout->setContentsMargins(0, 0, 0, 0);
        m_bar = new Pressable(new FlatFace(label, icon), std::move(action), 0.98, this);
        layout->addWidget(m_bar);
        return;
    }
    layout->setContentsMargins(14, 8, 14, 12);
    m_button = new PrimaryButton(label, std::move(action), this);
    m_button->setIcon(icon);
    m_button->setLoading(busy);
    layout->addWidget(m_button);
}

bool BottomAction::busy() const {
    // The flat form leaves m_button null and so is not busy at any time.
    return m_button && m_button->isLoading();
}

void BottomAction::trigger() {
    if (m_action && !busy()) m_action();
}

BottomInfo::BottomInfo(const QString& label, Glyph icon, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_icon(icon) {
    setObjectName(QStringLiteral("bottomInfo"));
    followLook(this);
}

QSize BottomInfo::sizeHint() const {
    return {320, 52};
}

void BottomInfo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), cardColor());
    const QFont font = uiFont(14, 500);
    // Caps the text so a margin remains beside it. At a width of 320 the cap is 260, the block is
    // 20 + 8 + 260 = 288, and 16 is left on each side.
    const double textW = qMin(textWidth(m_label, font), width() - 60.0);
    const double left = (width() - (20 + 8 + textW)) / 2;
    paintGlyph(p, QRectF(left, 0, 20, height()), m_icon, subtleText(), 18);
    p.setFont(font);
    p.setPen(subtleText());
    // The extra unit keeps rounding from cutting a label that just fits.
    const QString shown = QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, textW + 1);
    p.drawText(QRectF(left + 28, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}
