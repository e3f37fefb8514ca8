// Attachments of a conversation against the demo server: fake pickers and places, files on disk, and
// files dragged onto the conversation as the desktop delivers them.
#pragma once

#include "../composer/composer_fixture.h"
#include "conversation/attach_sheet.h"
#include "conversation/drop_wrap.h"
#include "conversation/emoji_panel.h"
#include "conversation/gif_grid.h"
#include "conversation/location_provider.h"
#include "conversation/media_send.h"
#include "core/errors.h"
#include "ui/file_pickers.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <gst/gst.h>

namespace attachtest {

using namespace composertest;

// Each pick answers with what the test put in its field beforehand; an unset field gives an empty
// optional. With fail set the throw happens inside the coroutine, so the caller meets it where it
// awaits the task, not where it makes the call.
struct FakePickers : FilePickers {
    std::optional<QStringList> images;
    std::optional<QString> video, file;
    bool fail = false;
    QCoro::Task<std::optional<QStringList>> pickImages(QWidget*, bool) override {
        if (fail) throw FormatError(QStringLiteral("no gallery"));
        co_return images;
    }
    QCoro::Task<std::optional<QString>> pickVideo(QWidget*, bool) override {
        if (fail) throw FormatError(QStringLiteral("no gallery"));
        co_return video;
    }
    QCoro::Task<std::optional<QString>> pickFile(QWidget*) override {
        if (fail) throw FormatError(QStringLiteral("no files"));
        co_return file;
    }
};

// The permission found by a check and the one answered to a request are set apart, so a test can
// have it refused at first and granted once asked for. With position unset, currentPosition ends
// in TimeoutError when awaited.
struct FakeLocation : LocationProvider {
    bool enabled = true;
    Permission checked = Permission::Granted;
    Permission asked = Permission::Granted;
    std::optional<GeoPosition> position;
    int requests = 0;
    bool serviceEnabled() override { return enabled; }
    Permission checkPermission() override { return checked; }
    QCoro::Task<Permission> requestPermission() override {
        ++requests;
        co_return asked;
    }
    QCoro::Task<GeoPosition> currentPosition() override {
        if (!position) throw TimeoutError();
        co_return *position;
    }
};

// Files made for a test; pictures are real PNGs so the image step can read them.
struct Files {
    // Deleted with its contents when this object goes, and the paths handed out below are good for
    // no longer than that.
    QTemporaryDir dir;
    // The suffix decides the contents, in either case of letters: photo.JPG becomes a real 40 by
    // 30 JPEG, while clip.mp4 or a.heic gets a short text instead.
    QString make(const QString& name) {
        const QString path = dir.filePath(name);
        const QString lower = name.toLower();
        if (lower.endsWith(".png") || lower.endsWith(".jpg")) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(QColor(0x3B, 0x82, 0xF6));
            image.save(path, lower.endsWith(".png") ? "PNG" : "JPG");
        } else {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("bytes of " + name.toUtf8());
        }
        return path;
    }
    // A WebM clip of the test pattern, one small frame every two seconds, so that a long one is quick.
    QString clip(const QString& name, int seconds) {
        const QString path = dir.filePath(name);
        gst_init(nullptr, nullptr);
        // At one frame per two seconds the clip needs seconds / 2 buffers: 590 gives 295, 620
        // gives 310. An odd length is rounded down, so 5 gives 2 buffers, or four seconds.
        const QString description =
            QStringLiteral("videotestsrc num-buffers=%1 ! video/x-raw,width=16,height=16,framerate=1/2 ! "
                           "vp8enc deadline=1 ! webmmux ! filesink location=\"%2\"")
                .arg(seconds / 2)
                .arg(path);
        GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
        if (!pipeline) return {};
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        // Blocks this thread until the stream ends, fails or thirty seconds pass; in the last case
        // message is null. Just the end of the stream counts as success, as the muxer has finished
        // the file by then.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message) gst_message_unref(message);
        gst_object_unref(bus);
        // A pipeline has to be back in the NULL state before its last reference is dropped.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return ok ? path : QString();
    }
    QString folder(const QString& name) {
        QDir(dir.path()).mkdir(name);
        return dir.filePath(name);
    }
};

inline QList<QUrl> urlsOf(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// The body the drop wrap watches.
inline QWidget* dropBody(ChatScreen* screen) {
    return qobject_cast<QWidget*>(screen->dropWrap()->parent());
}

// Drags the files in; answers whether the body took them.
inline bool dragIn(ChatScreen* screen, const QStringList& paths, QMimeData& mime) {
    // mime belongs to the caller, since the event keeps a mere pointer to it and further events
    // may need the same data.
    mime.setUrls(urlsOf(paths));
    QWidget* body = dropBody(screen);
    QDragEnterEvent enter(body->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(body, &enter);
    return enter.isAccepted();
}

// The drop is sent whatever the enter answered, so a test can also drop on a body that refused the
// drag. Both events are handled before this returns, which lets mime live on the stack.
inline void dropFiles(ChatScreen* screen, const QStringList& paths) {
    QMimeData mime;
    dragIn(screen, paths, mime);
    QWidget* body = dropBody(screen);
    QDropEvent drop(QPointF(body->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(body, &drop);
}

inline int uploads(TestServer* server) {
    return int(server->requestsTo("POST", "/upload").size());
}

// Points into the controller's list, so the pointer is good only until that list changes: take it
// again after a wait. Null for an empty list.
inline const Message* lastMessage(ChatScreen* screen) {
    const QList<Message>& list = screen->controller()->messages();
    return list.isEmpty() ? nullptr : &list.last();
}

// Installs fakes for the test and puts the product's back afterwards.
struct Seams {
    // Borrowed: install gives the ownership away and keeps these so that the test can set answers.
    // They are null outside install and remove.
    FakePickers* pickers = nullptr;
    FakeLocation* location = nullptr;
    void install() {
        auto p = std::make_unique<FakePickers>();
        pickers = p.get();
        FilePickers::install(std::move(p));
        auto l = std::make_unique<FakeLocation>();
        location = l.get();
        LocationProvider::install(std::move(l));
    }
    void remove() {
        FilePickers::install(nullptr);
        LocationProvider::install(nullptr);
        pickers = nullptr;
        location = nullptr;
    }
};

} // namespace attachtest
