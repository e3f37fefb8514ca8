// The console's overview: the service's counters, two daily charts, premium for oneself, a broadcast to
// users and a test of the outgoing mail.
#pragma once

#include "admin/admin_common.h"
#include "ui/glyph.h"
#include "ui/motion.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class AnimController;
class PrimaryButton;
class PullToRefresh;
class QScrollArea;
class QVBoxLayout;

// A daily bar chart on a card: the title and the total, one bar per point growing into place when first
// shown, the last bar in the full colour, and "date: count" while a bar is hovered or held.
class AdminBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double kArea = 90;
    static constexpr double kStub = 4;
    static constexpr int kGrowMs = 400;
    static constexpr int kStaggerMs = 30;

    AdminBarChart(const QString& title, const QJsonArray& points, const QColor& color,
                  QWidget* parent = nullptr);

    QString title() const { return m_title; }
    int barCount() const { return int(m_counts.size()); }
    qint64 total() const { return m_total; }
    qint64 scale() const { return m_scale; }
    // Where the bar stands now (grown as far as its animation went), in the chart's coordinates.
    QRectF barRect(int index) const;
    // Its height once grown.
    double fullHeight(int index) const;
    QColor barColor(int index) const;
    QString tipText(int index) const;
    // The bar under the point, or -1.
    int barAt(const QPointF& point) const;
    QString shownTip() const { return m_tip; }
    bool isGrowing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF areaRect() const;
    double grownShare(int index) const;
    void showTip(int index, const QPoint& at);

    QString m_title;
    QColor m_color;
    QList<qint64> m_counts;
    QStringList m_dates;
    qint64 m_total = 0;
    qint64 m_scale = 1;
    AnimController* m_grow;
    QString m_tip;
};

// One counter: its icon, the value (a placeholder block until there is one) and the label.
class AdminCounterCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspect = 1.7;

    AdminCounterCard(Glyph icon, const QString& label, const QColor& color, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    // Nothing: the placeholder.
    void setValue(std::optional<QString> value);
    std::optional<QString> value() const { return m_value; }
    bool showsPlaceholder() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Glyph m_icon;
    QString m_label;
    QColor m_color;
    std::optional<QString> m_value;
    class Shimmer* m_shimmer;
};

// A full-width outlined button with an icon; while busy it shows a spinner and takes no press.
class AdminOutlineButton : public Pressable {
    Q_OBJECT
public:
    AdminOutlineButton(Glyph icon, const QString& label, std::function<void()> onTap,
                       QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Glyph m_icon;
    QString m_label;
    std::function<void()> m_action;
    bool m_busy = false;
    AnimController* m_spin;
};

// What the broadcast dialog gives back.
struct BroadcastRequest {
    QString text;
    QString target;
    QStringList userIds;
};

// Splits typed recipients at every run of commas, semicolons and spaces; pieces are kept as typed.
QStringList broadcastRecipients(const QString& typed);

class StatsTab : public QWidget {
    Q_OBJECT
public:
    static const QList<const char*>& counterKeys();

    explicit StatsTab(QWidget* parent = nullptr);

    const std::optional<QJsonObject>& stats() const { return m_load.report(); }
    const std::optional<QString>& error() const { return m_load.error(); }
    int loadsFinished() const { return m_load.finished(); }
    QList<AdminCounterCard*> cards() const { return m_cards; }
    QList<AdminBarChart*> charts() const;
    PrimaryButton* premiumButton() const { return m_premium; }
    PrimaryButton* broadcastButton() const { return m_broadcast; }
    AdminOutlineButton* mailButton() const { return m_mail; }
    bool showsError() const { return m_errorView != nullptr; }

    // The value a counter shows: missing or null 0, a text unchanged, a number as plain digits.
    static QString counterText(const QJsonValue& value);

    QCoro::Task<> load();
    // Opens the dialog, then sends; one at a time.
    QCoro::Task<> broadcast();
    QCoro::Task<> mailCheck();
    QCoro::Task<> grantSelf();

Q_SIGNALS:
    void viewChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContent();
    void refreshView();
    void fillContent();
    void startLoad();
    void followPremium();
    // Asks for the text and the recipients, starting from what a failed send left.
    QCoro::Task<std::optional<BroadcastRequest>> askBroadcast();
    // Who the broadcast reaches, counted where the overview's counters cover that audience.
    QString audienceText(const BroadcastRequest& request) const;

    QVBoxLayout* m_column;
    QScrollArea* m_content = nullptr;
    PullToRefresh* m_pull = nullptr;
    QPointer<QWidget> m_errorView;
    QList<AdminCounterCard*> m_cards;
    QVBoxLayout* m_charts = nullptr;
    PrimaryButton* m_premium = nullptr;
    PrimaryButton* m_broadcast = nullptr;
    AdminOutlineButton* m_mail = nullptr;
    // What a failed broadcast leaves for the next opening.
    std::optional<BroadcastRequest> m_draft;
    QString m_draftRecipients;
    bool m_broadcasting = false;
    bool m_checking = false;
    bool m_started = false;
    AdminReportLoad m_load;
};
