// The question the console asks before an action that costs someone something: what it says, and
// answering it as a person would.
#pragma once

#include "overlay_probe.h"
#include "test_support.h"

#include <QTest>

// The open dialog nearest the top (the message bar is never one), or null.
inline DialogCard* shownQuestion(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    if (!host) return nullptr;
    const QList<OverlayEntry*> open = host->entries();
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if (auto* card = (*it)->findChild<DialogCard*>()) return card;
    return nullptr;
}

// Waits for a dialog; its title and body a line apart, or an empty text when none came.
inline QString askedQuestion(QWidget* anywhere) {
    testsupport::waitUntil([anywhere] { return shownQuestion(anywhere) != nullptr; }, 5000);
    DialogCard* card = shownQuestion(anywhere);
    if (!card) return {};
    return card->title() + QLatin1Char('\n') + (card->bodyLabel() ? card->bodyLabel()->text() : QString());
}

// Presses the shown dialog's action with that label; false when there is none.
inline bool answerQuestion(QWidget* anywhere, const QString& label) {
    DialogCard* card = shownQuestion(anywhere);
    if (!card) return false;
    for (DialogAction* action : card->actions()) {
        if (action->label() != label) continue;
        QTest::mouseClick(action, Qt::LeftButton, Qt::NoModifier, action->rect().center());
        return true;
    }
    return false;
}
