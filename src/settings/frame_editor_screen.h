// The editor of the own chat-list frame or bubble outline, and the small style previews and the
// style-choice handler the appearance page places in its frame strips.
#pragma once

#include "core/look_options.h"
#include "ui/customization.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QRgb>
#include <functional>
#include <optional>

class DialogAction;
class FramedBox;
class PrimaryButton;
class SwitchTile;
class ValueSlider;

class FrameEditorScreen : public SectionPage {
    Q_OBJECT
public:
    // Opens a colour picker over the page and gives the chosen colour, or nothing.
    using ColourPicker =
        std::function<QCoro::Task<std::optional<QRgb>>(QWidget* context, QRgb initial, QString title)>;
    static constexpr int kPresetCount = 9;

    // `bubbles`: the bubble outline is edited first, else the chat-list frame.
    explicit FrameEditorScreen(bool bubbles, QWidget* parent = nullptr);

    // The colour pair of a preset circle; the first follows the accent in force.
    static QPair<QRgb, QRgb> presetPair(int index);

    // The picker the colour swatches open (the colour picker sheet unless replaced).
    void setColourPicker(ColourPicker picker);

    bool editsBubbles() const { return m_bubbles; }
    // The working record of a target, and the one on screen.
    const FrameCustom& working(bool bubbles) const { return bubbles ? m_bubble : m_chat; }
    const FrameCustom& current() const { return working(m_bubbles); }

    // Shows the other target; the working records stay as they are.
    void setTarget(bool bubbles);

    // ---- what a person sees and presses ----
    QWidget* targetSegment(bool bubbles) const;
    QWidget* preset(int index) const;
    bool presetSelected(int index) const;
    QWidget* swatch(bool second) const { return second ? m_second : m_first; }
    SwitchTile* twoColorsSwitch() const { return m_twoColors; }
    SwitchTile* animatedSwitch() const { return m_animated; }
    ValueSlider* widthSlider() const { return m_width; }
    ValueSlider* glowSlider() const { return m_glow; }
    ValueSlider* radiusSlider() const { return m_radius; }
    ValueSlider* fillSlider() const { return m_fill; }
    QWidget* bubbleNote() const { return m_note; }
    PrimaryButton* applyButton() const { return m_apply; }
    DialogAction* resetButton() const { return m_reset; }
    // The framed sample tiles (chat-list frame) and bubbles (outline: incoming, then own).
    QList<FramedBox*> chatFrames() const { return m_chatFrames; }
    QList<FramedBox*> bubbleFrames() const { return m_bubbleFrames; }
    QWidget* previewCard() const { return m_previewCard; }
    // The old preview fading out after a change of target (hidden when none fades).
    QWidget* previewFade() const { return m_fade; }

private:
    void build();
    QWidget* buildPreview();
    void refresh();
    void setCurrent(const FrameCustom& record);
    void change(const FrameCustom::Changes& changes);
    QCoro::Task<> pickColor(bool second);
    void apply();
    void reset();

    bool m_bubbles;
    FrameCustom m_chat;
    FrameCustom m_bubble;
    ColourPicker m_picker;

    QList<QWidget*> m_segments;
    QWidget* m_previewCard = nullptr;
    QWidget* m_chatPreview = nullptr;
    QWidget* m_bubblePreview = nullptr;
    QWidget* m_fade = nullptr;
    QList<FramedBox*> m_chatFrames;
    QList<FramedBox*> m_bubbleFrames;
    QList<QWidget*> m_presets;
    QWidget* m_first = nullptr;
    QWidget* m_second = nullptr;
    SwitchTile* m_twoColors = nullptr;
    SwitchTile* m_animated = nullptr;
    ValueSlider* m_width = nullptr;
    ValueSlider* m_glow = nullptr;
    ValueSlider* m_radius = nullptr;
    ValueSlider* m_fill = nullptr;
    QList<QWidget*> m_sliderRows;
    QList<QWidget*> m_chatOnlyRows;
    QWidget* m_note = nullptr;
    PrimaryButton* m_apply = nullptr;
    DialogAction* m_reset = nullptr;
};

// Two miniature chat rows framed by the chat-list frame style `id`.
class ChatFramePreview : public QWidget {
    Q_OBJECT
public:
    explicit ChatFramePreview(const QString& id, QWidget* parent = nullptr);

    QString styleId() const { return m_id; }
    // The framed rows (none for a style without a look).
    QList<FramedBox*> frames() const { return m_frames; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reread();

    QString m_id;
    QList<FramedBox*> m_frames;
    QList<QWidget*> m_rows;
};

// Two bubble-shaped bars outlined by the bubble outline style `id`.
class BubbleFramePreview : public QWidget {
    Q_OBJECT
public:
    explicit BubbleFramePreview(const QString& id, QWidget* parent = nullptr);

    QString styleId() const { return m_id; }
    // The outline of the incoming and of the own bar.
    FramedBox* frame(bool mine) const { return mine ? m_mine : m_other; }

private:
    void reread();

    QString m_id;
    FramedBox* m_other;
    FramedBox* m_mine;
};

// A frame style chosen on the appearance page: a locked style opens the premium gate, "custom" opens
// the editor on `context`'s navigator, any other style is stored at once.
void pickFrameStyle(QWidget* context, const Opt& option, bool bubbles);
