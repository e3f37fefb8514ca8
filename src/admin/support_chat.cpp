/*
 * Shows one support conversation as bubbles and posts answers to it. The constructor builds the
 * page and starts load(), which replaces the messages and hands them to showMessages(); that
 * rebuilds the list's items and scrolls to the end. The button, the field's submit and Enter all
 * lead through startSend() to send(), which posts the text and then loads the conversation again,
 * so the new answer appears as the server returns it. While m_sending is set further sends are
 * dropped. Every coroutine checks a QPointer to the page after each wait, because the page may be
 * closed in between.
 */
#include "admin/support_chat.h"

#include "admin/admin_common.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/page_bar.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Item kinds that keep the two sides of the conversation apart in the list. Both are built as
// SupportBubble, and the side and colours come from the message itself.
constexpr int kPersonKind = 0;
constexpr int kServiceKind = 1;
// The widest a bubble may be, as a share of the window's width and not of the row's.
constexpr double kBubbleShare = 0.78;
constexpr double kBubbleRadius = 18;
constexpr int kSendSide = 46;

// Decides a bubble's side, its colours and its item kind, so all three follow one flag.
bool fromServiceOf(const QJsonObject& message) {
    return admin::flag(message, "sender_is_bot");
}

} // namespace

// ---------------------------------------------------------------- send button

SupportSendButton::SupportSendButton(std::function<void()> onTap, QWidget* parent)
    : Pressable(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("supportSend"));
    setFixedSize(kSendSide, kSendSide);
    setCursor(Qt::PointingHandCursor);
    setPressScale(0.92);
    m_spinner = new Spinner(Spinner::Options{.size = 18, .lineWidth = 2, .colour = QColor(Qt::white)}, this);
    m_spinner->setObjectName(QStringLiteral("supportSendSpinner"));
    m_spinner->hide();
    // The action is also kept in m_onTap, because setSending() takes it away from the button and
    // has to put it back.
    setTapAction(m_onTap);
}

void SupportSendButton::setSending(bool sending) {
    if (sending == m_sending) return;
    m_sending = sending;
    // Only the button rests while an answer is posted.
    setTapAction(sending ? std::function<void()>() : m_onTap);
    const QSize side = m_spinner->sizeHint();
    // The spinner is in no layout, so it is centred by hand.
    m_spinner->setGeometry(QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side));
    m_spinner->setVisible(sending);
    update();
}

QSize SupportSendButton::sizeHint() const {
    return QSize(kSendSide, kSendSide);
}

void SupportSendButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor());
    const double scale = visualScale();
    const QRectF box = QRectF(rect());
    // The disc shrinks about its centre while the widget keeps its size. At a scale of 0.92 the 46
    // px disc becomes 42.32 wide and the 20 px glyph 18.4.
    const QRectF disc(box.center().x() - box.width() * scale / 2, box.center().y() - box.height() * scale / 2,
                      box.width() * scale, box.height() * scale);
    p.drawEllipse(disc);
    // The glyph gives way to the spinner, which as a child widget is painted over the disc.
    if (!m_sending) paintGlyph(p, disc, fill(icons::paperPlaneRight), Qt::white, 20 * scale);
}

// ---------------------------------------------------------------- bubble

SupportBubble::SupportBubble(QWidget* parent)
    : QWidget(parent) {
    // The box lays out the two labels and is measured for the bubble's size; the coloured shape
    // behind it is painted by the bubble, from the box's geometry.
    m_box = new QWidget(this);
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(12, 8, 12, 6);
    column->setSpacing(2);
    m_content = new TextLabel({}, {.size = 14.5});
    m_content->setObjectName(QStringLiteral("supportContent"));
    column->addWidget(m_content);
    m_time =
        new TextLabel({}, {.size = 10.5, .role = TextRole::Subtle, .maxLines = 1, .align = Qt::AlignRight});
    m_time->setObjectName(QStringLiteral("supportTime"));
    column->addWidget(m_time, 0, Qt::AlignRight);
}

// Anything but text is shown by the name of its kind: a message of kind "photo" reads "📎 photo".
QString SupportBubble::contentOf(const QJsonObject& message) {
    const QString kind = records::textOf(message, "kind", textbounds::kName);
    if (kind == QLatin1String("text")) return records::textOf(message, "text", textbounds::kBody);
    return QStringLiteral("📎 ") + kind;
}

// Sets every look again, including the unset colours for a person's message, because a reused
// bubble may have shown the other side before. Placing comes last, since the new text changes the
// size the box asks for.
void SupportBubble::setMessage(const QJsonObject& message) {
    m_service = fromServiceOf(message);
    const TextLook main{.size = 14.5, .color = m_service ? std::optional<QColor>(Qt::white) : std::nullopt};
    m_content->setLook(main);
    m_content->setText(contentOf(message));
    QColor faded(Qt::white);
    faded.setAlphaF(0.7);
    m_time->setLook({.size = 10.5,
                     .role = TextRole::Subtle,
                     .color = m_service ? std::optional<QColor>(faded) : std::nullopt,
                     .maxLines = 1,
                     .align = Qt::AlignRight});
    m_time->setText(adminDate(message.value(QStringLiteral("created_at"))));
    place();
}

QString SupportBubble::content() const {
    return m_content->text();
}
QString SupportBubble::time() const {
    return m_time->text();
}

// Finds the box for a row of the given width. With window and row both 400 wide the limit is the
// smaller of 312 and 376; text that wants 200 gets 200 and starts at 12 for a person, at 400 - 12
// - 200 = 188 for the service. In a 1000 px window the same row would allow 376. The floor of 60
// keeps a very narrow row from giving a width near zero or below it.
QRect SupportBubble::boxFor(int rowWidth) const {
    const int side = 12;
    const QWidget* frame = window();
    const int reach = int((frame ? frame->width() : rowWidth) * kBubbleShare);
    const int widest = std::max(60, std::min(reach, rowWidth - 2 * side));
    const int w = std::min(widest, m_box->layout()->sizeHint().width());
    // A layout without height-for-width answers -1 here; the size hint's height is used then.
    const int h = m_box->layout()->heightForWidth(w);
    return QRect(m_service ? rowWidth - side - w : side, 3, w,
                 h > 0 ? h : m_box->layout()->sizeHint().height());
}

// Adds the 3 px above the box and as much below. The result depends on the window's width as well
// as on the argument, so it can change while the row's width stays the same.
int SupportBubble::heightForWidth(int width) const {
    return boxFor(width).height() + 6;
}

QSize SupportBubble::sizeHint() const {
    return QSize(width(), heightForWidth(width()));
}

void SupportBubble::place() {
    m_box->setGeometry(boxFor(width()));
    updateGeometry();
    update();
}

void SupportBubble::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SupportBubble::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF box = m_box->geometry();
    if (m_service)
        p.setBrush(accentGradient(accentColor(), box));
    else
        p.setBrush(cardColor());
    p.drawRoundedRect(box, kBubbleRadius, kBubbleRadius);
}

// ---------------------------------------------------------------- page

SupportChat::SupportChat(QString chatId, QString name, QWidget* parent)
    : Page(parent)
    , m_chatId(std::move(chatId))
    , m_name(std::move(name)) {
    setObjectName(QStringLiteral("supportChat"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makePageBar(this, m_name));

    m_spinner = new Spinner;
    m_spinner->setObjectName(QStringLiteral("supportLoading"));
    // The spinner and the list share the column's free space, and showMessages() keeps exactly one
    // of them visible.
    column->addWidget(m_spinner, 1, Qt::AlignCenter);

    LazyList::Options options;
    options.margins = QMargins(0, 8, 0, 8);
    m_list = new LazyList(options, this);
    m_list->setObjectName(QStringLiteral("supportMessages"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        auto* bubble = row ? static_cast<SupportBubble*>(row) : new SupportBubble;
        // The check keeps an item whose index lies beyond the current messages from reading
        // outside the list; its bubble stays as it was.
        if (item.index < m_messages.size()) bubble->setMessage(m_messages.at(item.index));
        return bubble;
    });
    m_list->hide();
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);

    auto* answer = new QWidget;
    auto* line = new QHBoxLayout(answer);
    line->setContentsMargins(12, 8, 12, 12);
    line->setSpacing(8);
    m_field = new AppTextField(
        QStringLiteral("Ответ от имени Quorvane"),
        AppTextField::Options{.maxLines = 4, .onSubmit = [this](const QString&) { startSend(); }});
    m_field->setObjectName(QStringLiteral("supportField"));
    // The field may have no multi-line editor, in which case there is nothing to filter.
    if (QPlainTextEdit* edit = m_field->textEdit()) edit->installEventFilter(this);
    line->addWidget(m_field, 1);
    m_send = new SupportSendButton([this] { startSend(); });
    line->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(answer);

    fireAndForget([self = QPointer<SupportChat>(this)]() -> QCoro::Task<> {
        if (self) co_await self->load();
    });
}

bool SupportChat::eventFilter(QObject* watched, QEvent* event) {
    // A conversation read to its end stays there when the window is resized.
    if (watched == m_list && event->type() == QEvent::Resize && !m_loading && m_list->distanceToEnd() <= 1) {
        QTimer::singleShot(0, this, [self = QPointer<SupportChat>(this)] {
            if (self) self->standAtEnd();
        });
        return false;
    }
    // Enter answers; Shift+Enter starts a new line.
    if (event->type() == QEvent::KeyPress && watched == m_field->textEdit()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            startSend();
            // Consuming the key keeps the editor from adding a line break as well.
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void SupportChat::startSend() {
    fireAndForget([self = QPointer<SupportChat>(this)]() -> QCoro::Task<> {
        if (self) co_await self->send();
    });
}

// Used for the first load and again after each answer. It never sets m_loading back to true, so a
// reload leaves the conversation on screen instead of the spinner. On failure the messages already
// held are kept and shown, and the error goes to a toast.
QCoro::Task<> SupportChat::load() {
    QPointer<SupportChat> self(this);
    auto loaded = co_await attempt(Api::adminSupportMessages(m_chatId));
    if (!self) co_return;
    const std::optional<QJsonArray> answer = loaded ? std::optional<QJsonArray>(loaded.take()) : std::nullopt;
    const QString failure = loaded.error();
    m_loading = false;
    if (answer) {
        QList<QJsonObject> messages;
        // Entries that are not objects are dropped before anything is indexed, so positions count
        // the kept messages.
        for (const QJsonValue& value : *answer)
            if (value.isObject()) messages.append(value.toObject());
        m_messages = std::move(messages);
    }
    showMessages();
    if (!answer) toast(this, failure, true);
    ++m_finished;
}

void SupportChat::showMessages() {
    m_spinner->setVisible(m_loading);
    m_list->setVisible(!m_loading);
    QList<LazyList::Item> items;
    items.reserve(m_messages.size());
    for (int i = 0; i < m_messages.size(); ++i) {
        const QJsonObject& message = m_messages.at(i);
        // The position keeps keys unique when a server repeats an id or leaves it out.
        const QString key =
            records::textOf(message, "id", textbounds::kName) + QLatin1Char('@') + QString::number(i);
        items.append({fromServiceOf(message) ? kServiceKind : kPersonKind, LazyList::kMeasured, key, i});
    }
    m_list->setItems(items);
    standAtEnd();
}

void SupportChat::standAtEnd() {
    // Heights are measured as rows are built near the end, so the end may move a few times.
    const auto toEnd = [list = QPointer<LazyList>(m_list)] {
        // Scrolls at least once and at most four times, stopping as soon as the end is reached;
        // the limit keeps it from looping if the distance never becomes zero.
        for (int i = 0; list && i < 4 && (i == 0 || list->distanceToEnd() != 0); ++i)
            list->scrollToEnd(false);
    };
    toEnd();
    // The second round catches layout changes that are still pending now. With the list as its
    // context, the timer is dropped if the list is deleted first.
    QTimer::singleShot(0, m_list, toEnd);
}

// Changes the guard and the button together, so that Enter and a tap are held back for the same
// time.
void SupportChat::setSending(bool sending) {
    m_sending = sending;
    m_send->setSending(sending);
}

QCoro::Task<> SupportChat::send() {
    // Enter pressed again while an answer is posted would post it a second time.
    if (m_sending) co_return;
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) co_return;
    QPointer<SupportChat> self(this);
    // Set before the first wait; otherwise a second Enter could pass the check above while the
    // request is under way.
    setSending(true);
    const auto reply = co_await attempt(Api::adminSupportReply(m_chatId, text));
    if (!self) co_return;
    const bool posted = reply.ok();
    const QString failure = reply.error();
    if (posted) {
        // The field is emptied after the server has accepted the answer, so a failed send leaves
        // the text there for another try.
        m_field->setText(QString());
        co_await load();
        if (!self) co_return;
    } else {
        toast(this, failure, true);
    }
    // Reached after the reload too, so the next answer can go out once the conversation has been
    // refreshed, whether or not that reload succeeded.
    setSending(false);
}
