// The preferences file: typed values (bool, int, real, text, list of texts) kept in memory and written
// back as one JSON document, atomically, at most once per event-loop turn.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class PrefsStore : public QObject {
    Q_OBJECT
public:
    // Unreadable: present in the file but not in a form this version reads; kept as it was.
    enum class Type { Bool, Int, Real, Text, TextList, Unreadable };

    // The process-wide store, in the application's config folder; read on first use.
    static PrefsStore& instance();

    explicit PrefsStore(QString filePath, QObject* parent = nullptr);
    ~PrefsStore() override;

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const { return m_values.contains(key); }
    std::optional<Type> typeOf(const QString& key) const;
    QStringList keys() const { return m_values.keys(); }

    // Each getter answers nothing when the key is absent or holds another type.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getReal(const QString& key) const;
    std::optional<QString> getText(const QString& key) const;
    std::optional<QStringList> getTextList(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setReal(const QString& key, double value);
    void setText(const QString& key, const QString& value);
    void setTextList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    // Writes pending changes now; false when the file could not be written.
    bool flush();
    // Drops memory and reads the file again (a restart, for tests).
    void reload();
    // Whether the last read found a file it could not parse (it was set aside next to it).
    bool loadFailed() const { return m_loadFailed; }

private:
    struct Entry {
        Type type;
        QVariant value; // for Unreadable: the stored JSON, written back unchanged
    };

    void load();
    void put(const QString& key, Type type, QVariant value);
    void scheduleSave();

    QString m_path;
    QHash<QString, Entry> m_values;
    bool m_dirty = false;
    bool m_saveScheduled = false;
    bool m_loadFailed = false;
};
