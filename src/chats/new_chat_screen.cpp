/*
 * Offers the ways to start a chat and closes the page with the chat that comes of it. The
 * constructor builds the list without bots and starts _loadBots, which fills m_bots and rebuilds
 * the list once the reply is in. The first show opens the person search by itself. A picked person
 * and a tapped bot both end in _openDirect, where m_busy keeps a second request out; groups and
 * channels go through CreateChatForm on the navigator. If no chat results, the page stays open for
 * another try.
 */
#include "chats/new_chat_screen.h"

#include "chats/create_chat_form.h"
#include "chats/user_picker.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/page_bar.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using records::textOf;

// The bot's emoji on an accent-tinted circle.
class BotBadge : public QWidget {
public:
    BotBadge(QString emoji, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_emoji(std::move(emoji)) {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accentColor(), 0.15));
        p.drawEllipse(rect());
        QFont font = uiFont(22);
        // The emoji family comes second, so that it supplies the glyphs the interface font lacks.
        font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
        p.setFont(font);
        p.setPen(roleColor(TextRole::Main));
        p.drawText(rect(), Qt::AlignCenter, m_emoji);
    }

private:
    QString m_emoji;
};

// A bot row: the emoji badge, the name in bold and the bio in two lines at most.
QWidget* botRow(const QJsonObject& bot, std::function<void()> onTap) {
    auto* row = new ListRow;
    row->setObjectName(QStringLiteral("botRow-") + textOf(bot, "id"));
    const QString emoji = textOf(bot, "emoji", textbounds::kName);
    auto* badge = new BotBadge(emoji.isEmpty() ? QStringLiteral("🤖") : emoji);
    row->setTitle(textOf(bot, "display_name", textbounds::kName));
    row->setTitleFont(15, 700);
    row->setSubtitle(textOf(bot, "bio", textbounds::kPreview));
    row->setSubtitleFont(13, 2);
    row->setTrailing(nullptr);
    row->setPadding(14, 8);
    // The badge stands where an icon plate would.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(14, 0, 0, 0);
    layout->setSpacing(0);
    badge->setParent(box);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(badge);
    layout->addWidget(row, 1);
    row->setTapAction(std::move(onTap));
    // The caller gets the box, while the object name and the tap action belong to the row inside
    // it.
    return box;
}

} // namespace

// ---------------------------------------------------------------- build the view

NewChatScreen::NewChatScreen(QWidget* parent)
    : Page(parent) {
    setObjectName(QStringLiteral("newChatScreen"));
    // The view has to come first, because _loadBots ends in rebuildList, which needs m_column.
    buildView();
    fireAndForget(_loadBots());
}

void NewChatScreen::buildView() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makePageBar(this, QStringLiteral("Новый чат")));
    auto* body = new QWidget;
    m_stack = new QStackedLayout(body);
    outer->addWidget(body, 1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    styleScrollArea(scroll);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(0);
    scroll->setWidget(content);
    // The list becomes index 0 and the spinner page index 1. setBusy switches by these numbers, so
    // the order of the two additions matters.
    m_stack->addWidget(scroll);

    auto* spinnerPage = new QWidget;
    spinnerPage->setObjectName(QStringLiteral("newChatBusy"));
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new Spinner({.size = 32, .lineWidth = 2.6}), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    rebuildList();
}

void NewChatScreen::rebuildList() {
    // takeAt gives up the layout item but leaves its widget alive, so both have to be freed, or
    // the old list would stay under the new one. Spacers have no widget. deleteLater waits for the
    // event loop, so a widget isn't destroyed while it is still handling an event.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    QPointer<NewChatScreen> self(this);
    auto* find = new SettingsTile(bold(icons::userFocus), QStringLiteral("Найти человека"), {.onTap = [self] {
                                      if (self) fireAndForget(self->_pick());
                                  }});
    find->setObjectName(QStringLiteral("findPerson"));
    auto* group = new SettingsTile(bold(icons::users), QStringLiteral("Создать группу"), {.onTap = [self] {
                                       if (self) fireAndForget(self->_create(false));
                                   }});
    group->setObjectName(QStringLiteral("createGroup"));
    auto* channel =
        new SettingsTile(bold(icons::megaphone), QStringLiteral("Создать канал"), {.onTap = [self] {
                             if (self) fireAndForget(self->_create(true));
                         }});
    channel->setObjectName(QStringLiteral("createChannel"));
    m_column->addWidget(new SectionCard({find, group, channel}));
    // Without bots, neither the caption nor the card is made.
    if (!m_bots.isEmpty()) {
        m_column->addSpacing(22);
        auto* caption = new TextLabel(QStringLiteral("ПОЛЕЗНЫЕ БОТЫ"),
                                      {.size = 12.5, .weight = 800, .role = TextRole::Subtle});
        caption->setContentsMargins(6, 0, 0, 0);
        m_column->addWidget(caption);
        m_column->addSpacing(8);
        auto* card = new SectionCard;
        card->setObjectName(QStringLiteral("botsCard"));
        for (const QJsonValue& value : m_bots) {
            // Each handler keeps its own copy of the bot, which stays valid when m_bots is
            // replaced.
            const QJsonObject bot = value.toObject();
            card->addRow(botRow(bot, [self, bot] {
                if (self) fireAndForget(self->_openBot(bot));
            }));
        }
        m_column->addWidget(card);
    }
    m_column->addStretch(1);
}

// The flag and the visible page change together: while busy, the spinner stands in place of the
// list, so its rows can't be tapped.
void NewChatScreen::setBusy(bool busy) {
    m_busy = busy;
    m_stack->setCurrentIndex(busy ? 1 : 0);
}

// ---------------------------------------------------------------- load

QCoro::Task<> NewChatScreen::_loadBots() {
    QPointer<NewChatScreen> self(this);
    QJsonArray list;
    try {
        list = co_await Api::builtinBots();
    } catch (const QuorvaneError&) {
        co_return; // the bot section simply stays away
    }
    if (!self) co_return;
    m_bots = QJsonArray();
    // Entries that aren't objects are dropped here, so rebuildList can call toObject() on the rest
    // without a check.
    for (const QJsonValue& value : list)
        if (value.isObject()) m_bots.append(value);
    rebuildList();
}

void NewChatScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Qt sends a show event each time the page appears again, for example after it was hidden; the
    // flag limits the automatic search to the first.
    if (m_pickedOnce) return;
    m_pickedOnce = true;
    // The person search comes up at once, after the first frame.
    QPointer<NewChatScreen> self(this);
    // With the page as the timer's context, Qt drops the call if the page is deleted first.
    QTimer::singleShot(0, this, [self] {
        if (self) fireAndForget(self->_pick());
    });
}

// ---------------------------------------------------------------- act

QCoro::Task<> NewChatScreen::_pick() {
    QPointer<NewChatScreen> self(this);
    PickUsersOptions options;
    options.multi = false;
    options.includeBots = true;
    const std::optional<QList<QJsonObject>> chosen =
        co_await pickUsers(this, QStringLiteral("Новый чат"), options);
    // A dismissed search or an empty choice ends quietly and leaves the list as it was.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    co_await _openDirect(chosen->first().value(QLatin1String("id")).toString());
}

QCoro::Task<> NewChatScreen::_openBot(QJsonObject bot) {
    co_await _openDirect(bot.value(QLatin1String("id")).toString());
}

// Both ways to a direct chat meet here. The id is a value parameter, so the coroutine keeps its
// own copy across the wait.
QCoro::Task<> NewChatScreen::_openDirect(QString userId) {
    QPointer<NewChatScreen> self(this);
    // Checked before the flag is raised, so a call during a running request returns without asking
    // for a second chat.
    if (m_busy) co_return;
    setBusy(true);
    QStringList members;
    members.append(userId);
    const QString direct = QStringLiteral("direct");
    const auto chat = co_await attempt(Api::createChat(members, direct));
    if (!self) co_return;
    // On success the page closes with the spinner still showing; the list comes back only after a
    // failure.
    if (chat) co_return closePage(this, QVariant(*chat));
    toast(this, chat.error(), true);
    setBusy(false);
}

QCoro::Task<> NewChatScreen::_create(bool channel) {
    QPointer<NewChatScreen> self(this);
    Navigator* nav = Navigator::of(this);
    // Tested before the form is created, so no form is left without an owner when there is no
    // navigator.
    if (!nav) co_return;
    const QVariant result = co_await nav->pushForResult(new CreateChatForm(channel));
    if (!self) co_return;
    // Leaving the form without a chat must not close this page, so an invalid value, another type
    // or an empty object is ignored.
    if (result.isValid() && result.canConvert<QJsonObject>() && !result.toJsonObject().isEmpty())
        closePage(this, result);
}
