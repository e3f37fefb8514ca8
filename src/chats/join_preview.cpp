/*
 * Turns an invite code into the record of a chat the user belongs to, with the server's preview
 * deciding the path. A member's chat is asked for at once and no sheet appears; for others a sheet
 * around _JoinBody opens, and its button runs the join. The joined chat travels back as the
 * sheet's closing value: _join calls m_close, the sheet closes, and showJoinPreview resumes with
 * that value. Where a widget is used after a wait, a QPointer is tested first, because the widget
 * may be gone by then.
 */
#include "chats/join_preview.h"

#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/ui_text.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

using records::textOf;

bool isChannel(const QJsonObject& preview) {
    return textOf(preview, "type") == QLatin1String("channel");
}

// The preview of a member is not a chat record (it may come without an id): the chat itself is asked
// for, or joined again, which answers the chat map.
QCoro::Task<QJsonObject> memberChat(QJsonObject preview, QString code) {
    const QString id = textOf(preview, "id");
    if (!id.isEmpty()) co_return co_await Api::chatInfo(id);
    co_return co_await Api::joinByInvite(code);
}

} // namespace

QString joinSizeLine(const QJsonObject& preview) {
    // A count below zero is raised to 0, so -3 reads as 0. The three forms passed to plural are
    // those Russian needs after 1, 2 and 5.
    const qint64 count =
        std::max<qint64>(0, records::wholeNumberOf(preview.value(QLatin1String("member_count"))));
    if (isChannel(preview))
        return QStringLiteral("Канал · ") + plural(count, QStringLiteral("подписчик"),
                                                   QStringLiteral("подписчика"),
                                                   QStringLiteral("подписчиков"));
    return QStringLiteral("Группа · ") + plural(count, QStringLiteral("участник"),
                                                QStringLiteral("участника"), QStringLiteral("участников"));
}

QCoro::Task<std::optional<QJsonObject>> showJoinPreview(QWidget* context, QString code) {
    QPointer<QWidget> self(context);
    const auto asked = co_await attempt(Api::invitePreview(code));
    if (!self) co_return std::nullopt;
    if (!asked) {
        toast(self, asked.error(), true);
        co_return std::nullopt;
    }
    const QJsonObject preview = textbounds::boundedChat(*asked); // an address over its bound reads as none
    const QJsonValue member = preview.value(QLatin1String("is_member"));
    // Only a real boolean true takes the member's path; a missing field or the text "true" leads
    // to the sheet.
    if (member.isBool() && member.toBool()) {
        const auto chat = co_await attempt(memberChat(preview, code));
        if (!self) co_return std::nullopt;
        if (!chat) {
            toast(self, chat.error(), true);
            co_return std::nullopt;
        }
        // A record without a string id is treated as no chat, and no toast is shown for it.
        if (!chat->value(QLatin1String("id")).isString()) co_return std::nullopt;
        co_return *chat;
    }
    const SheetBuilder build = [preview, code](AppSheet* sheet) -> QWidget* {
        // The close function holds the sheet weakly and does nothing once the sheet is gone.
        QPointer<AppSheet> guard(sheet);
        return new _JoinBody(preview, code, [guard](const QJsonObject& chat) {
            if (guard) guard->closeWith(QVariant(chat));
        });
    };
    const QVariant result = co_await showAppSheetValue(self, build);
    // An invalid value and an empty object both count as no chat, so a caller that gets a record
    // here gets a non-empty one.
    if (!result.isValid()) co_return std::nullopt;
    const QJsonObject chat = result.toJsonObject();
    if (chat.isEmpty()) co_return std::nullopt;
    co_return chat;
}

_JoinBody::_JoinBody(QJsonObject preview, QString code, std::function<void(const QJsonObject&)> close,
                     QWidget* parent)
    : QWidget(parent)
    , m_preview(std::move(preview))
    , m_code(std::move(code))
    , m_close(std::move(close)) {
    setObjectName(QStringLiteral("joinBody"));
    // Reads the member, because the preview parameter was moved from in the initialiser list.
    const bool channel = isChannel(m_preview);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 10, 22, 16);
    column->setSpacing(0);
    const QString title = textOf(m_preview, "title", textbounds::kName);
    const QString picture = textOf(m_preview, "avatar_url");
    // An empty address is passed as no value, which tells the avatar that there is no picture.
    auto* avatar = new Avatar(title, 86,
                              {.picture = picture.isEmpty() ? std::nullopt : std::optional<QString>(picture),
                               .cornerRadius = 28,
                               .icon = channel ? bold(icons::megaphone) : bold(icons::users),
                               .accent = true});
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* titleLabel = new TextLabel(title, {.size = 21, .weight = 800, .align = Qt::AlignHCenter});
    titleLabel->setObjectName(QStringLiteral("joinTitle"));
    column->addWidget(titleLabel);
    column->addSpacing(4);
    auto* size = new TextLabel(joinSizeLine(m_preview),
                               {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
    size->setObjectName(QStringLiteral("joinSize"));
    column->addWidget(size);
    const QString description = textOf(m_preview, "description", textbounds::kPreview);
    // The spacing is added together with the text, so a chat without a description leaves no gap
    // above the button.
    if (!description.isEmpty()) {
        column->addSpacing(12);
        auto* text = new TextLabel(description,
                                   {.size = 14.5, .height = 1.4, .maxLines = 5, .align = Qt::AlignHCenter});
        text->setObjectName(QStringLiteral("joinDescription"));
        column->addWidget(text);
    }
    column->addSpacing(20);
    QPointer<_JoinBody> self(this);
    m_button = new PrimaryButton(
        channel ? QStringLiteral("Подписаться") : QStringLiteral("Вступить в группу"), [self] {
            if (self) fireAndForget(self->_join());
        });
    m_button->setObjectName(QStringLiteral("joinButton"));
    m_button->setIcon(channel ? bold(icons::bellSimpleRinging) : bold(icons::userPlus));
    column->addWidget(m_button);
}

QCoro::Task<> _JoinBody::_join() {
    QPointer<_JoinBody> self(this);
    // A second tap while the request is running ends here, so one press sends one join.
    if (m_busy) co_return;
    m_busy = true;
    m_button->setLoading(true);
    const auto chat = co_await attempt(Api::joinByInvite(m_code));
    if (!self) co_return;
    if (chat) {
        // On success m_busy stays up and the button keeps its loading look, since the sheet is
        // about to close. Only a failure makes the button usable again.
        if (m_close) m_close(*chat);
        co_return;
    }
    m_busy = false;
    m_button->setLoading(false);
    toast(this, chat.error(), true);
}
