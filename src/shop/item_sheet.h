// The item sheet: try-on, price, the main button by state, gifting, similar items.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AppSheet;
class ItemSheetModel;
class PrimaryButton;
class Pressable;
class QVBoxLayout;

// Completes when the sheet is closed; callers reload their data then.
QCoro::Task<void> showShopItem(QWidget* context, QJsonObject item);

// Whether the signed-in user wears the item now, decided on this device by its kind.
bool isEquipped(const QJsonObject& item);

namespace shop {

// The values the sheet reads of an item, absent numbers and flags with their defaults.
struct SheetItem {
    QString id;
    QString title;
    QString kind; // "cover" when absent
    qint64 price = 0;
    qint64 finalPrice = 0;
    // What the user pays: `my_price`; without it the server charges the final price (else the price), so
    // that is what is shown and asked for.
    qint64 pay = 0;
    // A price was sent that is no amount of crystals: the item is shown as not on sale.
    bool priceUnreadable = false;
    bool premiumFree = false;
    bool owned = false;
    bool onSale = false;
    bool locked = false;  // premium only, and the user is not premium
    bool soldOut = false; // none left of a limited item not owned

    static SheetItem read(const QJsonObject& item);
};

// The main button's state, in the order the sheet tries them.
enum class MainAction { Unequip, Equip, Premium, SoldOut, Buy, TakeFree, NotOnSale };
MainAction mainActionOf(const SheetItem& item, bool equipped);
QString mainLabel(MainAction action, const SheetItem& item);
// "Подарить другу" stands when a gift costs something and the item can still be bought.
bool giftOffered(const SheetItem& item);

// The message after buying or taking an item, saying whether it was put on at once.
QString boughtMessage(const SheetItem& item, bool worn);

// The rarity's label ("Обычный" … "Легендарный"); empty for one the shop does not know.
QString rarityLabel(const QString& rarity);

} // namespace shop

// The content of one item's sheet. Every server action goes through run(), which keeps the sheet busy,
// turns "not enough crystals" into the offer to top up and reports other failures.
class ItemSheet : public QWidget {
    Q_OBJECT
public:
    ItemSheet(QJsonObject item, QWidget* caller, QWidget* parent = nullptr);

    ItemSheetModel* model() const { return m_model; }
    // The item shown: the model's copy, owned once it was bought here.
    QJsonObject item() const;
    PrimaryButton* mainButton() const { return m_main; }
    Pressable* giftButton() const { return m_gift; }
    // The fact pills, in order.
    QStringList pillTexts() const;
    // The price line's texts; empty when the item is owned.
    QStringList priceTexts() const;
    // The "Бесплатно с Premium" button beside the price, when shown.
    Pressable* premiumFreeButton() const { return m_premiumFree; }
    QList<QWidget*> similarCards() const;

    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> buy();
    QCoro::Task<> gift();
    // True when the item went on (a silent one swallows a failure and gives false).
    QCoro::Task<bool> equip(bool silent = false);
    QCoro::Task<> unequip();

private:
    bool shown() const;
    void showItem();
    void showActions();
    void buildHead();
    void buildSimilar();
    // Pages stand under the overlays: the sheet steps aside while the page is open. A whole page (the
    // wallet) opens beside the shop's column in the wide layout.
    QCoro::Task<> openPage(QWidget* page, bool wholePage = false);
    QCoro::Task<> putOn(bool silent);

    ItemSheetModel* m_model;
    QPointer<QWidget> m_caller;
    QSet<QString> m_bought;
    QJsonObject m_builtItem;
    QStringList m_builtSimilar;
    QVBoxLayout* m_headRows = nullptr;
    QWidget* m_head = nullptr;
    QWidget* m_priceRow = nullptr;
    QWidget* m_priceHost = nullptr;
    Pressable* m_premiumFree = nullptr;
    PrimaryButton* m_main = nullptr;
    Pressable* m_gift = nullptr;
    QWidget* m_similarHost = nullptr;
    QWidget* m_similar = nullptr;
};
