// The gift catalogue for one recipient and the confirmation that pays for the picked gift.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppSheet;
class AppTextField;
class CoinAmount;
class GiftShopLoader;
class GiftTile;
class LazyList;
class Pressable;
class PrimaryButton;
class SwitchTile;
class TextLabel;

// Opens the catalogue; true once a gift was sent. After a send, while `context` is still shown, the
// reveal of the sent gift plays before it completes.
QCoro::Task<bool> showGiftShop(QWidget* context, QString recipientName, QString recipientId);

// The catalogue's tiles in rows of three; only the rows near the part of the sheet in view are built.
class GiftShopGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 10;
    static constexpr double kAspect = 0.74; // tile width : height

    GiftShopGrid(QList<QJsonObject> types, std::function<void(const QJsonObject&)> onPick,
                 QWidget* parent = nullptr);

    // The tiles that exist now.
    QList<GiftTile*> tiles() const;
    LazyList* rowList() const { return m_list; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowHeight(int width) const;
    int rowCount() const { return int((m_types.size() + kColumns - 1) / kColumns); }
    void layoutRows();
    QWidget* bindRow(int row);

    QList<QJsonObject> m_types;
    std::function<void(const QJsonObject&)> m_onPick;
    LazyList* m_list;
    int m_rowsWidth = -1;
};

// The catalogue sheet's content.
class GiftShop : public QWidget {
    Q_OBJECT
public:
    GiftShop(QString userId, QString name, AppSheet* sheet, QWidget* caller, QWidget* parent = nullptr);

    bool isSelf() const;
    GiftShopLoader* loader() const { return m_loader; }
    GiftShopGrid* grid() const { return m_grid; }
    Pressable* balancePill() const { return m_pill; }
    CoinAmount* balance() const { return m_balance; }

    // Opens the confirmation for the type; a send closes the catalogue with the sent gift.
    QCoro::Task<> pick(QJsonObject type);

private:
    QCoro::Task<> openWallet();
    void showState();

    QString m_userId;
    QString m_name;
    AppSheet* m_sheet;
    QPointer<QWidget> m_caller;
    GiftShopLoader* m_loader;
    CoinAmount* m_balance = nullptr;
    Pressable* m_pill = nullptr;
    QWidget* m_bodyHost = nullptr;
    QWidget* m_body = nullptr;
    GiftShopGrid* m_grid = nullptr;
};

// The confirmation of a picked gift: note, anonymity for another person, and the pay button.
class GiftConfirm : public QWidget {
    Q_OBJECT
public:
    GiftConfirm(QJsonObject type, qint64 balance, QString userId, QString name, AppSheet* sheet,
                QWidget* caller, QWidget* parent = nullptr);

    bool isSelf() const;
    qint64 price() const;
    qint64 balance() const { return m_balance; }
    bool isBusy() const { return m_busy; }
    PrimaryButton* button() const { return m_button; }
    AppTextField* note() const { return m_note; }
    // Null for oneself.
    SwitchTile* anonymity() const { return m_anonymity; }

    // Pays and sends; with too few crystals it opens the wallet instead.
    QCoro::Task<> send();

private:
    void showBalance();

    QJsonObject m_type;
    qint64 m_balance;
    QString m_userId;
    QString m_name;
    AppSheet* m_sheet;
    QPointer<QWidget> m_caller;
    bool m_anonymous = false;
    bool m_busy = false;
    AppTextField* m_note = nullptr;
    SwitchTile* m_anonymity = nullptr;
    PrimaryButton* m_button = nullptr;
};
