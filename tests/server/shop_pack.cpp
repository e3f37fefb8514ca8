/*
 * Reads a shop pack, a zip with shop.json and the files it names, into the demo data, and works
 * out the sale state of a single record. The import goes in two passes: the first reads the
 * archive and gathers records and files in a Plan, the second stores the files and then the
 * records that point at them. The data stays untouched until the second pass, so a new check
 * belongs in the first. The sale state depends on the record, the sold-out flag and the current
 * time, with nothing kept between calls.
 */
#include "shop_pack.h"

#include "pack_zip.h"
#include "routes.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

// Qt reads an ISO time without a zone as local time, so a Z is added first: "2030-01-05T12:00:00"
// gets one, "2030-01-05T12:00:00+03:00" stays as it is. A date alone has no T and is passed on
// unchanged. Empty or unreadable text gives an invalid time, which consoleStatus takes as no
// limit.
QDateTime serverTime(const QJsonValue& value) {
    QString text = value.toString().trimmed();
    if (text.isEmpty()) return {};
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    if (text.contains(QLatin1Char('T')) && !zone.match(text).hasMatch()) text += QLatin1Char('Z');
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// Goes by the ending alone, in either case, so "CLIP.MP4" counts as a video; the bytes are not
// looked at.
bool isVideoName(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(".mp4") || lower.endsWith(".webm") || lower.endsWith(".mov");
}

// The kinds an imported item may have; the comparison is exact, so "Frame" is refused.
const QStringList& itemKinds() {
    static const QStringList kinds{"cover", "frame", "effect", "wallpaper"};
    return kinds;
}

// What the checks of the pack decided, applied only when all of them passed.
struct Plan {
    // Records as the pack wrote them, still with their pack paths and untrimmed ids; the second
    // pass of import works on copies.
    QList<QJsonObject> items, collections, gifts;
    QHash<QString, QByteArray> files; // pack path -> bytes, for the files the lists use
};

} // namespace

namespace shoppack {

QString consoleStatus(const QJsonObject& record, bool soldOut) {
    // Only an explicit false switches a record off; one with no "active" key counts as on.
    if (record.value("active") == QJsonValue(false)) return QStringLiteral("off");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime from = serverTime(record.value("sale_from"));
    const QDateTime until = serverTime(record.value("sale_until"));
    // Tested before the end and the sold-out flag, so a sold-out record whose sale is yet to start
    // is "soon". Both limits fall on the later state: at exactly sale_from the sale is on, at
    // exactly sale_until it is over.
    if (from.isValid() && from > now) return QStringLiteral("soon");
    if ((until.isValid() && until <= now) || soldOut) return QStringLiteral("ended");
    return QStringLiteral("on_sale");
}

QByteArray stillPicture(const QColor& color) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::optional<QJsonObject> import(DemoData& data, const QByteArray& archive, QString* fault) {
    // The caller must pass a real pointer for the fault, as it is written without a test. After a
    // successful import it holds whatever it held before.
    const auto fail = [fault](const QString& text) {
        *fault = text;
        return std::nullopt;
    };
    QString zipFault;
    const std::optional<QList<packzip::Entry>> entries = packzip::read(archive, &zipFault);
    if (!entries) return fail(zipFault);
    QHash<QString, QByteArray> files;
    // Should two entries share a name, the later one replaces the earlier.
    for (const packzip::Entry& entry : *entries)
        files.insert(entry.name, entry.data);
    if (!files.contains("shop.json")) return fail(QStringLiteral("В архиве нет shop.json"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(files.value("shop.json"), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("shop.json не читается: нужен JSON-объект"));
    const QJsonObject pack = document.object();

    Plan plan;
    // A list of maps under the key; nothing and the reason when it is something else.
    const auto listOf = [&pack, fault](const char* key, QList<QJsonObject>& out) {
        // A missing or null list is the same as an empty one, so a pack may bring only gifts, for
        // example.
        const QJsonValue value = pack.value(key);
        if (value.isUndefined() || value.isNull()) return true;
        if (!value.isArray()) {
            *fault = QStringLiteral("shop.json: «%1» должен быть списком").arg(key);
            return false;
        }
        const QJsonArray list = value.toArray();
        for (int i = 0; i < list.size(); ++i) {
            if (!list.at(i).isObject()) {
                *fault = QStringLiteral("shop.json: %1[%2] — не объект").arg(key).arg(i);
                return false;
            }
            out.append(list.at(i).toObject());
        }
        return true;
    };
    // The first list at fault stops the chain, so its message is not overwritten by a later one.
    if (!listOf("collections", plan.collections) || !listOf("items", plan.items) ||
        !listOf("gifts", plan.gifts))
        return std::nullopt;
    // A file the pack names must be in the archive.
    const auto fileOf = [&files, &plan, fault](const QJsonObject& record, const char* key) {
        // An absent path, or a value that is not a string, reads as empty and means the record has
        // no such file.
        const QString path = record.value(key).toString();
        if (path.isEmpty()) return true;
        if (!files.contains(path)) {
            *fault = QStringLiteral("shop.json: в архиве нет файла %1").arg(path);
            return false;
        }
        // Keyed by path, so a picture named by several records is stored once and they share its
        // address. Files the lists never name are left out of the data.
        plan.files.insert(path, files.value(path));
        return true;
    };
    // Starts with the collections already in the shop and grows by those of the pack. That is why
    // collections are checked before items: an item may belong to either sort.
    QSet<QString> collectionIds;
    for (const QJsonObject& collection : std::as_const(data.shopCollections))
        collectionIds.insert(collection.value("id").toString());
    for (int i = 0; i < plan.collections.size(); ++i) {
        const QJsonObject& collection = plan.collections.at(i);
        if (collection.value("id").toString().trimmed().isEmpty())
            return fail(QStringLiteral("shop.json: collections[%1] без id").arg(i));
        if (collection.value("title").toString().trimmed().isEmpty())
            return fail(QStringLiteral("shop.json: collections[%1] без названия").arg(i));
        if (!fileOf(collection, "banner")) return std::nullopt;
        collectionIds.insert(collection.value("id").toString().trimmed());
    }
    for (int i = 0; i < plan.items.size(); ++i) {
        const QJsonObject& item = plan.items.at(i);
        if (item.value("title").toString().trimmed().isEmpty())
            return fail(QStringLiteral("shop.json: items[%1] без названия").arg(i));
        const QString kind = item.value("kind").toString();
        if (!itemKinds().contains(kind))
            return fail(QStringLiteral("shop.json: items[%1] — неизвестный вид «%2»").arg(i).arg(kind));
        const QString collection = item.value("collection").toString();
        if (!collection.isEmpty() && !collectionIds.contains(collection))
            return fail(QStringLiteral("shop.json: items[%1] — нет коллекции %2").arg(i).arg(collection));
        // fileOf has already written the reason, so there is no message to add here.
        if (!fileOf(item, "media") || !fileOf(item, "preview")) return std::nullopt;
    }
    for (int i = 0; i < plan.gifts.size(); ++i) {
        const QJsonObject& gift = plan.gifts.at(i);
        if (gift.value("id").toString().trimmed().isEmpty())
            return fail(QStringLiteral("shop.json: gifts[%1] без id").arg(i));
        if (gift.value("title").toString().trimmed().isEmpty())
            return fail(QStringLiteral("shop.json: gifts[%1] без названия").arg(i));
        // A price that is missing or written as text, such as "50", fails the first test; 0 is
        // allowed.
        if (!gift.value("price").isDouble() || gift.value("price").toInt() < 0)
            return fail(QStringLiteral("shop.json: gifts[%1] — цена должна быть числом от 0").arg(i));
        if (!fileOf(gift, "image")) return std::nullopt;
    }

    // Every check passed: from here nothing fails.
    QHash<QString, QString> urls;
    // Files go in before the records because the records need the addresses storeMedia answers. It
    // is given only the last part of the path, "cat.png" for "img/cat.png", while urls keeps the
    // full path as the key.
    for (auto it = plan.files.cbegin(); it != plan.files.cend(); ++it)
        urls.insert(it.key(), routes::storeMedia(data, it.key().section(QLatin1Char('/'), -1), it.value()));
    // A record with a known id is replaced whole, in its old place in the list; fields the new one
    // lacks are not carried over. An unknown id goes to the end. The ids must be trimmed before
    // this, or " a" and "a" would become two records.
    const auto upsert = [](QList<QJsonObject>& list, const QJsonObject& record) {
        for (QJsonObject& stored : list) {
            if (stored.value("id") == record.value("id")) {
                stored = record;
                return;
            }
        }
        list.append(record);
    };
    for (QJsonObject collection : std::as_const(plan.collections)) {
        collection["id"] = collection.value("id").toString().trimmed();
        // take() also removes the pack path from the record, so the data holds only the address of
        // the stored file.
        const QString banner = collection.take("banner").toString();
        if (!banner.isEmpty()) {
            collection["banner_url"] = urls.value(banner);
            collection["banner_kind"] = isVideoName(banner) ? "video" : "image";
        }
        upsert(data.shopCollections, collection);
    }
    for (QJsonObject item : std::as_const(plan.items)) {
        const QString id = item.value("id").toString().trimmed();
        // Items, unlike collections and gifts, may come without an id and then get a new one here.
        item["id"] = id.isEmpty() ? data.newId(QStringLiteral("i")) : id;
        const QString media = item.take("media").toString();
        const QString preview = item.take("preview").toString();
        if (!media.isEmpty()) {
            item["media_url"] = urls.value(media);
            item["media_kind"] = isVideoName(media) ? "video" : "image";
        }
        if (!preview.isEmpty()) item["preview_url"] = urls.value(preview);
        // Filled in only when the pack is silent, so a pack can bring its own sales figure.
        if (!item.contains("sold")) item["sold"] = 0;
        upsert(data.shopItems, item);
    }
    for (QJsonObject gift : std::as_const(plan.gifts)) {
        gift["id"] = gift.value("id").toString().trimmed();
        const QString image = gift.take("image").toString();
        if (!image.isEmpty()) gift["image_url"] = urls.value(image);
        if (!gift.contains("active")) gift["active"] = true;
        upsert(data.giftCatalogue, gift);
    }
    // Counts the records in the pack, whether they were added or replaced stored ones.
    return QJsonObject{
        {"items", plan.items.size()}, {"collections", plan.collections.size()}, {"gifts", plan.gifts.size()}};
}

} // namespace shoppack
