/*
 * Builds the panel that offers emoji and, when a GIF action is given, a second tab with a GIF
 * search. The constructor makes the tab row and an empty body, and setGifTab then fills that body,
 * both for the first view and on later switches. Switching throws the former content away and
 * builds the other, so at most one of the two grids is held at a time. Taps travel back through
 * the two callbacks given at construction.
 */
#include "conversation/emoji_panel.h"

#include "conversation/gif_grid.h"
#include "ui/fonts.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QFont emojiFont(double px) {
    QFont font = uiFont(px);
    // The colour font comes first so that emoji are drawn from it; the normal interface family
    // stays behind it as the fallback.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    return font;
}

// One emoji, large, with a soft tint while pressed.
class EmojiCell : public Pressable {
public:
    EmojiCell(QString emoji, std::function<void()> onTap)
        : Pressable(nullptr)
        , m_emoji(std::move(emoji)) {
        setPressScale(0.9);
        setTapAction(std::move(onTap));
        setFixedHeight(44);
    }
    QString emoji() const { return m_emoji; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isPressed()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(accentColor(), 0.15));
            // A circle 40 px across leaves 2 px above and below in the 44 px cell.
            p.drawEllipse(QRectF(rect()).center(), 20, 20);
        }
        p.setFont(emojiFont(26));
        p.drawText(rect(), Qt::AlignCenter, m_emoji);
    }

private:
    QString m_emoji;
};

// "Эмодзи" or "GIF": tinted with the accent while selected.
class PanelTab : public Pressable {
public:
    PanelTab(QString label, std::function<void()> onTap)
        : Pressable(nullptr)
        , m_label(std::move(label)) {
        setTapAction(std::move(onTap));
        setFixedHeight(34);
        setObjectName(QStringLiteral("tab-") + m_label);
        m_value = new AnimatedValue(this, 0, 180, QEasingCurve::OutCubic);
    }
    void setSelected(bool selected) { m_value->setTarget(selected ? 1 : 0); }
    bool selected() const { return m_value->value() > 0.5; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Runs from 0 (not selected) to 1 (selected) over 180 ms. Halfway, at 0.5, the fill has an
        // opacity of 0.075 and the text colour lies midway between the subtle one and the accent.
        const double t = m_value->value();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accentColor(), 0.15 * t));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
        p.setFont(uiFont(14, 700));
        const QColor off = subtleText();
        const QColor on = accentColor();
        p.setPen(QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t,
                                  off.greenF() + (on.greenF() - off.greenF()) * t,
                                  off.blueF() + (on.blueF() - off.blueF()) * t));
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    AnimatedValue* m_value;
};

} // namespace

const QStringList& EmojiPanel::emoji() {
    // Split on spaces and not by character, because some entries, such as a heart with its
    // variation selector, are several code points long. The pieces of the literal join into one
    // string, so each piece but the last must end with a space, or two emoji would merge into one
    // cell. The list is built on the first call and shared afterwards.
    static const QStringList list =
        QStringLiteral(
            "😀 😃 😄 😁 😆 😅 😂 🤣 🙂 🙃 😉 😊 😇 🥰 😍 🤩 😘 😗 😚 😙 😋 😛 😜 🤪 😝 🤑 🤗 🤭 🤫 "
            "🤔 "
            "🤐 😐 😴 "
            "😌 😔 😪 🤤 😷 🤒 🤕 🥳 🥺 😎 🤓 🧐 😏 😒 🙄 😬 😥 😮 😯 😲 😳 🥵 🥶 😱 😨 😰 😢 😭 😤 "
            "😡 "
            "🤬 "
            "👍 👎 👌 🤙 ✌️ 🤞 🫶 🙏 👏 🙌 💪 🫡 👀 🔥 💯 ✨ ⚡ 🎉 🎂 ❤️ 🧡 💛 💚 💙 💜 🖤 🤍 💔 💕 "
            "💦 "
            "⭐ "
            "🌚 🍕 🍔 🍟 ☕ 🍺 🎮 ⚽ 🏀 🚗 ✈️ 🎧 🎸 💰 📎 📍 ✅ ❌ 💤")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return list;
}

EmojiPanel::EmojiPanel(std::function<void(const QString&)> onEmoji, std::function<void(const QString&)> onGif,
                       QWidget* parent)
    : QWidget(parent)
    , m_onEmoji(std::move(onEmoji))
    , m_onGif(std::move(onGif)) {
    setObjectName(QStringLiteral("emojiPanel"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    QPointer<EmojiPanel> self(this);
    if (m_onGif) {
        m_tabs = new QWidget;
        auto* row = new QHBoxLayout(m_tabs);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(8);
        auto* emojiTab = new PanelTab(QStringLiteral("Эмодзи"), [self] {
            if (self) self->setGifTab(false);
        });
        auto* gifTab = new PanelTab(QStringLiteral("GIF"), [self] {
            if (self) self->setGifTab(true);
        });
        row->addWidget(emojiTab, 1);
        row->addWidget(gifTab, 1);
        column->addWidget(m_tabs);
    }
    m_body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    // Comes last because it fills the layout of the body and marks the tabs made above.
    setGifTab(false);
}

void EmojiPanel::setGifTab(bool gif) {
    // Without a GIF action a request for the GIF tab falls back to the emoji, so the GIF grid is
    // not built with an empty callback.
    m_gifTab = gif && m_onGif;
    if (m_tabs) {
        // PanelTab has no Q_OBJECT of its own, so the search goes by its base class. The cast
        // below holds as long as the tab row contains no other kind of Pressable.
        const QList<Pressable*> tabs = m_tabs->findChildren<Pressable*>();
        for (Pressable* tab : tabs)
            static_cast<PanelTab*>(tab)->setSelected((tab->objectName() == QLatin1String("tab-GIF")) ==
                                                     m_gifTab);
    }
    QLayout* layout = m_body->layout();
    // An item taken from the layout belongs to the caller and is deleted here. Its widget is a
    // separate object and goes later, from the event loop, so an event still running inside it can
    // finish.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // Both are cleared before one is set again, so the accessors do not return a grid that is
    // about to be deleted.
    m_emojiGrid = nullptr;
    m_gifGrid = nullptr;
    if (m_gifTab) {
        // Made afresh each time: the tab starts over with an empty search.
        m_gifGrid = new GifGrid(m_onGif);
        layout->addWidget(m_gifGrid);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("emojiGrid"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    styleScrollArea(scroll);
    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(8, 4, 8, 8);
    cells->setSpacing(0);
    const QStringList& list = emoji();
    QPointer<EmojiPanel> self(this);
    for (int i = 0; i < list.size(); ++i) {
        // A copy, which the tap action keeps for itself. The cell's place follows from the index:
        // with eight columns, number 10 lands in row 1, column 2, both counted from zero.
        const QString e = list.at(i);
        cells->addWidget(new EmojiCell(e,
                                       [self, e] {
                                           if (self && self->m_onEmoji) self->m_onEmoji(e);
                                       }),
                         i / kColumns, i % kColumns);
    }
    scroll->setWidget(grid);
    // Must follow setWidget, which turns the background fill on; the card colour painted by the
    // panel would be hidden otherwise.
    grid->setAutoFillBackground(false);
    layout->addWidget(scroll);
    m_emojiGrid = scroll;
}

void EmojiPanel::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), cardColor());
}
