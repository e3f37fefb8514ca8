#include "settings/emoji_status_picker.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "shop/premium_gate.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/wrap_row.h"

#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kCell = 44;
constexpr int kGap = 4;
constexpr int kPadding = 14;
constexpr double kRadius = 26;

QFont emojiFont() {
    QFont font = uiFont(24);
    // The colour emoji first: the text families may carry plain glyphs for some of these code points.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    return font;
}

// The status goes to the server, and into the session while the picker is still open. A reply the session
// cannot read (no user id) is a failure like any other: the status stays.
QCoro::Task<> sendStatus(QPointer<QObject> picker, QString value) {
    QJsonObject fields;
    fields.insert(QStringLiteral("emoji_status"), value);
    const QJsonObject reply = co_await Api::updateMe(fields);
    if (picker) AppState::instance().applyServerUser(reply);
}

} // namespace

// One choice: the emoji (or the "no" icon), marked with an accent fill and border when it is the status.
class EmojiStatusPicker::Cell : public Pressable {
public:
    Cell(const QString& value, EmojiStatusPicker* picker)
        : m_value(value)
        , m_picker(picker)
        , m_mark(new AnimatedValue(this, 0, 180, QEasingCurve::OutCubic)) {
        setObjectName(value.isEmpty() ? QStringLiteral("statusNone") : QStringLiteral("status_") + value);
        setAccessibleName(value.isEmpty() ? QStringLiteral("Без статуса") : value);
        setFixedSize(kCell, kCell);
        setPressScale(0.85);
    }
    const QString& value() const { return m_value; }
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked) {
        m_marked = marked;
        m_mark->setTarget(marked ? 1 : 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_picker->drawnOpacity());
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (const double mark = m_mark->value(); mark > 0) {
            const QColor accent = accentColor();
            p.setBrush(withAlphaScaled(withAlpha(accent, 0.2), mark));
            p.setPen(QPen(withAlphaScaled(accent, mark), 2));
            p.drawRoundedRect(box, 12, 12);
        }
        if (m_value.isEmpty()) {
            paintGlyph(p, box, bold(icons::prohibit), subtleText(), 22);
            return;
        }
        p.setFont(emojiFont());
        p.setPen(Theme::current().onSurface);
        p.drawText(box, Qt::AlignCenter, m_value);
    }

private:
    QString m_value;
    EmojiStatusPicker* m_picker;
    AnimatedValue* m_mark;
    bool m_marked = false;
};

const QStringList& EmojiStatusPicker::statuses() {
    // The heart, the sun, the weight lifter and the aeroplane carry U+FE0F, so they draw as emoji.
    static const QStringList list{
        QStringLiteral("🔥"),
        QStringLiteral("⭐"),
        QStringLiteral("💎"),
        QStringLiteral("👑"),
        QStringLiteral("🚀"),
        QStringLiteral("💜"),
        QStringLiteral("💙"),
        QStringLiteral("💚"),
        QStringLiteral("🖤"),
        QStringLiteral("\u2764\uFE0F"),
        QStringLiteral("⚡"),
        QStringLiteral("🌙"),
        QStringLiteral("\u2600\uFE0F"),
        QStringLiteral("🌸"),
        QStringLiteral("🍀"),
        QStringLiteral("🎮"),
        QStringLiteral("🎧"),
        QString::fromUcs4(U"\U0001F3CB\uFE0F"),
        QStringLiteral("🏊"),
        QStringLiteral("⚽"),
        QStringLiteral("🎯"),
        QStringLiteral("💻"),
        QStringLiteral("📚"),
        QStringLiteral("\u2708\uFE0F"),
        QStringLiteral("😎"),
        QStringLiteral("🤖"),
        QStringLiteral("👻"),
        QStringLiteral("🦊"),
        QStringLiteral("🐺"),
        QStringLiteral("🐉"),
        QStringLiteral("🍕"),
        QStringLiteral("☕"),
        QStringLiteral("🎉"),
        QStringLiteral("💤"),
        QStringLiteral("🧠"),
        QStringLiteral("🛸"),
    };
    return list;
}

EmojiStatusPicker::EmojiStatusPicker(QWidget* parent)
    : QWidget(parent)
    , m_dim(new AnimatedValue(this, 1, 200, QEasingCurve::OutCubic)) {
    setObjectName(QStringLiteral("emojiStatusPicker"));
    QList<QWidget*> items;
    for (const QString& value : QStringList{QString()} + statuses()) {
        auto* cell = new Cell(value, this);
        cell->setTapAction([this, value] { setStatus(value); });
        m_cells << cell;
        items << cell;
    }
    m_grid = new WrapRow(items, kGap, this, WrapRow::Align::Grid);
    connect(m_dim, &AnimatedValue::changed, this, [this] {
        for (Cell* cell : std::as_const(m_cells))
            cell->update();
    });
    connect(&AppState::instance(), &AppState::sessionChanged, this, &EmojiStatusPicker::showCurrent);
    connect(&AppState::instance(), &AppState::lookChanged, this, [this] { update(); });
    showCurrent();
}

std::optional<QString> EmojiStatusPicker::markedStatus() const {
    for (Cell* cell : m_cells)
        if (cell->isMarked()) return cell->value();
    return std::nullopt;
}

double EmojiStatusPicker::drawnOpacity() const {
    return m_dim->value();
}

int EmojiStatusPicker::heightForWidth(int width) const {
    return m_grid->heightForWidth(width - 2 * kPadding) + 2 * kPadding;
}

QSize EmojiStatusPicker::sizeHint() const {
    return QSize(360, heightForWidth(360));
}

QSize EmojiStatusPicker::minimumSizeHint() const {
    // The height follows the width through heightForWidth; a one-column height here would be kept as
    // the minimum by a page's layout and leave a screen of empty space below the grid.
    return QSize(kCell + 2 * kPadding, heightForWidth(360));
}

void EmojiStatusPicker::resizeEvent(QResizeEvent*) {
    m_grid->setGeometry(rect().adjusted(kPadding, kPadding, -kPadding, -kPadding));
}

void EmojiStatusPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    p.setPen(Qt::NoPen);
    p.setBrush(cardColor());
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void EmojiStatusPicker::showCurrent() {
    // A status set elsewhere that is not one of ours marks nothing.
    const QString current = AppState::instance().emojiStatus().value_or(QString());
    for (Cell* cell : std::as_const(m_cells))
        cell->setMarked(cell->value() == current);
}

void EmojiStatusPicker::setStatus(const QString& value) {
    if (m_busy) return;
    if (!AppState::instance().isPremium()) {
        premiumGate(this, QStringLiteral("Эмодзи-статус"));
        return;
    }
    fireAndForget(save(value));
}

QCoro::Task<> EmojiStatusPicker::save(QString value) {
    QPointer<EmojiStatusPicker> self(this);
    setBusy(true);
    const auto saved = co_await attempt(sendStatus(this, value));
    if (!self) co_return;
    if (!saved) toast(this, saved.error(), true);
    setBusy(false);
}

void EmojiStatusPicker::setBusy(bool busy) {
    m_busy = busy;
    m_dim->setTarget(busy ? 0.5 : 1);
    update();
}
