/*
 * Turns a server time into display text, or nothing when it cannot be read.
 */
#include "admin/flow_texts.h"

#include "core/api.h"

QString flowDate(const QJsonValue& value) {
    const std::optional<QDateTime> at = parseServerTime(value);
    if (!at || !at->isValid()) return {};
    return at->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}
