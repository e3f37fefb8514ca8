/*
 * Shows a message's text with its translation and keeps the view in step with one asynchronous
 * request at a time. The constructor guesses a target language, builds the widgets and starts
 * load; choosing another language or tapping retry starts load again. load sets the loading, error
 * and translation fields and calls refresh before and after the wait, and refresh is where these
 * fields become visible. A request counter decides which answer may still change them. The
 * language table gives the chips their order, and refresh matches chips to languages by index.
 */
#include "conversation/translate_sheet.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/dialogs.h"
#include "ui/glyph_box.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/scroll_behavior.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A choice chip of one language.
class LanguageChip : public Pressable {
public:
    LanguageChip(const TranslateLanguage& language, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent)
        , m_name(language.name) {
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        setCursor(Qt::PointingHandCursor);
        // Measured with the same font that paintEvent draws with, or the name would not fit its
        // pill. The 28 leaves 14 on each side, so a name 60 wide gives a chip of 88.
        const QFontMetricsF metrics(uiFont(13.5, 600));
        setFixedSize(int(metrics.horizontalAdvance(m_name)) + 28, 36);
    }
    void setSelected(bool selected) {
        m_selected = selected;
        update();
    }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-wide outline on whole pixels and keeps it inside the
        // widget.
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(accentColor(), 0.2));
        } else {
            p.setPen(QPen(hairline(), 1));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(m_selected ? accentColor() : Theme::current().onSurface);
        p.setFont(uiFont(13.5, 600));
        p.drawText(rect(), Qt::AlignCenter, m_name);
    }

private:
    QString m_name;
    bool m_selected = false;
};

} // namespace

const QList<TranslateLanguage>& translateLanguages() {
    // Built once and returned by reference, so callers may hold on to entries. The position in
    // this list is also the position of the chip in m_chips.
    static const QList<TranslateLanguage> list{{QStringLiteral("ru"), QStringLiteral("Русский")},
                                               {QStringLiteral("en"), QStringLiteral("English")},
                                               {QStringLiteral("de"), QStringLiteral("Deutsch")},
                                               {QStringLiteral("fr"), QStringLiteral("Français")},
                                               {QStringLiteral("es"), QStringLiteral("Español")},
                                               {QStringLiteral("it"), QStringLiteral("Italiano")},
                                               {QStringLiteral("tr"), QStringLiteral("Türkçe")},
                                               {QStringLiteral("uk"), QStringLiteral("Українська")},
                                               {QStringLiteral("kk"), QStringLiteral("Қазақша")},
                                               {QStringLiteral("uz"), QStringLiteral("Oʻzbek")},
                                               {QStringLiteral("az"), QStringLiteral("Azərbaycan")},
                                               {QStringLiteral("hy"), QStringLiteral("Հայերեն")},
                                               {QStringLiteral("ka"), QStringLiteral("ქართული")},
                                               {QStringLiteral("zh"), QStringLiteral("中文")},
                                               {QStringLiteral("ja"), QStringLiteral("日本語")},
                                               {QStringLiteral("ko"), QStringLiteral("한국어")},
                                               {QStringLiteral("ar"), QStringLiteral("العربية")},
                                               {QStringLiteral("pl"), QStringLiteral("Polski")}};
    return list;
}

QString languageName(const QString& code) {
    for (const TranslateLanguage& language : translateLanguages())
        if (language.code == code) return language.name;
    // A server may detect a language that is not offered as a target, so an unlisted code such as
    // "pt" is shown as it is.
    return code;
}

// Counts letters of the two alphabets and ignores the rest, such as digits, spaces and emoji.
// "Привет ok" has 6 against 2 and gives true; "12:30" has 0 against 0 and also gives true.
bool looksRussian(const QString& text) {
    int cyrillic = 0;
    int latin = 0;
    for (const QChar ch : text) {
        const QChar c = ch.toLower();
        // Lowercasing first lets one range cover both cases. The letter ё needs its own test
        // because its code, 0x0451, lies after the end of the а–я range.
        if ((c >= QChar(0x0430) && c <= QChar(0x044F)) || c == QChar(0x0451))
            ++cyrillic;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            ++latin;
    }
    return cyrillic >= latin;
}

// ---------------------------------------------------------------- build the view

TranslateSheet::TranslateSheet(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_to(looksRussian(m_text) ? QStringLiteral("en") : QStringLiteral("ru")) {
    setObjectName(QStringLiteral("translateSheet"));
    // Must come before load, which calls refresh before its first wait and so already needs the
    // labels, the stack and the chips.
    buildView();
    fireAndForget(load());
}

void TranslateSheet::buildView() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 8, 18, 14);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new GlyphBox(bold(icons::translate), accentColor(), 22, this));
    head->addWidget(new TextLabel(QStringLiteral("Перевод"), {.size = 18, .weight = 800}, this));
    head->addStretch(1);
    m_direction = new TextLabel(QString(), {.size = 12.5, .role = TextRole::Subtle, .maxLines = 1}, this);
    m_direction->setObjectName(QStringLiteral("direction"));
    head->addWidget(m_direction);
    column->addLayout(head);
    column->addSpacing(12);

    auto* original = new TextLabel(m_text, {.size = 13.5, .role = TextRole::Subtle, .maxLines = 3}, this);
    original->setObjectName(QStringLiteral("original"));
    column->addWidget(original);
    column->addSpacing(12);

    auto* boxWidget = new QWidget(this);
    // The pages are added in the order refresh selects them by: 0 is the shimmer, 1 the error row,
    // 2 the result.
    m_box = new QStackedLayout(boxWidget);
    auto* shimmer = new QWidget(boxWidget);
    auto* bars = new QVBoxLayout(shimmer);
    bars->setContentsMargins(0, 6, 0, 6);
    bars->setSpacing(8);
    bars->addWidget(new Shimmer(0, 16, 8, shimmer));
    bars->addWidget(new Shimmer(220, 16, 8, shimmer));
    bars->addStretch();
    m_box->addWidget(shimmer);

    auto* failed = new QWidget(boxWidget);
    auto* failedRow = new QHBoxLayout(failed);
    failedRow->setContentsMargins(0, 0, 0, 0);
    failedRow->setSpacing(8);
    failedRow->addWidget(new GlyphBox(bold(icons::wifiSlash), subtleText(), 18, failed));
    m_errorText = new TextLabel(QString(), {.size = 14, .role = TextRole::Subtle}, failed);
    m_errorText->setObjectName(QStringLiteral("translateError"));
    failedRow->addWidget(m_errorText, 1);
    m_retry = new DialogAction(
        QStringLiteral("Ещё раз"), TextRole::Accent, [this] { fireAndForget(load()); }, 700, failed);
    m_retry->setObjectName(QStringLiteral("retry"));
    failedRow->addWidget(m_retry);
    m_box->addWidget(failed);

    auto* scroll = new QScrollArea(boxWidget);
    scroll->setFrameShape(QFrame::NoFrame);
    // The label follows the width of the viewport, so its text wraps there and only scrolls
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(scroll);
    m_result = new QLabel;
    m_result->setObjectName(QStringLiteral("translation"));
    m_result->setWordWrap(true);
    // Without this the label would detect markup by itself and format a translation that contains
    // tags instead of showing them.
    m_result->setTextFormat(Qt::PlainText);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_result->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_result->setFont(uiFont(16.5));
    m_result->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                .arg(Theme::current().onSurface.name(QColor::HexArgb)));
    scroll->setWidget(m_result);
    // These two calls have to follow setWidget, because QScrollArea turns on background filling
    // for the widget it is given and that would cover the sheet's own background.
    scroll->viewport()->setAutoFillBackground(false);
    m_result->setAutoFillBackground(false);
    m_box->addWidget(scroll);
    // A short translation still gets 60 of height, and one taller than 320 scrolls inside the box
    // instead of stretching the sheet.
    boxWidget->setMinimumHeight(60);
    boxWidget->setMaximumHeight(320);
    column->addWidget(boxWidget);
    column->addSpacing(14);

    auto* chipStrip = new QScrollArea(this);
    chipStrip->setObjectName(QStringLiteral("languages"));
    chipStrip->setFrameShape(QFrame::NoFrame);
    chipStrip->setFixedHeight(40);
    chipStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipStrip->setWidgetResizable(true);
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    for (const TranslateLanguage& language : translateLanguages()) {
        const QString code = language.code;
        auto* chip = new LanguageChip(
            language, [this, code] { choose(code); }, chips);
        // chipFor finds the chip again by this name.
        chip->setObjectName(QStringLiteral("lang-") + code);
        chipRow->addWidget(chip);
        m_chips << chip;
    }
    chipRow->addStretch();
    chipStrip->setWidget(chips);
    chipStrip->viewport()->setAutoFillBackground(false);
    // As with the result label, setWidget has just turned the filling on, so it is turned off
    // afterwards.
    chips->setAutoFillBackground(false);
    applyAppScrollBehavior(chipStrip);
    column->addWidget(chipStrip);
    column->addSpacing(12);

    auto* foot = new QHBoxLayout;
    foot->setSpacing(8);
    auto* note = new TextLabel(QStringLiteral("Текст отправляется в сервис перевода"),
                               {.size = 11.5, .role = TextRole::Subtle}, this);
    note->setObjectName(QStringLiteral("privacyNote"));
    foot->addWidget(note, 1);
    m_copy = new DialogAction(
        QStringLiteral("Копировать"), TextRole::Accent, [this] { copy(); }, 700, this);
    m_copy->setObjectName(QStringLiteral("copy"));
    foot->addWidget(m_copy);
    column->addLayout(foot);
}

// ---------------------------------------------------------------- load

QCoro::Task<> TranslateSheet::load() {
    // The sheet can be closed while the answer is under way. The coroutine then resumes after the
    // object is gone, and this pointer, which becomes null, is how it finds out.
    QPointer<TranslateSheet> self(this);
    // The number is kept in the coroutine's frame while m_request moves on with later calls, so
    // comparing the two tells whether this call is still the newest.
    const int request = ++m_request;
    m_loading = true;
    // Only the error is cleared. The previous translation stays in m_translation during the wait,
    // which is why its readers also look at m_loading.
    m_error.reset();
    refresh();
    const QString text = m_text;
    const QString to = m_to;
    const auto answer = co_await attempt(Api::translate(text, to));
    // A newer request (another language) has the last word, whatever order the answers come in.
    if (!self || request != m_request) co_return;
    const QJsonValue translated = answer ? answer->value(QLatin1StringView("text")) : QJsonValue();
    // An answer without a text string counts as a failure with a general message, while a failed
    // call brings its own. A missing "from" is no failure: it only leaves the direction line
    // empty.
    if (answer && translated.isString()) {
        m_translation = translated.toString();
        const QJsonValue from = answer->value(QLatin1StringView("from"));
        m_source = from.isString() ? std::optional<QString>(from.toString()) : std::nullopt;
    } else {
        m_error = answer ? QStringLiteral("Что-то пошло не так") : answer.error();
    }
    m_loading = false;
    refresh();
}

// ---------------------------------------------------------------- act

void TranslateSheet::choose(const QString& code) {
    // A tap on the language already chosen sends nothing; asking again for the same one goes
    // through retry.
    if (code == m_to) return;
    m_to = code;
    fireAndForget(load());
}

void TranslateSheet::copy() {
    // The second test matters after a change of language, when m_translation still holds the text
    // for the previous one.
    if (!m_translation || m_loading) return;
    QGuiApplication::clipboard()->setText(*m_translation);
    Haptics::selection();
    toast(this, QStringLiteral("Перевод скопирован"), false, bold(icons::copy));
}

QString TranslateSheet::directionText() const {
    // With source "en" and target "ru" the line reads "English → Русский".
    if (!m_source || m_loading) return {};
    return languageName(*m_source) + QStringLiteral(" → ") + languageName(m_to);
}

QString TranslateSheet::shownText() const {
    if (m_loading) return {};
    // The error is tested before the translation because an earlier translation can still be
    // stored when a later request fails.
    if (m_error) return *m_error;
    return m_translation.value_or(QString());
}

QWidget* TranslateSheet::chipFor(const QString& code) const {
    // Gives null for a code that has no chip.
    return findChild<QWidget*>(QStringLiteral("lang-") + code);
}

void TranslateSheet::refresh() {
    // Safe to call at any time after buildView, since it derives the whole view from the fields
    // and keeps nothing but the last box state.
    m_direction->setText(directionText());
    // Each state of the box, and each language's result, fades in.
    const QString state = m_loading ? QStringLiteral("loading") : m_error ? QStringLiteral("error") : m_to;
    if (state != m_boxState) {
        m_boxState = state;
        fadeInChanged(m_box->parentWidget(), 200);
    }
    if (m_loading)
        m_box->setCurrentIndex(0);
    else if (m_error) {
        m_errorText->setText(*m_error);
        m_box->setCurrentIndex(1);
    } else {
        m_result->setText(m_translation.value_or(QString()));
        m_box->setCurrentIndex(2);
    }
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        static_cast<LanguageChip*>(m_chips.at(i))->setSelected(translateLanguages().at(i).code == m_to);
    m_copy->setEnabled(m_translation.has_value() && !m_loading);
}

QCoro::Task<> showTranslateSheet(QWidget* context, QString text) {
    // The sheet starts its request in its constructor, so the translation is already under way
    // when the builder returns.
    const SheetBuilder build = [text](AppSheet*) -> QWidget* { return new TranslateSheet(text); };
    co_await showAppSheetValue(context, build, true);
}
