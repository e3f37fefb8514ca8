// The page that creates, edits or deletes one shop collection; it closes with true after a change on the
// server.
#pragma once

#include "ui/page.h"

#include <QJsonObject>

class CollectionEditor : public Page {
    Q_OBJECT
public:
    // An empty collection: a new one.
    explicit CollectionEditor(QJsonObject collection, QWidget* parent = nullptr);

    const QJsonObject& collection() const { return m_collection; }

private:
    QJsonObject m_collection;
};
