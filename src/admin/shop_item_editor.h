// The page that creates, edits or deletes one shop item; it closes with true after a change on the server.
#pragma once

#include "ui/page.h"

#include <QJsonObject>
#include <QList>

class ShopItemEditor : public Page {
    Q_OBJECT
public:
    // An empty item: a new one. The collections are the ones the item may belong to.
    ShopItemEditor(QJsonObject item, QList<QJsonObject> collections, QWidget* parent = nullptr);

    const QJsonObject& item() const { return m_item; }
    const QList<QJsonObject>& collections() const { return m_collections; }

private:
    QJsonObject m_item;
    QList<QJsonObject> m_collections;
};
