// The chat information page, its member sheet, the bans page and the edit page against the demo server
// with the information chats added: pages pushed over a blank first page as the conversation pushes them.
#pragma once

#include "../../conversation/header/header_fixture.h"
#include "chat_info_demo.h"
#include "chats/chat_info_members.h"
#include "chats/chat_info_screen.h"
#include "chats/edit_chat_screen.h"
#include "chats/user_picker.h"
#include "test_support.h"
#include "ui/file_pickers.h"
#include "ui/image_step.h"
#include "ui/lazy_list.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/tiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>

namespace infotest {

using namespace headertest;

// A widget of the page with that name that a person can see (rebuilt parts leave hidden ones behind).
// A rebuilt page shows its new widgets a turn of the event loop later, so a missing one is waited for.
inline QWidget* shown(QWidget* page, const QString& name) {
    QWidget* found = nullptr;
    testsupport::waitUntil(
        [&] {
            for (QWidget* w : page->findChildren<QWidget*>(name))
                if (w->isVisibleTo(page)) return (found = w) != nullptr;
            return false;
        },
        1500);
    return found;
}

// The row of a member, once listed, with the page scrolled to it as a person would before tapping it:
// rows far from the view do not exist.
inline MemberTile* memberRow(ChatInfoScreen* page, const QString& id) {
    LazyList* rows = page->membersSection()->rowList();
    if (!testsupport::waitUntil([&] { return rows->indexOf(id) >= 0; }, 1500)) return nullptr;
    const int index = rows->indexOf(id);
    QScrollArea* area = page->scrollArea();
    const int top = rows->mapTo(area->widget(), QPoint(0, rows->rowTop(index))).y();
    area->ensureVisible(0, top + rows->rowHeight(index) / 2, 0, rows->rowHeight(index));
    return qobject_cast<MemberTile*>(shown(page, "member-" + id));
}

// What a pushed page closed with, once it closed.
struct Closing {
    bool closed = false;
    QVariant result;
};

struct InfoSession {
    ScreenSession ss;
    std::shared_ptr<Closing> closing;

    void begin() {
        ss.s.server = testsupport::freshInstall();
        chatinfodemo::addChatInfoDemo(ss.s.server->data());
        testsupport::signIn("alice");
        QTRY_VERIFY_WITH_TIMEOUT(Realtime::instance().connected() && !ss.s.server->webSockets().isEmpty(),
                                 5000);
        appState().setChatSettings({.animations = false});
    }
    void end() { ss.end(); }
    TestServer* server() const { return ss.s.server.get(); }
    Navigator* nav() const { return ss.w.nav(); }

    // Pushes a page over a blank first page and waits until it stands.
    bool push(QWidget* page, QSize size = QSize(480, 900)) {
        if (!ss.w.window && !ss.w.open(new QWidget, size)) return false;
        closing = std::make_shared<Closing>();
        std::shared_ptr<Closing> out = closing;
        nav()->push(page, [out](const QVariant& result) {
            out->closed = true;
            out->result = result;
        });
        return testsupport::waitUntil([this, page] { return nav()->top() == page && !nav()->isAnimating(); },
                                      5000);
    }

    // The information page of a chat, with its reload and member load done.
    ChatInfoScreen* openInfo(const QString& chatId, QJsonObject chat = {}, QSize size = QSize(480, 900)) {
        if (chat.isEmpty()) chat = QJsonObject{{"id", chatId}};
        auto* page = new ChatInfoScreen(chatId, chat);
        if (!push(page, size)) return nullptr;
        if (!testsupport::waitUntil([page] { return !page->membersLoading(); }, 5000)) return nullptr;
        testsupport::settle();
        return page;
    }
};

// Waits for the picker's row of that user and gives it.
inline QWidget* pickerRow(UserPickerScreen* picker, const QString& id) {
    QWidget* row = nullptr;
    const bool found = testsupport::waitUntil(
        [&] { return (row = picker->findChild<QWidget*>("pickerRow-" + id)) && row->isVisible(); }, 3000);
    return found ? row : nullptr;
}

// Pictures for the edit page: answers with the one path it holds.
class OnePicture : public FilePickers {
public:
    explicit OnePicture(QString path)
        : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QStringList>> pickImages(QWidget*, bool) override {
        co_return QStringList{m_path};
    }

private:
    QString m_path;
};

} // namespace infotest
