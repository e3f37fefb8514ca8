/*
 * Runs the music search sheet: opens it, turns typed text into a server search, and lets the user
 * hear a preview or pick a track. Typing restarts a timer whose timeout, like a submit, runs
 * _search(). The outcome lands in the results or the error text, and rebuild() derives from those
 * the one body state to show. The rows call back into _toggle(), which drives the single shared
 * player, or _pick(), which closes the sheet with the track. Searches and playback starts suspend,
 * so each takes a number and drops its outcome if a later one has begun.
 */
#include "stories/compose/music_search.h"

#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/io/local_files_io.h"
#include "core/record_readers.h"
#include "media/audio_player.h"
#include "stories/compose/music_search_view.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/media_url.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using records::textOf;

constexpr int kCoverSize = 48;
// Three times kCoverSize, so a square picture still has one pixel per device pixel on a screen
// with a ratio of 3.
constexpr int kCoverDecodeWidth = 144;
constexpr double kCoverRadius = 10;

const QString kInvitation = QStringLiteral("Найди трек — в истории заиграет отрывок на 30 секунд");
const QString kNothingFound = QStringLiteral("Ничего не нашлось");
const QString kFooter = QStringLiteral("Отрывки — 30 секунд");

// The static lives inside the function, so it is created empty on first use. An empty factory
// makes the view fall back to QtAudioPlayer.
PreviewPlayerFactory& playerFactory() {
    static PreviewPlayerFactory factory;
    return factory;
}

// The track's cover in a rounded square: the picture, a grey box when it fails, a note without one.
class TrackCover : public QWidget {
public:
    explicit TrackCover(const QString& address) {
        setObjectName(QStringLiteral("trackCover"));
        setFixedSize(kCoverSize, kCoverSize);
        // Without an address no load starts and m_hasAddress stays false, which is what makes
        // paintEvent() draw the note.
        if (address.isEmpty()) return;
        QPointer<TrackCover> self(this);
        const QString url = mediaUrl(address);
        // The lambda only returns a task and is no coroutine itself, so nothing reads its captures
        // after it has returned. load() takes its own copy of the address.
        fireAndForget([self, url]() -> QCoro::Task<> { return self ? self->load(url) : nothing(); });
    }
    bool failed() const { return m_failed; }
    bool hasPicture() const { return !m_picture.isNull(); }
    bool hasAddress() const { return m_hasAddress; }

    QCoro::Task<> load(QString url) {
        QPointer<TrackCover> self(this);
        // Set before the download, so the grey box also stands in while the picture is on its way,
        // not only after a failure.
        m_hasAddress = true;
        const std::optional<QString> file = co_await fetchMediaFile(url);
        // The row may be deleted by a new result list during the download. The coroutine goes on
        // without the widget, so no member may be touched before this check.
        if (!self) co_return;
        // A failed download and a file that does not decode both end as a null image, and so both
        // count as failed.
        const QImage image = file ? localImage(*file, kCoverDecodeWidth) : QImage();
        if (image.isNull())
            m_failed = true;
        else
            m_picture = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kCoverRadius, kCoverRadius);
        p.setClipPath(clip);
        const Theme& theme = Theme::current();
        if (!m_picture.isNull()) {
            // Cover fit: the middle of the picture fills the square.
            const QSizeF filled = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - filled.width()) / 2, (height() - filled.height()) / 2,
                                filled.width(), filled.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, m_picture);
        } else if (m_hasAddress) {
            p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.12)));
        } else {
            p.fillRect(rect(), withAlpha(theme.accent, 0.2));
            paintGlyph(p, QRectF(rect()), bold(icons::headphones), theme.accent, 22);
        }
    }

private:
    QImage m_picture;
    bool m_failed = false;
    bool m_hasAddress = false;
};

// The filled "Выбрать" pill.
class PickPill : public Pressable {
public:
    explicit PickPill(std::function<void()> onTap) {
        setObjectName(QStringLiteral("trackPick"));
        setTapAction(std::move(onTap));
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        // The text is measured in the same font paintEvent() draws with, plus 14 pixels at each
        // end. The constructor fixes this size once, so font or label must change in both places.
        return {QFontMetrics(uiFont(13.5, 700)).horizontalAdvance(QStringLiteral("Выбрать")) + 28, 34};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme& theme = Theme::current();
        p.setPen(Qt::NoPen);
        p.setBrush(isPressed() ? theme.accent.darker(115) : theme.accent);
        // Half the height as the radius turns both ends into half circles: 17 for a height of 34.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(theme.onAccent);
        p.setFont(uiFont(13.5, 700));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Выбрать"));
    }
};

} // namespace

// The view asks for its player once, in its constructor, so a factory set later does not reach an
// open sheet. An empty function brings the real player back.
void setPreviewPlayerForTests(PreviewPlayerFactory factory) {
    playerFactory() = std::move(factory);
}

QCoro::Task<std::optional<QJsonObject>> showMusicSearch(QWidget* context) {
    QWidget* window = context ? context->window() : nullptr;
    // Three quarters of the window: 800 gives 600. A window of 300 gives 225, which the view
    // raises to its minimum of 240. Without a context the sheet uses 480.
    const int height = window ? int(window->height() * 0.75) : 480;
    const SheetBuilder build = [height](AppSheet* sheet) -> QWidget* {
        return new MusicSearchView(sheet, height);
    };
    // The type named here has to match what _pick() puts into the QVariant, a QJsonObject.
    co_return co_await showAppSheet<QJsonObject>(context, build, true);
}

// ---------------------------------------------------------------- the track row

MusicTrackRow::MusicTrackRow(const QJsonObject& track, std::function<void()> onToggle,
                             std::function<void()> onPick, QWidget* parent)
    : QWidget(parent)
    , m_track(track) {
    setObjectName(QStringLiteral("trackRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(12);
    m_cover = new TrackCover(textOf(track, "cover"));
    row->addWidget(m_cover);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TextLabel(textOf(track, "title", textbounds::kName),
                                TextLook{.size = 15, .weight = 700, .maxLines = 1});
    title->setObjectName(QStringLiteral("trackTitle"));
    auto* artist = new TextLabel(textOf(track, "artist", textbounds::kName),
                                 TextLook{.size = 13, .role = TextRole::Subtle, .maxLines = 1});
    artist->setObjectName(QStringLiteral("trackArtist"));
    texts->addWidget(title);
    texts->addWidget(artist);
    // The stretch gives the texts all the width that the cover and the two buttons leave over.
    row->addLayout(texts, 1);
    m_preview = new IconButton(fill(icons::play), std::move(onToggle), 26);
    m_preview->setObjectName(QStringLiteral("trackPreview"));
    m_preview->setColor(Theme::current().accent);
    m_preview->setToolTip(QStringLiteral("Послушать"));
    row->addWidget(m_preview);
    m_pick = new PickPill(std::move(onPick));
    row->addWidget(m_pick);
}

// Changes only how the row looks; the player is driven from _toggle(). The view calls this for all
// its rows through refreshButtons().
void MusicTrackRow::setPlaying(bool playing) {
    m_playing = playing;
    m_preview->setIcon(playing ? fill(icons::pause) : fill(icons::play));
    m_preview->setToolTip(playing ? QStringLiteral("Стоп") : QStringLiteral("Послушать"));
}

// ---------------------------------------------------------------- build the view

MusicSearchView::MusicSearchView(AppSheet* sheet, int height, QWidget* parent)
    : QWidget(parent)
    , m_sheet(sheet) {
    setObjectName(QStringLiteral("musicSearch"));
    setFixedHeight(std::max(240, height));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 10);
    column->setSpacing(8);

    // The callbacks hold a guarded pointer, so one that fires after the view is gone does nothing.
    QPointer<MusicSearchView> self(this);
    AppTextField::Options options;
    options.prefixIcon = bold(icons::magnifyingGlass);
    options.autofocus = true;
    options.backgroundFill = true;
    options.onChange = [self](const QString& text) {
        if (self) self->_changed(text);
    };
    options.onSubmit = [self](const QString&) {
        if (self) fireAndForget([self]() -> QCoro::Task<> { return self ? self->_search() : nothing(); });
    };
    m_queryField = new AppTextField(QStringLiteral("Исполнитель или песня"), options);
    m_queryField->setObjectName(QStringLiteral("musicQuery"));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 0, 16, 0);
    fieldRow->addWidget(m_queryField);
    column->addLayout(fieldRow);

    auto* body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner({.size = 28, .lineWidth = 3});
    m_spinner->setObjectName(QStringLiteral("musicSpinner"));
    m_message =
        new TextLabel(QString(), TextLook{.size = 14, .role = TextRole::Subtle, .align = Qt::AlignCenter});
    m_message->setObjectName(QStringLiteral("musicMessage"));
    m_message->setContentsMargins(24, 24, 24, 24);
    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("musicList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_list);
    m_listBox = new QWidget;
    m_listBox->setAutoFillBackground(false);
    m_listColumn = new QVBoxLayout(m_listBox);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    // This stretch stays the last item of the column and keeps a short list at the top.
    // rebuildRows() inserts in front of it.
    m_listColumn->addStretch();
    m_list->setWidget(m_listBox);
    // The scroll area fills the widget it takes; the rows stand on the sheet itself.
    m_listBox->setAutoFillBackground(false);
    m_body->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_body->addWidget(m_message);
    m_body->addWidget(m_list);
    column->addWidget(body, 1);

    auto* footer =
        new TextLabel(kFooter, TextLook{.size = 11.5, .role = TextRole::Subtle, .align = Qt::AlignCenter});
    footer->setObjectName(QStringLiteral("musicFooter"));
    column->addWidget(footer);

    // The factory is tested for being empty before it is called, since calling an empty
    // std::function throws.
    m_previewPlayer = playerFactory() ? playerFactory()(this) : new QtAudioPlayer(this);
    // A preview that runs to its end brings no press with it, so the playing id is cleared here
    // and the row returns to the play icon.
    connect(m_previewPlayer, &AudioPlayer::ended, this, [this] {
        m_playingId.reset();
        refreshButtons();
    });
    m_debounce = new QTimer(this);
    // Single shot: one pause in typing gives one search, and the timer stays idle until the next
    // change.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] {
        QPointer<MusicSearchView> view(this);
        fireAndForget([view]() -> QCoro::Task<> { return view ? view->_search() : nothing(); });
    });
    // Comes last because it reads the query field and shows or hides the spinner, message and list
    // made above. With an empty field the sheet opens on the invitation.
    rebuild();
}

MusicSearchView::~MusicSearchView() = default;

QString MusicSearchView::bodyText() const {
    // isVisibleTo() asks whether the label would show if the view did, so the answer also holds
    // while the sheet is not on screen. isVisible() would be false then.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

// The order of the checks is the priority of the states. While a search runs over earlier results
// the list stays up, and the spinner appears only when there is nothing to show.
void MusicSearchView::rebuild() {
    if (m_loading && m_results.isEmpty()) {
        m_bodyKind = QStringLiteral("spinner");
        m_spinner->show();
        m_message->hide();
        m_list->hide();
        return;
    }
    // Tested before the results, because a failed search leaves the earlier ones in place and the
    // error has to cover them.
    if (m_errorText) {
        showMessage(QStringLiteral("error"), *m_errorText);
        return;
    }
    if (!m_results.isEmpty()) {
        m_bodyKind = QStringLiteral("list");
        // Rows are recreated only after the results have changed. The rebuild at the start of a
        // search keeps the existing rows and their loaded covers.
        if (m_rowsStale) rebuildRows();
        m_spinner->hide();
        m_message->hide();
        m_list->show();
        return;
    }
    // Trimmed in the same way as in _search(), so a field holding only spaces gets the invitation
    // and not the "nothing found" text.
    if (!m_queryField->text().trimmed().isEmpty())
        showMessage(QStringLiteral("empty"), kNothingFound);
    else
        showMessage(QStringLiteral("invite"), kInvitation);
}

void MusicSearchView::showMessage(const QString& kind, const QString& text) {
    m_bodyKind = kind;
    m_message->setText(text);
    m_spinner->hide();
    m_list->hide();
    m_message->show();
}

void MusicSearchView::rebuildRows() {
    m_rowsStale = false;
    // Deleting a row also takes it out of the layout, which leaves just the stretch for the
    // inserts below.
    qDeleteAll(m_rows);
    m_rows.clear();
    QPointer<MusicSearchView> self(this);
    for (const QJsonObject& track : std::as_const(m_results)) {
        // Each callback holds its own copy of the track, so it does not depend on m_results, which
        // a later search replaces.
        const auto toggle = [self, track] {
            if (self)
                fireAndForget(
                    [self, track]() -> QCoro::Task<> { return self ? self->_toggle(track) : nothing(); });
        };
        const auto pick = [self, track] {
            if (self) self->_pick(track);
        };
        auto* row = new MusicTrackRow(track, toggle, pick);
        // The index just before the stretch keeps the server's order: the first row goes in at 0,
        // when the count is 1, the second at 1.
        m_listColumn->insertWidget(m_listColumn->count() - 1, row);
        m_rows.append(row);
    }
    // New rows start with the play icon. If the playing track is among the new results, this gives
    // it back its pause icon.
    refreshButtons();
}

void MusicSearchView::refreshButtons() {
    for (MusicTrackRow* row : std::as_const(m_rows))
        row->setPlaying(m_playingId && textOf(row->track(), "id") == *m_playingId);
}

// ---------------------------------------------------------------- act

void MusicSearchView::_changed(const QString&) {
    // start() on a running timer begins the wait anew: changes at 0, 200 and 400 ms give one
    // search at 850 ms. The text is ignored because _search() reads the field itself.
    m_debounce->start();
}

QCoro::Task<> MusicSearchView::_search() {
    QPointer<MusicSearchView> self(this);
    const QString query = m_queryField->text().trimmed();
    // Counted before the empty check, so clearing the field also outdates a search still under
    // way. Its late reply can then not fill the list again.
    const int seq = ++m_searchSeq;
    if (query.isEmpty()) {
        m_results.clear();
        m_rowsStale = true;
        m_errorText.reset();
        m_loading = false;
        rebuild();
        co_return;
    }
    m_loading = true;
    m_errorText.reset();
    rebuild();

    // Capturing by reference works because query and the lambda live in this coroutine's frame,
    // which lasts until the await below has finished, even if the view is deleted.
    auto search = [&]() -> QCoro::Task<QList<QJsonObject>> {
        QList<QJsonObject> tracks;
        const QJsonArray reply = co_await Api::musicSearch(query);
        for (const QJsonValue& item : reply) {
            if (!item.isObject()) throw FormatError(QStringLiteral("music search: a track is not a map"));
            // Items past the limit are still checked: of 130 tracks the first 100 are kept, but a
            // malformed one at position 120 fails the whole reply.
            if (tracks.size() < kMaxResults) tracks.append(item.toObject());
        }
        co_return tracks;
    };
    const auto found = co_await attempt(search());
    // A newer search, or a closed sheet, owns the screen now.
    if (!self || seq != m_searchSeq) co_return;
    // Reached only by the latest search. An outdated one returns above and leaves the flag to its
    // successor.
    m_loading = false;
    if (!found) {
        m_errorText = found.error();
    } else {
        m_results = *found;
        m_rowsStale = true;
    }
    rebuild();
}

// The track comes by value: the row that was pressed, and its callback with it, may be deleted
// while this waits for the player.
QCoro::Task<> MusicSearchView::_toggle(QJsonObject track) {
    QPointer<MusicSearchView> self(this);
    QPointer<AudioPlayer> player(m_previewPlayer);
    const QString id = textOf(track, "id");
    const int turn = ++m_toggleTurn;
    // A press on the track that is playing stops it and ends here, without starting anything.
    if (m_playingId && id == *m_playingId) {
        co_await player->stop();
        if (!self) co_return;
        m_playingId.reset();
        refreshButtons();
        co_return;
    }
    // Another track's preview ends first.
    co_await player->stop();
    if (!self || !player) co_return;
    bool failed = false;
    try {
        const QJsonValue preview = track.value(QLatin1String("preview"));
        // The preview has to be a non-empty string. Null, a number or "" throws before the player
        // is given a source.
        if (!preview.isString() || preview.toString().isEmpty())
            throw PlaybackError{QStringLiteral("no preview")};
        player->setSource(QUrl(mediaUrl(preview.toString())));
        player->setVolume(kPreviewVolume);
        co_await player->play();
    } catch (const QuorvaneError&) {
        failed = true;
    }
    // A later press decides what plays.
    if (!self || turn != m_toggleTurn) co_return;
    // The toast comes after the turn check, so a failed start that a later press has overtaken
    // stays silent.
    if (failed) {
        toast(this, QStringLiteral("Не удалось включить отрывок"), true);
        co_return;
    }
    // Set only once play() has returned without an error, so a track that fails to start never
    // gets the pause icon.
    m_playingId = id;
    refreshButtons();
}

void MusicSearchView::_pick(const QJsonObject& track) {
    Haptics::selection();
    // Closing with a value is what completes showMusicSearch() with this track. The guarded
    // pointer turns a pick after the sheet is gone into a no-op.
    if (m_sheet) m_sheet->closeWith(QVariant::fromValue(track));
}
