/*
 * Builds the settings page of one bot and runs its edits. The page holds one JSON record, m_b, and
 * redraw() rebuilds the whole column from it, so a change on screen starts as a change to m_b or
 * m_busy followed by a redraw. Row taps start coroutines. Those that change the name, description,
 * picture or commands collect input and end in _edit(), which sends the fields and merges the
 * reply into m_b. Issuing a token and deleting the bot call the server themselves. A coroutine
 * here must test its QPointer after a wait before touching members, because the page can be
 * destroyed meanwhile.
 */
#include "chats/bot_detail_screen.h"

#include "chats/bots_screen.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_step.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr ImageStepSize kBotPictureStep{85, 800};

using records::textOf;

// The camera badge at the avatar's lower right (a spinner while a new picture goes up).
class CameraBadge : public QWidget {
public:
    // Ignores the mouse so that a press on the badge reaches the avatar button under it. The busy
    // flag is fixed for the badge's lifetime; a change of state comes from building a new one.
    CameraBadge(bool busy, QWidget* parent)
        : QWidget(parent)
        , m_busy(busy) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(35, 35);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(rect());
        p.setPen(QPen(Theme::current().background, 3));
        p.setBrush(accentColor());
        // The 3 px outline is centred on the ellipse's edge, so the 1.5 px inset keeps its outer
        // half inside the widget. The 35 px badge is thus filled exactly and not clipped.
        p.drawEllipse(badge.adjusted(1.5, 1.5, -1.5, -1.5));
        // The spinner gets a 9 px margin on each side, leaving 17 of the 35 px; the camera glyph
        // is given the full rectangle and its own size of 15.
        if (m_busy)
            paintSpinner(p, badge.adjusted(9, 9, -9, -9), Qt::white, 2, 0);
        else
            paintGlyph(p, badge, bold(icons::camera), Qt::white, 15);
    }

private:
    bool m_busy;
};

// The bot's picture with its camera badge; a tap changes the picture unless one is going up.
class BotAvatar : public Pressable {
public:
    // Takes a snapshot of the record and the busy state. Nothing here updates later: the page
    // shows a new picture or the end of an upload by building another BotAvatar in redraw().
    BotAvatar(const QJsonObject& bot, bool busy, std::function<void()> onTap) {
        setObjectName(QStringLiteral("botAvatar"));
        setFixedSize(100, 100);
        setPressScale(0.96);
        if (!busy) setTapAction(std::move(onTap));
        Avatar::Options look{.accent = true};
        const QString picture = textOf(bot, "avatar_url");
        // A bot with no picture gets the robot glyph; otherwise the address goes to Avatar, which
        // also receives the name.
        if (picture.isEmpty())
            look.icon = bold(icons::robot);
        else
            look.picture = picture;
        auto* avatar = new Avatar(bots::nameOf(bot), 96, look, this);
        avatar->setGeometry(2, 2, 96, 96);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* badge = new CameraBadge(busy, this);
        // Puts the badge flush with the lower right corner: 100 - 35 = 65, so it sits at (65, 65)
        // and overlaps the avatar, which covers 2 to 98. It is raised to be painted above it.
        badge->move(width() - badge->width(), height() - badge->height());
        badge->raise();
    }
};

QWidget* note(const QString& text) {
    return new TextLabel(text, {.size = 12.5, .role = TextRole::Subtle, .height = 1.4});
}

// Shows preformatted text without wrapping: long lines scroll sideways, and the text can be
// selected by mouse or keyboard.
QWidget* monospaceBlock(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("exampleCode"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    label->setFont(mono);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; line-height: 145%; }")
                             .arg(cssColor(Theme::current().onSurface)));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    styleScrollArea(scroll);
    scroll->setWidget(label);
    // The vertical bar is off, so the view must be as tall as the text or the last lines would be
    // out of reach. The label is measured after its font and style are set, since both affect the
    // size hint, and 14 px are added.
    scroll->setFixedHeight(label->sizeHint().height() + 14);
    return scroll;
}

} // namespace

// ---------------------------------------------------------------- build the view

BotDetailScreen::BotDetailScreen(QJsonObject bot, QWidget* parent)
    : ColumnPage(QStringLiteral("@") + textOf(bot, "username", textbounds::kName), nullptr, parent)
    , m_b(textbounds::boundedUser(std::move(bot))) {
    // The base class is initialised before m_b, so the title has already read the username from
    // bot by the time bot is moved from. Swapping that order of use would leave the title with
    // just the @ sign.
    setObjectName(QStringLiteral("botDetail"));
    m_b.remove(QStringLiteral("token")); // never kept beyond its dialog
    redraw();
}

QString BotDetailScreen::_id() const {
    return textOf(m_b, "id");
}

// Gives the entries that are objects with a non-empty "command"; a missing or non-array field
// gives an empty list. Adding and removing both start from this filtered list, so entries skipped
// here are also left out of the next list sent to the server.
QJsonArray BotDetailScreen::_commands() const {
    QJsonArray out;
    for (const QJsonValue& v : m_b.value(QLatin1StringView("commands")).toArray())
        if (v.isObject() && !textOf(v.toObject(), "command").isEmpty()) out.append(v);
    return out;
}

// The displayed block and the copy button both call this, so they can't differ. The token is a
// placeholder to be filled in, as the page doesn't keep the real one. The sample loop moves
// "after" to the seq of the last item handled: after an item with seq 7 the next poll sends
// after=7.
QString BotDetailScreen::_example() {
    const QStringList lines{
        QStringLiteral("import requests"),
        QString(),
        QStringLiteral("TOKEN = \"ТВОЙ_ТОКЕН\""),
        QStringLiteral("API = f\"") + Api::kBaseUrl() + QStringLiteral("/botapi/{TOKEN}\""),
        QString(),
        QStringLiteral("after = 0"),
        QStringLiteral("while True:"),
        QStringLiteral("    batch = requests.get(f\"{API}/poll\","),
        QStringLiteral("                         params={\"after\": after, \"wait\": 25}).json()"),
        QStringLiteral("    for item in batch[\"items\"]:"),
        QStringLiteral("        after = item[\"seq\"]"),
        QStringLiteral("        text = item.get(\"text\") or \"\""),
        QStringLiteral("        reply = \"Привет! Я бот 🤖\" if text == \"/start\" else \"Ты "
                       "написал: "
                       "\" "
                       "+ "
                       "text"),
        QStringLiteral("        requests.post(f\"{API}/send\","),
        QStringLiteral("                      json={\"chat\": item[\"chat\"], \"text\": reply})"),
    };
    return lines.join(QLatin1Char('\n'));
}

// Discards the column's content and builds it again from m_b and m_busy. Pointers to widgets from
// an earlier pass must not be kept across a call; the tap handlers therefore capture the page and
// read its fields when they run.
void BotDetailScreen::redraw() {
    clearColumn();
    add(new FadeSlideIn(buildHeader(), 0, 12));
    addSpace(18);
    auto* open = new PrimaryButton(QStringLiteral("Открыть чат с ботом"),
                                   [this] { fireAndForget(routes::openDirectChat(this, _id())); });
    open->setIcon(bold(icons::chatCircle));
    open->setObjectName(QStringLiteral("openBotChat"));
    add(open);

    addSpace(18);
    add(new SectionLabel(QStringLiteral("Профиль")));
    SettingsTile::Options name;
    name.subtitle = bots::nameOf(m_b);
    name.onTap = [this] { fireAndForget(_rename()); };
    auto* nameRow = new SettingsTile(bold(icons::user), QStringLiteral("Имя"), name);
    nameRow->setObjectName(QStringLiteral("botNameRow"));
    SettingsTile::Options about;
    const QString bio = textOf(m_b, "bio", textbounds::kPreview);
    // An empty description is shown as a "not set" text in the row alone; _about() reads the
    // record again, so that text never ends up in the editor.
    about.subtitle = bio.isEmpty() ? QStringLiteral("Не задано") : bio;
    about.onTap = [this] { fireAndForget(_about()); };
    auto* aboutRow = new SettingsTile(bold(icons::info), QStringLiteral("Описание"), about);
    aboutRow->setObjectName(QStringLiteral("botAboutRow"));
    add(new SectionCard({nameRow, aboutRow}));

    addSpace(18);
    // The label counts the filtered entries, the same ones buildCommands() turns into rows, so the
    // number matches what is listed.
    const QJsonArray commands = _commands();
    auto* commandsLabel = new SectionLabel(QStringLiteral("Команды · ") + QString::number(commands.size()));
    commandsLabel->setObjectName(QStringLiteral("commandsLabel"));
    add(commandsLabel);
    add(buildCommands());

    addSpace(18);
    add(new SectionLabel(QStringLiteral("Доступ к API")));
    SettingsTile::Options token;
    token.subtitle = QStringLiteral("Старый перестанет работать");
    token.onTap = [this] { fireAndForget(_newToken()); };
    auto* tokenRow = new SettingsTile(bold(icons::key), QStringLiteral("Выпустить новый токен"), token);
    tokenRow->setObjectName(QStringLiteral("newTokenRow"));
    SettingsTile::Options hook;
    const QString webhook = textOf(m_b, "webhook", textbounds::kPreview);
    hook.subtitle =
        webhook.isEmpty() ? QStringLiteral("Не задан — бот забирает сообщения запросом poll") : webhook;
    // This row has no tap handler and so no chevron: the address is displayed but can't be edited
    // from this page. With no address set, the subtitle says the bot fetches its messages by
    // polling.
    hook.chevron = false;
    auto* hookRow = new SettingsTile(bold(icons::webhooksLogo), QStringLiteral("Webhook"), hook);
    hookRow->setObjectName(QStringLiteral("webhookRow"));
    add(new SectionCard({tokenRow, hookRow}));

    addSpace(18);
    add(new SectionLabel(QStringLiteral("Пример кода (Python)")));
    add(buildExample());
    addSpace(8);
    add(note(QStringLiteral("Запросы: poll — новые сообщения боту (ждёт до wait секунд), send — ответ в чат. "
                            "Токен передаётся в адресе.")));

    addSpace(18);
    SettingsTile::Options remove;
    remove.danger = true;
    remove.chevron = false;
    remove.onTap = [this] { fireAndForget(_delete()); };
    auto* removeRow = new SettingsTile(bold(icons::trash), QStringLiteral("Удалить бота"), remove);
    removeRow->setObjectName(QStringLiteral("deleteBotRow"));
    add(new SectionCard({removeRow}));
    column()->addStretch();
}

// Returns an unparented box that the caller puts into the column. m_busy is passed at build time,
// so _photo() has to call redraw() whenever it changes the flag.
QWidget* BotDetailScreen::buildHeader() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BotAvatar(m_b, m_busy, [this] { fireAndForget(_photo()); }), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* name =
        new NameBadges(bots::nameOf(m_b), {.bot = true, .style = TextLook{.size = 21, .weight = 800}});
    name->setObjectName(QStringLiteral("botTitle"));
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addWidget(new TextLabel(QStringLiteral("@") + textOf(m_b, "username", textbounds::kName),
                                    {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter}));
    return box;
}

// One row for each entry of _commands(), then a row that adds another. With no commands the card
// still holds that last row.
QWidget* BotDetailScreen::buildCommands() {
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("commandsCard"));
    for (const QJsonValue& v : _commands()) {
        const QJsonObject command = v.toObject();
        auto* row = new ListRow;
        row->setObjectName(QStringLiteral("command-") + textOf(command, "command", textbounds::kName));
        row->setLeading(IconPlate{.icon = bold(icons::terminalWindow), .size = 38});
        row->setTitle(QStringLiteral("/") + textOf(command, "command", textbounds::kName));
        row->setTitleFont(15, 700);
        row->setSubtitle(textOf(command, "description", textbounds::kPreview));
        row->setPadding(14, 8);
        // The handler keeps its own copy of the command object, so it doesn't depend on the loop
        // variable or on the record, which may have been replaced by the time of the tap.
        auto* remove = new IconButton(
            bold(icons::x), [this, command] { fireAndForget(_removeCommand(command)); }, 18);
        remove->setObjectName(QStringLiteral("removeCommand"));
        row->setTrailing(remove);
        card->addRow(row);
    }
    // This local hides the page's add() for the rest of the method, so rows go in through
    // card->addRow().
    SettingsTile::Options add;
    add.chevron = false;
    add.onTap = [this] { fireAndForget(_addCommand()); };
    auto* addRow = new SettingsTile(bold(icons::plus), QStringLiteral("Добавить команду"), add);
    addRow->setObjectName(QStringLiteral("addCommandRow"));
    card->addRow(addRow);
    return card;
}

QWidget* BotDetailScreen::buildExample() {
    auto* card = new SectionCard;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 14, 8, 6);
    column->setSpacing(4);
    column->addWidget(monospaceBlock(_example()));
    auto* copy = new DialogAction(
        QStringLiteral("Скопировать"), TextRole::Accent,
        [this] {
            QGuiApplication::clipboard()->setText(_example());
            toast(this, QStringLiteral("Код скопирован"), false, bold(icons::copy));
        },
        700);
    copy->setObjectName(QStringLiteral("copyExample"));
    column->addWidget(copy, 0, Qt::AlignRight);
    card->addRow(inner);
    return card;
}

// ---------------------------------------------------------------- act

QCoro::Task<> BotDetailScreen::_edit(QJsonObject fields, QString ok) {
    // Shared last step of the edits. A failure shows the error and leaves m_b and the page as they
    // were, so nothing has to be rolled back. Both parameters are taken by value because the
    // coroutine may suspend after the caller's own objects are gone.
    QPointer<BotDetailScreen> self(this);
    const auto reply = co_await attempt(Api::editBot(_id(), fields));
    if (!self) co_return;
    if (!reply) {
        toast(this, reply.error(), true);
        co_return;
    }
    // Merges key by key instead of replacing the record, so a reply that carries only some fields
    // keeps the others. For example, a reply with just "bio" changes the description and leaves
    // "username" alone.
    for (auto it = reply->begin(); it != reply->end(); ++it)
        m_b.insert(it.key(), it.value());
    // The merge can bring in unbounded text and a token again, so both steps from the constructor
    // are repeated before anything is drawn.
    m_b = textbounds::boundedUser(m_b);
    m_b.remove(QStringLiteral("token"));
    redraw();
    toast(this, ok);
}

QCoro::Task<> BotDetailScreen::_rename() {
    QPointer<BotDetailScreen> self(this);
    AskTextOptions options;
    // Reads the raw field and not bots::nameOf(), whose fallback name would otherwise be offered
    // as if it were the bot's own.
    options.initial = textOf(m_b, "display_name", textbounds::kName);
    options.maxLength = 64;
    const std::optional<QString> answer = co_await askText(this, QStringLiteral("Имя бота"), options);
    // A cancelled dialog and an empty answer both end here without a request: a name can be
    // changed but not cleared.
    if (!self || !answer || answer->isEmpty()) co_return;
    QJsonObject fields;
    fields.insert(QStringLiteral("display_name"), *answer);
    co_await _edit(fields);
}

QCoro::Task<> BotDetailScreen::_about() {
    QPointer<BotDetailScreen> self(this);
    AskTextOptions options;
    options.hint = QStringLiteral("Что умеет бот — видно в профиле и в пустом чате");
    options.initial = textOf(m_b, "bio", textbounds::kPreview);
    options.maxLength = 300;
    const std::optional<QString> answer = co_await askText(this, QStringLiteral("Описание"), options);
    // Unlike in _rename(), an empty answer goes on to the server, which is how a description is
    // cleared. Only a cancelled dialog stops here.
    if (!self || !answer) co_return;
    QJsonObject fields;
    fields.insert(QStringLiteral("bio"), *answer);
    co_await _edit(fields);
}

QCoro::Task<> BotDetailScreen::_photo() {
    // Refuses to start while an earlier picture is still being uploaded or saved.
    if (m_busy) co_return;
    QPointer<BotDetailScreen> self(this);
    const auto picked = co_await attempt(FilePickers::instance().pickImages(this, false));
    if (!self) co_return;
    if (!picked) {
        toast(this, picked.error(), true);
        co_return;
    }
    const std::optional<QStringList>& files = *picked;
    // An empty optional or an empty list means that no file was chosen. The busy flag isn't set
    // yet, so there is nothing to undo.
    if (!files || files->isEmpty()) co_return;
    // Set before the redraw so that the rebuilt avatar shows the spinner and takes no taps. Each
    // later path on which the page still exists must clear the flag and redraw.
    m_busy = true;
    redraw();
    const std::optional<QString> scaled = scaleImageForUpload(files->first(), kBotPictureStep);
    // If scaling gives no result, the chosen file is uploaded as it is.
    const auto uploaded = co_await attempt(Api::uploadPath(scaled.value_or(files->first())));
    if (!self) co_return;
    const QString url = uploaded ? textOf(*uploaded, "url") : QString();
    // An upload that succeeds without a "url" counts as a failure too. It has no error text of its
    // own, hence the general message.
    if (!uploaded || url.isEmpty()) {
        m_busy = false;
        redraw();
        toast(this, uploaded ? QStringLiteral("Что-то пошло не так") : uploaded.error(), true);
        co_return;
    }
    QJsonObject fields;
    fields.insert(QStringLiteral("avatar_url"), url);
    // _edit() redraws on success while m_busy is still set, so the spinner stays until the flag is
    // cleared below. It reports its own failure, and the flag is cleared in either case.
    co_await _edit(fields, QStringLiteral("Фото обновлено"));
    if (!self) co_return;
    m_busy = false;
    redraw();
}

// Asks for a name and a description in one dialog, cleans and checks the name, then sends the
// complete new command list through _edit().
QCoro::Task<> BotDetailScreen::_addCommand() {
    QPointer<BotDetailScreen> self(this);
    auto* card = new DialogCard(QStringLiteral("Новая команда"));
    card->setObjectName(QStringLiteral("commandDialog"));
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    AppTextField::Options commandLook;
    commandLook.prefixText = QStringLiteral("/");
    commandLook.autofocus = true;
    auto* commandField = new AppTextField(QStringLiteral("start"), commandLook);
    commandField->setObjectName(QStringLiteral("commandField"));
    AppTextField::Options descriptionLook;
    descriptionLook.maxLength = int(textbounds::kName);
    auto* descriptionField =
        new AppTextField(QStringLiteral("Описание (напр. Запустить бота)"), descriptionLook);
    descriptionField->setObjectName(QStringLiteral("descriptionField"));
    column->addWidget(commandField);
    column->addWidget(descriptionField);
    card->setContent(fields);
    QPointer<AppTextField> commandRef(commandField), descriptionRef(descriptionField);
    // The buttons are created before the dialog is open, so they capture this variable by
    // reference and see the entry once openDialog() has set it. It lives in the coroutine's frame,
    // which stays in place during the wait.
    OverlayEntry* entry = nullptr;
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [&entry] {
        if (entry) entry->close(false);
    });
    auto* yes = card->addAction(
        QStringLiteral("Добавить"), TextRole::Accent,
        [&entry, commandRef, descriptionRef] {
            if (!entry) return;
            const QStringList texts{commandRef ? commandRef->text() : QString(),
                                    descriptionRef ? descriptionRef->text() : QString()};
            entry->close(texts);
        },
        800);
    yes->setObjectName(QStringLiteral("commandAdd"));
    entry = openDialog(this, card);
    if (!entry) co_return;
    const QVariant answer = co_await OverlayEntry::waitClosed(entry);
    entry = nullptr;
    // The type of the result tells the outcomes apart: the add button closes with a string list
    // and cancel with a bool, so whatever isn't a list is taken as no answer.
    if (!self || answer.typeId() != QMetaType::QStringList) co_return;
    const QStringList texts = answer.toStringList();
    QString command = texts.value(0).trimmed();
    // The field already shows a slash, but one may be typed as well, so the first is dropped:
    // "/Start" becomes "start". In "/a/b" the second slash remains and the check below rejects it.
    const qsizetype slash = command.indexOf(QLatin1Char('/'));
    if (slash >= 0) command.remove(slash, 1);
    command = command.toLower();
    // Runs on the trimmed, lowercased name: 1 to 32 Latin letters, digits or underscores. An empty
    // name fails here as well, so it needs no test of its own.
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9_]{1,32}$"));
    if (!valid.match(command).hasMatch()) {
        toast(this, QStringLiteral("Команда: латиница в нижнем регистре, цифры и _"), true);
        co_return;
    }
    QJsonArray list;
    // An existing command of the same name is left out and the new one goes to the end, so adding
    // works as replacing too. With start and help present, adding start again gives help, start.
    for (const QJsonValue& v : _commands())
        if (textOf(v.toObject(), "command") != command) list.append(v);
    list.append(QJsonObject{{QStringLiteral("command"), command},
                            {QStringLiteral("description"), texts.value(1).trimmed()}});
    QJsonObject change;
    change.insert(QStringLiteral("commands"), list);
    co_await _edit(change, QStringLiteral("Команда /") + command + QStringLiteral(" добавлена"));
}

// Sends the whole list without the entries of that name, with no question asked first. Removing
// the last command sends an empty array. The row disappears only when _edit() succeeds and
// redraws.
QCoro::Task<> BotDetailScreen::_removeCommand(QJsonObject command) {
    const QString name = textOf(command, "command");
    QJsonArray list;
    for (const QJsonValue& v : _commands())
        if (textOf(v.toObject(), "command") != name) list.append(v);
    QJsonObject change;
    change.insert(QStringLiteral("commands"), list);
    co_await _edit(change, QStringLiteral("Команда удалена"));
}

QCoro::Task<> BotDetailScreen::_newToken() {
    QPointer<BotDetailScreen> self(this);
    const bool yes = co_await confirm(
        this, QStringLiteral("Выпустить"), QStringLiteral("Выпустить новый токен?"),
        QStringLiteral("Старый токен сразу перестанет работать — обнови его в своём коде."), true);
    // Nothing is requested before the user agrees, because a new token ends the old one.
    if (!self || !yes) co_return;
    const auto reply = co_await attempt(Api::regenerateBotToken(_id()));
    if (!self) co_return;
    if (!reply) co_return toast(self, reply.error(), true);
    // The token goes straight from the reply to the dialog and is not written to m_b, so the page
    // has nothing to redraw.
    co_await showTokenDialog(this, textOf(*reply, "token"), false);
}

// Asks first, then deletes on the server, and leaves the page only once that succeeded. After a
// failure the page stays open with the error shown.
QCoro::Task<> BotDetailScreen::_delete() {
    QPointer<BotDetailScreen> self(this);
    const bool yes = co_await confirm(this, QStringLiteral("Удалить"), QStringLiteral("Удалить бота?"),
                                      QStringLiteral("@") + textOf(m_b, "username", textbounds::kName) +
                                          QStringLiteral(" и вся его переписка будут удалены навсегда."),
                                      true);
    if (!self || !yes) co_return;
    const auto deleted = co_await attempt(Api::deleteBot(_id()));
    if (!self) co_return;
    if (!deleted) co_return toast(self, deleted.error(), true);
    toast(this, QStringLiteral("Бот удалён"), false, bold(icons::trash));
    // Kept as the last step, since the page may not outlive its removal; the toast before it still
    // needs the page as its context.
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
}
