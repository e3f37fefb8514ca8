/*
 * Builds the frame that sign-in pages derive from and the small controls they place in it. The
 * page constructor stacks an optional app bar over a scroll area; a derived page then fills the
 * area's column or swaps it for a body of its own. Code that has waited for something asks
 * isPageOpen whether its page still sits on the navigator before touching it. The text button and
 * the hint card paint themselves, so the room they reserve has to agree with what their paint
 * events draw.
 */
#include "auth/auth_page.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/painting.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

// A null pointer counts as a closed page, so a QPointer whose page has been deleted can be passed
// as it is. The const_cast changes nothing on the page: contains only compares pointers.
bool isPageOpen(const QWidget* page) {
    if (!page) return false;
    const Navigator* nav = Navigator::of(page);
    return nav && nav->pages().contains(const_cast<QWidget*>(page));
}

// ------------------------------------------------------------------ page

AuthPage::AuthPage(bool withAppBar, const QString& title, int sideMargin, QWidget* parent)
    : Page(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (withAppBar) {
        m_appBar = new QWidget(this);
        m_appBar->setObjectName(QStringLiteral("appBar"));
        m_appBar->setFixedHeight(kAppBarHeight);
        auto* bar = new QHBoxLayout(m_appBar);
        bar->setContentsMargins(8, 0, 16, 0);
        bar->setSpacing(4);
        auto* back = new IconButton(
            bold(icons::arrowLeft), [this] { goBack(); }, 22, m_appBar);
        back->setObjectName(QStringLiteral("backButton"));
        back->setAccessibleName(QStringLiteral("Назад"));
        bar->addWidget(back);
        if (!title.isEmpty()) {
            const TextStyle style = Theme::current().appBarTitle;
            auto* label = new TextLabel(title, {.size = fontPixels(style.font), .weight = 700, .maxLines = 1},
                                        m_appBar);
            label->setObjectName(QStringLiteral("appBarTitle"));
            bar->addWidget(label, 1, Qt::AlignVCenter);
        }
        // Without a title this stretch is what keeps the back button at the left; a title label
        // has stretch 1 and takes the free width itself.
        bar->addStretch();
        outer->addWidget(m_appBar);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(sideMargin, 0, sideMargin, 24);
    m_column->setSpacing(0);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
}

// QScrollArea deletes the widget it held when it is given another, and the column goes with it.
// Hence the null: after this call column() has nothing to offer.
void AuthPage::setBody(QWidget* body) {
    m_scroll->setWidget(body);
    m_column = nullptr;
}

void AuthPage::goBack() {
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
}

// ------------------------------------------------------------------ text button

AuthTextButton::AuthTextButton(const QString& label, std::function<void()> onTap, std::optional<Glyph> icon,
                               QWidget* parent)
    : Pressable(parent)
    , m_label(label)
    , m_icon(icon) {
    setTapAction(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    followLook(this);
}

void AuthTextButton::setWeight(int weight) {
    m_weight = weight;
    // The label's width depends on its weight, so the layout has to ask for the size hint again; a
    // repaint alone could cut the text.
    updateGeometry();
    update();
}

void AuthTextButton::setSize(double size) {
    m_size = size;
    updateGeometry();
    update();
}

QFont AuthTextButton::labelFont() const {
    return uiFont(m_size, m_weight);
}

// The text with 8 on either side, plus the icon and its gap if there is one. At size 14 the icon
// is 18 and the gap 6, so the width is the text + 24 + 16, rounded up. paintEvent repeats these
// numbers, so change both together.
QSize AuthTextButton::sizeHint() const {
    const double iconPart = m_icon ? m_size + 4 + 6 : 0;
    const double w = textWidth(m_label, labelFont()) + iconPart + 16;
    return {int(std::ceil(w)), 36};
}

void AuthTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    if (isHovered() || isPressed()) {
        QColor tint = accent;
        tint.setAlphaF(isPressed() ? 0.14 : 0.08);
        p.fillPath(roundedPath(QRectF(rect()), Corners::all(Theme::current().radii.textButton)), tint);
    }
    double x = 8;
    if (m_icon) {
        const double iconSize = m_size + 4;
        paintGlyph(p, QRectF(x, (height() - iconSize) / 2, iconSize, iconSize), *m_icon, accent, iconSize);
        x += iconSize + 6;
    }
    p.setFont(labelFont());
    p.setPen(accent);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

// ------------------------------------------------------------------ spinner

Spinner* authSpinner(double size) {
    // The padding goes on both sides of the arc: a size of 20 gives an arc of 16 and 2 + 2 around
    // it.
    return new Spinner({.size = size - 4, .lineWidth = 2.4, .padding = 2});
}

// ------------------------------------------------------------------ hint card

HintCard::HintCard(Glyph icon, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    // An empty box that keeps the icon's place in the row; the card paints the icon into it.
    m_iconBox = new QWidget(this);
    m_iconBox->setFixedSize(20, 20);
    row->addWidget(m_iconBox, 0, Qt::AlignTop);
    m_text = new TextLabel(text, {.size = 13, .role = TextRole::Subtle, .height = 1.4}, this);
    row->addWidget(m_text, 1);
    followLook(this);
}

QString HintCard::text() const {
    return m_text->text();
}

void HintCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(QRectF(rect()), Corners::all(18)), cardColor());
    // The box is a direct child, so its geometry is already in the card's coordinates, and the
    // layout alone decides where the icon lands.
    paintGlyph(p, QRectF(m_iconBox->geometry()), m_icon, subtleText(), 18);
}
