/*
 * Lays out a row of icon buttons around a count label and turns taps into signals, so forwarding,
 * deleting and leaving selection mode are left to whoever listens. refresh takes in the current
 * selection, keeps the messages and decides which actions are offered. Copying is the one action
 * carried out here: it reads the list kept by the last refresh and then asks for selection mode to
 * end.
 */
#include "conversation/selection_bar.h"
#include "conversation/chat_header.h"
#include "conversation/chat_screen.h"
#include "conversation/forward_picker.h"
#include "conversation/message_actions.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>

SelectionBar::SelectionBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("selectionBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 4, 0);
    row->setSpacing(2);
    auto* close = new IconButton(
        bold(icons::x), [this] { Q_EMIT closeRequested(); }, 22, this);
    close->setObjectName(QStringLiteral("selectionClose"));
    close->setToolTip(QStringLiteral("Отменить выбор"));
    row->addWidget(close);
    m_count = new TextLabel(QString(), {.size = 17, .weight = 700, .maxLines = 1}, this);
    m_count->setObjectName(QStringLiteral("selectionCount"));
    row->addWidget(m_count, 1, Qt::AlignVCenter);
    m_copy = new IconButton(
        bold(icons::copy), [this] { copy(); }, 22, this);
    m_copy->setObjectName(QStringLiteral("selectionCopy"));
    m_copy->setToolTip(QStringLiteral("Копировать"));
    row->addWidget(m_copy);
    m_forward = new IconButton(
        bold(icons::share), [this] { Q_EMIT forwardRequested(); }, 22, this);
    m_forward->setObjectName(QStringLiteral("selectionForward"));
    m_forward->setToolTip(QStringLiteral("Переслать"));
    row->addWidget(m_forward);
    m_delete = new IconButton(
        bold(icons::trash), [this] { Q_EMIT deleteRequested(); }, 22, this);
    m_delete->setObjectName(QStringLiteral("selectionDelete"));
    m_delete->setToolTip(QStringLiteral("Удалить"));
    m_delete->setColor(QColor::fromRgba(kDeleteRed));
    row->addWidget(m_delete);
}

// The two arguments can differ, since selected also counts ids whose messages are not loaded: with
// 5 ids and 3 loaded messages the label says 5, while the buttons go by the 3.
void SelectionBar::refresh(const QList<Message>& chosen, int selected) {
    m_chosen = chosen;
    const QString count = QStringLiteral("Выбрано: %1").arg(selected);
    // The fade runs only when the number changes, so a refresh with the same count does not
    // flicker.
    if (count != m_count->text()) {
        m_count->setText(count);
        fadeInChanged(m_count, 160);
    }
    // Starting from the emptiness test keeps copy hidden for an empty list, which the loop alone
    // would leave as true. A single message of another kind, or one still unopened, hides copy for
    // the whole selection.
    bool allText = !chosen.isEmpty();
    for (const Message& m : chosen)
        allText = allText && m.kind == QLatin1StringView("text") && !m.unopened();
    m_copy->setVisible(allText);
    m_forward->setEnabled(!chosen.isEmpty());
    m_delete->setEnabled(!chosen.isEmpty());
}

void SelectionBar::copy() {
    QStringList texts;
    // No check of the kind is needed here, because refresh shows the button only when every chosen
    // message is opened text.
    for (const Message& m : m_chosen)
        texts << m.text;
    QGuiApplication::clipboard()->setText(texts.join(QStringLiteral("\n\n")));
    toast(this, QStringLiteral("Скопировано"), false, bold(icons::copy));
    Q_EMIT closeRequested();
}
