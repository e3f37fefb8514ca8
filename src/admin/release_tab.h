// The console's releases: for each client platform the build the server offers now, how builds are
// numbered, and the history of publications. A platform's card opens the publishing page.
#pragma once

#include "admin/admin_common.h"
#include "ui/glyph.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class LazyList;
class PullToRefresh;
class QVBoxLayout;

// A client platform a build is published for.
struct ReleasePlatform {
    QString key;
    QString label;
    Glyph icon;
    QString extension; // of its installer, without the dot
};
// Android first, then Windows.
const QList<ReleasePlatform>& releasePlatforms();
// Nothing for a key that is not in the table.
const ReleasePlatform* releasePlatformOf(const QString& key);

// One platform's current release, read from the server's map.
struct ReleaseEntry {
    QJsonObject map;

    // Published exactly when it carries a build number.
    bool published() const;
    qint64 build() const { return admin::whole(map, "build"); }
    QString version() const;
    QString notes() const;
    bool mandatory() const { return admin::flag(map, "mandatory"); }
    bool hasFile() const { return map.value(QLatin1String("file")).isObject(); }
    std::optional<qint64> fileSize() const;
    // When it was published, else when its file came.
    QJsonValue time() const;
    // "Версия 1.0.1 · сборка 8 · 4.8 МБ", or "Ещё не выкладывали".
    QString statusLine() const;
};

// A byte count as "512 КБ" below a mebibyte, "4.8 МБ" from one on; empty for no value.
QString releaseSize(std::optional<qint64> bytes);
// A server time as "05.03.2026 14:07", "—" when missing or unreadable.
QString releaseDate(const QJsonValue& value);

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
