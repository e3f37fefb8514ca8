// The avatar frame a user wears, drawn around any avatar, and the profile effect drawn over a header.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QMovie;
class ShopImage;

// Without a frame address the avatar fills a box of its size. With one the box grows by a fifth of the
// size on every side, so the frame (1.4 × size, from −0.2 × size) is never cut off; callers that pad
// the avatar for the overhang leave that padding out (hasFrame()).
class FramedAvatar : public QWidget {
    Q_OBJECT
public:
    // The avatar is taken over.
    FramedAvatar(QWidget* avatar, double size, const QJsonObject& frame, QWidget* parent = nullptr);

    QWidget* avatar() const { return m_avatar; }
    bool hasFrame() const { return m_frame != nullptr; }
    // The frame picture, or none without a frame address.
    ShopImage* frameView() const { return m_frame; }
    // The space the frame reaches beyond the avatar on every side.
    int overhang() const { return m_overhang; }

private:
    QWidget* m_avatar;
    ShopImage* m_frame = nullptr;
    int m_overhang = 0;
};

// The profile effect over a header: a picture, played while shown when it is animated. Nothing is drawn
// without an address, while animations are off or energy saving is on, or when it fails to load.
class ProfileFxOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ProfileFxOverlay(const QJsonObject& effect, QWidget* parent = nullptr);

    const QString& url() const { return m_url; }
    // True while something is to be drawn: an address, motion allowed, and a picture loaded.
    bool drawing() const;
    bool playing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    QCoro::Task<> load();

    QString m_url;
    QString m_path;
    QPixmap m_still;
    QMovie* m_movie = nullptr;
};
