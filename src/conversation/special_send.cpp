/*
 * Builds a bottom sheet whose result is a plain string, and waits for it in a coroutine. The
 * builder stacks a bubble preview, a grid of effect tiles and two settings rows; a tap on a tile
 * or row closes the sheet with its own string, which becomes the coroutine's result. The effect
 * prefix keeps an effect's id from being mistaken for the silent or capsule result. The preview
 * and the tiles paint themselves and hold copies of their data, so they do not depend on the
 * caller's text or on the effect list.
 */
#include "conversation/special_send.h"

#include "media/message_media.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QRgb kGold = 0xFFF5B82E;
constexpr int kPreviewMaxWidth = 260;

// The text as the user's own bubble will show it, at most three lines.
class TextPreview : public QWidget {
public:
    explicit TextPreview(const QString& text)
        : m_text(text) {
        setObjectName(QStringLiteral("specialPreview"));
    }
    bool hasHeightForWidth() const override { return true; }
    // The given width is ignored because the text wraps at the fixed width set in box(). The 20 is
    // the bubble's padding, 10 above and 10 below the text, and the 8 is the margin of 4 above and
    // below the bubble; paintEvent uses the same numbers, so they must change together.
    int heightForWidth(int) const override { return int(box().height()) + 20 + 8; }
    QSize sizeHint() const override { return {kPreviewMaxWidth, heightForWidth(kPreviewMaxWidth)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextBox text = box();
        // The bubble hugs its text and sits 16 from the right edge. In a widget 300 wide, a text
        // 100 wide gives a bubble of 128 whose left edge is at 300 - 16 - 128 = 156.
        const double w = text.naturalWidth() + 28;
        const QRectF bubble(width() - 16 - w, 4, w, text.height() + 20);
        paintBox(p, bubble, myBubbleDecoration(Corners::all(bubbleRadiusEff())));
        text.paint(p, bubble.topLeft() + QPointF(14, 10), Qt::white);
    }

private:
    // Subtracting the side padding of 14 + 14 here keeps the whole bubble within kPreviewMaxWidth.
    TextBox box() const { return TextBox(m_text, uiFont(15), kPreviewMaxWidth - 28, 3); }
    QString m_text;
};

// One effect: its emoji above its label; a gold mark on premium ones.
class EffectTile : public Pressable {
public:
    EffectTile(const media::Fx& fx, std::function<void()> onTap)
        : m_fx(fx) {
        setObjectName(QStringLiteral("fx-") + fx.id);
        setTapAction(std::move(onTap));
        setFixedHeight(74);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        paintBox(p, r,
                 BoxDecoration{.fill = {withAlpha(subtleText(), isHovered() ? 0.14 : 0.08)},
                               .corners = Corners::all(16)});
        QFont emoji = uiFont(26);
        // The interface family stays first and the emoji family serves as a fallback for glyphs it
        // lacks.
        emoji.setFamilies({emoji.family(), QStringLiteral("Noto Color Emoji")});
        p.setFont(emoji);
        p.setPen(Theme::current().onSurface);
        p.drawText(QRectF(r.left(), r.top() + 6, r.width(), 36), Qt::AlignCenter, m_fx.emoji);
        p.setFont(uiFont(11.5, 600));
        p.setPen(subtleText());
        // The label is shortened to the same width it is drawn in, so a long one ends in an
        // ellipsis instead of being cut at both sides by the centring.
        p.drawText(QRectF(r.left() + 2, r.top() + 44, r.width() - 4, 20), Qt::AlignCenter,
                   QFontMetricsF(p.font()).elidedText(m_fx.label, Qt::ElideRight, r.width() - 4));
        if (m_fx.premium)
            paintGlyph(p, QRectF(r.right() - 20, r.top() + 4, 16, 16), fill(icons::star),
                       QColor::fromRgba(kGold), 14);
    }

private:
    media::Fx m_fx;
};

} // namespace

QCoro::Task<std::optional<QString>> showSpecialSendSheet(QWidget* context, QString text) {
    // The builder takes its own copy of the text, and as a local of the coroutine it stays alive
    // until the sheet is done.
    const SheetBuilder build = [text](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("specialSendSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(14, 4, 14, 12);
        column->setSpacing(8);
        column->addWidget(new TextPreview(text));
        column->addWidget(new SectionLabel(QStringLiteral("Эффект при получении")));
        auto* grid = new QGridLayout;
        grid->setSpacing(4);
        const QList<media::Fx>& all = media::effects();
        for (int i = 0; i < all.size(); ++i) {
            // Built outside the lambda and captured by value, since the loop index is gone when
            // the tile is tapped.
            const QString result = kSpecialEffectPrefix + all.at(i).id;
            // Four tiles to a row, filled from the left: index 5 lands in row 1, column 1.
            grid->addWidget(new EffectTile(all.at(i), [sheet, result] { sheet->closeWith(result); }), i / 4,
                            i % 4);
        }
        column->addLayout(grid);
        auto* silent =
            new SettingsTile(bold(icons::bellSlash), QStringLiteral("Отправить без звука"),
                             SettingsTile::Options{.subtitle = QStringLiteral("Придёт без уведомления"),
                                                   .onTap = [sheet] { sheet->closeWith(kSpecialSilent); },
                                                   .chevron = false});
        silent->setObjectName(QStringLiteral("silentRow"));
        auto* capsule = new SettingsTile(
            bold(icons::timer), QStringLiteral("Капсула времени"),
            SettingsTile::Options{.subtitle = QStringLiteral("Откроется только в выбранный момент"),
                                  .onTap = [sheet] { sheet->closeWith(kSpecialCapsule); },
                                  .chevron = true});
        capsule->setObjectName(QStringLiteral("capsuleRow"));
        column->addWidget(new SectionCard({silent, capsule}));
        return box;
    };
    co_return co_await showAppSheet<QString>(context, build, true);
}
