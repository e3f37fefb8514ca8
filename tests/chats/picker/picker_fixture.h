// The chat-making pages against the demo server: a signed-in window whose first page is a blank host,
// with the pages pushed on its navigator as their callers push them.
#pragma once

#include "../../conversation/engine/engine_fixture.h"
#include "../../shell/shell_fixtures.h"
#include "chats/create_chat_form.h"
#include "chats/join_preview.h"
#include "chats/new_chat_screen.h"
#include "chats/user_picker.h"
#include "task_outcome.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/lazy_list.h"
#include "ui/overlay_host.h"
#include "ui/page.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include "test_support.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace pickertest {

using testsupport::runOut;
using testsupport::tap;

// Types into a text field character by character (Cyrillic too).
inline void type(AppTextField* field, const QString& text) {
    QWidget* editor = field->editor();
    editor->setFocus();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline void clearField(AppTextField* field) {
    field->setText(QString());
}

// The toast shown now, or empty.
inline QString toastText(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    OverlayEntry* bar = host ? host->messageBar() : nullptr;
    auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    return content ? content->text() : QString();
}

inline int openOverlays(QWidget* anywhere) {
    OverlayHost* host = OverlayHost::of(anywhere);
    int n = 0;
    if (host)
        for (OverlayEntry* entry : host->entries())
            n += entry->isClosed() ? 0 : 1;
    return n;
}

// What an awaited page or sheet gave back, once it did.
using testsupport::Outcome;
using testsupport::start;

inline QStringList idsOf(const QList<QJsonObject>& users) {
    QStringList ids;
    for (const QJsonObject& user : users)
        ids << user.value("id").toString();
    return ids;
}

// The q values of the user searches the server received, oldest first.
inline QStringList searches(TestServer* server) {
    QStringList out;
    for (const TestServer::Request& r : server->requestsTo("GET", "/users/search"))
        out << r.query.queryItemValue("q", QUrl::FullyDecoded);
    return out;
}

struct PickerSession {
    enginetest::SignedInSession s;
    ShellWindow w;
    Page* host = nullptr;

    void begin(QSize size = QSize(460, 820)) {
        s.begin();
        appState().setChatSettings({.animations = false});
        host = new Page;
        host->setObjectName("host");
        QVERIFY(w.open(host, size));
    }
    void end() {
        w.window.reset();
        s.server.reset();
    }
    TestServer* server() const { return s.server.get(); }
    Navigator* nav() const { return w.nav(); }
    template <typename T> T* top() const { return qobject_cast<T*>(w.nav()->top()); }
    // Waits until a page of that type is on top with its entrance done.
    template <typename T> T* waitTop() const {
        if (!testsupport::waitUntil([this] { return top<T>() != nullptr && !nav()->isAnimating(); }, 5000))
            return nullptr;
        return top<T>();
    }
    std::shared_ptr<Outcome<QVariant>> push(QWidget* page) { return start(nav()->pushForResult(page)); }
};

// A picker row of the list by user id, once it is there.
inline QWidget* pickerRow(UserPickerScreen* picker, const QString& id) {
    QWidget* row = nullptr;
    testsupport::waitUntil(
        [&] {
            return (row = picker->listView()->findChild<QWidget*>("pickerRow-" + id)) && row->isVisible();
        },
        3000);
    return row;
}

} // namespace pickertest
