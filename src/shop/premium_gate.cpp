/*
 * Opens a premium sheet whose content is made by a builder lambda; the lambda receives the sheet
 * itself, so the button inside can close it. The opening function returns nothing, and what
 * happens next depends on that button: it closes the sheet, then pushes a new premium page on the
 * navigator found from the calling widget. That widget is held weakly, because it may be gone by
 * the time of the tap.
 */
#include "shop/premium_gate.h"

#include "shop/premium_screen.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr Glyph kGateMark = fill(icons::star);

// The premium mark, white on a circle of the premium gradient.
class PremiumGateBadge : public QWidget {
public:
    static constexpr int kCircle = 70;

    PremiumGateBadge() {
        setObjectName(QStringLiteral("premiumGateBadge"));
        setFixedSize(kCircle, kCircle);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(premiumGradient(circle));
        p.drawEllipse(circle);
        paintGlyph(p, circle, kGateMark, Qt::white, 40);
    }
};

} // namespace

const QString& premiumGatePerks() {
    static const QString line = QStringLiteral(
        "Премиум-темы, стили сообщений, шрифты, анимации, живые обои, эмодзи-статус и видео-обложка "
        "профиля.");
    return line;
}

void premiumGate(QWidget* context, const QString& feature) {
    QPointer<QWidget> caller(context);
    // Composed outside the builder, which keeps its own copy and so does not depend on how long
    // `feature` lives.
    const QString heading = feature + QStringLiteral(" — в Premium");
    const SheetBuilder build = [heading, caller](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("premiumGate"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(22, 10, 22, 16);
        column->setSpacing(0);
        column->addWidget(new PremiumGateBadge, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto* title = new TextLabel(heading, TextLook{.size = 19, .weight = 800, .align = Qt::AlignCenter});
        title->setObjectName(QStringLiteral("premiumGateTitle"));
        column->addWidget(title);
        column->addSpacing(8);
        auto* perks = new TextLabel(
            premiumGatePerks(),
            TextLook{.size = 14, .role = TextRole::Subtle, .height = 1.4, .align = Qt::AlignCenter});
        perks->setObjectName(QStringLiteral("premiumGatePerks"));
        column->addWidget(perks);
        column->addSpacing(20);
        // A second tap while the sheet closes opens nothing more.
        auto used = std::make_shared<bool>(false);
        auto* more = new PrimaryButton(QStringLiteral("Узнать о Premium"), [sheet, caller, used] {
            // The flag is behind a shared pointer because a lambda's own copy would be const, and
            // copies of the callback must all see the same value.
            if (*used) return;
            *used = true;
            sheet->closeWith(true);
            // With the caller gone the sheet still closes, but there is no navigator to look up
            // and no page is made.
            if (!caller) return;
            if (Navigator* nav = Navigator::of(caller)) nav->push(new PremiumScreen());
        });
        more->setObjectName(QStringLiteral("premiumGateMore"));
        more->setIcon(kGateMark);
        more->setGradient(premiumGradientColors());
        column->addWidget(more);
        return box;
    };
    openAppSheet(context, build);
}
