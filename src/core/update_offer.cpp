/*
 * Turns one JSON entry into an UpdateOffer field by field; an address that releaseWebAddress turns
 * down leaves its url empty, and the remaining fields are still read.
 */
#include "core/update_offer.h"

#include "core/record_readers.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace {

// Only web addresses leave the client; anything else (file:, custom schemes) counts as no address.
QUrl releaseWebAddress(const QJsonValue& value) {
    const std::optional<QString> text = records::linkOf(value);
    if (!text) return {};
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) return {};
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return url;
}

} // namespace

UpdateOffer UpdateOffer::fromEntry(const QJsonObject& entry) {
    UpdateOffer offer;
    offer.build = records::wholeNumberOf(entry.value(QLatin1String("build")));
    // Only the JSON boolean true sets this; 1 or the text "true" leaves it false.
    offer.mandatory = entry.value(QLatin1String("mandatory")) == QJsonValue(true);
    offer.directUrl = releaseWebAddress(entry.value(QLatin1String("url_direct")));
    offer.messengerUrl = releaseWebAddress(entry.value(QLatin1String("url_telegram")));
    offer.notes = records::textOf(entry, "notes", textbounds::kBody);
    offer.version = records::textOf(entry, "version", textbounds::kName);
    return offer;
}
