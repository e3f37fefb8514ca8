#include "admin/collection_editor.h"

#include "ui/page_bar.h"

#include <QVBoxLayout>

CollectionEditor::CollectionEditor(QJsonObject collection, QWidget* parent)
    : Page(parent)
    , m_collection(std::move(collection)) {
    setObjectName(QStringLiteral("collectionEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makePageBar(this, m_collection.isEmpty() ? QStringLiteral("Новая коллекция")
                                                               : QStringLiteral("Коллекция")));
    column->addStretch(1);
}
