#include "core/session.h"
#include "core/account_lists.h"
#include "core/api.h"
#include "core/api_net.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/io/prefs_store.h"
#include "core/io/secret_store.h"
#include "core/platform.h"
#include "core/push_service.h"
#include "core/realtime.h"
#include "core/state_change.h"
#include "core/user_record.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

using apinet::orNull;

namespace {

const QString kTokenKey = QStringLiteral("token");
const QString kRefreshKey = QStringLiteral("refresh");
const QString kAccountsKey = QStringLiteral("accounts");
const QString kDeadAccountText = QStringLiteral("Сеанс этого аккаунта завершён — войди в него заново");

SecretStore& secrets() {
    return SecretStore::instance();
}

QJsonArray parseAccounts(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw FormatError(QStringLiteral("saved accounts are not a list"));
    QJsonArray entries;
    // Bounded as they are read, so that an entry of a hostile size is written back small.
    for (const QJsonValue& item : doc.array()) {
        if (item.isObject()) entries.append(AccountEntry(item.toObject()).json());
    }
    return entries;
}

// The id of the first saved account that holds this access token.
std::optional<QString> accountWithToken(const QJsonArray& accounts, const std::optional<QString>& token) {
    for (const QJsonValue& item : accounts) {
        const AccountEntry entry(item.toObject());
        if (entry.token() == token) return entry.id();
    }
    return std::nullopt;
}

// The position of the saved account with this id; -1 when none.
qsizetype indexOfAccount(const QJsonArray& accounts, const QString& id) {
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (AccountEntry(accounts.at(i).toObject()).id() == id) return i;
    }
    return -1;
}

QString newDeviceId() {
    return QStringLiteral("dev_") + QString::number(microsSinceEpoch(), 16);
}

QCoro::Task<> putAvatarRing(QString ring) {
    const QJsonObject fields{{QStringLiteral("avatar_ring"), ring}};
    co_await Api::updateMe(fields);
}

} // namespace

Session::Session(OwnProfile& profile, AccountLists& lists, LookSettings& look,
                 std::function<void(unsigned)> notify, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_lists(lists)
    , m_look(look)
    , m_notify(std::move(notify)) {}

void Session::loadDevice() {
    PrefsStore& prefs = PrefsStore::instance();
    auto stored = prefs.getText(QStringLiteral("device_id"));
    if (stored && !stored->isEmpty()) {
        m_deviceId = *stored;
    } else {
        m_deviceId = newDeviceId();
        prefs.setText(QStringLiteral("device_id"), m_deviceId);
    }
    m_platform = platformName();
}

void Session::sendAvatarRing(const QString& ring) {
    fireAndForget([ring] { return putAvatarRing(ring); });
}

void Session::applyUser(const QJsonObject& record) {
    if (const std::optional<QString> ring = m_profile.apply(record)) m_look.set(Look::AvatarRing, *ring);
}

bool Session::loadCachedProfile(const std::optional<QString>& id) {
    try {
        const std::optional<QJsonObject> record = OwnProfile::cachedRecord(id);
        if (!record) return false;
        applyUser(*record);
        return true;
    } catch (const QuorvaneError&) {
        return false;
    }
}

// ---------------------------------------------------------------- loading at start

// The protected store's part of the start, read when the session restores (never before the first
// frame): the saved accounts and the cached profile of the stored session's account. Answers the stored
// access token; nothing when none is stored or the store cannot answer.
QCoro::Task<std::optional<QString>> Session::loadSession() {
    QPointer<Session> self(this);
    if (m_accountsUnread) {
        try {
            const std::optional<QString> stored = co_await secrets().read(kAccountsKey);
            if (!self) co_return std::nullopt;
            takeInStoredAccounts(stored ? parseAccounts(*stored) : QJsonArray());
        } catch (const QuorvaneError&) {
            // Left as stored: the list is merged with it on the next save rather than written over it.
        }
    }
    if (!self) co_return std::nullopt;
    std::optional<QString> token;
    try {
        token = co_await secrets().read(kTokenKey);
    } catch (const QuorvaneError&) {
    }
    if (!self || !token) co_return std::nullopt;
    const std::optional<QString> id = accountWithToken(m_accounts, token);
    if (id && loadCachedProfile(id) && m_profile.isPremium && m_profile.premiumUntil &&
        *m_profile.premiumUntil < QDateTime::currentDateTime())
        m_profile.isPremium = false;
    co_return token;
}

// Saved entries that were in the store before the list in memory was read: kept after the known ones,
// unless removed meanwhile.
void Session::takeInStoredAccounts(const QJsonArray& stored) {
    QSet<QString> known;
    for (const QJsonValue& item : std::as_const(m_accounts))
        known.insert(AccountEntry(item.toObject()).id());
    for (const QJsonValue& item : stored) {
        const QString id = AccountEntry(item.toObject()).id();
        if (!known.contains(id) && !m_removedAccountIds.contains(id)) {
            m_accounts.append(item);
            known.insert(id);
        }
    }
    m_accountsUnread = false;
}

void Session::setSession(std::optional<QString> access, std::optional<QString> refresh,
                         std::optional<QString> owner) {
    if (!access || owner != m_tokensOwner) ++Api::sessionGeneration;
    m_accessToken = access;
    m_refreshToken = refresh;
    Api::accessToken = std::move(access);
    Api::refreshToken = std::move(refresh);
    m_tokensOwner = std::move(owner);
}

QCoro::Task<> Session::saveTokens() {
    QPointer<Session> self(this);
    try {
        if (!m_accessToken) {
            co_await secrets().remove(kTokenKey);
            co_await secrets().remove(kRefreshKey);
            co_return;
        }
        co_await secrets().write(kTokenKey, *m_accessToken);
        if (!self) co_return;
        // Read again: the pair may have been refreshed while the first write ran.
        if (m_refreshToken)
            co_await secrets().write(kRefreshKey, *m_refreshToken);
        else
            co_await secrets().remove(kRefreshKey);
    } catch (const QuorvaneError&) {
    }
}

QCoro::Task<> Session::persistAccounts() {
    QPointer<Session> self(this);
    try {
        if (m_accountsUnread) {
            // The list has not been read (before the restore, or the store failed): take in what is
            // stored before writing over it.
            const std::optional<QString> stored = co_await secrets().read(kAccountsKey);
            if (!self) co_return;
            QJsonArray storedEntries;
            try {
                if (stored) storedEntries = parseAccounts(*stored);
            } catch (const FormatError&) {
                // Nothing readable is stored: nothing to keep.
            }
            takeInStoredAccounts(storedEntries);
        }
        const QString text = QString::fromUtf8(QJsonDocument(m_accounts).toJson(QJsonDocument::Compact));
        co_await secrets().write(kAccountsKey, text);
    } catch (const QuorvaneError&) {
    }
}

bool Session::removeAccountsWhere(const std::function<bool(const AccountEntry&)>& match) {
    QJsonArray kept;
    bool removed = false;
    for (const QJsonValue& item : std::as_const(m_accounts)) {
        const AccountEntry entry(item.toObject());
        if (match(entry)) {
            m_removedAccountIds.insert(entry.id());
            removed = true;
        } else {
            kept.append(item);
        }
    }
    m_accounts = kept;
    return removed;
}

QCoro::Task<> Session::upsertAccount() {
    if (!m_profile.userId || !m_accessToken) co_return;
    // The pair in hand belongs to another account (a switch that has not yet learned its user).
    if (m_tokensOwner && m_tokensOwner != m_profile.userId) co_return;
    const QJsonObject entry =
        AccountEntry::make(*m_profile.userId, *m_accessToken, m_refreshToken, m_profile.username,
                           m_profile.displayName.isEmpty() ? m_profile.username : m_profile.displayName,
                           m_profile.avatarUrl, m_profile.email, m_profile.isPremium);
    if (const qsizetype at = indexOfAccount(m_accounts, *m_profile.userId); at >= 0)
        m_accounts.replace(at, entry);
    else
        m_accounts.prepend(entry);
    m_removedAccountIds.remove(*m_profile.userId);
    co_await persistAccounts();
}

void Session::onTokensRefreshed(const QString& access, const std::optional<QString>& refresh) {
    // The API client applies a refresh only while its tokens are still the ones held, so the new pair
    // belongs to the account that owns the current pair, which during a switch is not yet `userId`.
    m_accessToken = access;
    m_refreshToken = refresh;
    fireAndForget([this] { return saveTokens(); });
    if (!m_tokensOwner) return; // the road that set this session writes the saved entry itself
    if (m_tokensOwner == m_profile.userId) {
        fireAndForget([this] { return upsertAccount(); });
        return;
    }
    const qsizetype at = indexOfAccount(m_accounts, *m_tokensOwner);
    if (at < 0) return;
    QJsonObject entry = m_accounts.at(at).toObject();
    entry.insert(QStringLiteral("token"), access);
    entry.insert(QStringLiteral("refresh"), orNull(refresh));
    m_accounts.replace(at, entry);
    fireAndForget([this] { return persistAccounts(); });
}

void Session::onReplacedTokensRefreshed(const QString& usedRefresh, const QString& access,
                                        const std::optional<QString>& refresh) {
    if (m_refreshToken == usedRefresh) return; // the session in force is not written from here
    bool changed = false;
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        QJsonObject entry = m_accounts.at(i).toObject();
        if (AccountEntry(entry).refresh() != usedRefresh) continue;
        entry.insert(QStringLiteral("token"), access);
        entry.insert(QStringLiteral("refresh"), orNull(refresh));
        m_accounts.replace(i, entry);
        changed = true;
    }
    if (changed) fireAndForget([this] { return persistAccounts(); });
}

QCoro::Task<> Session::clearCurrent() {
    setSession(std::nullopt, std::nullopt, std::nullopt);
    m_profile.userId.reset();
    m_profile.isAdmin = false;
    m_profile.isPremium = false;
    Realtime::instance().disconnect();
    co_await saveTokens();
    m_notify(SessionChange);
}

bool Session::canAddAccount() const {
    return m_accounts.size() < (m_profile.isPremium ? kMaxAccountsPremium : kMaxAccounts);
}

// ---------------------------------------------------------------- restoring at start

QCoro::Task<bool> Session::tryAutoLogin() {
    QPointer<Session> self(this);
    // The first read of the protected store in the process: it may wait for the keyring to start.
    const std::optional<QString> token = co_await loadSession();
    if (!self || !token) co_return false;
    std::optional<QString> refresh;
    try {
        refresh = co_await secrets().read(kRefreshKey);
    } catch (const QuorvaneError&) {
    }
    if (!self) co_return false;

    const std::optional<QString> savedId = accountWithToken(m_accounts, token);
    setSession(token, refresh, savedId);

    int deniedStatus = 0;
    try {
        if (!refresh) {
            // A session of an older server version: exchanged for a pair with a refresh token.
            const QJsonObject reply = co_await Api::upgradeSession(m_deviceId, m_platform);
            if (!self) co_return false;
            const QJsonValue access = reply.value(QLatin1String("access_token"));
            if (!access.isString()) throw FormatError(QStringLiteral("no access token"));
            const QJsonValue newRefresh = reply.value(QLatin1String("refresh_token"));
            const QJsonObject user = Api::map(reply.value(QLatin1String("user")));
            OwnProfile::checkedId(user); // a bad record fails before the pair changes
            setSession(access.toString(),
                       newRefresh.isString() ? std::optional(newRefresh.toString()) : std::nullopt,
                       m_tokensOwner);
            applyUser(user);
        } else {
            co_await Api::tryRefresh();
            if (!self) co_return false;
            const QJsonObject me = co_await Api::me();
            if (!self) co_return false;
            applyUser(me);
        }
        m_tokensOwner = m_profile.userId;
        m_lists.load();
        co_await saveTokens();
        if (!self) co_return false;
        co_await upsertAccount();
        if (!self) co_return false;
        m_profile.cache();
        fireAndForget(Push::registerDevice);
    } catch (const ApiException& error) {
        if (error.statusCode == 401 || error.statusCode == 403)
            deniedStatus = error.statusCode;
        else
            deniedStatus = -1;
    } catch (const QuorvaneError&) {
        deniedStatus = -1;
    }
    if (!self) co_return false;

    if (deniedStatus > 0) {
        const std::optional<QString> current = m_accessToken;
        removeAccountsWhere([&](const AccountEntry& entry) {
            return entry.token() == token || (current && entry.token() == current);
        });
        co_await persistAccounts();
        if (!self) co_return false;
        co_await clearCurrent();
        co_return false;
    }
    if (deniedStatus < 0) {
        // Offline: the cached profile, or at least the saved account's id.
        if (!loadCachedProfile(savedId) && savedId) m_profile.setUserId(savedId);
        m_lists.load();
    }
    Realtime::instance().connect();
    m_notify(SessionChange | ListsChange);
    co_return true;
}

// ---------------------------------------------------------------- signing in

QCoro::Task<> Session::saveAuthResponse(QJsonObject reply) {
    const QJsonValue access = reply.value(QLatin1String("access_token"));
    if (!access.isString()) throw FormatError(QStringLiteral("no access token"));
    const QJsonObject user = Api::map(reply.value(QLatin1String("user")));
    const QJsonValue refreshValue = reply.value(QLatin1String("refresh_token"));
    // Named first: temporaries inside a co_await expression are mishandled by the compiler.
    const QString accessText = access.toString();
    const std::optional<QString> refresh =
        refreshValue.isString() ? std::optional<QString>(refreshValue.toString()) : std::nullopt;
    co_await saveAuth(accessText, user, refresh);
}

QCoro::Task<> Session::saveAuth(QString access, QJsonObject user, std::optional<QString> refresh) {
    QPointer<Session> self(this);
    // A record that cannot be read fails before the session changes.
    const std::optional<QString> owner = OwnProfile::checkedId(user);
    setSession(access, refresh, owner);
    applyUser(user);
    m_lists.load();
    co_await saveTokens();
    if (!self) co_return;
    co_await upsertAccount();
    if (!self) co_return;
    m_profile.cache();
    Realtime::instance().disconnect();
    Realtime::instance().connect();
    fireAndForget(Push::registerDevice);
    m_notify(SessionChange | ListsChange);
}

// ---------------------------------------------------------------- switching and signing out

QCoro::Task<std::optional<QString>> Session::switchAccount(QJsonObject entry) {
    ++m_switching;
    QPointer<Session> self(this);
    auto answer = co_await attempt(switchTo(std::move(entry)));
    if (self) --m_switching;
    if (!answer) std::rethrow_exception(answer.failure());
    co_return answer.take();
}

QCoro::Task<std::optional<QString>> Session::switchTo(QJsonObject json) {
    QPointer<Session> self(this);
    const AccountEntry entry(json);
    const std::optional<QString> token = entry.token();
    const QString targetId = entry.id();
    if (!token || (m_profile.userId && targetId == *m_profile.userId)) co_return std::nullopt;

    const std::optional<QString> keptAccess = m_accessToken;
    const std::optional<QString> keptRefresh = m_refreshToken;
    const std::optional<QString> keptOwner = m_tokensOwner;
    setSession(token, entry.refresh(), targetId);
    Realtime::instance().disconnect();

    bool dead = false;
    bool offline = false;
    try {
        if (m_refreshToken) {
            co_await Api::tryRefresh();
            if (!self) co_return std::nullopt;
        }
        const QJsonObject me = co_await Api::me();
        if (!self) co_return std::nullopt;
        applyUser(me);
        m_tokensOwner = m_profile.userId;
        m_lists.load();
        co_await saveTokens();
        if (!self) co_return std::nullopt;
        co_await upsertAccount();
        if (!self) co_return std::nullopt;
        m_profile.cache();
        fireAndForget(Push::registerDevice);
    } catch (const ApiException& error) {
        if (error.statusCode == 401)
            dead = true;
        else
            offline = true;
    } catch (const QuorvaneError&) {
        offline = true;
    }
    if (!self) co_return std::nullopt;

    if (dead) {
        removeAccountsWhere([&](const AccountEntry& e) { return e.id() == targetId; });
        co_await persistAccounts();
        if (!self) co_return std::nullopt;
        // The previous account goes on as it was: profile, lists and stored tokens untouched.
        setSession(keptAccess, keptRefresh, keptOwner);
        if (hasSession()) Realtime::instance().connect();
        m_notify(SessionChange);
        co_return kDeadAccountText;
    }
    if (offline) {
        // The cache and the lists follow the account switched to, even without its profile.
        m_profile.setUserId(targetId);
        if (!loadCachedProfile(targetId)) {
            // Nothing cached: what the saved entry knows, rather than the previous account's profile.
            m_profile.reset();
            applyUser(QJsonObject{{QStringLiteral("id"), targetId},
                                  {QStringLiteral("username"), entry.username()},
                                  {QStringLiteral("display_name"), entry.displayName()},
                                  {QStringLiteral("avatar_url"), orNull(entry.avatarUrl())},
                                  {QStringLiteral("email"), entry.email()},
                                  {QStringLiteral("is_premium"), entry.isPremium()}});
        }
        m_lists.load();
        co_await saveTokens();
        if (!self) co_return std::nullopt;
    }
    Realtime::instance().connect();
    m_notify(SessionChange | ListsChange);
    co_return std::nullopt;
}

QCoro::Task<bool> Session::logout() {
    QPointer<Session> self(this);
    m_loggingOut = true;
    // Whatever fails on the way out, the flag comes down before the failure goes on.
    auto leave = [&]() -> QCoro::Task<bool> {
        bool tookOver = false;
        fireAndForget(Push::unregisterDevice);
        co_await Api::logoutServer();
        if (!self) co_return false;
        const std::optional<QString> leaving = m_profile.userId;
        removeAccountsWhere([&](const AccountEntry& e) { return leaving && e.id() == *leaving; });
        co_await persistAccounts();
        if (!self) co_return false;
        co_await clearCurrent();
        if (!self) co_return false;
        if (!m_accounts.isEmpty()) {
            const QJsonObject next = m_accounts.first().toObject();
            const std::optional<QString> error = co_await switchAccount(next);
            if (!self) co_return false;
            tookOver = !error && hasSession();
        }
        co_return tookOver;
    };
    auto left = co_await attempt(leave());
    if (self) m_loggingOut = false;
    if (!left) std::rethrow_exception(left.failure());
    co_return left.take();
}

QCoro::Task<> Session::removeAccount(QString id) {
    QPointer<Session> self(this);
    removeAccountsWhere([&](const AccountEntry& e) { return e.id() == id; });
    co_await persistAccounts();
    if (self) m_notify(SessionChange);
}

// ---------------------------------------------------------------- fresh own records

void Session::applyServerUser(const QJsonObject& record) {
    // A late reply of another account (started before a switch) is not this session's profile.
    if (hasSession() && m_tokensOwner && UserRecord(record).id() != *m_tokensOwner) return;
    applyUser(record);
    const QJsonValue ring = record.value(QLatin1String("avatar_ring"));
    if (record.contains(QLatin1String("avatar_ring")) && ring.isNull() &&
        m_look.get<QString>(Look::AvatarRing) != QLatin1String("accent"))
        sendAvatarRing(m_look.get<QString>(Look::AvatarRing));
    m_profile.cache();
    fireAndForget([this] { return upsertAccount(); });
    m_notify(SessionChange);
}

QCoro::Task<> Session::refreshMe() {
    QPointer<Session> self(this);
    const std::optional<QString> askedFor = m_profile.userId;
    try {
        const QJsonObject me = co_await Api::me();
        // A reply that arrives after a switch or a sign-out belongs to no session in force.
        if (!self || !hasSession() || m_profile.userId != askedFor) co_return;
        applyServerUser(me);
    } catch (const QuorvaneError&) {
    }
}

// ---------------------------------------------------------------- the server ended the session

void Session::onSessionEnded() {
    if (m_ending || !m_accessToken || m_switching > 0 || m_loggingOut) return;
    m_ending = true;
    const std::optional<QString> endedUser = m_profile.userId;
    const std::optional<QString> endedToken = m_accessToken;
    // On a later turn: the caller (a server call) is not held up.
    QTimer::singleShot(0, this, [this, endedUser, endedToken] {
        fireAndForget([this, endedUser, endedToken] { return finishSessionEnd(endedUser, endedToken); });
    });
}

QCoro::Task<> Session::finishSessionEnd(std::optional<QString> endedUser, std::optional<QString> endedToken) {
    QPointer<Session> self(this);
    try {
        if (endedUser) removeAccountsWhere([&](const AccountEntry& e) { return e.id() == *endedUser; });
        co_await persistAccounts();
        if (!self) co_return;
        // Only the ended session is cleared, never one that took its place meanwhile.
        if (!m_accessToken || m_accessToken == endedToken) co_await clearCurrent();
    } catch (const QuorvaneError&) {
    }
    if (!self) co_return;
    m_ending = false;
    if (m_onSessionEndedUi) m_onSessionEndedUi();
}

// ---------------------------------------------------------------- privacy and notification switches

QCoro::Task<> Session::setPrivacyValue(QString key, QString value) {
    QPointer<Session> self(this);
    Api::Privacy change;
    change.values = QJsonObject{{key, value}};
    const QJsonObject reply = co_await Api::setPrivacy(change);
    if (self) applyServerUser(reply);
}

QCoro::Task<> Session::setReadReceipts(bool on) {
    QPointer<Session> self(this);
    m_profile.readReceipts = on;
    m_notify(SessionChange);
    Api::Privacy change;
    change.readReceipts = on;
    const QJsonObject reply = co_await Api::setPrivacy(change);
    if (self) applyServerUser(reply);
}

QCoro::Task<> Session::setNotifyServer(QString key, bool on) {
    QPointer<Session> self(this);
    const std::optional<QString> askedFor = m_profile.userId;
    m_profile.notifySwitches.insert(key, on);
    m_notify(SessionChange);
    try {
        const QJsonObject switches{{key, on}};
        const QJsonObject reply = co_await Api::setNotify(switches);
        // A reply that arrives after a switch holds the previous account's switches.
        if (!self || m_profile.userId != askedFor) co_return;
        m_profile.notifySwitches.clear();
        for (auto it = reply.begin(); it != reply.end(); ++it)
            m_profile.notifySwitches.insert(it.key(), it.value().isBool() && it.value().toBool());
        m_notify(SessionChange);
    } catch (const QuorvaneError&) {
        // The local value stays until the server's next own record.
    }
}
