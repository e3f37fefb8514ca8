// The posts and gifts of a profile. For now a plain card that names what will be there; the gift
// action, when given, is offered as a button.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class ProfileShowcase : public QWidget {
    Q_OBJECT
public:
    ProfileShowcase(QString userId, QString name, QString avatarPath, std::function<void()> giftAction,
                    QWidget* parent = nullptr);

    bool offersGift() const { return bool(m_giftAction); }
    // Loads both tabs again; nothing is loaded yet.
    void reload() {}

private:
    QString m_userId;
    std::function<void()> m_giftAction;
};
