// The story editor opened in a test window against the demo server, Alice signed in: a generated
// picture or a fake video, fake music players, and pointer helpers that drag and turn as a person would.
#pragma once

#include "../feed/feed_fixture.h"
#include "media/audio_player.h"
#include "stories/compose/compose_controls.h"
#include "stories/compose/sticker_sheet.h"
#include "stories/compose/story_compose_screen.h"
#include "stories/compose/text_editor.h"
#include "stories/group_player.h"
#include "stories/story_overlay.h"
#include "test_support.h"
#include "ui/file_pickers.h"
#include "ui/haptics.h"
#include "ui/tiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWheelEvent>

namespace composetest {

using namespace feedtest;

// A picture of the given size with a gradient, saved as PNG.
inline QString makePicture(const QString& folder, QSize size = {720, 1280}) {
    // Landscape or square sizes work too, because the gradient runs corner to corner of whatever
    // size is given.
    QImage picture(size, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient shade(0, 0, size.width(), size.height());
    shade.setColorAt(0, QColor(0x2B, 0x5F, 0x8C));
    shade.setColorAt(1, QColor(0xE0, 0x8A, 0x4F));
    p.fillRect(picture.rect(), shade);
    p.end();
    // The name is fixed, so a second call with the same folder overwrites the first picture.
    const QString path = folder + QStringLiteral("/picture.png");
    picture.save(path);
    return path;
}

// A file of exactly `bytes` bytes (sparse), for size limits.
inline QString makeFile(const QString& folder, const QString& name, qint64 bytes) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Three header bytes go in first, then resize grows the file to its full length without
    // writing the rest. A size below 3 would cut the header short.
    file.write("ID3");
    file.resize(bytes);
    return path;
}

// The file pickers answering the audio pick with whatever the test put in `answer`.
struct FakeAudioPickers : FilePickers {
    // Only the address is kept, and it is read at the moment of the pick. A test can therefore
    // change the answer after the pickers are installed, but the optional must outlive them.
    explicit FakeAudioPickers(const std::optional<QString>* answer)
        : answer(answer) {}
    QCoro::Task<std::optional<QString>> pickAudio(QWidget*, QString) override {
        const std::optional<QString> copy = *answer;
        co_return copy;
    }
    const std::optional<QString>* answer;
};

// Fake media in place of the machine's, and a seam for every outside answer.
struct FakeComposeMedia {
    // These lists watch the fakes without owning them: each is created with the parent its caller
    // passes. When one is deleted its entry stays in the list and turns null, which lets a test
    // see that the media was let go.
    QList<QPointer<FakeStoryVideo>> videos;
    QList<QPointer<FakeAudioPlayer>> players;
    // Empty means that nothing was picked; the position and the search answer below follow the
    // same pattern and start empty as well.
    std::optional<QString> pickedFile;
    std::optional<GeoPosition> position;
    std::optional<QJsonObject> searchAnswer;
    int searches = 0;

    // Every service lambda captures this, and the pickers hold the address of pickedFile. The
    // object must stay where it was built, so construct it in place and do not copy or move it.
    FakeComposeMedia() {
        ComposeServices& s = ComposeServices::current();
        s.makeVideo = [this](const QUrl&, QObject* parent) -> StoryVideo* {
            auto* video = new FakeStoryVideo(parent);
            // A landscape 16:9 frame, unlike the portrait picture that makePicture draws by
            // default.
            QImage frame(640, 360, QImage::Format_RGB32);
            frame.fill(QColor(0x2E, 0x7D, 0x5B));
            video->picture = frame;
            videos.append(video);
            return video;
        };
        s.makePlayer = [this](QObject* parent) -> AudioPlayer* {
            auto* player = new FakeAudioPlayer(parent);
            players.append(player);
            return player;
        };
        FilePickers::install(std::make_unique<FakeAudioPickers>(&pickedFile));
        s.position = [this]() -> QCoro::Task<std::optional<GeoPosition>> {
            const std::optional<GeoPosition> copy = position;
            co_return copy;
        };
        s.searchMusic = [this](QWidget*) -> QCoro::Task<std::optional<QJsonObject>> {
            ++searches;
            // A copy: the answer stays for the next search.
            const std::optional<QJsonObject> copy = searchAnswer;
            co_return copy;
        };
    }
    // The body runs before the members are destroyed, so the services and pickers that point into
    // this object are replaced while their targets still exist.
    ~FakeComposeMedia() {
        ComposeServices::reset();
        FilePickers::install(nullptr);
    }
    // Null both when no player was made and when the latest one has already been deleted.
    FakeAudioPlayer* lastPlayer() const { return players.isEmpty() ? nullptr : players.last().data(); }
};

// Opens the editor on a real navigation stack and drives it from outside. The pointer helpers need
// an open screen, since they send to whatever screen() returns.
struct ComposeWindow : StoryWindow {
    std::optional<QCoro::Task<>> running;
    QTemporaryDir folder;

    explicit ComposeWindow(QSize size = {420, 760})
        : StoryWindow(size) {}

    // Null as soon as another page is on top, so tests also use it to see that the editor has
    // closed.
    StoryComposeScreen* screen() const { return qobject_cast<StoryComposeScreen*>(nav()->top()); }

    // Starts the compose coroutine, keeps its task in running and waits up to two seconds for the
    // page. The transition is then finished and pending events handled, so that geometry read by
    // the caller is settled. Returns null on a timeout, which callers must check.
    StoryComposeScreen* open(const QString& kind = QStringLiteral("image"), QString path = {}) {
        if (path.isEmpty()) path = makePicture(folder.path());
        running.emplace(runStoryCompose(page, path, kind));
        if (!testsupport::waitUntil([this] { return screen() != nullptr; }, 2000)) return nullptr;
        nav()->finishTransition();
        QApplication::processEvents();
        return screen();
    }

    // ---- the pointer ----
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Events go straight to the screen widget, in its own coordinates, and not to a child
        // under the point. Chips and buttons are therefore pressed with tap instead.
        QWidget* target = screen();
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    // A move names no button as its cause but reports the left one as held; a release is the
    // reverse.
    void moveTo(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    // Press, move in steps, release.
    void drag(QPointF from, QPointF to, int steps = 8) {
        press(from);
        // With 8 steps over 80 px the moves land at 10, 20 and so on to 80, so the last one is
        // already on the target before the release.
        for (int i = 1; i <= steps; ++i)
            moveTo(from + (to - from) * (double(i) / steps));
        release(to);
    }
    void click(QPointF at) {
        press(at);
        release(at);
    }
    void wheel(QPointF at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = screen();
        // Qt counts wheel rotation in eighths of a degree, so 120 is one notch of 15°. Negative
        // notches turn the other way.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
    // Where an overlay's centre is on the screen.
    QPointF centreOf(int index) const {
        // QRectF keeps the true middle: a 40 px wide view at 0 gives 20, where the integer QRect
        // would give 19.
        return QRectF(screen()->overlayViews().at(index)->geometry()).center();
    }

    // ---- sheets ----
    StickerSheet* stickerSheet() const {
        // Hidden sheets can still be children of the window, so only a visible one counts as open.
        for (StickerSheet* sheet : window->findChildren<StickerSheet*>())
            if (sheet->isVisible()) return sheet;
        return nullptr;
    }
    SheetItem* sheetItem(const QString& title) const {
        for (SheetItem* item : window->findChildren<SheetItem*>())
            if (item->title() == title && item->isVisible()) return item;
        return nullptr;
    }
    TextEditor* editor() const {
        for (TextEditor* e : window->findChildren<TextEditor*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    void tap(QWidget* widget) { testsupport::tap(widget); }

    // Adds an emoji through the sticker sheet as a person does; answers false when it did not arrive.
    bool addEmoji(int index) {
        // Counted before anything is tapped, because success is judged by the list growing by
        // exactly one.
        const auto before = screen()->overlays().size();
        tap(screen()->tool(QStringLiteral("Стикеры")));
        if (!testsupport::waitUntil([this] { return stickerSheet() != nullptr; }, 2000)) return false;
        tap(stickerSheet()->tabButton(1));
        tap(stickerSheet()->emojiTiles().at(index));
        return testsupport::waitUntil([&] { return screen()->overlays().size() == before + 1; }, 2000);
    }

    // Each character is sent as text with no key code, so Cyrillic needs no keyboard layout. A
    // character outside the basic plane would be split into two events.
    void typeText(QWidget* field, const QString& text) {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // Adds a text overlay through the editor.
    bool addText(const QString& text) {
        const auto before = screen()->overlays().size();
        tap(screen()->tool(QStringLiteral("Текст")));
        if (!testsupport::waitUntil([this] { return editor() != nullptr; }, 2000)) return false;
        typeText(editor()->input(), text);
        tap(editor()->doneButton());
        // A blank text adds no overlay, so it ends here with false after the full wait.
        return testsupport::waitUntil([&] { return screen()->overlays().size() == before + 1; }, 2000);
    }
};

// The keys of a JSON object body in the order they were sent.
inline QStringList rawKeyOrder(const QByteArray& body) {
    QStringList keys;
    int depth = 0;
    bool inString = false;
    QString current;
    bool afterKeyCandidate = false;
    for (int i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character so that \" does not end the string. Escapes are left
                // out of the collected key.
                ++i;
                continue;
            }
            if (c == '"') {
                inString = false;
                // A string that closes at depth 1 may be a key or a value; only a colon after it
                // settles which. In "x":"y", the comma after "y" clears the mark.
                afterKeyCandidate = depth == 1;
                continue;
            }
            current += QLatin1Char(c);
            continue;
        }
        if (c == '"') {
            inString = true;
            current.clear();
            continue;
        }
        // Must come before the next line, which clears the mark on the colon itself.
        if (c == ':' && afterKeyCandidate && depth == 1) keys.append(current);
        if (c != ' ' && c != '\n') afterKeyCandidate = false;
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
    }
    return keys;
}

} // namespace composetest
