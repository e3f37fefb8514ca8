// The bottom of the call screen: the row for the call's phase (answer or decline, the call's own
// controls, close or call back) with the panels that open above it.
#pragma once

#include "calls/call_decorations.h"
#include "calls/device_panel.h"
#include "calls/key_card.h"
#include "calls/source_picker.h"
#include "ui/glyph.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AcceptButton;
class AnimatedValue;
class CallManager;
class CallScreen;
class Smoothed;

// A round control with an icon and a caption; without a tap action it is disabled.
class RoundBtn : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDisabledOpacity = 0.4;

    explicit RoundBtn(double size, QWidget* parent = nullptr);

    void set(Glyph icon, const QString& label, bool active, std::function<void()> onTap,
             std::optional<QColor> color = std::nullopt);

    Glyph icon() const { return m_icon; }
    QString label() const { return m_label; }
    bool active() const { return m_active; }
    bool tappable() const { return bool(m_onTap); }
    double circleSize() const { return m_size; }
    QColor circleFill() const;
    QColor iconColour() const;
    QRectF circleRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintButton(QPainter& painter, double scale) const;

    double m_size;
    Glyph m_icon{};
    QString m_label;
    bool m_active = false;
    std::function<void()> m_onTap;
    std::optional<QColor> m_color;
    AnimatedValue* m_press;
    KeptPicture m_picture;
};

// The red hang-up button with its glow.
class EndButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCircle = 74;
    static constexpr int kGlow = 22;

    explicit EndButton(std::function<void()> onTap, QWidget* parent = nullptr);
    QRectF circleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintButton(QPainter& painter, double pressed) const;

    std::function<void()> m_onTap;
    AnimatedValue* m_press;
    KeptPicture m_picture;
};

// The green ring around the microphone button that grows with the own voice.
struct RingPainter {
    static double strength(double level);
    // Nothing is drawn below this strength.
    static bool visible(double level) { return strength(level) >= 0.02; }
    static double radius(double level) { return 32 + 7 * strength(level); }
    static double opacity(double level) { return 0.35 + 0.6 * strength(level); }
    static void paint(QPainter& painter, const QRectF& area, double level);
};

class CallControls : public QWidget {
    Q_OBJECT
public:
    CallControls(CallManager& engine, CallScreen& screen, QWidget* parent = nullptr);

    static const QStringList& quickReplies();
    // The ends after which the caller may close the screen or call back.
    static bool offersEndedRow(const QString& reason);

    // Follows the engine and the screen's panel flags; sets its own height.
    void sync();

    // ---- what a person sees ----
    RoundBtn* button(const QString& name) const;
    QWidget* endButton() const;
    QWidget* micRing() const;
    DevicesPanel* devicesPanel() const { return m_devices; }
    SourcePicker* sourcePicker() const { return m_picker; }
    ReactionsRow* reactionsRow() const { return m_reactions; }
    QWidget* repliesPanel() const { return m_replies; }
    QWidget* withoutVideoLink() const { return m_withoutVideo; }

Q_SIGNALS:
    // The row or a panel above it grew or shrank; the screen places it again.
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildActive();
    void buildIncoming();
    void buildEnded();
    void syncActive();
    void syncIncoming();
    void syncEnded();
    void syncPanels();
    void relayout();
    int layoutActive(int width);
    int layoutIncoming(int width);
    int layoutEnded(int width);

    CallManager& m_engine;
    CallScreen& m_screen;

    QWidget* m_activeRow;
    RoundBtn* m_devicesBtn;
    RoundBtn* m_cameraBtn;
    RoundBtn* m_micBtn;
    RoundBtn* m_screenBtn;
    RoundBtn* m_reactionBtn;
    Smoothed* m_ring;
    RoundBtn* m_switchBtn;
    EndButton* m_end;
    RoundBtn* m_minimizeBtn;
    QPointer<DevicesPanel> m_devices;
    QPointer<SourcePicker> m_picker;
    int m_devicesShown = 0;
    int m_sourcesShown = 0;
    ReactionsRow* m_reactions;

    QWidget* m_incomingRow;
    QWidget* m_replies;
    RoundBtn* m_declineBtn;
    RoundBtn* m_replyBtn;
    AcceptButton* m_accept = nullptr;
    bool m_acceptVideo = false;
    QWidget* m_withoutVideo;

    QWidget* m_endedRow;
    RoundBtn* m_closeBtn;
    RoundBtn* m_callBackBtn;
};
