// How conversations look on this device: text size, bubble corners, wallpaper, own name colour, the
// in-app browser and animations, under a live preview of two bubbles on the current wallpaper.
#pragma once

#include "ui/painting.h"
#include "ui/section_page.h"

class AnimatedValue;
class ChatBackground;
class SettingsTile;
class SwitchTile;
class ValueSlider;

// The rounded edge of a look preview: the page colour outside the corners and a hairline along them,
// laid above whatever wallpaper the preview shows.
class PreviewEdge : public QWidget {
public:
    PreviewEdge(double radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

// One sample bubble of the preview: its text with the time under it, both at the end.
class PreviewBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 250;
    static constexpr double kTailRadius = 5;
    static constexpr double kBaseTextSize = 15.5;

    PreviewBubble(const QString& text, const QString& time, bool mine, QWidget* parent = nullptr);

    bool isMine() const { return m_mine; }
    // The corners and the text size the settings ask for (the drawn ones move there over 200 ms).
    Corners corners() const;
    double textSize() const;
    // Reads the settings again.
    void refresh();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static Corners cornersFor(double radius, bool round, bool mine);
    QSizeF measure(double maxWidth) const;

    QString m_text;
    QString m_time;
    bool m_mine;
    bool m_round = false;
    double m_radius = 18;
    double m_scale = 1;
    AnimatedValue* m_drawnRadius;
    AnimatedValue* m_drawnSize;
};

// The preview on top of the page: the current wallpaper behind an incoming and an own bubble.
class ChatSettingsPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 26;

    explicit ChatSettingsPreview(QWidget* parent = nullptr);

    ChatBackground* background() const { return m_background; }
    PreviewBubble* bubble(bool mine) const { return mine ? m_mine : m_other; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ChatBackground* m_background;
    PreviewBubble* m_other;
    PreviewBubble* m_mine;
    QWidget* m_edge;
};

class ChatSettingsScreen : public SectionPage {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.8;
    static constexpr double kMaxScale = 1.4;
    static constexpr double kMinRadius = 6;
    static constexpr double kMaxRadius = 26;

    explicit ChatSettingsScreen(QWidget* parent = nullptr);

    ChatSettingsPreview* preview() const { return m_preview; }
    ValueSlider* textScaleSlider() const { return m_scale; }
    ValueSlider* radiusSlider() const { return m_radius; }
    SettingsTile* wallpaperTile() const { return m_wallpaper; }
    SettingsTile* nameColorTile() const { return m_nameColor; }
    SwitchTile* browserSwitch() const { return m_browser; }
    SwitchTile* animationsSwitch() const { return m_animations; }
    // The colour of the dot at the end of the name colour tile.
    QColor nameDotColor() const;

private:
    void build();
    void refresh();
    void openPage(QWidget* page);

    ChatSettingsPreview* m_preview = nullptr;
    ValueSlider* m_scale = nullptr;
    ValueSlider* m_radius = nullptr;
    SettingsTile* m_wallpaper = nullptr;
    SettingsTile* m_nameColor = nullptr;
    QWidget* m_nameDot = nullptr;
    SwitchTile* m_browser = nullptr;
    SwitchTile* m_animations = nullptr;
};
