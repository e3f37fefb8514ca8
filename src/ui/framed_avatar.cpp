#include "ui/framed_avatar.h"

#include <QVBoxLayout>

FramedAvatar::FramedAvatar(QWidget* avatar, double size, const QJsonObject& frame, QWidget* parent)
    : QWidget(parent)
    , m_avatar(avatar) {
    Q_UNUSED(frame);
    setObjectName(QStringLiteral("framedAvatar"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(avatar);
    setFixedSize(int(size), int(size));
}

ProfileFxOverlay::ProfileFxOverlay(const QJsonObject& effect, QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(effect);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
