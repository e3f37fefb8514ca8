#include "core/update_offer.h"

#include "core/record_readers.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace {

// Only web addresses leave the client; anything else (file:, custom schemes) counts as no address.
QUrl releaseWebAddress(const QJsonValue& value) {
    const QUrl url(records::textOf(value).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) return {};
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return url;
}

qint64 releaseBuildOf(const QJsonValue& value) {
    if (!value.isDouble()) return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number)) return 0;
    return qint64(std::clamp(std::trunc(number), -9.0e15, 9.0e15));
}

} // namespace

UpdateOffer UpdateOffer::fromEntry(const QJsonObject& entry) {
    UpdateOffer offer;
    offer.build = releaseBuildOf(entry.value(QLatin1String("build")));
    offer.mandatory = entry.value(QLatin1String("mandatory")) == QJsonValue(true);
    offer.directUrl = releaseWebAddress(entry.value(QLatin1String("url_direct")));
    offer.messengerUrl = releaseWebAddress(entry.value(QLatin1String("url_telegram")));
    offer.notes = records::textOf(entry.value(QLatin1String("notes")));
    offer.version = records::textOf(entry.value(QLatin1String("version")));
    return offer;
}
