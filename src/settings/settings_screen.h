// The settings tab: who is signed in, the premium status, the crystal balance and every settings
// section. It keeps nothing of its own: it redraws from the application state whenever that notifies.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class AppState;
class Avatar;
class AvatarRing;
class CoinAmount;
class NameBadges;
class QScrollArea;
class SettingsTile;
class TextLabel;

class SettingsScreen : public Page {
    Q_OBJECT
public:
    // Opens a section from the hub, with the hub as the context.
    using Opener = std::function<QCoro::Task<QVariant>(QWidget* context)>;

    explicit SettingsScreen(QWidget* parent = nullptr);

    // Display name and last name joined by a blank, each left out when empty; the user name when both are.
    static QString profileName(const QString& displayName, const QString& lastName, const QString& username);
    // "@handle" when there is a non-empty handle, else the e-mail address.
    static QString profileSecondLine(const std::optional<QString>& handle, const QString& email);
    // The banner's second line: "До DD.MM.YYYY" for premium with an end date, else the perks.
    static QString premiumLine(bool premium, const std::optional<QDateTime>& until);

    // The profile card (opens the account) and the premium banner (opens the premium screen).
    class _ProfileCard : public Pressable {
    public:
        explicit _ProfileCard(std::function<void()> onTap, QWidget* parent = nullptr);
        void refresh();
        QString name() const;
        QString secondLine() const;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        Avatar* m_avatar;
        AvatarRing* m_ring;
        NameBadges* m_name;
        TextLabel* m_second;
    };

    class _PremiumBanner : public Pressable {
    public:
        static constexpr double kRadius = 26;
        explicit _PremiumBanner(std::function<void()> onTap, QWidget* parent = nullptr);
        QString title() const;
        QString line() const;
        QSize sizeHint() const override { return {320, 76 + 26}; }

    protected:
        void paintEvent(QPaintEvent* event) override;
    };

    QScrollArea* scrollArea() const { return m_scroll; }
    _ProfileCard* profileCard() const { return m_profile; }
    _PremiumBanner* premiumBanner() const { return m_premium; }
    // The card holding the administration tile; shown only for an administrator.
    QWidget* adminCard() const { return m_adminCard; }
    SettingsTile* tile(const QString& name) const;

private:
    void build();
    void refresh();
    SettingsTile* sectionTile(const QString& name, Glyph icon, const QString& title, const QString& subtitle,
                              Opener open, std::optional<QColor> plate = std::nullopt);

    QScrollArea* m_scroll = nullptr;
    _ProfileCard* m_profile = nullptr;
    _PremiumBanner* m_premium = nullptr;
    QWidget* m_adminCard = nullptr;
    CoinAmount* m_coins = nullptr;
};
