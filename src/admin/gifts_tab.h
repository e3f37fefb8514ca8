// The console's gift catalogue: every gift type, also those switched off, not yet on sale or sold out,
// filtered by sale status; a row opens the gift editor, the floating button opens it for a new gift, and
// the list is read again only after the editor changed something.
#pragma once

#include "admin/admin_list_tab.h"
#include "ui/motion.h"

#include <QDateTime>
#include <QPixmap>
#include <optional>

class CoinAmount;
class GiftArt;
class PrimaryButton;

// "24.10.2025 00:00"; "—" for none.
QString adminGiftDt(const std::optional<QDateTime>& time);
// The sale window of a gift in local time: "с <start>", "до <end>", "<start> — <end>"; empty with neither.
QString adminGiftWindow(const QJsonObject& gift);

class AdminGiftsTab : public AdminListTab {
    Q_OBJECT
public:
    static constexpr int kBottomRoom = 100; // the floating button does not cover the last row

    // The filter keys in chip order: "all" and the statuses.
    static const QStringList& filterKeys();

    explicit AdminGiftsTab(QWidget* parent = nullptr);

    const QString& filter() const { return m_filter; }
    void setFilter(const QString& key);
    // "Все · 3", "В продаже · 2", … in chip order.
    QStringList chipLabels() const;
    // The gifts that pass the filter, in the server's order.
    QList<QJsonObject> shownGifts() const;
    PrimaryButton* newButton() const { return m_new; }

    // Opens the editor for the gift (none: a new one); reads the list again when it reports a change.
    QCoro::Task<> open(std::optional<QJsonObject> gift);

protected:
    QCoro::Task<QJsonArray> fetch() override;
    QAbstractScrollArea* makeEmptyView() override;
    void fillList() override;
    bool listsWhenEmpty() const override { return true; }
    void resizeEvent(QResizeEvent* event) override;

private:
    bool passes(const QJsonObject& gift) const;
    void placeButton();

    QString m_filter = QStringLiteral("all");
    PrimaryButton* m_new;
};

// One gift of the catalogue: its artwork, title with the status chip, rarity and sales, the sale window and
// the price. Bound again to another gift as the list scrolls.
class AdminGiftRow : public Pressable {
    Q_OBJECT
public:
    static constexpr double kArtSize = 56;

    explicit AdminGiftRow(QWidget* parent = nullptr);
    void setGift(const QJsonObject& gift);

    QString title() const { return m_title; }
    QString statusLabel() const { return m_statusLabel; }
    QColor statusColor() const { return m_statusColor; }
    // "Редкий · продано 12 из 100".
    QString rarityLine() const { return m_rarityLine; }
    QString windowText() const { return m_window; }
    // None for a common gift.
    std::optional<QColor> borderColor() const;
    qint64 price() const;
    GiftArt* art() const { return m_art; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
    QRectF textRect() const;
    void prepareFace();
    void paintFace(QPainter& p) const;

    QString m_title, m_statusLabel, m_rarityLine, m_window, m_rarity;
    QColor m_statusColor;
    GiftArt* m_art;
    CoinAmount* m_price;
    // The card and its texts, painted once per gift, size and look and copied while the list scrolls.
    QPixmap m_face;
};
