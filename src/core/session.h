// The signed-in account: tokens, saved accounts, restoring, signing in, switching, signing out, the end
// of a session that the server ended, and the account's settings that live on the server. It keeps the
// own profile and the per-account lists following the account in force.
#pragma once

#include "core/look_settings.h"
#include "core/own_profile.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class AccountEntry;
class AccountLists;

class Session : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAccounts = 3;
    static constexpr int kMaxAccountsPremium = 6;

    // `notify` tells the views what a change concerned (StateChange kinds).
    Session(OwnProfile& profile, AccountLists& lists, LookSettings& look,
            std::function<void(unsigned)> notify, QObject* parent = nullptr);

    const std::optional<QString>& accessToken() const { return m_accessToken; }
    const std::optional<QString>& refreshToken() const { return m_refreshToken; }
    // Saved accounts (AccountEntry JSON), newest first.
    const QJsonArray& accounts() const { return m_accounts; }
    bool ending() const { return m_ending; }
    bool hasSession() const { return m_accessToken.has_value(); }
    // The user interface's reaction to an ended session (back to sign-in with a message).
    const std::function<void()>& onSessionEndedUi() const { return m_onSessionEndedUi; }
    void setOnSessionEndedUi(std::function<void()> hook) { m_onSessionEndedUi = std::move(hook); }

    const QString& deviceId() const { return m_deviceId; }
    const QString& platform() const { return m_platform; }
    static QString platformName() { return QStringLiteral("Windows"); }

    // The device id, made and stored on the first start. The protected store is read later, by the restore.
    void loadDevice();

    // Restores the stored session at start; true when a session exists afterwards (maybe offline).
    QCoro::Task<bool> tryAutoLogin();
    // A finished sign-in reply: access_token, user and, when given, refresh_token.
    QCoro::Task<> saveAuthResponse(QJsonObject reply);
    QCoro::Task<> saveAuth(QString access, QJsonObject user, std::optional<QString> refresh);
    // Nothing on success (also offline) or when nothing was to be done; a text when the account's
    // session is dead (the account is then dropped and the previous session goes on).
    QCoro::Task<std::optional<QString>> switchAccount(QJsonObject entry);
    // True when another saved account took over.
    QCoro::Task<bool> logout();
    QCoro::Task<> removeAccount(QString id);
    bool canAddAccount() const;
    QCoro::Task<> refreshMe();
    // A fresh own record from the server: applied, cached and written into the saved account.
    void applyServerUser(const QJsonObject& record);

    // Copies a user record into the own profile (and the avatar ring it names into the look).
    // FormatError on a value of the wrong type, before anything changed.
    void applyUser(const QJsonObject& record);
    bool loadCachedProfile(const std::optional<QString>& id);
    void onTokensRefreshed(const QString& access, const std::optional<QString>& refresh);
    void onSessionEnded();
    // A refresh that ended after a switch: its pair goes into the saved account it was started for.
    void onReplacedTokensRefreshed(const QString& usedRefresh, const QString& access,
                                   const std::optional<QString>& refresh);
    QCoro::Task<> clearCurrent();
    QCoro::Task<> saveTokens();
    QCoro::Task<> upsertAccount();
    QCoro::Task<> persistAccounts();

    QCoro::Task<> setPrivacyValue(QString key, QString value);
    QCoro::Task<> setReadReceipts(bool on);
    QCoro::Task<> setNotifyServer(QString key, bool on);

    // Tells the server the ring chosen on this device; a failure leaves the local choice as it is.
    static void sendAvatarRing(const QString& ring);

    // Tests arrange states that no operation reaches.
    // The state's own copy of the token pair, without the API client's, the saved accounts or the store.
    void setTokensForTests(std::optional<QString> access, std::optional<QString> refresh) {
        m_accessToken = std::move(access);
        m_refreshToken = std::move(refresh);
    }
    QJsonArray& accountsForTests() { return m_accounts; }
    QString& deviceIdForTests() { return m_deviceId; }

private:
    QCoro::Task<std::optional<QString>> loadSession();
    void takeInStoredAccounts(const QJsonArray& stored);
    void setSession(std::optional<QString> access, std::optional<QString> refresh,
                    std::optional<QString> owner);
    bool removeAccountsWhere(const std::function<bool(const AccountEntry&)>& match);
    QCoro::Task<std::optional<QString>> switchTo(QJsonObject entry);
    QCoro::Task<> finishSessionEnd(std::optional<QString> endedUser, std::optional<QString> endedToken);

    OwnProfile& m_profile;
    AccountLists& m_lists;
    LookSettings& m_look;
    std::function<void(unsigned)> m_notify;

    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    QJsonArray m_accounts;
    bool m_ending = false;
    std::function<void()> m_onSessionEndedUi;
    QString m_deviceId;
    QString m_platform = platformName();

    // The account the current token pair belongs to. A refresh writes its tokens into this account's
    // saved entry only, even while a switch has not yet learned the new user.
    std::optional<QString> m_tokensOwner;
    // While a switch or a sign-out runs, a 401 of their own calls is theirs to handle.
    int m_switching = 0;
    bool m_loggingOut = false;
    // The saved accounts have not been read yet (the restore reads them) or could not be read: the
    // stored list is not overwritten blindly.
    bool m_accountsUnread = true;
    QSet<QString> m_removedAccountIds;
};
