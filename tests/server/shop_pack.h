// The console's shop catalogue on the server side: the sale state the console shows, the shop pack import
// and a large generated catalogue for the console's long-list checks.
#pragma once

#include "demo_data.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace shoppack {

// "off" (switched off), "soon" (its sale starts later), "ended" (its sale ended or it sold out) or
// "on_sale". A time without a zone is UTC.
QString consoleStatus(const QJsonObject& record, bool soldOut = false);

// Imports a pack into the data: all of it, or on any fault nothing, with the reason in `fault`. Answers
// the numbers imported: {items, collections, gifts}.
std::optional<QJsonObject> import(DemoData& data, const QByteArray& archive, QString* fault);

// A small PNG of one colour: the still the server makes for a video.
QByteArray stillPicture(const QColor& color);

} // namespace shoppack
