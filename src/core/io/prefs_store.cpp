/*
 * Keeps typed values in m_values, filled from a JSON file by load and written back whole by flush.
 * Getters only read memory and check the stored type. Setters go through put, which ignores
 * unchanged values and otherwise marks the store dirty and queues one flush for the next
 * event-loop turn. Entries that load cannot interpret stay in the map with their original JSON, so
 * a save does not lose them.
 */
#include "core/io/prefs_store.h"
#include "core/process_wide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

namespace {

// Each value is written as a one-key object naming its type, so that 1 and 1.0 stay apart.
const char* typeName(PrefsStore::Type type) {
    switch (type) {
    case PrefsStore::Type::Bool:
        return "bool";
    case PrefsStore::Type::Int:
        return "int";
    case PrefsStore::Type::Real:
        return "real";
    case PrefsStore::Type::Text:
        return "text";
    case PrefsStore::Type::TextList:
        return "list";
    case PrefsStore::Type::Unreadable:
        break;
    }
    return "";
}

// Matches against typeName itself, so reading and writing share one set of names. Unreadable is
// left out of the list, so an empty name in the file gives nothing rather than a type.
std::optional<PrefsStore::Type> typeFromName(const QString& name) {
    for (auto type : {PrefsStore::Type::Bool, PrefsStore::Type::Int, PrefsStore::Type::Real,
                      PrefsStore::Type::Text, PrefsStore::Type::TextList}) {
        if (name == QLatin1String(typeName(type))) return type;
    }
    return std::nullopt;
}

QString defaultPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config/Quorvane");
    return dir + QStringLiteral("/preferences.json");
}

} // namespace

PrefsStore& PrefsStore::instance() {
    static const auto store = [] {
        auto kept = processwide::keep(new PrefsStore(defaultPath()));
        // The quit handler is connected only if the application object exists at the first call,
        // because this block runs once.
        PrefsStore* s = kept.get();
        // Pending writes must reach the disk before the process ends.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, s, [s] { s->flush(); });
        return kept;
    }();
    return *store;
}

PrefsStore::PrefsStore(QString filePath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(filePath)) {
    load();
}

PrefsStore::~PrefsStore() {
    // A queued save is bound to this object and will not run once it is gone, so changes still
    // waiting are written here.
    if (m_dirty) flush();
}

// Converts the inner JSON value to the named type, or gives nothing when they do not fit; load
// then keeps the entry as Unreadable. There is no coercion: a text "5" under "int" is refused.
static std::optional<QVariant> readTyped(PrefsStore::Type type, const QJsonValue& v) {
    switch (type) {
    case PrefsStore::Type::Bool:
        if (v.isBool()) return v.toBool();
        break;
    case PrefsStore::Type::Int: {
        // A whole number within the 64-bit range, checked before it is converted.
        const double d = v.toDouble();
        if (v.isDouble() && std::trunc(d) == d && std::abs(d) < 9.2e18) return qint64(d);
        break;
    }
    case PrefsStore::Type::Real:
        if (v.isDouble()) return v.toDouble();
        break;
    case PrefsStore::Type::Text:
        if (v.isString()) return v.toString();
        break;
    case PrefsStore::Type::TextList: {
        if (!v.isArray()) break;
        QStringList list;
        for (const QJsonValue& item : v.toArray()) {
            // One item that is not a text rejects the whole list, so the entry is kept as it was
            // instead of being shortened.
            if (!item.isString()) return std::nullopt;
            list << item.toString();
        }
        return list;
    }
    case PrefsStore::Type::Unreadable:
        break;
    }
    return std::nullopt;
}

void PrefsStore::load() {
    m_values.clear();
    m_loadFailed = false;
    QFile file(m_path);
    // No file is the normal first start: the store is empty and loadFailed stays false.
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadFailed = true;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep the damaged file for inspection rather than overwriting it with defaults.
        m_loadFailed = true;
        const QString aside = m_path + QStringLiteral(".damaged");
        // QFile::rename does not replace an existing file, so an earlier set-aside copy has to go
        // first; only the latest one is kept.
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        return;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // A value that is not an object turns into an empty one here, fails the size check and
        // ends up as Unreadable.
        const QJsonObject wrapped = it.value().toObject();
        std::optional<Type> type;
        std::optional<QVariant> value;
        if (wrapped.size() == 1) {
            type = typeFromName(wrapped.begin().key());
            if (type) value = readTyped(*type, wrapped.begin().value());
        }
        // {"int": 5} becomes an Int of 5. An unknown type name, a second key or a value of the
        // wrong kind keeps the outer JSON value whole.
        if (type && value)
            m_values.insert(it.key(), {*type, *value});
        else
            m_values.insert(it.key(), {Type::Unreadable, QVariant::fromValue(QJsonValue(it.value()))});
    }
}

void PrefsStore::reload() {
    load();
    // Unsaved changes are dropped. A save still queued from before then finds nothing dirty and
    // leaves the file alone.
    m_dirty = false;
}

std::optional<PrefsStore::Type> PrefsStore::typeOf(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return it->type;
}

std::optional<bool> PrefsStore::getBool(const QString& key) const {
    // An absent key yields an empty optional, which never equals a type, so this one test covers
    // both missing and differently typed entries. The other getters rely on the same.
    if (typeOf(key) != Type::Bool) return std::nullopt;
    return m_values.value(key).value.toBool();
}

std::optional<qint64> PrefsStore::getInt(const QString& key) const {
    if (typeOf(key) != Type::Int) return std::nullopt;
    return m_values.value(key).value.toLongLong();
}

std::optional<double> PrefsStore::getReal(const QString& key) const {
    if (typeOf(key) != Type::Real) return std::nullopt;
    return m_values.value(key).value.toDouble();
}

std::optional<QString> PrefsStore::getText(const QString& key) const {
    if (typeOf(key) != Type::Text) return std::nullopt;
    return m_values.value(key).value.toString();
}

std::optional<QStringList> PrefsStore::getTextList(const QString& key) const {
    if (typeOf(key) != Type::TextList) return std::nullopt;
    return m_values.value(key).value.toStringList();
}

void PrefsStore::setBool(const QString& key, bool value) {
    put(key, Type::Bool, value);
}
void PrefsStore::setInt(const QString& key, qint64 value) {
    put(key, Type::Int, value);
}
void PrefsStore::setReal(const QString& key, double value) {
    put(key, Type::Real, value);
}
void PrefsStore::setText(const QString& key, const QString& value) {
    put(key, Type::Text, value);
}
void PrefsStore::setTextList(const QString& key, const QStringList& value) {
    put(key, Type::TextList, value);
}

void PrefsStore::remove(const QString& key) {
    if (m_values.remove(key)) scheduleSave();
}

void PrefsStore::put(const QString& key, Type type, QVariant value) {
    auto it = m_values.find(key);
    // The type is compared too, since QVariant may treat 1 and 1.0 as equal: setReal with 1.0 over
    // a stored Int 1 must still count as a change.
    if (it != m_values.end() && it->type == type && it->value == value) return;
    m_values.insert(key, {type, std::move(value)});
    scheduleSave();
}

void PrefsStore::scheduleSave() {
    m_dirty = true;
    // Later changes in the same turn join the save already queued; it reads m_values when it runs
    // and so includes them.
    if (m_saveScheduled) return;
    m_saveScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the flush, so that a change made afterwards can queue a new save whether
        // or not this one succeeds.
        m_saveScheduled = false;
        flush();
    });
}

bool PrefsStore::flush() {
    if (!m_dirty) return true;
    QJsonObject root;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        QJsonValue v;
        switch (it->type) {
        case Type::Bool:
            v = it->value.toBool();
            break;
        case Type::Int:
            v = it->value.toLongLong();
            break;
        case Type::Real:
            v = it->value.toDouble();
            break;
        case Type::Text:
            v = it->value.toString();
            break;
        case Type::TextList:
            v = QJsonArray::fromStringList(it->value.toStringList());
            break;
        case Type::Unreadable:
            // Goes back without a type wrapper, because the stored JSON is already the complete
            // outer value; wrapping it would alter the entry on every save.
            root.insert(it.key(), it->value.value<QJsonValue>());
            continue;
        }
        // An Int 5 under "size" is written as "size": {"int": 5}, the form load expects.
        root.insert(it.key(), QJsonObject{{QLatin1String(typeName(it->type)), v}});
    }
    // QSaveFile writes a temporary file beside the target and does not create folders, so the
    // folder must exist first.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Set before any value is written; the temporary file keeps its mode when commit renames it
    // into place.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    // A failed write is remembered by QSaveFile and makes commit fail, so write needs no check of
    // its own. On failure the old file stays and m_dirty remains set, so a later flush tries
    // again.
    if (!file.commit()) return false;
    m_dirty = false;
    return true;
}
