// Texts a hostile server sends where a name or a line belongs, and the checks that a screen kept only a
// bounded copy of them: on its labels and in the files it writes.
#pragma once

#include "core/api.h"
#include "core/io/cache_store.h"
#include "core/io/prefs_store.h"
#include "core/text_bounds.h"
#include "text_makers.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTest>

namespace hostile {

// The rows of a table with a "text" column: every text longer than any bound but a body's.
inline void addTextRows() {
    QTest::addColumn<QString>("text");
    QTest::newRow("5 MiB of words") << repeated(QStringLiteral("слово "), 5 * 1024 * 1024);
    QTest::newRow("a 100 000-letter word") << QString(100'000, QChar(u'ж'));
    QTest::newRow("emoji only") << repeated(QStringLiteral("😀"), 20'000);
    QTest::newRow("combining marks") << QStringLiteral("a") + QString(100'000, QChar(0x0301));
}

// `shown` is a bounded copy of `text`: at most `limit` units, the text's own start, and "…" when cut.
inline bool boundedFrom(const QString& shown, const QString& text, qsizetype limit) {
    if (shown.isEmpty() || shown.size() > limit) return false;
    if (shown == text) return true;
    return shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1));
}

// Whether a reply carrying `copies` of `text` is past what the client reads at all: the screen then shows
// its error state rather than bounded texts.
inline const QString kTooLargeText = QStringLiteral("Сервер прислал слишком большой ответ");
inline bool overReplyLimit(const QString& text, int copies) {
    return qint64(text.toUtf8().size()) * copies > Api::kMaxReplyBytes;
}

// The start of `text` that no bounded copy of a name or a line holds, in the bytes a store writes.
inline QByteArray wholeMark(const QString& text) {
    qsizetype length = textbounds::kPreview + 1;
    if (text.at(length - 1).isHighSurrogate()) ++length;
    return text.left(length).toUtf8();
}

// The application's own files holding `mark`, once the stores have written what they hold.
inline QStringList filesHolding(const QByteArray& mark) {
    PrefsStore::instance().flush();
    CacheStore::instance().flush();
    QStringList hits;
    for (auto location : {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation,
                          QStandardPaths::CacheLocation, QStandardPaths::GenericConfigLocation}) {
        QDirIterator it(QStandardPaths::writableLocation(location), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.size() < 50'000'000 && file.open(QIODevice::ReadOnly) && file.readAll().contains(mark))
                hits << file.fileName();
        }
    }
    return hits;
}

} // namespace hostile
