// The account page: the own card, the accounts saved on this device with switching, adding and
// removing, the profile and security entries, signing out and deleting the account.
#pragma once

#include "ui/section_page.h"

#include <QCoroTask>
#include <QJsonObject>

class QTimer;

class AccountScreen : public SectionPage {
    Q_OBJECT
public:
    explicit AccountScreen(QWidget* parent = nullptr);

    // Confirms by a typed word, deletes the account on the server, then signs out.
    static QCoro::Task<> _deleteAccount(QWidget* context);
    // Pushes the page on the navigator nearest to the context.
    static void _push(QWidget* context, QWidget* page);

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildOwnCard();
    QWidget* buildAccountsCard();
    QWidget* buildAccountRow(const QJsonObject& record);
    QWidget* buildProfileCard();
    QWidget* buildSecurityCard();
    QWidget* buildExitCard();
    QCoro::Task<> removeSaved(QJsonObject record);
    void copyToClipboard(const QString& text, const QString& message);

    QTimer* m_rebuild;
};

// Opens the sign-in page in add mode, or tells of the account limit.
void addAccount(QWidget* context);
// Switches the session to the saved account and restarts the window on its home shell.
QCoro::Task<> switchToAccount(QWidget* context, QJsonObject record);
// Confirms, signs the current account out and restarts on the next account's home or on sign-in.
QCoro::Task<> logoutFlow(QWidget* context);

// Where the account pages open the premium page.
void openPremiumPage(QWidget* context);
