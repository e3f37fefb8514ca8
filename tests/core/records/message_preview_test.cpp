/*
 * Checks the one-line preview built for a message of each kind listed in the table, and the length
 * limits on long input. The data slot supplies kind, text, file name, extra JSON and ownership;
 * the test slot packs them into MessagePreviewFacts, compares the resulting string, and then uses
 * the same row to check hasKindPreview(). Kinds with their own label hide the raw text, while the
 * others pass it through.
 */
#include "core/message_preview.h"
#include "core/text_bounds.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

class MessagePreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // A marker is needed because an empty string is a case of its own: a name that is present
        // but blank.
        QTest::addColumn<QString>("fileName"); // "-" for none
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("preview");
        QTest::newRow("image") << "image"
                               << "/media/p.png"
                               << "-"
                               << "{}" << false << "📷 Фото";
        QTest::newRow("video") << "video"
                               << "/media/v.mp4"
                               << "-"
                               << "{}" << false << "🎬 Видео";
        QTest::newRow("file named") << "file"
                                    << ""
                                    << "отчёт.pdf"
                                    << "{}" << false << "📎 отчёт.pdf";
        QTest::newRow("file unnamed") << "file"
                                      << ""
                                      << "-"
                                      << "{}" << false << "📎 Файл";
        // A blank name must give the same generic label as a missing one, not a bare icon.
        QTest::newRow("file empty name") << "file"
                                         << ""
                                         << ""
                                         << "{}" << false << "📎 Файл";
        QTest::newRow("voice") << "voice"
                               << "wave:1000:6666666666"
                               << "-"
                               << "{}" << false << "🎤 Голосовое";
        QTest::newRow("round") << "round"
                               << "round:1000"
                               << "-"
                               << "{}" << true << "📹 Видеосообщение";
        // The status "ended" has no wording of its own here, so the direction decides: mine is
        // false, which gives the incoming label.
        QTest::newRow("call incoming") << "call"
                                       << ""
                                       << "-"
                                       << R"({"call":{"status":"ended"}})" << false << "📞 Входящий звонок";
        // Both parts of the call map count: the status selects the missed wording and the video
        // flag turns it into a missed video call.
        QTest::newRow("call missed video")
            << "call"
            << ""
            << "-"
            << R"({"call":{"status":"missed","video":true}})" << false << "📞 Пропущенный видеозвонок";
        // Busy takes precedence over direction; otherwise an own call would read as outgoing, as
        // in the next row.
        QTest::newRow("call busy own") << "call"
                                       << ""
                                       << "-"
                                       << R"({"call":{"status":"busy"}})" << true << "📞 Линия занята";
        QTest::newRow("call without map") << "call"
                                          << ""
                                          << "-"
                                          << "{}" << true << "📞 Исходящий звонок";
        QTest::newRow("location") << "location"
                                  << "55.7,37.6"
                                  << "-"
                                  << "{}" << false << "📍 Геолокация";
        QTest::newRow("contact") << "contact"
                                 << "Борис"
                                 << "-"
                                 << "{}" << false << "👤 Контакт";
        QTest::newRow("gift titled") << "gift"
                                     << ""
                                     << "-"
                                     << R"({"gift":{"title":"Роза"}})" << false << "🎁 Роза";
        // A title that is not a string is treated as missing, so 7 falls back to the generic gift
        // label.
        QTest::newRow("gift untitled") << "gift"
                                       << ""
                                       << "-"
                                       << R"({"gift":{"title":7}})" << false << "🎁 Подарок";
        QTest::newRow("text") << "text"
                              << "Привет"
                              << "-"
                              << "{}" << false << "Привет";
        QTest::newRow("service") << "service"
                                 << "Вера закрепила сообщение"
                                 << "-"
                                 << "{}" << false << "Вера закрепила сообщение";
        // A kind without a label of its own falls back to the message text, and so does an empty
        // kind in the next row.
        QTest::newRow("unknown kind") << "sticker"
                                      << "🙂"
                                      << "-"
                                      << "{}" << false << "🙂";
        QTest::newRow("no kind") << ""
                                 << "текст"
                                 << "-"
                                 << "{}" << false << "текст";
    }
    void everyKind() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, fileName);
        QFETCH(QString, extra);
        QFETCH(bool, mine);
        QFETCH(QString, preview);
        const QJsonObject map = QJsonDocument::fromJson(extra.toUtf8()).object();
        // Initialization is positional, so these values must follow the member order of
        // MessagePreviewFacts. The explicit optional gives both branches of the conditional a
        // common type. A missing "call" or "gift" key yields an empty object, which is how the
        // call row without a map gets its input.
        MessagePreviewFacts facts{kind,
                                  text,
                                  fileName == "-" ? std::nullopt : std::optional<QString>(fileName),
                                  map.value("call").toObject(),
                                  map.value("gift").toObject(),
                                  mine};
        QCOMPARE(messagePreview(facts), preview);
        // The expected flag is derived from the row: a preview that differs from the text means
        // the kind has its own label. A new row for a labelled kind must therefore not use a text
        // equal to its label, or this check would expect false.
        QCOMPARE(hasKindPreview(kind), preview != text);
    }

    void longTextsAreBounded() {
        const QString huge(100'000, QChar(u'ж'));
        // Sizes count UTF-16 units and this letter takes one, so the 100,000-unit input must be
        // cut to exactly kPreview.
        QCOMPARE(messagePreview({.kind = "text", .text = huge}).size(), textbounds::kPreview);
        // The extra 3 covers the prefix: the paperclip is a surrogate pair of 2 units, plus 1 for
        // the space. The limit kName applies to the name alone.
        QVERIFY(messagePreview({.kind = "file", .fileName = huge}).size() <= textbounds::kName + 3);
    }
};

QUORVANE_TEST(MessagePreviewTest)
#include "message_preview_test.moc"
