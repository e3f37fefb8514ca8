#include "shop/premium_gate.h"

#include "shop/premium_screen.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kGold = 0xFFF5B82E;

const QStringList& perks() {
    static const QStringList list{
        QStringLiteral("Все эффекты сообщений"),
        QStringLiteral("До 10 закреплённых чатов"),
        QStringLiteral("Особые рамки и эффекты профиля"),
        QStringLiteral("Значок Premium рядом с именем"),
    };
    return list;
}

class PerkRow : public QWidget {
public:
    explicit PerkRow(const QString& text)
        : m_text(text) {
        setFixedHeight(34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlyph(p, QRectF(0, 0, 24, height()), fill(icons::star), QColor::fromRgba(kGold), 18);
        p.setFont(uiFont(14.5, 500));
        p.setPen(Theme::current().onSurface);
        p.drawText(rect().adjusted(34, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

} // namespace

void premiumGate(QWidget* context, const QString& feature) {
    QPointer<QWidget> page(context);
    const QString heading = feature + QStringLiteral(" — в Premium");
    const SheetBuilder build = [heading, page](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("premiumGate"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(22, 8, 22, 16);
        column->setSpacing(6);
        auto* title = new TextLabel(heading, TextLook{.size = 19, .weight = 800, .align = Qt::AlignCenter});
        title->setObjectName(QStringLiteral("premiumGateTitle"));
        column->addWidget(title);
        column->addSpacing(8);
        for (const QString& perk : perks())
            column->addWidget(new PerkRow(perk));
        column->addSpacing(12);
        auto* more = new PrimaryButton(QStringLiteral("Узнать о Premium"), [sheet, page] {
            sheet->closeWith(true);
            if (!page) return;
            if (Navigator* nav = Navigator::of(page)) nav->push(new PremiumScreen());
        });
        more->setObjectName(QStringLiteral("premiumGateMore"));
        column->addWidget(more);
        return box;
    };
    openAppSheet(context, build);
}
