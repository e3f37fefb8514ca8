/*
 * Turns stored audience values into labels and lets the user pick a new one on a sheet. A single
 * list of choices feeds both the labels and the rows. pickPrivacy() shows the sheet, waits for the
 * tapped row's value, and saves it when its label differs from the one shown before. It does not
 * update the page's own row; a page that shows the value has to follow AppState.
 */
#include "settings/privacy_sheet.h"

#include "core/app_state.h"
#include "core/attempt.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// The value is what gets stored and sent, the label is what the user reads, and the icon is drawn
// in bold on the sheet.
struct PrivacyChoice {
    QString value;
    QString label;
    char32_t icon;
};

// "all" has to stay first, because privacyLabel() falls back to the first entry. The labels must
// differ from each other, since the current choice is found by comparing labels.
const QList<PrivacyChoice>& privacyChoices() {
    static const QList<PrivacyChoice> choices{
        {QStringLiteral("all"), QStringLiteral("Все"), icons::globe},
        {QStringLiteral("contacts"), QStringLiteral("Мои контакты"), icons::users},
        {QStringLiteral("none"), QStringLiteral("Никто"), icons::eyeSlash},
    };
    return choices;
}

QColor privacySheetAccent() {
    return QColor::fromRgb(AppState::instance().accent());
}

// One audience of the sheet: its icon, its label, and the check on the current one.
class PrivacyChoiceRow : public QWidget {
public:
    PrivacyChoiceRow(const PrivacyChoice& choice, bool current, std::function<void()> onTap,
                     QWidget* parent = nullptr)
        : QWidget(parent)
        , m_choice(choice)
        , m_current(current)
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("privacyChoice_") + choice.value);
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // At a width of 360 the icon takes 4 to 28, the label 44 to 324 and the check 332 to 356, so a
    // long label ends 8 pixels before the check.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor iconColour = m_current ? privacySheetAccent() : roleColor(TextRole::Subtle);
        const double cy = height() / 2.0;
        paintGlyph(painter, QRectF(4, cy - 12, 24, 24), bold(m_choice.icon), iconColour, 24);
        painter.setFont(uiFont(15, 600));
        painter.setPen(Theme::current().onSurface);
        painter.drawText(QRectF(44, 0, width() - 44 - 36, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m_choice.label);
        if (m_current)
            paintGlyph(painter, QRectF(width() - 28, cy - 12, 24, 24), fill(icons::checkCircle),
                       privacySheetAccent(), 24);
    }
    // The empty handler accepts the press. QWidget's own would ignore it, and the release would
    // then go to a parent instead of this row.
    void mousePressEvent(QMouseEvent*) override {}
    // Releasing outside the row cancels the tap.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) return;
        // The action closes the sheet that holds this row. Calling a local copy keeps the function
        // alive even if the row and its member are destroyed during the call.
        const std::function<void()> action = m_onTap;
        if (action) action();
    }

private:
    PrivacyChoice m_choice;
    bool m_current;
    std::function<void()> m_onTap;
};

} // namespace

// A linear search over three entries; an empty or unknown value ends at the fallback.
QString privacyLabel(const QString& value) {
    for (const PrivacyChoice& choice : privacyChoices())
        if (choice.value == value) return choice.label;
    return privacyChoices().first().label;
}

// The strings are taken by value because they are needed after the waits, when a caller's own
// strings may be gone.
QCoro::Task<> pickPrivacy(QWidget* page, QString key, QString title, QString hint) {
    QPointer<QWidget> self(page);
    // An unknown value counts as "all", as the row shows it.
    const QString shown = privacyLabel(AppState::instance().privacyOf(key));
    const SheetBuilder build = [title, hint, shown](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("privacySheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(20, 4, 20, 16);
        column->setSpacing(6);
        column->addWidget(new TextLabel(title, {.size = 17, .weight = 800}));
        column->addWidget(new TextLabel(hint, {.size = 13, .role = TextRole::Subtle}));
        column->addSpacing(6);
        for (const PrivacyChoice& choice : privacyChoices()) {
            const QString value = choice.value;
            // A tap closes the sheet with the stored value and not the label; that value is what
            // the wait on the sheet returns.
            column->addWidget(new PrivacyChoiceRow(choice, choice.label == shown,
                                                   [sheet, value] { sheet->closeWith(value); }));
        }
        column->addSpacing(6);
        column->addWidget(
            new TextLabel(QStringLiteral("«Мои контакты» — люди, с которыми у тебя есть личная переписка."),
                          {.size = 12, .role = TextRole::Subtle}));
        return box;
    };
    const std::optional<QString> choice = co_await showAppSheet<QString>(page, build);
    // Labels are compared, not values: an unknown stored value shows as "Все", so picking "all"
    // then counts as no change and sends nothing.
    if (!self || !choice || privacyLabel(*choice) == shown) co_return;
    const auto saved = co_await attempt(AppState::instance().setPrivacyValue(key, *choice));
    // If the page was closed during saving, the request has still run its course; there is just no
    // place left for a toast.
    if (!self) co_return;
    if (saved)
        toast(self, QStringLiteral("Сохранено"));
    else
        toast(self, saved.error(), true);
}
