#include "settings/profile_showcase.h"

#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/tiles.h"

#include <QVBoxLayout>

ProfileShowcase::ProfileShowcase(QString userId, QString name, QString avatarPath,
                                 std::function<void()> giftAction, QWidget* parent)
    : QWidget(parent)
    , m_userId(std::move(userId))
    , m_giftAction(std::move(giftAction)) {
    Q_UNUSED(name);
    Q_UNUSED(avatarPath);
    setObjectName(QStringLiteral("profileShowcase"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SectionCard({}, this);
    SettingsTile::Options posts;
    posts.subtitle = QStringLiteral("Скоро здесь появятся");
    posts.chevron = false;
    card->addRow(new SettingsTile(bold(icons::camera), QStringLiteral("Посты и подарки"), posts));
    if (m_giftAction) {
        SettingsTile::Options gift;
        gift.onTap = m_giftAction;
        gift.chevron = false;
        card->addRow(new SettingsTile(bold(icons::gift), QStringLiteral("Подарить подарок"), gift));
    }
    column->addWidget(card);
}
