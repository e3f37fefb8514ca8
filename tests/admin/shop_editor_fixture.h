// The shop editors against the demo server: the administrator signed in, an editor pushed over a plain first
// page, a picker that answers with a prepared file, and the requests the server took.
#pragma once

#include "admin/admin_shop_form.h"
#include "admin/collection_editor.h"
#include "admin/shop_item_editor.h"
#include "admin/stats_tab.h"
#include "admin/upload_bar.h"
#include "admin_fixture.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <ctime>

namespace shopedtest {

using admintest::ConsoleSession;
using wallettest::ToastLog;

// Runs in a fixed zone and puts the previous one back.
struct ShopZoneGuard {
    QByteArray previous = qgetenv("TZ");
    bool had = qEnvironmentVariableIsSet("TZ");
    explicit ShopZoneGuard(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ShopZoneGuard() {
        if (had)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    }
};

// Answers every file question with one path (none when empty) and remembers the extensions offered.
class ShopPicker : public FilePickers {
public:
    explicit ShopPicker(QString path, QStringList* offered)
        : m_path(std::move(path))
        , m_offered(offered) {}
    QCoro::Task<std::optional<QString>> pickFileOfTypes(QWidget*, QStringList extensions) override {
        if (m_offered) *m_offered = extensions;
        if (m_path.isEmpty()) co_return std::nullopt;
        co_return m_path;
    }

private:
    QString m_path;
    QStringList* m_offered;
};

// A server that answers the light call an upload starts with and then takes the upload's connection without
// ever reading from it: the upload stays with its body going.
class ShopStalledSink : public QObject {
public:
    ShopStalledSink() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
                socket->setReadBufferSize(1);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { look(socket); });
            }
        });
    }
    // Uploads that reached it.
    int uploads() const { return m_uploads; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void look(QTcpSocket* socket) {
        if (socket->property("seen").toBool()) return;
        socket->setProperty("seen", true);
        if (socket->peek(1) != "G") {
            ++m_uploads;
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\n{}");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_uploads = 0;
};

struct EditorSession {
    ConsoleSession console;
    QTemporaryDir dir;
    QStringList offered;
    // What the pushed pages were popped with; answered on a later turn, so it outlives the session.
    std::shared_ptr<QList<QVariant>> popped = std::make_shared<QList<QVariant>>();

    ~EditorSession() { FilePickers::install(nullptr); }

    TestServer* server() { return console.server.get(); }

    template <typename Page> Page* push(Page* page, QSize size = QSize(440, 860)) {
        if (!console.w.window && !console.w.open(new QWidget, size)) {
            delete page;
            return nullptr;
        }
        const std::shared_ptr<QList<QVariant>> log = popped;
        console.w.nav()->push(page, [log](const QVariant& result) { log->append(result); });
        console.w.nav()->finishTransition();
        return page;
    }
    // The editor of the map; an item with an id is put on the server first, so that its save finds it.
    ShopItemEditor* item(const QJsonObject& map, const QList<QJsonObject>& collections = {},
                         QSize size = QSize(440, 860)) {
        if (map.contains("id")) server()->data().shopItems.append(map);
        return push(new ShopItemEditor(map, collections), size);
    }
    CollectionEditor* collection(const QJsonObject& map, QSize size = QSize(440, 860)) {
        if (map.contains("id")) server()->data().shopCollections.append(map);
        return push(new CollectionEditor(map), size);
    }

    // A file the picker answers with from now on.
    QString willPick(const QString& name, const QByteArray& bytes = {}) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        if (bytes.isEmpty()) {
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(QColor(120, 80, 200));
            picture.save(&file, "PNG");
        } else {
            file.write(bytes);
        }
        file.close();
        FilePickers::install(std::make_unique<ShopPicker>(path, &offered));
        return path;
    }

    // The last body sent to a path by a method.
    QJsonObject lastSent(const QString& method, const QString& path) const {
        const QList<TestServer::Request> sent = console.server->requestsTo(method, path);
        return sent.isEmpty() ? QJsonObject() : sent.last().jsonObject();
    }
    int sentCount(const QString& method, const QString& path) const {
        return int(console.server->requestsTo(method, path).size());
    }
    const QList<QVariant>& results() const { return *popped; }
    bool closedWithTrue() const { return popped->size() == 1 && popped->first() == QVariant(true); }

    // Answers the open confirmation with its action.
    bool confirm(const QString& action) {
        DialogAction* button = nullptr;
        if (!testsupport::waitUntil([&] { return (button = dialogAction(console.w.window.get(), action)); },
                                    3000))
            return false;
        button->trigger();
        return true;
    }

    // Answers the date and the time questions.
    bool pickDateTime(const QDate& day, const QTime& time) {
        QWidget* window = console.w.window.get();
        QCalendarWidget* calendar = nullptr;
        if (!testsupport::waitUntil(
                [&] { return (calendar = window->findChild<QCalendarWidget*>("shopDatePicker")); }, 3000))
            return false;
        calendar->setSelectedDate(day);
        dialogAction(window, QStringLiteral("Дальше"))->trigger();
        QTimeEdit* clock = nullptr;
        if (!testsupport::waitUntil([&] { return (clock = window->findChild<QTimeEdit*>("shopTimePicker")); },
                                    3000))
            return false;
        clock->setTime(time);
        dialogAction(window, QStringLiteral("Готово"))->trigger();
        return testsupport::waitUntil([&] { return !window->findChild<QTimeEdit*>("shopTimePicker"); }, 3000);
    }
};

// Replaces a field's text as typing would.
inline void setField(ShopFormField* field, const QString& text) {
    field->field()->setText(text);
}

} // namespace shopedtest
