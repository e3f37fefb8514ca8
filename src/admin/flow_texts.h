// Texts the account pages share: the console's date of a server time.
#pragma once

#include <QJsonValue>
#include <QString>

// "05.03.2025 09:07" in local time; empty for an absent or unreadable time.
QString flowDate(const QJsonValue& value);
