#include "core/cache.h"
#include "core/chat_record.h"
#include "core/io/cache_store.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "core/user_record.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using testsupport::await;

namespace {

constexpr QChar kEllipsis(0x2026);

void addSizes() {
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("20 000") << qsizetype(20'000);
    QTest::newRow("200 000") << qsizetype(200'000);
    QTest::newRow("5 MiB") << qsizetype(5 * 1024 * 1024);
}

QString huge(qsizetype length) {
    return QString(length, QChar(u'ж'));
}

} // namespace

// Texts from the server are bounded where they are read: names and titles, previews, and what is cached.
class TextBoundsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "Привет" << 6 << "Привет";
        QTest::newRow("empty") << "" << 4 << "";
        QTest::newRow("one over") << "Привет!" << 6 << "Приве…";
        // "😀" is two units: the cut keeps the pair whole or leaves it out.
        QTest::newRow("pair would be split") << "ab😀cd" << 4 << "ab…";
        QTest::newRow("pair just fits") << "ab😀cd" << 5 << "ab😀…";
        // Graphemes stay whole: a letter with its accent, a flag of two regional indicators.
        QTest::newRow("accent kept with its letter") << QString::fromUtf8("abce\u0301f") << 5 << "abc…";
        QTest::newRow("flag kept whole") << QString::fromUtf8("ab🇷🇺cd") << 5 << "ab…";
        // One letter under a thousand marks is cut inside rather than emptied.
        QTest::newRow("endless cluster") << (QStringLiteral("a") + QString(1000, QChar(0x0301))) << 9
                                         << (QStringLiteral("a") + QString(7, QChar(0x0301)) + "…");
        QTest::newRow("limit one") << "abc" << 1 << "…";
        QTest::newRow("limit zero") << "abc" << 0 << "";
    }
    void cut() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        const QString cut = textbounds::bounded(text, limit);
        QCOMPARE(cut, expected);
        QVERIFY(cut.size() <= limit);
        QVERIFY(cut.isEmpty() || !cut.back().isHighSurrogate());
    }

    // A chat of hostile sizes reads bounded: title and handle as names, the preview and the description
    // as previews; an address too long to load reads as none.
    void chatRecord_data() { addSizes(); }
    void chatRecord() {
        QFETCH(qsizetype, length);
        const QString text = huge(length);
        const ChatRecord chat(QJsonObject{{"id", "c1"},
                                          {"type", "group"},
                                          {"title", text},
                                          {"handle", text},
                                          {"description", text},
                                          {"last_message", text},
                                          {"last_sender", text},
                                          {"avatar_url", text},
                                          {"unread_count", 3}});
        QCOMPARE(chat.title().size(), textbounds::kName);
        QCOMPARE(chat.displayTitle().size(), textbounds::kName);
        QVERIFY(chat.title().endsWith(kEllipsis));
        QCOMPARE(chat.handle().size(), textbounds::kName);
        QCOMPARE(chat.lastSender().size(), textbounds::kName);
        QCOMPARE(chat.lastMessagePreview().size(), textbounds::kPreview);
        QCOMPARE(chat.description().size(), textbounds::kPreview);
        QCOMPARE(chat.avatarUrl(), QString());
        QCOMPARE(chat.unreadCount(), 3);
        // The record's own map is what the screens and the cache take on.
        const QByteArray json = QJsonDocument(chat.json()).toJson(QJsonDocument::Compact);
        QVERIFY2(json.size() < 8 * 1024, QByteArray::number(json.size()));
    }

    // A user and a saved account: names bounded, tokens whole.
    void userRecords_data() { addSizes(); }
    void userRecords() {
        QFETCH(qsizetype, length);
        const QString text = huge(length);
        const UserRecord user(QJsonObject{{"id", "u1"}, {"display_name", text}, {"bio", text}});
        QCOMPARE(user.text(QLatin1StringView("display_name"))->size(), textbounds::kName);
        QCOMPARE(user.text(QLatin1StringView("bio"))->size(), textbounds::kPreview);
        QCOMPARE(records::nameOf(QJsonObject{{"display_name", text}}).size(), textbounds::kName);
        QCOMPARE(records::nameOf(QJsonObject{{"username", text}}).size(), textbounds::kName);

        const QString token = QString(600, QChar(u't'));
        const QJsonObject made =
            AccountEntry::make("u1", token, token, text, text, QStringLiteral("/media/") + text, text, false);
        const QByteArray json = QJsonDocument(made).toJson(QJsonDocument::Compact);
        QVERIFY2(json.size() < 8 * 1024, QByteArray::number(json.size()));
        const AccountEntry entry(QJsonObject{{"id", "u1"}, {"token", token}, {"display_name", text}});
        QCOMPARE(entry.displayName().size(), textbounds::kName);
        QCOMPARE(entry.token(), token);
        QCOMPARE(AccountEntry(made).refresh(), token);
        QCOMPARE(AccountEntry(made).avatarUrl(), std::nullopt);
    }

    // What the cache keeps of chats and messages is bounded the same way; a message keeps the start of
    // its text up to a message's bound.
    void cachedRecords_data() { addSizes(); }
    void cachedRecords() {
        QFETCH(qsizetype, length);
        testsupport::resetStores();
        Cache::setAccountKey(QStringLiteral("u1"));
        const QString text = huge(length);
        await(
            Cache::saveChats(QJsonArray{QJsonObject{{"id", "c1"}, {"title", text}, {"last_message", text}}}));
        await(Cache::saveMessages("c1",
                                  QJsonArray{QJsonObject{{"id", "m1"}, {"text", text}, {"sender_name", text}},
                                             QJsonObject{{"id", "m2"}, {"text", QStringLiteral("Привет")}}}));
        const qsizetype chatsStored =
            CacheStore::instance().text(Cache::chatsKey()).value_or(QString()).size();
        QVERIFY2(chatsStored > 0 && chatsStored < 8 * 1024, qPrintable(QString::number(chatsStored)));
        const qsizetype messagesStored =
            CacheStore::instance().text(Cache::messagesKey("c1")).value_or(QString()).size();
        QVERIFY2(messagesStored > 0 && messagesStored < textbounds::kMessage + 8 * 1024,
                 qPrintable(QString::number(messagesStored)));

        const QJsonArray chats = *await(Cache::loadChats());
        QCOMPARE(ChatRecord(chats.at(0).toObject()).title().size(), textbounds::kName);
        const QJsonArray messages = *await(Cache::loadMessages("c1"));
        QCOMPARE(messages.size(), 2);
        const QString cachedText = messages.at(0).toObject().value("text").toString();
        QCOMPARE(cachedText.size(), textbounds::kMessage);
        QVERIFY(cachedText.endsWith(kEllipsis));
        QCOMPARE(messages.at(0).toObject().value("sender_name").toString().size(), textbounds::kName);
        QCOMPARE(messages.at(1).toObject().value("text").toString(), QStringLiteral("Привет"));
    }
};

QUORVANE_TEST(TextBoundsTest)
#include "text_bounds_test.moc"
