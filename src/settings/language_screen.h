// "Язык": eight languages to mark one of. The client speaks Russian only: the mark is neither stored nor
// sent, and every opening starts on "Русский".
#pragma once

#include "ui/section_page.h"

#include <QList>
#include <QString>

class LanguageRow;

class LanguageScreen : public SectionPage {
    Q_OBJECT
public:
    struct Language {
        QString own;
        QString english;
    };
    static const QList<Language>& languages();

    explicit LanguageScreen(QWidget* parent = nullptr);

    QString marked() const { return m_marked; }
    void mark(const QString& own);

private:
    QString m_marked = QStringLiteral("Русский");
    QList<LanguageRow*> m_rows;
};
