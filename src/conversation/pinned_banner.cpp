/*
 * Lays out a fixed-height pressable strip with a caption, a one-line preview and two icon buttons,
 * and paints the card and accent stripe behind them. The callbacks are given once at construction,
 * while setPinned swaps the preview and the right to unpin as the pin changes.
 */
#include "conversation/pinned_banner.h"
#include "conversation/chat_header.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

PinnedBanner::PinnedBanner(Actions actions, QWidget* parent)
    : Pressable(parent)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("pinnedBanner"));
    setPressScale(1);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Read from m_actions, because the actions parameter has been moved from by now.
    setTapAction(m_actions.onTap);
    setLongPressAction([this] {
        // The right is checked when the press happens, since setPinned may change it after this
        // handler is installed.
        if (m_canUnpin && m_actions.onUnpin) m_actions.onUnpin();
    });
    auto* row = new QHBoxLayout(this);
    // The left margin clears the painted stripe: 14 px inset, 3 px stripe and 10 px gap. It must
    // change together with the rectangle in paintEvent.
    row->setContentsMargins(14 + 3 + 10, 6, 8, 6);
    row->setSpacing(4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new TextLabel(QStringLiteral("Закреплённое сообщение"),
                                   {.size = 12.5, .weight = 700, .role = TextRole::Accent, .maxLines = 1},
                                   this));
    m_preview = new TextLabel(QString(), {.size = 13.5, .role = TextRole::Subtle, .maxLines = 1}, this);
    m_preview->setObjectName(QStringLiteral("pinnedPreview"));
    texts->addWidget(m_preview);
    row->addLayout(texts, 1);
    m_unpin = new IconButton(bold(icons::pushPin), m_actions.onUnpin, 19, this);
    m_unpin->setObjectName(QStringLiteral("unpinButton"));
    m_unpin->setToolTip(QStringLiteral("Открепить"));
    m_unpin->setColor(subtleText());
    row->addWidget(m_unpin);
    m_hide = new IconButton(bold(icons::x), m_actions.onHide, 20, this);
    m_hide->setObjectName(QStringLiteral("hidePinButton"));
    m_hide->setToolTip(QStringLiteral("Скрыть"));
    m_hide->setColor(subtleText());
    row->addWidget(m_hide);
}

void PinnedBanner::setPinned(const QString& preview, bool canUnpin) {
    m_preview->setText(preview);
    m_canUnpin = canUnpin;
    m_unpin->setVisible(canUnpin);
}

QString PinnedBanner::preview() const {
    return m_preview->text();
}

void PinnedBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), cardColor());
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor());
    // Centred in the height: at 56 px the stripe runs from y 11 to 45.
    p.drawRoundedRect(QRectF(14, (height() - 34) / 2.0, 3, 34), 3, 3);
}
