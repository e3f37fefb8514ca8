// The shop's building blocks against a small media server: a signed-in user with a name, the motion
// settings and theme of the test, and pictures served under /media/ as the shop's items point to them.
#pragma once

#include "core/api.h"
#include "core/app_state.h"
#include "core/media_cache.h"
#include "shop_demo.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/customization.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <memory>

namespace shoptest {

// A fresh state: the user "alice" shown as "Алиса" (or by user name without one), wearing `frame`.
inline AppState& freshUser(bool animations = true, bool energySaving = false,
                           Brightness brightness = Brightness::Dark, const QJsonObject& extra = {}) {
    testsupport::resetStores();
    AppState& s = AppState::resetForTests();
    s.setChatSettings({.animations = animations});
    s.setDeviceSettings({.energySaving = energySaving});
    QJsonObject user{{"id", "u_test"}, {"username", "alice"}, {"display_name", "Алиса"}, {"coins", 1250}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        user.insert(it.key(), it.value());
    s.applyServerUser(user);
    Theme::setCurrent(buildTheme(s.accent(), brightness));
    return s;
}

// A record as the server sends it, from JSON text.
inline QJsonObject record(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A PNG of a size: a filled picture, or a ring on a transparent ground (a frame).
inline QByteArray png(QSize size, QColor colour, bool ring = false) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ring ? Qt::transparent : colour);
    if (ring) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, size.width() * 0.08));
        p.drawEllipse(
            QRectF(QPointF(0, 0), QSizeF(size))
                .adjusted(size.width() * 0.1, size.width() * 0.1, -size.width() * 0.1, -size.width() * 0.1));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pictures under /media/<name>; anything else is not found.
class MediaServer {
public:
    MediaServer() {
        MediaCache::resetForTests();
        server = std::make_unique<TestServer>();
        if (!server->start()) qFatal("the media server did not start");
        Api::setBaseUrl(server->baseUrlText());
        server->route("GET", "/media/{name}",
                      [this](const TestServer::Request&, const QStringList& captures) {
                          const QString name = captures.value(0);
                          if (!files.contains(name))
                              return TestServer::Reply::error(404, QStringLiteral("Not Found"));
                          return TestServer::Reply::raw(200, files.value(name), "image/png");
                      });
        files.insert("cover.png", png({400, 300}, QColor(0x3B82F6)));
        files.insert("preview.png", png({400, 300}, QColor(0xF472B6)));
        files.insert("wall.png", png({300, 400}, QColor(0x10B981)));
        files.insert("frame.png", png({280, 280}, QColor(0xF5C451), true));
        files.insert("fx.png", png({300, 300}, QColor(0xA78BFA), true));
        files.insert("fx.gif", loopingGif());
    }
    ~MediaServer() {
        server.reset();
        MediaCache::resetForTests();
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    }
    int gets(const QString& name) const { return int(server->requestsTo("GET", "/media/" + name).size()); }

    std::unique_ptr<TestServer> server;
    QHash<QString, QByteArray> files;
};

} // namespace shoptest
