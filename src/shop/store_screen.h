// The shop tab's home: balance, search entry, banner carousel, filter chips, kind tiles and the rows of
// items and collections, all from one GET /shop. Every page or sheet opened from here reloads the home
// when it closes, except the wallet, which only repaints it.
#pragma once

#include "shop/shop_models.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <functional>

class BannerCarouselModel;
class PullToRefresh;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class AnimatedValue;

namespace shop {

// A sideways strip of equally wide cards that builds a card only when it comes near the view: within
// one strip width sideways, and only once the strip itself is within `kAhead` of the page's view.
class LazyStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAhead = 600;
    using Builder = std::function<QWidget*(int index)>;

    LazyStrip(int count, int itemWidth, int itemHeight, int spacing, Builder builder,
              QWidget* parent = nullptr);

    int count() const { return m_count; }
    // Cards built so far (null where none is yet).
    QWidget* itemAt(int index) const { return m_built.value(index); }
    int builtCount() const;
    double offset() const { return m_offset; }
    double maxOffset() const;
    void setOffset(double offset);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    QRect pageView() const;

    int m_count;
    int m_itemWidth;
    int m_itemHeight;
    int m_spacing;
    Builder m_builder;
    QList<QWidget*> m_built;
    double m_offset = 0;
    QPointer<QScrollArea> m_page;
};

// The banner carousel: pages 0.92 of the width wide with their neighbours peeking at the edges, a turn
// every 6 s with a 500 ms slide, and dots under them from two banners on.
class HomeBanners : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageHeight = 184;
    static constexpr double kViewportFraction = 0.92;
    static constexpr int kDotsMs = 250;

    HomeBanners(QList<QJsonObject> banners, std::function<void(const QJsonObject&)> onTap,
                QWidget* parent = nullptr);

    BannerCarouselModel* model() const { return m_model; }
    int count() const { return int(m_banners.size()); }
    int current() const;
    // Where the strip stands, in pages (fractional while it slides).
    double position() const { return m_position; }
    bool showsDots() const { return m_banners.size() >= 2; }
    QWidget* page(int index) const { return m_pages.value(index); }
    // The width of dot `index` as drawn now: 20 for the current one, 6 for the others.
    double dotWidth(int index) const;
    // Goes to a page: sliding over 500 ms with animations on, at once otherwise.
    void slideTo(int page);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void setPosition(double position);
    double pageWidth() const;

    QList<QJsonObject> m_banners;
    std::function<void(const QJsonObject&)> m_onTap;
    BannerCarouselModel* m_model;
    QList<QWidget*> m_pages;
    QList<AnimatedValue*> m_dots;
    QVariantAnimation* m_slide;
    double m_position = 0;
};

} // namespace shop

class StoreScreen : public Page {
    Q_OBJECT
public:
    explicit StoreScreen(QWidget* parent = nullptr);

    StoreHomeModel* model() const { return m_model; }
    QScrollArea* scrollArea() const { return m_scroll; }
    PullToRefresh* pull() const { return m_pull; }
    // How many times the content was built from a reply (a repaint does not count).
    int builds() const { return m_builds; }

    // ---- what the screen does ----
    QCoro::Task<> _load();
    // The item list with these values, as a page; the home reloads when it closes.
    QCoro::Task<> _list(StoreListModel::Options options);
    // The item sheet; the home reloads when it closes.
    QCoro::Task<> _open(QJsonObject item);
    QCoro::Task<> openInventory();
    // The wallet: when it closes the home is only repainted with the balance held then.
    QCoro::Task<> openWallet();
    QCoro::Task<> giftToFriend();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* buildTopBar();
    void onModelChanged();
    void redraw();
    void repaintShown();
    void replaceBalanceChip();
    void startLoad();
    void listLater(StoreListModel::Options options);
    QList<QWidget*> _content(const QJsonObject& shop);
    // The row of the reply's list under `key`: nothing for no items; else the heading and the strip of
    // item cards, or the heading and the failure of a list that cannot be read.
    QList<QWidget*> _row(const QString& title, const QString& subtitle, const QJsonObject& shop,
                         const char* key, const QString& filter = {});

    StoreHomeModel* m_model;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QHBoxLayout* m_barRow;
    QWidget* m_balance = nullptr;
    PullToRefresh* m_pull;
    // What the content was last built from: a model change with the same reply and state only repaints.
    std::optional<QJsonObject> m_builtReply;
    int m_builtState = -1;
    int m_builds = 0;
};
