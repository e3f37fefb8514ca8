/*
 * Lets the user choose a target chat and forwards messages to it. The page loads the chats once,
 * keeps those that may be written to, and filters them locally as the query changes; a tap closes
 * the page with the chat record as its result. forwardMessages opens that page, waits for the
 * result and then sends the messages in order. Both coroutines outlive the call that started them,
 * so they check that their widget still exists before touching it after a wait.
 */
#include "conversation/forward_picker.h"
#include "conversation/chat_header.h"
#include "conversation/chat_screen.h"
#include "conversation/conversation_controller.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/page_bar.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

using records::flagOf;
using records::textOf;

// One chat: avatar, title with its badges and the kind under it.
class PickerRow : public Pressable {
public:
    PickerRow(const QJsonObject& chat, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent) {
        setTapAction(std::move(onTap));
        setPressScale(0.99);
        setCursor(Qt::PointingHandCursor);
        const QString title = textOf(chat, "title");
        // The fallback title also feeds the avatar, so a chat without a title does not get an
        // empty one.
        const QString shownTitle = title.isEmpty() ? QStringLiteral("Чат") : title;
        const QString type = textOf(chat, "type");
        const bool system = flagOf(chat, "is_system");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(12);
        Avatar::Options look;
        const QString picture = textOf(chat, "avatar_url");
        if (!picture.isEmpty()) look.picture = picture;
        // The system flag is tested before the type, so a system chat of type "channel" still gets
        // the speech bubble. A private chat gets no icon.
        if (system)
            look.icon = bold(icons::chatCircleDots);
        else if (type == QLatin1StringView("channel"))
            look.icon = bold(icons::megaphone);
        else if (type == QLatin1StringView("group"))
            look.icon = bold(icons::usersThree);
        look.accent = system;
        row->addWidget(new Avatar(shownTitle, 46, look, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new NameBadges(shownTitle,
                                        {.verified = flagOf(chat, "is_verified"),
                                         .bot = flagOf(chat, "peer_is_bot") && !system,
                                         .style = TextLook{.size = 15.5, .weight = 700, .maxLines = 1}},
                                        this));
        // Whatever is neither a channel nor a group is called a private chat, a missing type
        // included.
        const QString kind = type == QLatin1StringView("channel") ? QStringLiteral("канал")
                             : type == QLatin1StringView("group") ? QStringLiteral("группа")
                                                                  : QStringLiteral("личный чат");
        texts->addWidget(new TextLabel(kind, {.size = 13, .role = TextRole::Subtle, .maxLines = 1}, this));
        row->addLayout(texts, 1);
    }
};

} // namespace

// ---------------------------------------------------------------- build the view

ForwardPicker::ForwardPicker(QWidget* parent)
    : Page(parent) {
    setObjectName(QStringLiteral("forwardPicker"));
    // The view has to exist before the load starts, since the load ends in rebuild, which uses the
    // search field, the stack and the list.
    buildView();
    fireAndForget(load());
}

void ForwardPicker::buildView() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makePageBar(this, QStringLiteral("Переслать в…")));

    auto* searchBox = new QWidget(this);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 4, 16, 8);
    m_search = new AppTextField(QStringLiteral("Поиск чата"),
                                AppTextField::Options{.prefixIcon = bold(icons::magnifyingGlass),
                                                      .onChange = [this](const QString&) { rebuild(); }},
                                searchBox);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    searchRow->addWidget(m_search);
    outer->addWidget(searchBox);

    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    m_skeleton = new ListSkeleton(7, body);
    m_empty = new EmptyState(bold(icons::magnifyingGlass), QStringLiteral("Нет подходящих чатов"),
                             EmptyState::Options{.mascot = QStringLiteral("empty_not_found")}, body);
    m_empty->setObjectName(QStringLiteral("pickerEmpty"));
    m_list = new LazyList(LazyList::column(), body);
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) {
        return bindRow(item.index, row, m_list->viewport());
    });
    m_body->addWidget(m_skeleton);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    outer->addWidget(body, 1);
    // Loading is still marked as running here, so this first call puts the skeleton on show.
    rebuild();
}

// ---------------------------------------------------------------- load

QCoro::Task<> ForwardPicker::load() {
    QPointer<ForwardPicker> self(this);
    // Stays empty when the request fails; the page then leaves the skeleton and shows the empty
    // state, just as it does for an account without chats.
    QJsonArray answer;
    try {
        answer = co_await Api::chats();
    } catch (const QuorvaneError&) {
    }
    if (!self) co_return;
    for (const QJsonValue& v : answer) {
        if (!v.isObject()) continue;
        const QJsonObject chat = v.toObject();
        const QJsonValue canSend = chat.value(QLatin1StringView("can_send"));
        // Only an explicit false leaves a chat out. A record with no such field, or with another
        // type in it, is kept.
        if (canSend.isBool() && !canSend.toBool()) continue;
        m_chats.append(textbounds::boundedChat(chat)); // a hostile title would cost its row a huge layout
    }
    // Has to change before the rebuild, which would otherwise keep the skeleton up.
    m_loading = false;
    rebuild();
}

// Filters the loaded chats by title and picks one of three views: skeleton, empty state or list.
// The query is trimmed and compared without regard to case, so " Ann " finds "Joanna"; a blank
// query matches all chats. The filtered list is replaced before the keys are set, because bindRow
// looks its chat up there by index.
void ForwardPicker::rebuild() {
    const QString query = m_search->text().trimmed().toLower();
    m_shown.clear();
    for (const QJsonObject& chat : std::as_const(m_chats)) {
        if (query.isEmpty() || textOf(chat, "title").toLower().contains(query)) m_shown.append(chat);
    }
    if (m_loading) {
        m_body->setCurrentWidget(m_skeleton);
        return;
    }
    if (m_shown.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    QStringList keys;
    // The index is part of the key, so a chat that filtering moves from place 3 to place 0 gets a
    // new key and with it a new row. It also keeps the keys unique should an id occur twice.
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        keys << textOf(m_shown.at(i), "id") + QLatin1Char('#') + QString::number(i);
    m_list->setRows(keys);
    m_body->setCurrentWidget(m_list);
}

QWidget* ForwardPicker::bindRow(int row, QWidget* existing, QWidget* parent) {
    // A key names one chat at one place in the list: its row stays as it is.
    if (existing) return existing;
    // The tap action keeps its own copy of the record, since the filtered list may have changed by
    // the time of the tap. An index out of range gives an empty record.
    const QJsonObject chat = m_shown.value(row);
    auto* widget = new PickerRow(
        chat, [this, chat] { choose(chat); }, parent);
    widget->setObjectName(QStringLiteral("pick-") + textOf(chat, "id"));
    return widget;
}

// Finds a row by its object name, so the answer is null for a chat whose row has not been built.
QWidget* ForwardPicker::rowFor(const QString& chatId) const {
    return findChild<QWidget*>(QStringLiteral("pick-") + chatId);
}

// ---------------------------------------------------------------- act

void ForwardPicker::choose(const QJsonObject& chat) {
    if (Navigator* nav = Navigator::of(this)) nav->remove(this, QVariant(chat));
}

namespace {

// Decides which messages are forwarded; the others are skipped without a notice. Temporary and
// service messages, gifts and calls stay behind.
bool travels(const Message& m) {
    if (m.isTemp() || m.isService() || m.isGift() || m.kind == QLatin1StringView("call")) return false;
    // A capsule still sealed, or a sealed text this device could not open, has nothing to forward.
    return !m.sealed && !m.unopened();
}

} // namespace

// The list is taken by value because the coroutine still reads it long after the caller has
// returned.
QCoro::Task<> forwardMessages(ChatScreen* screen, QList<Message> messages) {
    QPointer<ChatScreen> self(screen);
    Navigator* nav = Navigator::of(screen);
    if (!nav) co_return;
    const QVariant picked = co_await nav->pushForResult(new ForwardPicker);
    // An invalid result means the page was closed without a choice.
    if (!self || !picked.isValid()) co_return;
    const QJsonObject chat = picked.toJsonObject();
    const QString target = textOf(chat, "id");
    if (target.isEmpty()) co_return;
    int sent = 0;
    for (const Message& m : std::as_const(messages)) {
        if (!travels(m)) continue;
        Api::Send send;
        send.kind = m.kind;
        send.mediaUrl = m.mediaUrl;
        send.fileName = m.fileName;
        // A message that was itself forwarded keeps the source it already names. If B forwarded a
        // text by A, forwarding B's message still names A; a message first written by B names B.
        if (m.forwardedFrom)
            send.forwardedFrom = m.forwardedFrom;
        else if (!m.senderId.isEmpty())
            send.forwardedFrom = m.senderId;
        // Waiting for each answer keeps the messages in their order in the target chat. The loop
        // does not stop when the screen closes; only the notices and the end of the selection need
        // the screen.
        const auto forwarded = co_await attempt(Api::sendMessage(target, m.text, send));
        if (!forwarded) {
            if (self) toast(self, forwarded.error(), true);
            break;
        }
        ++sent;
    }
    if (!self) co_return;
    // Selection ends after a failure too. If the third of five messages fails, the error is shown
    // first and then the count of 2 that went through.
    self->exitSelect();
    if (sent == 0) co_return;
    const QString title = textOf(chat, "title");
    toast(self,
          sent == 1 ? QStringLiteral("Переслано в «") + (title.isEmpty() ? QStringLiteral("чат") : title) +
                          QStringLiteral("»")
                    : QStringLiteral("Переслано: %1").arg(sent),
          false, bold(icons::share));
}
