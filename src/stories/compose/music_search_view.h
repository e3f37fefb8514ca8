// The body of the music search sheet: the field, the state of the latest search, the result rows and
// the one preview player.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AppSheet;
class AppTextField;
class AudioPlayer;
class IconButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TextLabel;
class MusicTrackRow;

// Preview players come from here; tests put a fake one in.
using PreviewPlayerFactory = std::function<AudioPlayer*(QObject* parent)>;
void setPreviewPlayerForTests(PreviewPlayerFactory factory);

class MusicSearchView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 450;
    static constexpr double kPreviewVolume = 0.9;
    // More rows than anyone scrolls through; a longer reply is cut here.
    static constexpr int kMaxResults = 100;

    MusicSearchView(AppSheet* sheet, int height, QWidget* parent = nullptr);
    ~MusicSearchView() override;

    AppTextField* queryField() const { return m_queryField; }
    AudioPlayer* previewPlayer() const { return m_previewPlayer; }
    const QList<QJsonObject>& results() const { return m_results; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    const std::optional<QString>& playingId() const { return m_playingId; }
    int searchSeq() const { return m_searchSeq; }
    QList<MusicTrackRow*> rows() const { return m_rows; }
    // What the body shows: "spinner", "error", "list", "empty" or "invite".
    QString bodyKind() const { return m_bodyKind; }
    // The centred text of the body, when it shows one.
    QString bodyText() const;

    void _changed(const QString& text);
    QCoro::Task<> _search();
    QCoro::Task<> _toggle(QJsonObject track);
    void _pick(const QJsonObject& track);

private:
    void rebuild();
    void rebuildRows();
    void refreshButtons();
    void showMessage(const QString& kind, const QString& text);

    QPointer<AppSheet> m_sheet;
    AppTextField* m_queryField;
    AudioPlayer* m_previewPlayer;
    QList<QJsonObject> m_results;
    bool m_loading = false;
    std::optional<QString> m_errorText;
    std::optional<QString> m_playingId;
    QTimer* m_debounce;
    int m_searchSeq = 0;
    int m_toggleTurn = 0;

    QVBoxLayout* m_body;
    QWidget* m_spinner;
    TextLabel* m_message;
    QScrollArea* m_list;
    QWidget* m_listBox;
    QVBoxLayout* m_listColumn;
    QList<MusicTrackRow*> m_rows;
    QString m_bodyKind;
    bool m_rowsStale = true;
};

// One track: cover, title and artist, the preview button and "Выбрать".
class MusicTrackRow : public QWidget {
    Q_OBJECT
public:
    MusicTrackRow(const QJsonObject& track, std::function<void()> onToggle, std::function<void()> onPick,
                  QWidget* parent = nullptr);

    const QJsonObject& track() const { return m_track; }
    IconButton* previewButton() const { return m_preview; }
    QWidget* pickButton() const { return m_pick; }
    QWidget* cover() const { return m_cover; }
    void setPlaying(bool playing);
    bool playing() const { return m_playing; }

private:
    QJsonObject m_track;
    IconButton* m_preview;
    QWidget* m_pick;
    QWidget* m_cover;
    bool m_playing = false;
};
