// The picture of one story with rounded corners: the network picture decoded at 360 px, or for a video a
// drawn placeholder with a play mark (a video fetches nothing).
#pragma once

#include <QCoroTask>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QVariantAnimation;

class StoryThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDecodeWidth = 360;
    static constexpr int kFadeMs = 300;
    enum class Look { Video, Loading, Picture, Failed };

    StoryThumb(QString address, bool video, double radius, QWidget* parent = nullptr);

    // Another story in the same place (a reused tile): what was shown goes at once.
    void setStory(const QString& address, bool video);

    bool isVideo() const { return m_video; }
    Look look() const { return m_look; }
    // The full address the picture comes from (server paths made absolute); empty for a video.
    QString pictureUrl() const;
    const QPixmap& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void paintLayer(QPainter& p, const QColor& accent);
    void paintVideo(QPainter& p);

    QString m_address;
    bool m_video;
    double m_radius;
    Look m_look;
    QPixmap m_picture;
    QString m_loadedUrl;
    bool m_started = false;
    double m_opacity = 1;
    QVariantAnimation* m_fade = nullptr;
    // The rounded picture as last drawn, and what it was drawn from.
    QPixmap m_layer;
    QSize m_layerSize;
    QRgb m_layerAccent = 0;
    qint64 m_layerPicture = 0;
    Look m_layerLook = Look::Loading;
};
