// The small zip reader behind the shop pack import (stored and deflated entries) and the writer tests use
// to make packs (stored entries only).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace packzip {

struct Entry {
    QString name;
    QByteArray data;
};

// The files of the archive in its own order (folders left out), or nothing with the reason in `fault`
// (Russian, as the server's answer says it).
std::optional<QList<Entry>> read(const QByteArray& archive, QString* fault);

// An archive holding the entries uncompressed.
QByteArray writeStored(const QList<Entry>& entries);

} // namespace packzip
