// "Данные и память": how much the client keeps on this computer, a way to empty those caches, and the
// media settings (automatic photo download, video autoplay, quality of sent photos).
#pragma once

#include "ui/section_page.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include <QList>
#include <QWidget>

class AnimatedValue;
class PrimaryButton;
class TextLabel;
class StorageBar;
class QualityRow;
class SwitchTile;

class DataStorageScreen : public SectionPage {
    Q_OBJECT
public:
    explicit DataStorageScreen(QWidget* parent = nullptr);

    // "…" for none; bytes, KiB and MiB with one decimal, GiB with two; decimals with a point.
    static QString _fmt(std::optional<qint64> bytes);
    // A share 0..1 as a bar weight: ×1000, rounded, held to 1..999 so both parts always show.
    static int _flex(double share);
    // The summed length of the files under the folder (links and folders add nothing); 0 when it is
    // missing; an unreadable entry is skipped.
    static qint64 _dirSize(const QString& folder);
    // The folder the client keeps its temporary files in; empty when it cannot be reached.
    static QString ownTempFolder();

    std::optional<qint64> cacheSize() const { return m_cacheSize; }
    std::optional<qint64> mediaSize() const { return m_mediaSize; }
    bool clearing() const { return m_clearing; }
    // The cache's share of the total, 0 until both sizes are known and the total is above zero.
    double cacheShare() const;

    QCoro::Task<> _measure();
    QCoro::Task<> _clear();

private:
    void build();
    void refresh();
    QualityRow* _quality(const QString& key, const QString& title, const QString& subtitle);

    std::optional<qint64> m_cacheSize;
    std::optional<qint64> m_mediaSize;
    bool m_clearing = false;

    TextLabel* m_total = nullptr;
    StorageBar* m_bar = nullptr;
    TextLabel* m_cacheValue = nullptr;
    TextLabel* m_mediaValue = nullptr;
    PrimaryButton* m_clearButton = nullptr;
    SwitchTile* m_autoDownload = nullptr;
    SwitchTile* m_autoplay = nullptr;
    QList<QualityRow*> m_qualityRows;
};

// The two-part bar of the storage card: the cache share in the accent colour, the rest in orange.
class StorageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 10;
    explicit StorageBar(QWidget* parent = nullptr);
    void setWeights(int cache, int rest);
    int cacheWeight() const { return m_cache; }
    int restWeight() const { return m_rest; }
    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_cache = 1;
    int m_rest = 999;
};

// One choice of the sent-photo quality: title, subtitle and a round mark, thick on the chosen row.
class QualityRow : public QWidget {
    Q_OBJECT
public:
    QualityRow(const QString& key, const QString& title, const QString& subtitle, bool chosen,
               std::function<void()> onTap, QWidget* parent = nullptr);
    QString key() const { return m_key; }
    QString title() const { return m_title; }
    bool chosen() const { return m_chosen; }
    void setChosen(bool chosen);
    QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_key, m_title, m_subtitle;
    bool m_chosen;
    std::function<void()> m_onTap;
    AnimatedValue* m_mark; // 0 plain .. 1 chosen
};
