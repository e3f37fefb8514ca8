// What the bottom of a conversation shows when the user cannot write: the join button, a notice, the
// unblock or notification button; and the rule that picks it from the chat's facts.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"

#include <QString>
#include <QWidget>
#include <functional>

class PrimaryButton;

struct BottomFacts {
    bool isMember = true;
    bool isChannel = false;
    bool peerDeleted = false;
    bool isDirect = false;
    bool blockedByMe = false;
    bool isBot = false;
    bool canSend = true;
    bool muted = false;
};

enum class BottomRow {
    Subscribe,
    JoinGroup,
    Deleted,
    RestartBot,
    Unblock,
    Composer,
    AdminsOnly,
    Mute,
    Unmute
};

// First match wins, in the order of the enum.
BottomRow bottomRowFor(const BottomFacts& facts);

struct BottomRowLook {
    QString label;
    Glyph icon;
    enum class Form { Primary, Flat, Info } form;
};
// Label, icon and form of every row but the composer.
BottomRowLook bottomRowLook(BottomRow row);

// A full-width action: the main button (with its spinner while busy), or the flat accent bar.
class BottomAction : public QWidget {
    Q_OBJECT
public:
    BottomAction(const QString& label, Glyph icon, std::function<void()> action, bool busy, bool flat,
                 QWidget* parent = nullptr);

    QString label() const { return m_label; }
    bool flat() const { return m_flat; }
    bool busy() const;
    // Runs the action as a tap would.
    void trigger();

private:
    QString m_label;
    bool m_flat;
    std::function<void()> m_action;
    PrimaryButton* m_button = nullptr;
    Pressable* m_bar = nullptr;
};

// A notice in the subtle colour on a card-coloured box.
class BottomInfo : public QWidget {
    Q_OBJECT
public:
    BottomInfo(const QString& label, Glyph icon, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    Glyph m_icon;
};
