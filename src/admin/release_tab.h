// The console's releases: for each client platform the build the server offers now, how builds are
// numbered, and the history of publications. A platform's card opens the publishing page.
#pragma once

#include "admin/admin_common.h"
#include "admin/release_entry.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class LazyList;
class PullToRefresh;
class QVBoxLayout;

class AdminReleaseTab : public QWidget {
    Q_OBJECT
public:
    enum RowKind { CardKind, NoteKind, LabelKind, HistoryKind };
    static constexpr QRgb kMandatoryColor = 0xFFF43F5E;

    explicit AdminReleaseTab(QWidget* parent = nullptr);

    const std::optional<QJsonObject>& release() const { return m_load.report(); }
    const std::optional<QString>& errorText() const { return m_load.error(); }
    AdminView view() const { return m_body.view(); }
    LazyList* list() const { return m_list; }
    int loadsFinished() const { return m_load.finished(); }

    // The note on how client builds are numbered, ending with this client's own build.
    static QString numberingNote();

    QCoro::Task<> load();
    // Opens the publishing page for a platform; reloads when it closes after a publication.
    QCoro::Task<> open(QString platform, bool textOnly = false);

Q_SIGNALS:
    void viewChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startLoad();
    void refreshView();
    void fillList();
    QWidget* bindRow(int kind, int index);
    QWidget* platformCard(const ReleasePlatform& platform, const ReleaseEntry& entry);
    QWidget* historyRow(const QJsonObject& row, bool first, bool last);
    ReleaseEntry entryOf(const QString& platform) const;

    AdminResultBody m_body;
    QVBoxLayout* m_column;
    LazyList* m_list;
    PullToRefresh* m_pull;
    bool m_started = false;
    AdminReportLoad m_load;
    int m_generation = 0;
};
