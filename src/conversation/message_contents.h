// What stands inside a bubble: the text (plain, linked or jumbo emoji), the location and contact cards and
// the sealed time capsule. Photos, videos, files and notes get their tiles with the media work; until
// then they show their one-line preview.
#pragma once

#include "conversation/capsule_card.h"
#include "conversation/link_text.h"
#include "conversation/message.h"

#include <QDateTime>

#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;
class TextLabel;

struct ContentActions {
    QString chatId;                    // the open chat: a voice note names it to the player
    LinkText::CommandAction onCommand; // null outside bot chats the user can write in
    LinkText::InviteAction onInvite;
    std::function<void()> onRefresh;
    // A sealed capsule's opening time came: reloads once per message, however often its row is rebuilt.
    std::function<void(const QString& messageId)> onCapsuleOpen;
    // A contact card was tapped: the user's id (letters, digits, "_" and "-" only) and name.
    std::function<void(const QString& userId, const QString& name)> onOpenUser;
    // The call-back button of a call record, with the record's video flag; null where calls are not possible.
    std::function<void(bool video)> onCall;
};

// The latitude and longitude of a location text; a missing part is empty.
struct Place {
    QString latitude;
    QString longitude;
};
Place placeOf(const QString& text);

struct ContactCard {
    QString name;
    QString handle;
    QString id;
};
ContactCard contactOf(const QString& text);
// Only ids of letters, digits, "_" and "-" can name a user: another person wrote this text.
bool isPlainUserId(const QString& id);

constexpr double kJumboEmojiPx = 46;
constexpr double kTextPx = 15.5;

// The content view of a message, parented to `parent`.
QWidget* makeMessageContent(const Message& m, bool mine, bool jumbo, const ContentActions& actions,
                            QWidget* parent);

// The location card: a tap opens the map search for the place in the browser.
class LocationCard : public QWidget {
    Q_OBJECT
public:
    LocationCard(const Place& place, bool mine, QWidget* parent = nullptr);
    const Place& place() const { return m_place; }
    void open() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Place m_place;
    bool m_mine;
};

// The contact card: reacts only when the contact names a user id.
class ContactCardView : public QWidget {
    Q_OBJECT
public:
    ContactCardView(const ContactCard& contact, bool mine, std::function<void(QString, QString)> onOpen,
                    QWidget* parent = nullptr);
    bool reacts() const { return bool(m_onOpen) && isPlainUserId(m_contact.id); }
    const ContactCard& contact() const { return m_contact; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ContactCard m_contact;
    bool m_mine;
    std::function<void(QString, QString)> m_onOpen;
};
