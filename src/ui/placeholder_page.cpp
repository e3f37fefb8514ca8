/*
 * Centres a title and subtitle between two stretches and styles them from the current theme. The
 * constructor creates both labels before it calls themeChanged(), which uses them and can run
 * again later to restyle the same two.
 */
#include "ui/placeholder_page.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& title, const QString& subtitle, QWidget* parent)
    : Page(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    for (QLabel* l : {m_title, m_subtitle}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    // A hidden label takes no room in the layout, so without a subtitle the title is centred
    // alone.
    m_subtitle->setVisible(!subtitle.isEmpty());
    layout->addStretch();
    // Called here because a virtual call made in the base constructor would not reach this
    // override.
    themeChanged();
}

void PlaceholderPage::themeChanged() {
    const Theme& t = Theme::current();
    auto apply = [](QLabel* label, const TextStyle& style) {
        label->setFont(style.font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, style.color);
        label->setPalette(pal);
    };
    apply(m_title, appFont({.color = t.onSurface, .fontSize = 28, .fontWeight = 800}));
    apply(m_subtitle, appFont({.color = subtleText(t), .fontSize = 15}));
}
