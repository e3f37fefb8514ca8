#include "settings/language_screen.h"

#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tiles.h"

#include <QBoxLayout>

// One language: its own name, its English name below, and the check on the marked one.
class LanguageRow : public ListRow {
public:
    LanguageRow(const LanguageScreen::Language& language, std::function<void()> onTap)
        : m_own(language.own) {
        setObjectName(QStringLiteral("language_") + language.english);
        setTitle(language.own);
        setSubtitle(language.english);
        setTitleFont(15, 600);
        setSubtitleFont(13, 1);
        setPadding(16, 10);
        setTapAction(std::move(onTap));
    }
    QString own() const { return m_own; }
    bool isMarked() const { return trailing() != nullptr; }
    void setMarked(bool marked) {
        if (marked == isMarked()) return;
        // The check follows the accent in effect (a premium colour falls back for free accounts).
        setTrailing(marked ? new GlyphBox(bold(icons::check), accentColor(), 22) : nullptr);
    }

private:
    QString m_own;
};

const QList<LanguageScreen::Language>& LanguageScreen::languages() {
    static const QList<Language> list{
        {QStringLiteral("Русский"), QStringLiteral("Russian")},
        {QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("Español"), QStringLiteral("Spanish")},
        {QStringLiteral("Deutsch"), QStringLiteral("German")},
        {QStringLiteral("Français"), QStringLiteral("French")},
        {QStringLiteral("Türkçe"), QStringLiteral("Turkish")},
        {QStringLiteral("Українська"), QStringLiteral("Ukrainian")},
        {QStringLiteral("العربية"), QStringLiteral("Arabic")},
    };
    return list;
}

LanguageScreen::LanguageScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Язык"), parent) {
    setObjectName(QStringLiteral("languageScreen"));
    setColumnMargins(16, 4, 40);
    auto* card = new SectionCard;
    for (const Language& language : languages()) {
        const QString own = language.own;
        auto* row = new LanguageRow(language, [this, own] { mark(own); });
        m_rows << row;
        card->addRow(row);
    }
    add(card);
    column()->addStretch(1);
    mark(m_marked);
}

void LanguageScreen::mark(const QString& own) {
    // Only this screen shows the mark: it is not stored, not sent, and changes no text.
    m_marked = own;
    for (LanguageRow* row : std::as_const(m_rows))
        row->setMarked(row->own() == own);
}
