// Stand-in for the stories feed until the stories subsystem lands: a store that loads nothing, so the
// chat list shows no stories bar and no story rings.
#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <optional>

class StoriesStore : public QObject {
    Q_OBJECT
public:
    static StoriesStore& instance();

    // Reloads the feed; errors ignored. The stand-in only marks itself loaded.
    static QCoro::Task<> refresh();
    static bool loaded() { return instance().m_loaded; }
    static std::optional<QJsonObject> mine() { return std::nullopt; }
    static QJsonArray others() { return {}; }
    static std::optional<QJsonObject> groupOf(const QString&) { return std::nullopt; }
    static bool hasActive(const QString&) { return false; }
    static bool hasUnseen(const QString&) { return false; }

Q_SIGNALS:
    void changed();

private:
    StoriesStore() = default;
    bool m_loaded = false;
};
