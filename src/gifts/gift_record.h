// Readers of a gift record that several gift screens share: the catalogue corner, the received date, the
// sender line, the worth, availability, and how a server reply lands in the held record and the balance.
// The record stays the server's map.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// An amount of crystals from a server value: a whole number from 0 up to the exact bound (a real number
// is truncated); nothing for another type, a negative or a huge number.
std::optional<qint64> giftAmount(const QJsonValue& value);
// giftAmount, 0 when the value cannot be read as one.
qint64 giftWhole(const QJsonValue& value);

// The type's sale ends within a day: "ещё N ч" (at least 1); later: "до dd.MM" in local time; none
// without an end, with an unreadable one or one that has passed.
std::optional<QString> giftSaleCorner(const QJsonObject& type,
                                      const QDateTime& now = QDateTime::currentDateTimeUtc());
// The corner of a catalogue tile: the copies left of a limited type ("нет" when sold out), else the
// sale's end.
std::optional<QString> giftTileCorner(const QJsonObject& type,
                                      const QDateTime& now = QDateTime::currentDateTimeUtc());
// `left` given and 0 or less; an absent `left` never counts.
bool giftSoldOut(const QJsonObject& type);

// "dd.MM.yyyy" of a server time in local time; empty when it cannot be read.
QString giftDate(const QJsonValue& serverTime);
// Who gave the copy, as far as the viewer may know.
QString giftSenderLine(const QJsonObject& owned);
// The copy's `value`, else its type's `price`, else 0.
qint64 giftWorth(const QJsonObject& owned);

// A hide or pin reply laid over the held record key by key; keys the reply does not carry stay.
QJsonObject giftMerged(const QJsonObject& held, const QJsonObject& reply);

// The `balance` of a reply made the held balance, without telling the views, and only while the account
// that asked (`askedFor`) is still the one signed in. No balance in the reply leaves it as it was.
void giftTakeBalance(const QString& askedFor, const QJsonObject& reply);
