#include "admin/shop_item_editor.h"

#include "ui/page_bar.h"

#include <QVBoxLayout>

ShopItemEditor::ShopItemEditor(QJsonObject item, QList<QJsonObject> collections, QWidget* parent)
    : Page(parent)
    , m_item(std::move(item))
    , m_collections(std::move(collections)) {
    setObjectName(QStringLiteral("shopItemEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        makePageBar(this, m_item.isEmpty() ? QStringLiteral("Новый товар") : QStringLiteral("Товар")));
    column->addStretch(1);
}
