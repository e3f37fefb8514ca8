// The passcode lock: the stored PIN hash, the auto-lock delay and whether the client is locked now.
// Operations answer whether the lock changed, so that their caller can tell the views.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class PasscodeLock {
public:
    // The stored hash, never the PIN.
    const std::optional<QString>& passcode() const { return m_passcode; }
    // Minutes.
    int autoLock() const { return m_autoLock; }
    bool locked() const { return m_locked; }
    const std::optional<QDateTime>& pausedAt() const { return m_pausedAt; }
    bool hasPasscode() const { return m_passcode.has_value() || m_unreadable; }

    // Read first at start, so that nothing can leave the client unlocked by mistake: with a passcode
    // (even one that cannot be read) the client starts locked.
    void load();

    bool checkPasscode(const QString& pin) const;
    bool unlock(const QString& pin);
    bool lockNow();
    // False (nothing changes) when no random source is there: better no new code than a weak one.
    bool setPasscode(const QString& pin);
    void clearPasscode();
    void setAutoLock(int minutes);
    void onPaused(const QDateTime& now);
    // True when the time away locked the client.
    bool onResumed(const QDateTime& now);

    // The stored form of a PIN: a salted PBKDF2-HMAC-SHA256 hash with its parameters.
    static QString hashPin(const QString& pin);
    static bool pinMatches(const QString& pin, const QString& stored);

    // Tests arrange states that no operation reaches.
    bool& lockedForTests() { return m_locked; }
    std::optional<QDateTime>& pausedAtForTests() { return m_pausedAt; }

private:
    void save() const;

    std::optional<QString> m_passcode;
    int m_autoLock = 1;
    bool m_locked = false;
    std::optional<QDateTime> m_pausedAt;
    // A passcode entry exists but cannot be read: the lock stays closed and the entry is left alone.
    bool m_unreadable = false;
};
