/*
 * Lets the user report a person, a bot or a channel: a sheet of reasons opens, the choice goes to
 * the server, and a bar tells the outcome. showReportSheet starts the coroutine runReport, which
 * takes its wording from reportKind, waits for the sheet, asks askReportText for words when the
 * last reason was picked, and then sends. The widget underneath may be destroyed during a wait, so
 * the coroutine holds it by QPointer and stops quietly once it is gone.
 */
#include "chats/report_sheet.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <limits>

namespace {

constexpr QRgb kReportRed = 0xFFF43F5E;
// Doubles as the label of the last reason and as the marker runReport compares with, so a list
// built without this constant would lose the free-text step.
const QString kOther = QStringLiteral("Другое");

// One reason: a hairline above, the text and a chevron at the end.
class ReasonRow : public Pressable {
public:
    ReasonRow(const QString& reason, std::function<void()> onTap, QWidget* parent = nullptr)
        : Pressable(parent)
        , m_reason(reason) {
        setTapAction(std::move(onTap));
        setPressScale(1);
        setFixedHeight(50);
        setCursor(Qt::PointingHandCursor);
    }
    QString reason() const { return m_reason; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isPressed() || isHovered()) p.fillRect(rect(), withAlpha(subtleText(), 0.08));
        p.fillRect(QRectF(0, 0, width(), 1), hairline());
        p.setPen(Theme::current().onSurface);
        p.setFont(uiFont(15, 500));
        // The text ends 2 px before the chevron: in a row 360 wide it spans 18 to 318 and the
        // glyph starts at 320.
        p.drawText(QRectF(18, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, m_reason);
        paintGlyph(p, QRectF(width() - 40, (height() - 20) / 2.0, 20, 20), bold(icons::caretRight),
                   subtleText(), 20);
    }

private:
    QString m_reason;
};

void showBar(QWidget* context, const QString& text, bool error) {
    OverlayHost* host = OverlayHost::of(context);
    // Without an overlay host for the context the message is dropped; the report itself is not
    // affected.
    if (!host) return;
    host->showMessageBar(new ToastContent(text, error ? kToastErrorIcon : kToastIcon,
                                          QColor::fromRgba(error ? kToastErrorIconColor : kToastIconColor)),
                         kReportBarMs);
}

// The strings come by value because the coroutine outlives the call that started it; references to
// the caller's arguments could dangle after the first wait.
QCoro::Task<> runReport(QWidget* context, std::optional<QString> chatId, QString kind,
                        std::optional<QString> targetId) {
    QPointer<QWidget> self(context);
    const ReportKind look = reportKind(kind);
    const SheetBuilder build = [look](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("reportSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        auto* head = new QWidget;
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(18, 6, 18, 12);
        headRow->setSpacing(10);
        headRow->addWidget(new GlyphBox(bold(icons::flag), QColor::fromRgba(kReportRed), 20, head));
        auto* title = new TextLabel(look.title, {.size = 16, .weight = 800, .maxLines = 1});
        title->setObjectName(QStringLiteral("reportTitle"));
        headRow->addWidget(title, 1);
        column->addWidget(head);
        for (const QString& reason : look.reasons) {
            // The reason text itself is the sheet's result, captured by copy since the loop
            // variable is gone when the tap comes.
            auto* row = new ReasonRow(reason, [sheet, reason] { sheet->closeWith(reason); });
            row->setObjectName(QStringLiteral("reason-") + reason);
            column->addWidget(row);
        }
        return box;
    };
    const std::optional<QString> picked = co_await showAppSheet<QString>(context, build, true);
    // Nothing picked means the sheet closed without a choice, so no request is made.
    if (!self || !picked) co_return;
    QString reason = *picked;
    if (reason == kOther) {
        const std::optional<QString> text = co_await askReportText(self);
        // An empty string is possible here, since the dialog can be sent with a blank field; it
        // ends the report just as cancelling does.
        if (!self || !text || text->trimmed().isEmpty()) co_return;
        reason = text->trimmed();
    }
    // The outcome comes back as a value, and on failure its error() is the text for the bar below.
    const auto reported = co_await attempt(Api::report(chatId, reason, targetId));
    if (!self) co_return;
    // A report that never arrived is not thanked for.
    if (!reported)
        showBar(self, reported.error(), true);
    else
        showBar(self, QStringLiteral("Жалоба отправлена. Спасибо!"), false);
}

} // namespace

ReportKind reportKind(const QString& kind) {
    if (kind == QLatin1StringView("channel"))
        return {QStringLiteral("Пожаловаться на канал"),
                {QStringLiteral("Спам"), QStringLiteral("Насилие и жестокость"),
                 QStringLiteral("Порнография"), QStringLiteral("Наркотики"),
                 QStringLiteral("Нарушение авторских прав"), QStringLiteral("Терроризм / экстремизм"),
                 kOther}};
    if (kind == QLatin1StringView("bot"))
        return {QStringLiteral("Пожаловаться на бота"),
                {QStringLiteral("Спам"), QStringLiteral("Вредоносное поведение"),
                 QStringLiteral("Мошенничество"), QStringLiteral("Фишинг / вирусы"), kOther}};
    // Built before the last comparison because both "person" and an unknown kind use it; only the
    // title differs.
    const QStringList person{QStringLiteral("Спам"),
                             QStringLiteral("Оскорбления и травля"),
                             QStringLiteral("Мошенничество"),
                             QStringLiteral("Порнография"),
                             QStringLiteral("Фейковый аккаунт"),
                             kOther};
    if (kind == QLatin1StringView("person")) return {QStringLiteral("Пожаловаться на пользователя"), person};
    return {QStringLiteral("Пожаловаться"), person};
}

void showReportSheet(QWidget* context, std::optional<QString> chatId, QString kind,
                     std::optional<QString> targetId) {
    fireAndForget(runReport(context, std::move(chatId), std::move(kind), std::move(targetId)));
}

QCoro::Task<std::optional<QString>> askReportText(QWidget* context) {
    auto* card = new DialogCard(QStringLiteral("Опишите причину"));
    card->setObjectName(QStringLiteral("reportTextDialog"));
    auto* field = new AppTextField(
        QStringLiteral("Что не так?"),
        AppTextField::Options{
            .maxLines = 3, .keyboard = KeyboardKind::Multiline, .autofocus = true, .backgroundFill = true});
    field->setObjectName(QStringLiteral("reportText"));
    card->setContent(field);
    // The entry is looked up at tap time, because the card gets its actions before openDialog has
    // returned an entry for it.
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->dismiss();
    });
    card->addAction(QStringLiteral("Отправить"), TextRole::Accent, [card, field] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(field->text());
    });
    OverlayEntry* entry = openDialog(context, card);
    if (!entry) co_return std::nullopt;
    const QVariant result = co_await OverlayEntry::waitClosed(entry);
    // Of the two actions only "Отправить" closes with a string. Checking the type rather than for
    // emptiness keeps a cancelled dialog (nullopt) apart from one sent blank (an empty string).
    if (result.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return result.toString().trimmed();
}
