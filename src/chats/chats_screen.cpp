#include "chats/chats_screen.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <limits>

namespace {

QString idText(const QJsonValue& id) {
    if (id.isString()) return id.toString();
    if (id.isDouble()) return QString::number(qint64(id.toDouble()));
    return {};
}

} // namespace

ChatsScreen::ChatsScreen(QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Чаты"), QString(), parent) {
    setObjectName(QStringLiteral("chatsScreen"));
    reload();
}

int ChatsScreen::unreadTotal(const QJsonArray& chats) {
    AppState& state = AppState::instance();
    qint64 total = 0;
    for (const QJsonValue& value : chats) {
        if (!value.isObject()) continue;
        const QJsonObject chat = value.toObject();
        const double count = chat.value(QLatin1String("unread_count")).toDouble(0);
        if (!(count > 0)) continue;
        const QString id = idText(chat.value(QLatin1String("id")));
        if (!id.isEmpty() && (state.isArchived(id) || state.isMuted(id))) continue;
        total += qint64(qMin(count, double(std::numeric_limits<int>::max())));
        if (total >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return int(total);
}

QCoro::Task<> ChatsScreen::reload() {
    QPointer<ChatsScreen> self(this);
    std::optional<QJsonArray> chats;
    try {
        chats = co_await Api::chats();
    } catch (...) {
    }
    if (!self) co_return;
    if (!chats) {
        // Offline: what the last visit left in the cache.
        chats = co_await Cache::loadChats();
        if (!self || !chats) co_return;
    }
    const int total = unreadTotal(*chats);
    // After the frame, as the list's build would.
    QTimer::singleShot(0, this, [total] { AppState::instance().setUnread(total); });
}
