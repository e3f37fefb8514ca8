// An avatar in its equipped frame and the profile effect drawn over a header. Frames and effects are not
// drawn yet: the avatar shows bare and the effect layer stays empty.
#pragma once

#include <QJsonObject>
#include <QWidget>

class FramedAvatar : public QWidget {
    Q_OBJECT
public:
    // The avatar is taken over and shown as it is.
    FramedAvatar(QWidget* avatar, double size, const QJsonObject& frame, QWidget* parent = nullptr);
    QWidget* avatar() const { return m_avatar; }

private:
    QWidget* m_avatar;
};

class ProfileFxOverlay : public QWidget {
    Q_OBJECT
public:
    ProfileFxOverlay(const QJsonObject& effect, QWidget* parent = nullptr);
};
