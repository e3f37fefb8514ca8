// The profile editor against the demo server, signed in as alice, pushed over a blank first page; the
// media picker answers with prepared files and records how it was asked.
#pragma once

#include "../shell/shell_fixtures.h"
#include "core/api_net.h"
#include "fake_media_picker.h"
#include "overlay_probe.h"
#include "settings/edit_profile_screen.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"

#include <QCalendarWidget>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace editprofiletest {

using testsupport::FakeMediaPicker;
using testsupport::PickCall;
using testsupport::PickLog;

inline void tapWidget(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// The toast shown now, or empty.
inline QString shownToast(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* bar = host ? host->messageBar() : nullptr;
    auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    return content ? content->text() : QString();
}

// Replaces a field's text as a person would after selecting all (Cyrillic typed key by key).
inline void retype(AppTextField* field, const QString& text) {
    field->setText(QString());
    QWidget* editor = field->editor();
    editor->setFocus();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

struct EditorSession {
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    std::shared_ptr<PickLog> picks = std::make_shared<PickLog>();
    QTemporaryDir dir;
    bool closed = false;

    void begin(bool premium = false) {
        server = testsupport::freshInstall();
        testsupport::signIn("alice");
        appState().setChatSettings({.animations = false});
        if (premium) {
            server->data().users["u1"]["is_premium"] = true;
            testsupport::await(appState().refreshMe());
        }
        picks = std::make_shared<PickLog>();
        QImage picture(640, 400, QImage::Format_RGB32);
        picture.fill(QColor(0x3b, 0x82, 0xf6));
        picks->image = dir.filePath("picked.jpg");
        picture.save(*picks->image, "JPEG");
        picks->video = dir.filePath("picked.mp4");
        QFile video(*picks->video);
        video.open(QIODevice::WriteOnly);
        video.write(QByteArray(4096, 'v'));
        MediaPicker::setForTests(std::make_unique<FakeMediaPicker>(picks));
        closed = false;
    }
    void end() {
        MediaPicker::setForTests(nullptr);
        apinet::uploadIdleTimeoutMs = 60000;
        w.window.reset();
        server.reset();
    }

    // A fresh editor, standing on the window's navigator.
    EditProfileScreen* open(QSize size = QSize(480, 900)) {
        if (!w.window && !w.open(new QWidget, size)) return nullptr;
        auto* page = new EditProfileScreen;
        closed = false;
        w.nav()->push(page, [this](const QVariant&) { closed = true; });
        if (!testsupport::waitUntil(
                [this, page] { return w.nav()->top() == page && !w.nav()->isAnimating(); }, 5000))
            return nullptr;
        return page;
    }

    QList<TestServer::Request> patches() const { return server->requestsTo("PATCH", "/me"); }
    QList<TestServer::Request> handlePosts() const { return server->requestsTo("POST", "/users/handle"); }
    QList<TestServer::Request> uploads() const { return server->requestsTo("POST", "/upload"); }
};

// The top-level keys of a request's JSON body in the order they were sent.
inline QStringList keyOrder(const QByteArray& body) {
    QStringList keys;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QList<QPair<qsizetype, QString>> found;
    for (const QString& key : object.keys()) {
        const QByteArray quoted = QByteArray("\"") + key.toUtf8() + QByteArray("\":");
        found.append(qMakePair(body.indexOf(quoted), key));
    }
    std::sort(found.begin(), found.end());
    for (const auto& [at, key] : found)
        keys << key;
    return keys;
}

} // namespace editprofiletest
