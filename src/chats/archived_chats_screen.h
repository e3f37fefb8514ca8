// The archived chats: opened from the archive row or a long press on the product name; chats open
// from here and come back out of the archive by a swipe or a long press. Works on the list it was
// given and does not reload.
#pragma once

#include "core/chat_record.h"
#include "ui/page.h"

#include <QList>
#include <functional>

class IconButton;
class LazyList;
class SwipeGroup;

class ArchivedChatsScreen : public Page {
    Q_OBJECT
public:
    ArchivedChatsScreen(QList<ChatRecord> chats, std::function<void(const ChatRecord&)> onOpen,
                        std::function<void()> onChanged, QWidget* parent = nullptr);

    const QList<ChatRecord>& list() const { return m_list; }
    LazyList* listView() const { return m_view; }
    IconButton* hideButton() const { return m_hideButton; }
    void unarchive(const QString& chatId);
    void toggleHidden();

private:
    void rebuild();
    void syncHideButton();

    QList<ChatRecord> m_list;
    std::function<void(const ChatRecord&)> m_onOpen;
    std::function<void()> m_onChanged;
    LazyList* m_view;
    SwipeGroup* m_swipes;
    IconButton* m_hideButton;
};
