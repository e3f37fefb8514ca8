/*
 * Builds the help page from an accent card that opens the support chat and one rounded card of
 * questions whose answers unfold in place. Each question row holds its own open state and its
 * position in the card, and both feed the clipping of its header. A tap on the support card starts
 * a coroutine that fetches the chats, picks the system one and hands it to the router. The support
 * and link functions stand outside the page class, so they need only a widget or an address.
 */
#include "settings/help_screen.h"

#include "core/api.h"
#include "core/async.h"
#include "core/chat_record.h"
#include "ui/dialogs.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/open_link.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace {

// The question card is painted with this radius and clipHeader() rounds the row headers with it,
// so tint and card follow the same curve.
constexpr double kHelpCardRadius = 26;
constexpr int kQuestionPlate = 38;
// Goes into the header's padding and into the answer's indent, so a change here moves question and
// answer together.
constexpr int kQuestionPadding = 14;
// Where the row's title starts: the padding, the plate and the gap after it.
constexpr int kAnswerIndent = kQuestionPadding + kQuestionPlate + 16;

// The accent card that leads to the support chat.
class HelpSupportCard : public Pressable {
public:
    explicit HelpSupportCard(std::function<void()> onTap) {
        setObjectName(QStringLiteral("supportCard"));
        setTapAction(std::move(onTap));
        setPressScale(0.98);
        followLook(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 18, 16, 18);
        row->setSpacing(14);
        row->addWidget(new GlyphBox(fill(icons::headset), Qt::white, 32, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(new TextLabel(QStringLiteral("Написать в поддержку"),
                                       {.size = 16, .weight = 800, .role = TextRole::White}, this));
        texts->addWidget(new TextLabel(QStringLiteral("Ответим прямо в чате «Quorvane»"),
                                       {.size = 12.5, .role = TextRole::White}, this));
        row->addLayout(texts, 1);
        row->addWidget(new GlyphBox(bold(icons::caretRight), Qt::white, 18, this), 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // The accent is read at paint time, not stored, so a repaint is enough to pick up a new
        // one.
        p.fillPath(roundedPath(box, Corners::all(kHelpCardRadius)), accentGradient(accentColor(), box));
    }
};

// The card of the questions: the card colour with rounded corners and no dividers.
class HelpQuestionsCard : public QWidget {
public:
    // The zero margins let the rows reach the card's edges, which is why the outer headers must
    // clip their own corners.
    HelpQuestionsCard() {
        setObjectName(QStringLiteral("questionsCard"));
        followLook(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(QRectF(rect()), Corners::all(kHelpCardRadius)), cardColor());
    }
};

} // namespace

// ---------------------------------------------------------------- one question

HelpQuestionRow::HelpQuestionRow(const QString& question, const QString& answer, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ListRow(this);
    m_header->setLeading(IconPlate{.icon = bold(icons::question), .size = kQuestionPlate});
    m_header->setTitle(question);
    m_header->setTitleFont(15, 700);
    m_header->setPadding(kQuestionPadding, 8);
    // Tapping goes through setOpen() like any other caller, so the header's corners are updated
    // too.
    m_header->setTapAction([this] { setOpen(!m_open); });
    column->addWidget(m_header);
    // The answer lines up with the question's text.
    m_answerBox = new QWidget(this);
    auto* answerMargins = new QVBoxLayout(m_answerBox);
    // The left margin comes to 14 + 38 + 16 = 68.
    answerMargins->setContentsMargins(kAnswerIndent, 0, 18, 14);
    m_answer = new TextLabel(answer, {.size = 14, .role = TextRole::Subtle, .height = 1.45}, m_answerBox);
    answerMargins->addWidget(m_answer);
    // Matches the initial m_open of false. Left visible, the answer would show on a row that
    // reports itself closed, and the first tap would change nothing on screen.
    m_answerBox->hide();
    column->addWidget(m_answerBox);
}

// Stores the state before clipHeader() reads it. Rows know nothing of each other, so several
// answers can be open at once.
void HelpQuestionRow::setOpen(bool open) {
    m_open = open;
    m_answerBox->setVisible(open);
    clipHeader();
}

void HelpQuestionRow::setCardEdges(bool first, bool last) {
    m_first = first;
    m_last = last;
    clipHeader();
}

// Works out the corners afresh from m_first, m_last and m_open, so it must run after a change to
// any of them.
void HelpQuestionRow::clipHeader() {
    // Hover and press tints keep inside the card's rounded corners.
    Corners corners;
    if (m_first) corners.topLeft = corners.topRight = kHelpCardRadius;
    // A closed last row ends at the card's lower edge and gets 26 there. Once open, its answer
    // lies between header and edge, so the header's lower corners go back to the default.
    if (m_last && !m_open) corners.bottomLeft = corners.bottomRight = kHelpCardRadius;
    m_header->setClipCorners(corners);
}

// ---------------------------------------------------------------- the page

const QList<HelpScreen::Question>& HelpScreen::questions() {
    // Built on the first call and shared afterwards. A question's position also gives its row's
    // object name, so inserting one renames the rows after it.
    static const QList<Question> table{
        {QStringLiteral("Как найти человека?"),
         QStringLiteral("Нажми на поиск в списке чатов и введи его @юзернейм или имя. Свой юзернейм "
                        "задаётся в «Профиль → Изменить».")},
        {QStringLiteral("Как создать группу или канал?"),
         QStringLiteral("В списке чатов нажми на карандаш → «Новая группа» или «Новый канал». Сделай его "
                        "публичным, чтобы его находили по @ссылке, или частным — тогда вступить можно "
                        "только по ссылке-приглашению.")},
        {QStringLiteral("Как назначить администратора?"),
         QStringLiteral("Открой группу → нажми на название → выбери участника → «Назначить "
                        "администратором». Это может владелец.")},
        {QStringLiteral("Как ответить на сообщение?"),
         QStringLiteral("Смахни сообщение влево или удерживай его и выбери «Ответить». Двойное нажатие "
                        "ставит ❤️.")},
        {QStringLiteral("Как записать голосовое?"),
         QStringLiteral("Удерживай кнопку микрофона. Сдвинь влево — отмена, вверх — запись без рук.")},
        {QStringLiteral("Что такое облачный пароль?"),
         QStringLiteral("Второй пароль для входа на новом устройстве. Даже если кто-то узнает основной "
                        "пароль и получит код из письма, без облачного пароля он не войдёт.")},
        {QStringLiteral("Мне не приходят уведомления"),
         QStringLiteral("Проверь «Настройки → Уведомления», звук конкретного чата (меню ⋮) и разрешение "
                        "на уведомления для Quorvane в настройках телефона.")},
        {QStringLiteral("Как сделать своего бота?"),
         QStringLiteral("«Настройки → Мои боты → Создать». Ты получишь токен и пример кода на Python — "
                        "бот работает через открытый API ботов.")},
    };
    return table;
}

HelpScreen::HelpScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Помощь"), parent) {
    setObjectName(QStringLiteral("helpScreen"));
    setColumnMargins(16, 4, 40);

    // The tap action holds a guarded pointer and does nothing once the page is gone.
    QPointer<HelpScreen> self(this);
    m_support = new HelpSupportCard([self] {
        if (self) fireAndForget([self]() -> QCoro::Task<> { co_await openSupportChat(self); });
    });
    add(new FadeSlideIn(m_support, 0, 12));

    addSpace(22);
    add(new SectionLabel(QStringLiteral("Частые вопросы")));
    addSpace(8);
    auto* card = new HelpQuestionsCard;
    for (const Question& entry : questions()) {
        auto* row = new HelpQuestionRow(entry.question, entry.answer, card);
        // The size is read before the row is appended, so numbering starts at question_0.
        row->setObjectName(QStringLiteral("question_%1").arg(m_rows.size()));
        card->layout()->addWidget(row);
        m_rows << row;
    }
    // A second pass, because the last row is known only when all have been created. A lone row
    // would get both edges.
    for (HelpQuestionRow* row : std::as_const(m_rows))
        row->setCardEdges(row == m_rows.first(), row == m_rows.last());
    add(card);
    column()->addStretch(1);
}

// ---------------------------------------------------------------- support chat and links

std::optional<QJsonObject> supportChatIn(const QJsonArray& chats) {
    // With a number, an ordinary chat and two system chats in the array, the third entry is
    // returned and the fourth is not looked at. An empty array gives no chat.
    for (const QJsonValue& value : chats) {
        if (!value.isObject()) continue;
        if (ChatRecord(value.toObject()).isSystem()) return value.toObject();
    }
    return std::nullopt;
}

QCoro::Task<> openSupportChat(QWidget* context) {
    // Taken before the first suspension: the widget can be destroyed while the request runs, and
    // the guarded pointer then turns null where `context` would dangle.
    const QPointer<QWidget> asker(context);
    const auto chats = co_await attempt(Api::chats());
    // Stands before the error check because the failure toast needs the widget as well.
    if (!asker) co_return;
    if (!chats) co_return toast(asker, chats.error(), true);
    const std::optional<QJsonObject> chat = supportChatIn(*chats);
    // The request succeeded here, but the list was empty or held no system chat, so the message
    // differs from a failed request's.
    if (!chat) {
        toast(asker, QStringLiteral("Чат поддержки пока недоступен, попробуй позже"), true);
        co_return;
    }
    // The chat page lives on by itself; this completes once it is opening.
    QWidget* from = asker.data();
    // Copied so that the opening task can carry its own record, since `chat` ends with this
    // coroutine.
    const QJsonObject support = *chat;
    fireAndForget([from, support]() -> QCoro::Task<> { co_await routes::openChat(from, support); });
}

bool launchLink(const QString& address) {
    // Strict parsing does not repair a malformed address as Qt's tolerant mode would, so blanks
    // around it are trimmed first.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // An address of blanks alone trims to an empty URL, which Qt counts as invalid.
    if (!url.isValid()) return false;
    // Validity is only a matter of syntax: a relative path such as about/help gets this far, and
    // the result is whatever openExternally() reports.
    return openExternally(url);
}
