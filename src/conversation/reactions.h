// The quick reactions of the message action sheet.
#pragma once

#include "ui/motion.h"

#include <QString>
#include <QStringList>
#include <functional>

// In the sheet's order.
const QStringList& quickReactions();

// One emoji in a 48 px circle, tinted with the accent while it is the user's reaction.
class ReactionPick : public Pressable {
    Q_OBJECT
public:
    ReactionPick(const QString& emoji, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    QString emoji() const { return m_emoji; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {52, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_emoji;
    bool m_selected;
};
