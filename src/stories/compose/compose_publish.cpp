// The story editor's steps that talk to the server or the machine: publishing, music and weather.
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "media/audio_player.h"
#include "stories/compose/compose_controls.h"
#include "stories/compose/story_compose_screen.h"
#include "stories/group_player.h"
#include "stories/stories_store.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/media_url.h"
#include "ui/navigator.h"
#include "ui/tiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QVBoxLayout>

namespace {

// The address in a reply's `url`; a reply without one is malformed.
QString urlOf(const QJsonObject& reply) {
    const QJsonValue url = reply.value("url");
    // An empty address counts as missing, so callers get a non-empty string or an exception, which
    // fails the whole step they are in.
    if (!url.isString() || url.toString().isEmpty()) throw FormatError(QStringLiteral("url"));
    return url.toString();
}

// A file's name without its extension; a leading dot is part of the name (".mp3" stays ".mp3").
QString titleOfFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "song.v2.mp3" gives "song.v2". A name without a dot gives -1
    // here and is kept whole.
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

// ------------------------------------------------------------------ publishing

void StoryComposeScreen::setStatus(const QString& status) {
    _status = status;
    // The current `_busy` is passed along, so a new status changes the button's text without
    // starting or ending the busy state.
    m_publish->setBusy(_busy, _status);
}

void StoryComposeScreen::setBusy(bool busy) {
    _busy = busy;
    // The status is dropped with the busy state so that the next run does not begin with an old
    // message. Turning busy on keeps whatever status is set.
    if (!busy) _status.clear();
    refreshChrome();
}

QCoro::Task<> StoryComposeScreen::_publish() {
    // `_busy` is set before the first await, so a second tap during the uploads ends here and
    // cannot send the story twice.
    if (_busy) co_return;
    // The screen can be destroyed during any await below. After each one, `self` must be checked
    // before a member is touched.
    QPointer<StoryComposeScreen> self(this);
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    _busy = true;
    _status = QStringLiteral("Загружаем…");
    refreshChrome();

    // What the story will carry, taken now: the uploads are awaited before it is sent.
    Api::NewStory story;
    story.kind = m_kind;
    story.caption = m_caption->text().trimmed();
    story.audience = _audience;
    story.pinned = _pinned;
    story.hours = _hours;
    for (const QJsonObject& record : std::as_const(_overlays))
        story.overlays.append(record);
    const QString path = m_path;
    const std::optional<QString> musicPath = _musicPath;
    std::optional<QString> musicUrl = _musicUrl;
    const std::optional<QString> musicTitle = _musicTitle;
    // The lambda captures this function's locals by reference, which holds because it is awaited
    // below while they are still in the coroutine frame. When the screen goes away it returns
    // early without an error, so the caller sees success and has to check `self` again.
    auto publish = [&]() -> QCoro::Task<> {
        const QJsonObject media = co_await Api::uploadPath(path);
        if (!self) co_return;
        // A track found by search already has an address on the server and skips this step; a file
        // from the device has only a path and is uploaded now.
        if (!musicUrl && musicPath) {
            setStatus(QStringLiteral("Музыка…"));
            const QJsonObject music = co_await Api::uploadPath(*musicPath);
            if (!self) co_return;
            const QJsonValue url = music.value("url");
            // A music reply without a string `url` leaves `musicUrl` unset and the story goes out
            // without music, while a media reply without one fails the publish through `urlOf`.
            if (url.isString()) musicUrl = url.toString();
        }
        setStatus(QStringLiteral("Публикуем…"));
        story.mediaUrl = urlOf(media);
        if (musicUrl) {
            story.musicUrl = musicUrl;
            story.musicTitle = musicTitle;
        }
        // From here on only locals and the store are used, not the screen, so the limits and the
        // story list are brought up to date even if the screen closes during the request.
        const QJsonObject reply = co_await Api::createStory(story);
        const QJsonValue limits = reply.value("limits");
        if (limits.isObject()) stories().setLimits(limits.toObject());
        co_await stories().refresh();
    };
    const auto published = co_await attempt(publish());
    if (!published) {
        if (self) {
            // The screen stays open with its content after a failure, and lifting the busy state
            // lets the user publish again.
            toast(this, published.error(), true);
            setBusy(false);
        }
        co_return;
    }
    if (!self) co_return;
    Haptics::medium();
    // Looked up before `close()`, while the screen is still in place, so that the toast can be
    // shown on something that outlives it.
    QPointer<QWidget> host = Navigator::of(this);
    _busy = false;
    close();
    toast(host ? host.data() : window(), QStringLiteral("История опубликована"), false,
          bold(icons::circleDashed));
}

// ------------------------------------------------------------------ music

void StoryComposeScreen::releasePlayer() {
    if (!_player) return;
    AudioPlayer* player = _player;
    // Cleared before the stop begins, so a new player can take the field while the old one is
    // still winding down.
    _player = nullptr;
    // Stopping is a task of its own; the player goes once it has stopped.
    auto stopThenDelete = [](QPointer<AudioPlayer> p) -> QCoro::Task<> {
        // The pointer is a by-value parameter and the lambda captures nothing, so the task depends
        // only on its own frame and can run on after this function returns.
        if (!p) co_return;
        try {
            // A failed stop is swallowed so that the deletion below still happens.
            co_await p->stop();
        } catch (const QuorvaneError&) {
        }
        if (p) p->deleteLater();
    };
    // Without a parent the player is not destroyed along with the screen in the middle of its
    // stop.
    player->setParent(nullptr);
    fireAndForget(stopThenDelete(player));
}

void StoryComposeScreen::setVideoVolume(double volume) {
    if (_video) _video->setVolume(volume);
}

// Takes ownership of a player that is already running and silences the video's own sound. The
// previous player is not released here, so call `releasePlayer()` first. Callers give either a
// path, to be uploaded when publishing, or an address already on the server.
void StoryComposeScreen::setMusic(AudioPlayer* player, std::optional<QString> path,
                                  std::optional<QString> url, QString title) {
    setVideoVolume(0);
    player->setParent(this);
    _player = player;
    _musicPath = std::move(path);
    _musicUrl = std::move(url);
    _musicTitle = std::move(title);
    refreshChrome();
}

QCoro::Task<> StoryComposeScreen::_pickMusic() {
    QPointer<StoryComposeScreen> self(this);
    const SheetBuilder build = [](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        column->addWidget(new SheetItem(bold(icons::magnifyingGlass), QStringLiteral("Найти трек"),
                                        [sheet] { sheet->closeWith(QStringLiteral("search")); }));
        column->addWidget(new SheetItem(bold(icons::file), QStringLiteral("Файл с устройства"),
                                        [sheet] { sheet->closeWith(QStringLiteral("file")); }));
        return box;
    };
    // Empty when the sheet is closed without a choice; otherwise one of the two keys passed to
    // `closeWith` above.
    const std::optional<QString> choice = co_await showAppSheet<QString>(this, build);
    if (!self || !choice) co_return;
    if (*choice == QLatin1String("search"))
        co_await _searchMusic();
    else if (*choice == QLatin1String("file"))
        co_await _pickMusicFile();
}

// Plays the source looping in a new player; null when the screen closed meanwhile. Raises when it cannot
// play.
static QCoro::Task<AudioPlayer*> startPreview(QPointer<StoryComposeScreen> self, QUrl source) {
    // The player has no parent yet, so this function must dispose of it on each path that does not
    // hand it to the caller.
    QPointer<AudioPlayer> player = ComposeServices::current().makePlayer(nullptr);
    player->setLooping(true);
    player->setSource(source);
    const Outcome<void> played = co_await attempt(player->play(), lcMedia);
    if (!played) {
        if (player) player->deleteLater();
        // The failure is passed on only after the player is scheduled for deletion, and the caller
        // decides what to show.
        std::rethrow_exception(played.failure());
    }
    if (!self || !player) {
        if (player) player->deleteLater();
        co_return nullptr;
    }
    co_return player.data();
}

QCoro::Task<> StoryComposeScreen::_pickMusicFile() {
    QPointer<StoryComposeScreen> self(this);
    const QString dialogTitle = QStringLiteral("Музыка для истории");
    try {
        const std::optional<QString> path = co_await FilePickers::instance().pickAudio(this, dialogTitle);
        if (!self || !path) co_return;
        // Checked before the current player is released, so a track that is too large leaves the
        // chosen music as it was. A file of exactly the limit passes.
        if (QFileInfo(*path).size() > kMusicMaxBytes) {
            toast(this, QStringLiteral("Трек больше 25 МБ — выбери покороче"), true);
            co_return;
        }
        const QString title = titleOfFile(*path);
        // The old track is let go before the new one starts, so the two are not left playing over
        // each other.
        releasePlayer();
        AudioPlayer* player = co_await startPreview(self, QUrl::fromLocalFile(*path));
        if (!self || !player) co_return;
        setMusic(player, *path, std::nullopt, title);
    } catch (const QuorvaneError&) {
        if (self) toast(this, QStringLiteral("Не удалось открыть музыку"), true);
    }
}

QCoro::Task<> StoryComposeScreen::_searchMusic() {
    QPointer<StoryComposeScreen> self(this);
    // A local copy keeps the callable alive in this frame for as long as its task is awaited.
    const auto search = ComposeServices::current().searchMusic;
    const std::optional<QJsonObject> track = co_await search(this);
    if (!self || !track) co_return;
    toast(this, QStringLiteral("Загружаем отрывок…"), false, bold(icons::headphones));
    auto importTrack = [&]() -> QCoro::Task<> {
        const QString preview = track->value("preview").toString();
        const QJsonObject stored = co_await Api::musicImport(preview);
        // Returning here counts as success for `attempt`, so closing the screen raises no error
        // message.
        if (!self) co_return;
        const QString url = urlOf(stored);
        const QString artist = records::textOf(*track, "artist", textbounds::kName).trimmed();
        const QString title = records::textOf(*track, "title", textbounds::kName).trimmed();
        releasePlayer();
        AudioPlayer* player = co_await startPreview(self, QUrl(mediaUrl(url)));
        if (!self || !player) co_return;
        // Artist "A" and title "B" give "A — B"; without an artist the title stands alone, with no
        // dangling dash.
        setMusic(player, std::nullopt, url,
                 artist.isEmpty() ? title : artist + QStringLiteral(" — ") + title);
    };
    const auto imported = co_await attempt(importTrack());
    if (!imported && self) toast(this, imported.error(), true);
}

void StoryComposeScreen::_removeMusic() {
    releasePlayer();
    // Undoes the muting done by `setMusic`.
    setVideoVolume(1);
    _musicPath.reset();
    _musicUrl.reset();
    _musicTitle.reset();
    refreshChrome();
}

// ------------------------------------------------------------------ weather

QCoro::Task<> StoryComposeScreen::_addWeather() {
    QPointer<StoryComposeScreen> self(this);
    toast(this, QStringLiteral("Узнаём погоду…"), false, bold(icons::globe));
    const auto locate = ComposeServices::current().position;
    std::optional<GeoPosition> at;
    try {
        // The position service may be unset; then, as after a failure, `at` stays empty and the
        // request goes out without coordinates.
        if (locate) at = co_await locate();
    } catch (const QuorvaneError&) {
        // No position: the server picks the place.
    }
    if (!self) co_return;
    const std::optional<double> lat = at ? std::optional<double>(at->lat) : std::nullopt;
    const std::optional<double> lon = at ? std::optional<double>(at->lon) : std::nullopt;
    const auto weather = co_await attempt(Api::weather(lat, lon));
    if (!self) co_return;
    if (!weather) co_return toast(this, weather.error(), true);
    Haptics::selection();
    QJsonObject record{{"type", "weather"}};
    // Only the keys present in the reply are copied: one with just `temp` and `city` gives a
    // record without `emoji` and `text`, not one with null values.
    for (const char* key : {"temp", "emoji", "text", "city"})
        if (weather->contains(QLatin1String(key)))
            record.insert(QLatin1String(key), weather->value(QLatin1String(key)));
    record["style"] = "glass";
    record["x"] = 0.5;
    record["y"] = 0.3;
    record["scale"] = 1.0;
    record["rot"] = 0.0;
    appendOverlay(record);
}
