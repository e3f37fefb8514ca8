// The signed-in account: tokens, saved accounts, the own profile and its cache, restoring, signing in,
// switching, signing out and the end of a session that the server ended.
#include "core/api.h"
#include "core/api_net.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/cache.h"
#include "core/io/cache_store.h"
#include "core/io/secret_store.h"
#include "core/push_service.h"
#include "core/realtime.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

using apinet::orNull;

namespace {

const QString kTokenKey = QStringLiteral("token");
const QString kRefreshKey = QStringLiteral("refresh");
const QString kAccountsKey = QStringLiteral("accounts");
const QString kLegacyProfileKey = QStringLiteral("cache_user");
const QString kDeadAccountText = QStringLiteral("Сеанс этого аккаунта завершён — войди в него заново");

SecretStore& secrets() {
    return SecretStore::instance();
}

QString profileKey(const std::optional<QString>& id) {
    return QStringLiteral("acc_") + id.value_or(QStringLiteral("none")) + QStringLiteral("_profile");
}

// A birthday is a date or a date-time; kept as a date-time without zone.
std::optional<QDateTime> parseBirthday(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (!date.isValid()) return std::nullopt;
        parsed = date.startOfDay();
    }
    return parsed;
}

QJsonArray parseAccounts(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw FormatError(QStringLiteral("saved accounts are not a list"));
    QJsonArray entries;
    for (const QJsonValue& item : doc.array()) {
        if (item.isObject()) entries.append(item);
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

// Everything of the own profile that a user record sets, read in full before any field changes.
struct ProfileFields {
    std::optional<QString> id;
    QString username;
    std::optional<QString> handle;
    QString email;
    QString displayName;
    QString lastName, phone, bio;
    std::optional<QString> avatarUrl;
    QString lastseenPrivacy;
    bool isAdmin = false, isPremium = false, hasCloudPassword = false, isVerified = false;
    std::optional<QDateTime> premiumUntil;
    std::optional<QString> cloudPasswordHint, emojiStatus, coverUrl, coverKind, coverItem;
    bool readReceipts = true;
    QMap<QString, QString> privacy;
    QMap<QString, bool> notify;
    qint64 coins = 0;
    std::optional<QJsonObject> frame, profileFx;
    std::optional<QString> avatarRing;
    std::optional<QDateTime> birthday;
};

// A key the record leaves out, or sends with another type, takes its start value: never the value of
// the account that was in force before. Only the id is required (FormatError).
ProfileFields readProfile(const UserRecord& r) {
    using L = QLatin1StringView;
    ProfileFields f;
    f.id = r.id();
    f.username = r.text(L("username")).value_or(QString());
    f.handle = r.text(L("handle"));
    f.email = r.text(L("email")).value_or(QString());
    f.displayName = r.text(L("display_name")).value_or(QString());
    if (f.displayName.isEmpty()) f.displayName = f.username;
    f.lastName = r.text(L("last_name")).value_or(QString());
    f.phone = r.text(L("phone")).value_or(QString());
    f.bio = r.text(L("bio")).value_or(QString());
    f.avatarUrl = r.text(L("avatar_url"));
    f.lastseenPrivacy = r.text(L("lastseen_privacy")).value_or(QStringLiteral("all"));
    f.isAdmin = r.flag(L("is_admin"));
    f.isPremium = r.flag(L("is_premium"));
    f.hasCloudPassword = r.flag(L("has_cloud_password"));
    f.isVerified = r.flag(L("is_verified"));
    if (const auto until = r.text(L("premium_until"))) f.premiumUntil = parseServerTime(*until);
    f.cloudPasswordHint = r.text(L("cloud_password_hint"));
    f.emojiStatus = r.text(L("emoji_status"));
    f.coverUrl = r.text(L("cover_url"));
    f.coverKind = r.text(L("cover_kind"));
    f.coverItem = r.text(L("cover_item"));

    // Only a present false turns read receipts off.
    const QJsonValue receipts = r.value(L("read_receipts"));
    f.readReceipts = !(receipts.isBool() && !receipts.toBool());
    if (const auto map = r.map(L("privacy"))) {
        for (auto it = map->begin(); it != map->end(); ++it)
            f.privacy.insert(it.key(), apinet::valueText(it.value()));
    }
    f.notify = AppState::defaultNotifySwitches();
    if (const auto map = r.map(L("notify"))) {
        f.notify.clear();
        for (auto it = map->begin(); it != map->end(); ++it)
            f.notify.insert(it.key(), it.value().isBool() && it.value().toBool());
    }
    f.coins = apinet::wholeNumber(r.value(L("coins"))).value_or(0);
    f.frame = r.map(L("frame"));
    f.profileFx = r.map(L("profile_fx"));
    if (const auto ring = r.text(L("avatar_ring")); ring && !ring->isEmpty()) f.avatarRing = ring;
    if (const auto birthday = r.text(L("birthday"))) f.birthday = parseBirthday(*birthday);
    return f;
}

} // namespace

QMap<QString, bool> AppState::defaultNotifySwitches() {
    return {{QStringLiteral("private"), true},
            {QStringLiteral("groups"), true},
            {QStringLiteral("channels"), true},
            {QStringLiteral("preview"), true},
            {QStringLiteral("reactions"), true}};
}

// ---------------------------------------------------------------- loading at start

// The protected store's part of the start, read when the session restores (never before the first
// frame): the saved accounts and the cached profile of the stored session's account. Answers the stored
// access token; nothing when none is stored or the store cannot answer.
QCoro::Task<std::optional<QString>> AppState::_loadSession() {
    QPointer<AppState> self(this);
    if (_accountsUnread) {
        try {
            const std::optional<QString> stored = co_await secrets().read(kAccountsKey);
            if (!self) co_return std::nullopt;
            _takeInStoredAccounts(stored ? parseAccounts(*stored) : QJsonArray());
        } catch (...) {
            // Left as stored: the list is merged with it on the next save rather than written over it.
        }
    }
    if (!self) co_return std::nullopt;
    std::optional<QString> token;
    try {
        token = co_await secrets().read(kTokenKey);
    } catch (...) {
    }
    if (!self || !token) co_return std::nullopt;
    const std::optional<QString> id = accountWithToken(m_accounts, token);
    if (id && _loadCachedProfile(id) && m_isPremium && m_premiumUntil &&
        *m_premiumUntil < QDateTime::currentDateTime())
        m_isPremium = false;
    co_return token;
}

// Saved entries that were in the store before the list in memory was read: kept after the known ones,
// unless removed meanwhile.
void AppState::_takeInStoredAccounts(const QJsonArray& stored) {
    QSet<QString> known;
    for (const QJsonValue& item : std::as_const(m_accounts))
        known.insert(AccountEntry(item.toObject()).id());
    for (const QJsonValue& item : stored) {
        const QString id = AccountEntry(item.toObject()).id();
        if (!known.contains(id) && !_removedAccountIds.contains(id)) {
            m_accounts.append(item);
            known.insert(id);
        }
    }
    _accountsUnread = false;
}

// ---------------------------------------------------------------- profile

void AppState::_applyUser(const QJsonObject& record) {
    ProfileFields f = readProfile(UserRecord(record));
    _setUserId(f.id);
    m_username = f.username;
    m_handle = f.handle;
    m_email = f.email;
    m_displayName = f.displayName;
    m_lastName = f.lastName;
    m_phone = f.phone;
    m_bio = f.bio;
    m_avatarUrl = f.avatarUrl;
    m_lastseenPrivacy = f.lastseenPrivacy;
    m_isAdmin = f.isAdmin;
    m_isPremium = f.isPremium;
    m_premiumUntil = f.premiumUntil;
    m_hasCloudPassword = f.hasCloudPassword;
    m_cloudPasswordHint = f.cloudPasswordHint;
    m_readReceipts = f.readReceipts;
    m_privacy = f.privacy;
    m_notifySwitches = f.notify;
    m_birthday = f.birthday;
    m_isVerified = f.isVerified;
    m_emojiStatus = f.emojiStatus;
    m_coverUrl = f.coverUrl;
    m_coverKind = f.coverKind;
    m_coins = f.coins;
    m_frame = f.frame;
    m_profileFx = f.profileFx;
    m_coverItem = f.coverItem;
    if (f.avatarRing) m_look.set(Look::AvatarRing, *f.avatarRing);
}

void AppState::_resetProfile() {
    m_idLabel = QStringLiteral("—");
    m_username.clear();
    m_handle.reset();
    m_email.clear();
    m_displayName.clear();
    m_lastName.clear();
    m_phone.clear();
    m_bio.clear();
    m_avatarUrl.reset();
    m_lastseenPrivacy = QStringLiteral("all");
    m_isAdmin = false;
    m_isPremium = false;
    m_premiumUntil.reset();
    m_hasCloudPassword = false;
    m_cloudPasswordHint.reset();
    m_readReceipts = true;
    m_privacy.clear();
    m_notifySwitches = defaultNotifySwitches();
    m_birthday.reset();
    m_isVerified = false;
    m_emojiStatus.reset();
    m_coverUrl.reset();
    m_coverKind.reset();
    m_coins = 0;
    m_frame.reset();
    m_profileFx.reset();
    m_coverItem.reset();
}

void AppState::_setUserId(const std::optional<QString>& id) {
    m_userId = id;
    m_idLabel = id.value_or(QStringLiteral("—"));
    Cache::setAccountKey(id.value_or(QString()));
}

QJsonObject AppState::_userSnapshot() const {
    QJsonObject privacyMap;
    for (auto it = m_privacy.begin(); it != m_privacy.end(); ++it)
        privacyMap.insert(it.key(), it.value());
    QJsonObject notifyMap;
    for (auto it = m_notifySwitches.begin(); it != m_notifySwitches.end(); ++it)
        notifyMap.insert(it.key(), it.value());
    const QJsonValue until = m_premiumUntil ? QJsonValue(m_premiumUntil->toUTC().toString(Qt::ISODateWithMs))
                                            : QJsonValue(QJsonValue::Null);
    const QJsonValue born = m_birthday
                                ? QJsonValue(m_birthday->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
                                : QJsonValue(QJsonValue::Null);
    return QJsonObject{
        {QStringLiteral("id"), orNull(m_userId)},
        {QStringLiteral("username"), m_username},
        {QStringLiteral("handle"), orNull(m_handle)},
        {QStringLiteral("email"), m_email},
        {QStringLiteral("display_name"), m_displayName},
        {QStringLiteral("last_name"), m_lastName},
        {QStringLiteral("phone"), m_phone},
        {QStringLiteral("bio"), m_bio},
        {QStringLiteral("avatar_url"), orNull(m_avatarUrl)},
        {QStringLiteral("lastseen_privacy"), m_lastseenPrivacy},
        {QStringLiteral("is_admin"), m_isAdmin},
        {QStringLiteral("is_premium"), m_isPremium},
        {QStringLiteral("premium_until"), until},
        {QStringLiteral("has_cloud_password"), m_hasCloudPassword},
        {QStringLiteral("cloud_password_hint"), orNull(m_cloudPasswordHint)},
        {QStringLiteral("read_receipts"), m_readReceipts},
        {QStringLiteral("privacy"), privacyMap},
        {QStringLiteral("notify"), notifyMap},
        {QStringLiteral("birthday"), born},
        {QStringLiteral("is_verified"), m_isVerified},
        {QStringLiteral("emoji_status"), orNull(m_emojiStatus)},
        {QStringLiteral("cover_url"), orNull(m_coverUrl)},
        {QStringLiteral("cover_kind"), orNull(m_coverKind)},
        {QStringLiteral("coins"), double(m_coins)},
        {QStringLiteral("frame"), m_frame ? QJsonValue(*m_frame) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("profile_fx"), m_profileFx ? QJsonValue(*m_profileFx) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("cover_item"), orNull(m_coverItem)},
    };
}

void AppState::_cacheProfile() {
    const QJsonObject snapshot = _userSnapshot();
    CacheStore::instance().setText(profileKey(m_userId),
                                   QString::fromUtf8(QJsonDocument(snapshot).toJson(QJsonDocument::Compact)));
}

bool AppState::_loadCachedProfile(const std::optional<QString>& id) {
    try {
        CacheStore& cache = CacheStore::instance();
        std::optional<QString> text = cache.text(profileKey(id));
        if (!text) text = cache.text(kLegacyProfileKey);
        if (!text) return false;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject()) return false;
        const UserRecord record(doc.object());
        // The profile kept by an older version may be another account's: never take it for this one.
        if (id && record.id() != *id) return false;
        _applyUser(doc.object());
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- tokens and saved accounts

void AppState::_setSession(std::optional<QString> access, std::optional<QString> refresh,
                           std::optional<QString> owner) {
    if (!access || owner != _tokensOwner) ++Api::sessionGeneration;
    m_accessToken = access;
    m_refreshToken = refresh;
    Api::accessToken = std::move(access);
    Api::refreshToken = std::move(refresh);
    _tokensOwner = std::move(owner);
}

QCoro::Task<> AppState::_saveTokens() {
    QPointer<AppState> self(this);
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
    } catch (...) {
    }
}

QCoro::Task<> AppState::_persistAccounts() {
    QPointer<AppState> self(this);
    try {
        if (_accountsUnread) {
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
            _takeInStoredAccounts(storedEntries);
        }
        const QString text = QString::fromUtf8(QJsonDocument(m_accounts).toJson(QJsonDocument::Compact));
        co_await secrets().write(kAccountsKey, text);
    } catch (...) {
    }
}

bool AppState::_removeAccountsWhere(const std::function<bool(const AccountEntry&)>& match) {
    QJsonArray kept;
    bool removed = false;
    for (const QJsonValue& item : std::as_const(m_accounts)) {
        const AccountEntry entry(item.toObject());
        if (match(entry)) {
            _removedAccountIds.insert(entry.id());
            removed = true;
        } else {
            kept.append(item);
        }
    }
    m_accounts = kept;
    return removed;
}

QCoro::Task<> AppState::_upsertAccount() {
    if (!m_userId || !m_accessToken) co_return;
    // The pair in hand belongs to another account (a switch that has not yet learned its user).
    if (_tokensOwner && _tokensOwner != m_userId) co_return;
    const QJsonObject entry = AccountEntry::make(*m_userId, *m_accessToken, m_refreshToken, m_username,
                                                 m_displayName, m_avatarUrl, m_email, m_isPremium);
    if (const qsizetype at = indexOfAccount(m_accounts, *m_userId); at >= 0)
        m_accounts.replace(at, entry);
    else
        m_accounts.prepend(entry);
    _removedAccountIds.remove(*m_userId);
    co_await _persistAccounts();
}

void AppState::_onTokensRefreshed(const QString& access, const std::optional<QString>& refresh) {
    // The API client applies a refresh only while its tokens are still the ones held, so the new pair
    // belongs to the account that owns the current pair, which during a switch is not yet `userId`.
    m_accessToken = access;
    m_refreshToken = refresh;
    fireAndForget([this] { return _saveTokens(); });
    if (!_tokensOwner) return; // the road that set this session writes the saved entry itself
    if (_tokensOwner == m_userId) {
        fireAndForget([this] { return _upsertAccount(); });
        return;
    }
    const qsizetype at = indexOfAccount(m_accounts, *_tokensOwner);
    if (at < 0) return;
    QJsonObject entry = m_accounts.at(at).toObject();
    entry.insert(QStringLiteral("token"), access);
    entry.insert(QStringLiteral("refresh"), orNull(refresh));
    m_accounts.replace(at, entry);
    fireAndForget([this] { return _persistAccounts(); });
}

void AppState::_onReplacedTokensRefreshed(const QString& usedRefresh, const QString& access,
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
    if (changed) fireAndForget([this] { return _persistAccounts(); });
}

QCoro::Task<> AppState::_clearCurrent() {
    _setSession(std::nullopt, std::nullopt, std::nullopt);
    m_userId.reset();
    m_isAdmin = false;
    m_isPremium = false;
    Realtime::instance().disconnect();
    co_await _saveTokens();
    _notify(SessionChange);
}

bool AppState::canAddAccount() const {
    return m_accounts.size() < (m_isPremium ? kMaxAccountsPremium : kMaxAccounts);
}

// ---------------------------------------------------------------- restoring at start

QCoro::Task<bool> AppState::tryAutoLogin() {
    QPointer<AppState> self(this);
    // The first read of the protected store in the process: it may wait for the keyring to start.
    const std::optional<QString> token = co_await _loadSession();
    if (!self || !token) co_return false;
    std::optional<QString> refresh;
    try {
        refresh = co_await secrets().read(kRefreshKey);
    } catch (...) {
    }
    if (!self) co_return false;

    const std::optional<QString> savedId = accountWithToken(m_accounts, token);
    _setSession(token, refresh, savedId);

    int deniedStatus = 0;
    try {
        if (!refresh) {
            // A session of an older server version: exchanged for a pair with a refresh token.
            const QJsonObject reply = co_await Api::upgradeSession(m_deviceId, m_platform);
            if (!self) co_return false;
            const QJsonValue access = reply.value(QLatin1String("access_token"));
            if (!access.isString()) throw FormatError(QStringLiteral("no access token"));
            const QJsonValue newRefresh = reply.value(QLatin1String("refresh_token"));
            const QJsonObject user = Api::_map(reply.value(QLatin1String("user")));
            readProfile(UserRecord(user)); // a bad record fails before the pair changes
            _setSession(access.toString(),
                        newRefresh.isString() ? std::optional(newRefresh.toString()) : std::nullopt,
                        _tokensOwner);
            _applyUser(user);
        } else {
            co_await Api::_tryRefresh();
            if (!self) co_return false;
            const QJsonObject me = co_await Api::me();
            if (!self) co_return false;
            _applyUser(me);
        }
        _tokensOwner = m_userId;
        _loadAccountPrefs();
        co_await _saveTokens();
        if (!self) co_return false;
        co_await _upsertAccount();
        if (!self) co_return false;
        _cacheProfile();
        fireAndForget(Push::registerDevice);
    } catch (const ApiException& error) {
        if (error.statusCode == 401 || error.statusCode == 403)
            deniedStatus = error.statusCode;
        else
            deniedStatus = -1;
    } catch (...) {
        deniedStatus = -1;
    }
    if (!self) co_return false;

    if (deniedStatus > 0) {
        const std::optional<QString> current = m_accessToken;
        _removeAccountsWhere([&](const AccountEntry& entry) {
            return entry.token() == token || (current && entry.token() == current);
        });
        co_await _persistAccounts();
        if (!self) co_return false;
        co_await _clearCurrent();
        co_return false;
    }
    if (deniedStatus < 0) {
        // Offline: the cached profile, or at least the saved account's id.
        if (!_loadCachedProfile(savedId) && savedId) _setUserId(savedId);
        _loadAccountPrefs();
    }
    Realtime::instance().connect();
    _notify(SessionChange | ListsChange);
    co_return true;
}

// ---------------------------------------------------------------- signing in

QCoro::Task<> AppState::saveAuthResponse(QJsonObject reply) {
    const QJsonValue access = reply.value(QLatin1String("access_token"));
    if (!access.isString()) throw FormatError(QStringLiteral("no access token"));
    const QJsonObject user = Api::_map(reply.value(QLatin1String("user")));
    const QJsonValue refreshValue = reply.value(QLatin1String("refresh_token"));
    // Named first: temporaries inside a co_await expression are mishandled by the compiler.
    const QString accessText = access.toString();
    const std::optional<QString> refresh =
        refreshValue.isString() ? std::optional<QString>(refreshValue.toString()) : std::nullopt;
    co_await saveAuth(accessText, user, refresh);
}

QCoro::Task<> AppState::saveAuth(QString access, QJsonObject user, std::optional<QString> refresh) {
    QPointer<AppState> self(this);
    // A record that cannot be read fails before the session changes.
    const std::optional<QString> owner = readProfile(UserRecord(user)).id;
    _setSession(access, refresh, owner);
    _applyUser(user);
    _loadAccountPrefs();
    co_await _saveTokens();
    if (!self) co_return;
    co_await _upsertAccount();
    if (!self) co_return;
    _cacheProfile();
    Realtime::instance().disconnect();
    Realtime::instance().connect();
    fireAndForget(Push::registerDevice);
    _notify(SessionChange | ListsChange);
}

// ---------------------------------------------------------------- switching and signing out

QCoro::Task<std::optional<QString>> AppState::switchAccount(QJsonObject entry) {
    ++_switching;
    QPointer<AppState> self(this);
    std::optional<QString> answer;
    std::exception_ptr failure;
    try {
        answer = co_await _switchAccount(std::move(entry));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) --_switching;
    if (failure) std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<std::optional<QString>> AppState::_switchAccount(QJsonObject json) {
    QPointer<AppState> self(this);
    const AccountEntry entry(json);
    const std::optional<QString> token = entry.token();
    const QString targetId = entry.id();
    if (!token || (m_userId && targetId == *m_userId)) co_return std::nullopt;

    const std::optional<QString> keptAccess = m_accessToken;
    const std::optional<QString> keptRefresh = m_refreshToken;
    const std::optional<QString> keptOwner = _tokensOwner;
    _setSession(token, entry.refresh(), targetId);
    Realtime::instance().disconnect();

    bool dead = false;
    bool offline = false;
    try {
        if (m_refreshToken) {
            co_await Api::_tryRefresh();
            if (!self) co_return std::nullopt;
        }
        const QJsonObject me = co_await Api::me();
        if (!self) co_return std::nullopt;
        _applyUser(me);
        _tokensOwner = m_userId;
        _loadAccountPrefs();
        co_await _saveTokens();
        if (!self) co_return std::nullopt;
        co_await _upsertAccount();
        if (!self) co_return std::nullopt;
        _cacheProfile();
        fireAndForget(Push::registerDevice);
    } catch (const ApiException& error) {
        if (error.statusCode == 401)
            dead = true;
        else
            offline = true;
    } catch (...) {
        offline = true;
    }
    if (!self) co_return std::nullopt;

    if (dead) {
        _removeAccountsWhere([&](const AccountEntry& e) { return e.id() == targetId; });
        co_await _persistAccounts();
        if (!self) co_return std::nullopt;
        // The previous account goes on as it was: profile, lists and stored tokens untouched.
        _setSession(keptAccess, keptRefresh, keptOwner);
        if (hasSession()) Realtime::instance().connect();
        _notify(SessionChange);
        co_return kDeadAccountText;
    }
    if (offline) {
        // The cache and the lists follow the account switched to, even without its profile.
        _setUserId(targetId);
        if (!_loadCachedProfile(targetId)) {
            // Nothing cached: what the saved entry knows, rather than the previous account's profile.
            _resetProfile();
            _applyUser(QJsonObject{{QStringLiteral("id"), targetId},
                                   {QStringLiteral("username"), entry.username()},
                                   {QStringLiteral("display_name"), entry.displayName()},
                                   {QStringLiteral("avatar_url"), orNull(entry.avatarUrl())},
                                   {QStringLiteral("email"), entry.email()},
                                   {QStringLiteral("is_premium"), entry.isPremium()}});
        }
        _loadAccountPrefs();
        co_await _saveTokens();
        if (!self) co_return std::nullopt;
    }
    Realtime::instance().connect();
    _notify(SessionChange | ListsChange);
    co_return std::nullopt;
}

QCoro::Task<bool> AppState::logout() {
    QPointer<AppState> self(this);
    _loggingOut = true;
    bool tookOver = false;
    std::exception_ptr failure;
    try {
        fireAndForget(Push::unregisterDevice);
        co_await Api::logoutServer();
        if (!self) co_return false;
        const std::optional<QString> leaving = m_userId;
        _removeAccountsWhere([&](const AccountEntry& e) { return leaving && e.id() == *leaving; });
        co_await _persistAccounts();
        if (!self) co_return false;
        co_await _clearCurrent();
        if (!self) co_return false;
        if (!m_accounts.isEmpty()) {
            const QJsonObject next = m_accounts.first().toObject();
            const std::optional<QString> error = co_await switchAccount(next);
            if (!self) co_return false;
            tookOver = !error && hasSession();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) _loggingOut = false;
    if (failure) std::rethrow_exception(failure);
    co_return tookOver;
}

QCoro::Task<> AppState::removeAccount(QString id) {
    QPointer<AppState> self(this);
    _removeAccountsWhere([&](const AccountEntry& e) { return e.id() == id; });
    co_await _persistAccounts();
    if (self) _notify(SessionChange);
}

// ---------------------------------------------------------------- fresh own records

void AppState::applyServerUser(const QJsonObject& record) {
    // A late reply of another account (started before a switch) is not this session's profile.
    if (hasSession() && _tokensOwner && UserRecord(record).id() != *_tokensOwner) return;
    _applyUser(record);
    const QJsonValue ring = record.value(QLatin1String("avatar_ring"));
    if (record.contains(QLatin1String("avatar_ring")) && ring.isNull() &&
        avatarRing() != QLatin1String("accent"))
        _sendAvatarRing(avatarRing());
    _cacheProfile();
    fireAndForget([this] { return _upsertAccount(); });
    _notify(SessionChange);
}

QCoro::Task<> AppState::refreshMe() {
    QPointer<AppState> self(this);
    const std::optional<QString> askedFor = m_userId;
    try {
        const QJsonObject me = co_await Api::me();
        // A reply that arrives after a switch or a sign-out belongs to no session in force.
        if (!self || !hasSession() || m_userId != askedFor) co_return;
        applyServerUser(me);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- the server ended the session

void AppState::_onSessionEnded() {
    if (m_ending || !m_accessToken || _switching > 0 || _loggingOut) return;
    m_ending = true;
    const std::optional<QString> endedUser = m_userId;
    const std::optional<QString> endedToken = m_accessToken;
    // On a later turn: the caller (a server call) is not held up.
    QTimer::singleShot(0, this, [this, endedUser, endedToken] {
        fireAndForget([this, endedUser, endedToken] { return _finishSessionEnd(endedUser, endedToken); });
    });
}

QCoro::Task<> AppState::_finishSessionEnd(std::optional<QString> endedUser,
                                          std::optional<QString> endedToken) {
    QPointer<AppState> self(this);
    try {
        if (endedUser) _removeAccountsWhere([&](const AccountEntry& e) { return e.id() == *endedUser; });
        co_await _persistAccounts();
        if (!self) co_return;
        // Only the ended session is cleared, never one that took its place meanwhile.
        if (!m_accessToken || m_accessToken == endedToken) co_await _clearCurrent();
    } catch (...) {
    }
    if (!self) co_return;
    m_ending = false;
    if (m_onSessionEndedUi) m_onSessionEndedUi();
}
