/*
 * Lists the account's own bots, creates new ones and shows a fresh token. BotsScreen keeps the
 * records in m_bots, and redraw() draws one of four states from m_error, m_loading and m_bots.
 * _load() fills these from the server at the start, on retry, on a pull and after a bot's page
 * closes. Creation runs from CreateBotSheet, which hands the new record back through its callback,
 * to the token dialog and then to the bot's page. The token is taken out of the records before
 * they are stored, so it reaches the user through showTokenDialog() alone.
 */
#include "chats/bots_screen.h"

#include "chats/bot_detail_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pull_to_refresh.h"
#include "ui/states.h"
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

using records::textOf;

constexpr Glyph kCreatedIcon = bold(icons::confetti);
constexpr Glyph kKeyIcon = bold(icons::key);

// One bot of the list: picture, name with the bot chip, "@username" and a chevron.
class BotRow : public Pressable {
public:
    // Keeps no reference to the record: texts and picture are copied into child widgets, and the
    // row is replaced when the list is redrawn.
    BotRow(const QJsonObject& bot, std::function<void()> onTap) {
        setObjectName(QStringLiteral("bot-") + textOf(bot, "id"));
        setTapAction(std::move(onTap));
        setPressScale(1.0);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        Avatar::Options look{.accent = true};
        const QString picture = textOf(bot, "avatar_url");
        if (picture.isEmpty())
            look.icon = bold(icons::robot);
        else
            look.picture = picture;
        row->addWidget(new Avatar(bots::nameOf(bot), 46, look));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            new NameBadges(bots::nameOf(bot), {.bot = true, .style = TextLook{.size = 15.5, .weight = 700}}));
        texts->addWidget(new TextLabel(QStringLiteral("@") + textOf(bot, "username", textbounds::kName),
                                       {.size = 13, .role = TextRole::Subtle, .maxLines = 1}));
        row->addLayout(texts, 1);
        // An empty placeholder that makes the layout reserve 20 px at the right edge; the glyph
        // itself is drawn by the row in paintEvent().
        auto* chevron = new QWidget;
        chevron->setFixedSize(20, 20);
        row->addWidget(chevron);
        m_chevron = chevron;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        Pressable::paintEvent(event);
        QPainter p(this);
        // The placeholder's geometry is in the row's own coordinates, so it can serve directly as
        // the target rectangle, and the arrow follows the layout on a resize.
        paintGlyph(p, QRectF(m_chevron->geometry()), bold(icons::caretRight), subtleText(), 18);
    }

private:
    QWidget* m_chevron;
};

// The token in monospace, selectable, on a rounded box of the page colour.
QWidget* tokenBox(const QString& token) {
    auto* label = new QLabel(token);
    label->setObjectName(QStringLiteral("tokenText"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    label->setFont(mono);
    label->setMinimumHeight(40);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; padding: 10px; }")
            .arg(cssColor(Theme::current().background), cssColor(Theme::current().onSurface)));
    return label;
}

} // namespace

// ---------------------------------------------------------------- records

namespace bots {

// Asked anew on each call, so a change of the Premium state takes effect at the next redraw.
int limit() {
    return AppState::instance().isPremium() ? kPremiumLimit : kLimit;
}

// The fallback applies when the record has no display name to give. Avatars, titles and rows all
// take the name from here and so agree.
QString nameOf(const QJsonObject& bot) {
    return records::optionalTextOf(bot, "display_name", textbounds::kName).value_or(QStringLiteral("Бот"));
}

// One letter, then 1 to 28 letters, digits or underscores, then "bot" in either case: 5 to 32
// characters in all. "my_bot" passes as m, y_, bot, while "abot" fails because nothing is left for
// the middle part. The @ sign must be removed beforehand.
bool validUsername(const QString& username) {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z][a-zA-Z0-9_]{1,28}bot$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(username).hasMatch();
}

} // namespace bots

// ---------------------------------------------------------------- token dialog

QCoro::Task<> showTokenDialog(QWidget* context, QString token, bool created) {
    // Shows the token and finishes when the dialog has closed, so a caller can wait for the user
    // before going on. The flag only selects the title and the icon.
    auto* card = new DialogCard(created ? QStringLiteral("Бот создан!") : QStringLiteral("Новый токен"));
    card->setObjectName(QStringLiteral("tokenDialog"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* icon = new QLabel;
    icon->setFixedSize(40, 40);
    icon->setFont(iconFont(GlyphWeight::Bold, 40));
    // The icon is one character of the icon font, so its code point is turned into a one-character
    // string; a code above 16 bits becomes a surrogate pair here.
    icon->setText(QString::fromUcs4(&(created ? kCreatedIcon : kKeyIcon).code, 1));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(accentColor())));
    column->addWidget(icon);
    column->addWidget(
        new TextLabel(QStringLiteral("Токен для доступа к API ботов. Храни его в секрете — с ним "
                                     "можно управлять ботом. Показываем один раз."),
                      {.size = 14.5, .role = TextRole::Subtle}));
    column->addWidget(tokenBox(token));
    card->setContent(content);
    // Null until openDialog() returns. The button below captures the variable itself and not its
    // value, so it finds the opened entry when pressed.
    OverlayEntry* entry = nullptr;
    QPointer<QWidget> where(context);
    // Copying leaves the dialog open. The handler owns a copy of the token, and the toast is
    // skipped if the widget that opened the dialog is gone.
    auto* copy = card->addAction(QStringLiteral("Скопировать"), TextRole::Accent, [token, where] {
        QGuiApplication::clipboard()->setText(token);
        if (where) toast(where, QStringLiteral("Токен скопирован"), false, bold(icons::copy));
    });
    copy->setObjectName(QStringLiteral("tokenCopy"));
    auto* done = card->addAction(
        QStringLiteral("Готово"), TextRole::Accent,
        [&entry] {
            if (entry) entry->close(true);
        },
        800);
    done->setObjectName(QStringLiteral("tokenDone"));
    entry = openDialog(context, card);
    if (!entry) co_return;
    co_await OverlayEntry::waitClosed(entry);
    entry = nullptr;
}

// ---------------------------------------------------------------- build the view

BotsScreen::BotsScreen(QWidget* parent)
    : ColumnPage(QStringLiteral("Мои боты"), nullptr, parent) {
    setObjectName(QStringLiteral("botsScreen"));
    // A child of the page and not of the scrolled column, so it floats above the list and survives
    // clearColumn(). It has to exist before the first redraw(), which sets its visibility and
    // position.
    m_create = new PrimaryButton(
        QStringLiteral("Создать бота"), [this] { fireAndForget(_create()); }, this);
    m_create->setObjectName(QStringLiteral("createBotFab"));
    m_create->setIcon(bold(icons::plus));
    m_create->setFixedWidth(210);
    m_pull = new PullToRefresh(scrollArea(), [this] { fireAndForget(pullRefresh()); });
    // Draws the initial state at once; _load() draws again when the reply arrives.
    redraw();
    fireAndForget(_load());
}

void BotsScreen::resizeEvent(QResizeEvent* event) {
    ColumnPage::resizeEvent(event);
    placeCreateButton();
}

// Pins the button 16 px from the right and 20 px from the bottom. It is 210 px wide, so on a 400
// px page its left edge is at 400 - 210 - 16 = 174. No layout manages it, so this must run after
// each resize.
void BotsScreen::placeCreateButton() {
    const QSize size = m_create->sizeHint();
    m_create->setGeometry(width() - m_create->width() - 16, height() - size.height() - 20, m_create->width(),
                          size.height());
    m_create->raise();
}

// The order of the checks matters: an error hides a list loaded earlier, and the skeleton must
// come before the empty state, or a list still being loaded would look like having no bots.
void BotsScreen::redraw() {
    clearColumn();
    // Hidden once the number of bots reaches the limit. With a limit of 5, four bots still show it
    // and the fifth hides it.
    m_create->setVisible(m_bots.size() < bots::limit());
    placeCreateButton();
    if (m_error) {
        addSpace(80);
        EmptyState::Options options;
        options.subtitle = *m_error;
        options.mascot = QStringLiteral("empty_no_internet");
        // Retrying doesn't clear the error first: this state stays on screen until _load() has its
        // reply.
        auto* again = new DialogAction(
            QStringLiteral("Повторить"), TextRole::Accent, [this] { fireAndForget(_load()); }, 700);
        again->setObjectName(QStringLiteral("retry"));
        options.action = again;
        auto* failed = new EmptyState(bold(icons::warning), QStringLiteral("Не удалось загрузить"), options);
        failed->setObjectName(QStringLiteral("botsFailed"));
        add(failed);
        column()->addStretch();
        return;
    }
    if (m_loading) {
        add(new ListSkeleton(3));
        column()->addStretch();
        return;
    }
    if (m_bots.isEmpty()) {
        addSpace(60);
        EmptyState::Options options;
        options.subtitle = QStringLiteral("Бот — это аккаунт, которым управляет твоя программа. Создай его, "
                                          "получи токен и подключи код на Python.");
        auto* create =
            new PrimaryButton(QStringLiteral("Создать бота"), [this] { fireAndForget(_create()); });
        create->setIcon(bold(icons::plus));
        create->setFixedWidth(220);
        create->setObjectName(QStringLiteral("createBotEmpty"));
        options.action = create;
        auto* empty = new EmptyState(bold(icons::robot), QStringLiteral("Своих ботов пока нет"), options);
        empty->setObjectName(QStringLiteral("botsEmpty"));
        add(empty);
        column()->addStretch();
        return;
    }
    auto* label = new SectionLabel(QStringLiteral("Боты · ") + QString::number(m_bots.size()) +
                                   QLatin1Char('/') + QString::number(bots::limit()));
    label->setObjectName(QStringLiteral("botsLabel"));
    add(label);
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("botsCard"));
    for (const QJsonObject& bot : m_bots)
        card->addRow(botRow(bot));
    add(card);
    // The note compares the two limits and is of no use to an account that already has the higher
    // one.
    if (!AppState::instance().isPremium()) {
        addSpace(10);
        auto* note = new TextLabel(QStringLiteral("Без Premium — до 5 ботов, с Premium — до 20."),
                                   {.size = 12.5, .role = TextRole::Subtle});
        note->setObjectName(QStringLiteral("botsNote"));
        add(note);
    }
    addSpace(100); // the floating button covers no row
    column()->addStretch();
}

QWidget* BotsScreen::botRow(const QJsonObject& bot) {
    // The handler holds its own copy of the record, since _load() clears m_bots while rows built
    // from it are still on screen.
    return new BotRow(bot, [this, bot] { _open(bot); });
}

// ---------------------------------------------------------------- load

QCoro::Task<> BotsScreen::_load() {
    // Replaces the list on success and sets the error on failure, then redraws in both cases. It
    // never sets m_loading, so a reload leaves the present content up until the reply is in.
    QPointer<BotsScreen> self(this);
    const auto reply = co_await attempt(Api::myBots());
    if (!self) co_return;
    m_loading = false;
    if (!reply) {
        // m_bots is left untouched here; it is merely covered by the error state until a later
        // load succeeds.
        m_error = reply.error();
    } else {
        m_error.reset();
        m_bots.clear();
        for (const QJsonValue& v : *reply) {
            // Entries that aren't objects are skipped, so one malformed item doesn't spoil the
            // rest of the list.
            if (!v.isObject()) continue;
            QJsonObject bot = v.toObject();
            bot.remove(QStringLiteral("token")); // a list has no use for it: it is shown only once
            m_bots.append(textbounds::boundedUser(bot));
        }
    }
    redraw();
}

QCoro::Task<> BotsScreen::pullRefresh() {
    QPointer<BotsScreen> self(this);
    // Waits for the whole load so that the pull indicator ends together with the redraw, after
    // failure as well as success.
    co_await _load();
    if (self) m_pull->finish();
}

// ---------------------------------------------------------------- act

void BotsScreen::_open(const QJsonObject& bot) {
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    QPointer<BotsScreen> self(this);
    // The list is fetched again when the page reports back, as the bot may have been renamed or
    // deleted there. The callback checks for this screen first because it runs at some later time.
    nav->push(new BotDetailScreen(bot), [self](const QVariant&) {
        if (self) fireAndForget(self->_load());
    });
}

QCoro::Task<> BotsScreen::_create() {
    QPointer<BotsScreen> self(this);
    const SheetBuilder build = [](AppSheet* sheet) -> QWidget* {
        // The sheet's content calls back after a server request, by which time the sheet may have
        // been closed; the guarded pointer turns that into a no-op.
        QPointer<AppSheet> target(sheet);
        return new CreateBotSheet([target](const QJsonObject& bot) {
            if (target) target->closeWith(QVariant(bot));
        });
    };
    const std::optional<QJsonObject> bot = co_await showAppSheet<QJsonObject>(this, build, true);
    // No value means that the sheet was closed without a bot being created.
    if (!self || !bot) co_return;
    // Read before the record is stripped below: this local is what the dialog gets to show.
    const QString token = textOf(*bot, "token");
    QJsonObject shown = textbounds::boundedUser(*bot);
    shown.remove(QStringLiteral("token")); // only the dialog ever holds it
    // Added locally so that the new bot and its count appear behind the dialog without waiting for
    // a reload. _open() brings the server's list later, when the bot's page closes.
    m_bots.append(shown);
    redraw();
    // Waiting here keeps the bot's page from opening over the token, which is shown just this
    // once.
    co_await showTokenDialog(this, token, true);
    if (!self) co_return;
    _open(shown);
}

// ---------------------------------------------------------------- create sheet

CreateBotSheet::CreateBotSheet(std::function<void(const QJsonObject&)> done, QWidget* parent)
    : QWidget(parent)
    , m_done(std::move(done)) {
    setObjectName(QStringLiteral("createBotSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);
    column->addWidget(new TextLabel(QStringLiteral("Новый бот"), {.size = 19, .weight = 800}));
    AppTextField::Options nameLook;
    nameLook.prefixIcon = bold(icons::robot);
    nameLook.maxLength = 64;
    nameLook.autofocus = true;
    m_name = new AppTextField(QStringLiteral("Имя (напр. Погода)"), nameLook);
    m_name->setObjectName(QStringLiteral("botName"));
    column->addWidget(m_name);
    AppTextField::Options userLook;
    userLook.prefixIcon = bold(icons::at);
    userLook.prefixText = QStringLiteral("@");
    userLook.maxLength = 32;
    // Submitting from the username field and pressing the button lead to the same _go(), whose
    // busy check stops a second request.
    userLook.onSubmit = [this](const QString&) { fireAndForget(_go()); };
    m_username = new AppTextField(QStringLiteral("юзернейм, заканчивается на bot"), userLook);
    m_username->setObjectName(QStringLiteral("botUsername"));
    column->addWidget(m_username);
    m_button = new PrimaryButton(QStringLiteral("Создать"), [this] { fireAndForget(_go()); });
    m_button->setObjectName(QStringLiteral("botCreate"));
    column->addWidget(m_button);
}

QCoro::Task<> CreateBotSheet::_go() {
    if (m_busy) co_return;
    QPointer<CreateBotSheet> self(this);
    const QString name = m_name->text().trimmed();
    QString username = m_username->text().trimmed();
    // The field shows the @ as a prefix, but a pasted name may bring its own, so the first one is
    // removed: "@weather_bot" becomes "weather_bot". A second one would fail the check below.
    const qsizetype at = username.indexOf(QLatin1Char('@'));
    if (at >= 0) username.remove(at, 1);
    if (name.isEmpty()) {
        toast(this, QStringLiteral("Придумай имя бота"), true);
        co_return;
    }
    if (!bots::validUsername(username)) {
        toast(this, QStringLiteral("Юзернейм: латиница, цифры, _ и в конце «bot» (напр. weather_bot)"), true);
        co_return;
    }
    // Set only after both checks have passed, so rejected input leaves the form ready for another
    // try.
    m_busy = true;
    m_button->setLoading(true);
    const auto bot = co_await attempt(Api::createBot(name, username));
    if (!self) co_return;
    if (bot) {
        // The callback closes the sheet, so nothing of this object is used afterwards and the busy
        // state isn't reset.
        m_done(*bot);
        co_return;
    }
    // On failure the form is unlocked with both texts still in place, so the user can correct them
    // and send again.
    m_busy = false;
    m_button->setLoading(false);
    toast(this, bot.error(), true);
}
