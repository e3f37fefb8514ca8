// What one author's page of the viewer shows: the blurred cover and the picture or video, the progress
// bars, the header with the author and the page's buttons, the music badge, the caption and the burst.
#pragma once

#include "stories/story_pixels.h"
#include "ui/glyph.h"
#include "ui/motion.h"

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class GroupPlayer;
class Avatar;

// A round button of the viewer: 46 px filled, else 40 px bare; accent fills it with the accent gradient.
class StoryRoundBtn : public Pressable {
    Q_OBJECT
public:
    StoryRoundBtn(Glyph icon, std::function<void()> onTap, bool filled = false, bool accent = false,
                  QWidget* parent = nullptr);
    Glyph icon() const { return m_icon; }
    void setIcon(Glyph icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    bool m_filled;
    bool m_accent;
};

// The pill with three dancing bars and the track's title.
class MusicBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 240;
    MusicBadge(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setPlaying(bool playing);
    bool playing() const { return m_playing; }
    // Bar k's height for the clock value v.
    double barHeight(int k) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_title;
    bool m_playing = true;
    QVariantAnimation* m_clock = nullptr;
};

// The header and progress bars over the top gradient; it takes its own clicks.
class StoryTopBar : public QWidget {
    Q_OBJECT
public:
    explicit StoryTopBar(GroupPlayer* player);
    void refresh();
    QString titleText() const;
    QString metaText() const;
    StoryRoundBtn* muteButton() const { return m_mute; }
    StoryRoundBtn* moreButton() const { return m_more; }
    StoryRoundBtn* closeButton() const { return m_close; }
    Avatar* avatar() const { return m_avatar; }
    int preferredHeight() const { return 78; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    GroupPlayer* m_player;
    Avatar* m_avatar;
    Pressable* m_avatarTap;
    StoryRoundBtn* m_mute;
    StoryRoundBtn* m_more;
    StoryRoundBtn* m_close;
    ShadePicture m_shade{QColor(0, 0, 0, 153), QColor(0, 0, 0, 0)};
};

// The reaction burst's look at clock value v: nothing at 0 and 1.
struct BurstLook {
    bool visible = false;
    double lift = 0;
    double scale = 1;
    double opacity = 1;
};
BurstLook burstLook(double v);
