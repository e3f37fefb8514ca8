// The bar above the message list that shows the pinned message: a tap jumps to it, the pin button
// unpins it where the user may, the cross hides the bar until the pin changes.
#pragma once

#include "ui/motion.h"

#include <QString>
#include <functional>

class IconButton;
class TextLabel;

class PinnedBanner : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    struct Actions {
        std::function<void()> onTap, onUnpin, onHide;
    };
    explicit PinnedBanner(Actions actions, QWidget* parent = nullptr);

    void setPinned(const QString& preview, bool canUnpin);
    QString preview() const;
    IconButton* unpinButton() const { return m_unpin; }
    IconButton* hideButton() const { return m_hide; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions m_actions;
    bool m_canUnpin = false;
    TextLabel* m_preview = nullptr;
    IconButton* m_unpin = nullptr;
    IconButton* m_hide = nullptr;
};
