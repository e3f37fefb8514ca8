// The console's economy: crystals issued and spent, gift sales, the largest holders and the latest
// operations, in one virtualised list.
#pragma once

#include "admin/admin_common.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class LazyList;
class PullToRefresh;
class QVBoxLayout;

class EconomyTab : public QWidget {
    Q_OBJECT
public:
    enum RowKind { FiguresKind, LabelKind, GiftKind, HolderKind, OperationKind, NoteKind };
    static constexpr QRgb kGain = 0xFF22C55E;
    static constexpr QRgb kLoss = 0xFFF43F5E;

    explicit EconomyTab(QWidget* parent = nullptr);

    const std::optional<QJsonObject>& report() const { return m_load.report(); }
    AdminView view() const { return m_body.view(); }
    LazyList* list() const { return m_list; }
    int loadsFinished() const { return m_load.finished(); }

    // "выручка подарков": the sum of the rows' revenue.
    static qint64 revenueOf(const QJsonObject& report);
    // The amount of an operation and its colour: "+1" green, "0" and "-50" red.
    static QString amountText(qint64 amount);
    static QColor amountColor(qint64 amount);
    // The line under a gift's title.
    static QString giftLine(const QJsonObject& gift);

    QCoro::Task<> load();

Q_SIGNALS:
    void viewChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startLoad();
    void refreshView();
    void fillList();
    QWidget* bindRow(const QString& key, int kind, int index);

    AdminResultBody m_body;
    QVBoxLayout* m_column;
    LazyList* m_list;
    PullToRefresh* m_pull;
    bool m_started = false;
    AdminReportLoad m_load;
    int m_generation = 0;
};
