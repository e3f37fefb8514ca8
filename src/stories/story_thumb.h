// A story's thumbnail: a plain card until the stories subsystem draws the picture.
#pragma once

#include <QString>
#include <QWidget>

class StoryThumb : public QWidget {
    Q_OBJECT
public:
    StoryThumb(QString address, bool video, double radius, QWidget* parent = nullptr);
    bool isVideo() const { return m_video; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_address;
    bool m_video;
    double m_radius;
};
