/*
 * Turns a PIN into a salted hash string, checks entered PINs against it and tracks whether the
 * client is locked. load() has to run before the other operations, since the object starts out
 * unlocked and without a passcode. Changing the passcode or the delay writes the state back
 * through save(), while locking and unlocking touch memory only. onPaused() and onResumed() work
 * as a pair: the first notes when the time away began, the second uses up that note and locks once
 * the delay has passed.
 */
#include "core/passcode_lock.h"
#include "core/io/prefs_store.h"

#include <climits>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int kPinRounds = 120000;
// A stored count outside these bounds is a damaged or tampered entry: too few rounds would make the PIN
// cheap to guess, too many would freeze the unlock screen. Such an entry matches no PIN.
constexpr int kMinStoredRounds = 100'000;
constexpr int kMaxStoredRounds = 1'000'000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

QByteArray derive(const QString& pin, const QByteArray& salt, int rounds) {
    const QByteArray bytes = pin.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), rounds,
                          EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

} // namespace

// Stored as "pbkdf2-sha256$<rounds>$<salt>$<hash>" (base64 parts), so one value carries all it needs.
QString PasscodeLock::hashPin(const QString& pin) {
    // A fresh salt gives the same PIN a different string on each call, so compare through
    // pinMatches(), never by equality.
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return {};
    const QByteArray hash = derive(pin, salt, kPinRounds);
    if (hash.isEmpty()) return {};
    return kScheme + QLatin1Char('$') + QString::number(kPinRounds) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool PasscodeLock::pinMatches(const QString& pin, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Base64 has no '$', so an intact entry splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    // The count comes from the entry, so changing kPinRounds within the bounds leaves older
    // entries usable.
    const int rounds = parts[1].toInt(&ok);
    if (!ok || rounds < kMinStoredRounds || rounds > kMaxStoredRounds) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != kHashBytes) return false;
    const QByteArray actual = derive(pin, salt, rounds);
    // A failed derive() returns an empty array; the size test keeps the comparison from reading
    // past it. CRYPTO_memcmp takes the same time wherever the bytes differ.
    return actual.size() == expected.size() &&
           CRYPTO_memcmp(actual.constData(), expected.constData(), kHashBytes) == 0;
}

void PasscodeLock::load() {
    PrefsStore& prefs = PrefsStore::instance();
    const QString key = QStringLiteral("passcode");
    if (prefs.contains(key)) {
        auto stored = prefs.getText(key);
        if (stored && !stored->isEmpty())
            m_passcode = *stored;
        else
            m_unreadable = true;
    }
    // A stored number outside the int range counts as ill-typed: it keeps the default.
    if (auto v = prefs.getInt(QStringLiteral("autoLock")); v && *v >= INT_MIN && *v <= INT_MAX)
        m_autoLock = int(*v);
    m_locked = hasPasscode();
}

void PasscodeLock::save() const {
    PrefsStore& prefs = PrefsStore::instance();
    prefs.setInt(QStringLiteral("autoLock"), m_autoLock);
    // An entry this version cannot read stays as it is: it may be a passcode.
    if (m_unreadable) return;
    if (m_passcode)
        prefs.setText(QStringLiteral("passcode"), *m_passcode);
    else
        prefs.remove(QStringLiteral("passcode"));
}

bool PasscodeLock::checkPasscode(const QString& pin) const {
    // With an unreadable entry no PIN matches, so only setPasscode() or clearPasscode() opens the
    // lock.
    if (!m_passcode) return false;
    return pinMatches(pin, *m_passcode);
}

bool PasscodeLock::unlock(const QString& pin) {
    if (!checkPasscode(pin)) return false;
    m_locked = false;
    return true;
}

bool PasscodeLock::lockNow() {
    if (!hasPasscode()) return false;
    m_locked = true;
    return true;
}

bool PasscodeLock::setPasscode(const QString& pin) {
    const QString hash = hashPin(pin);
    if (hash.isEmpty()) return false;
    m_passcode = hash;
    // Must precede save(), which returns before writing the passcode while this flag is set.
    m_unreadable = false;
    m_locked = false;
    save();
    return true;
}

void PasscodeLock::clearPasscode() {
    m_passcode.reset();
    m_unreadable = false;
    m_locked = false;
    save();
}

void PasscodeLock::setAutoLock(int minutes) {
    m_autoLock = minutes;
    save();
}

void PasscodeLock::onPaused(const QDateTime& now) {
    // Repeated pauses keep the earliest time: paused at 10:00 and 10:03, resumed at 10:05, counts
    // as five minutes.
    if (!m_pausedAt) m_pausedAt = now;
}

bool PasscodeLock::onResumed(const QDateTime& now) {
    const std::optional<QDateTime> pausedAt = m_pausedAt;
    // Cleared before the early returns, so an old pause cannot count towards a later resume.
    m_pausedAt.reset();
    if (!hasPasscode() || !pausedAt || m_locked) return false;
    // Whole minutes only: 119 s gives 1, which locks with a delay of 1 but not 2.
    const qint64 minutesAway = pausedAt->secsTo(now) / 60;
    if (minutesAway < m_autoLock) return false;
    m_locked = true;
    return true;
}
