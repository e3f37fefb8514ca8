/*
 * Turns a zip archive held in memory into a list of entries and back. Reading starts from the end:
 * the end record tells where the central directory is and how many records it has, each of those
 * gives sizes, a checksum and the place of a local header, and the file bytes follow that header.
 * Writing goes the other way and collects the directory in a second buffer while the files go out.
 * Both sides share the signatures and the field order, so a change to one layout has to be matched
 * in the other.
 */
#include "pack_zip.h"

#include <QtEndian>
#include <zlib.h>

namespace {

constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kEnd = 0x06054b50;
constexpr qsizetype kEndSize = 22;

// Neither this nor u32 checks bounds: the caller must first make sure that the two or four bytes
// lie inside the archive.
quint16 u16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}
quint32 u32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Negative window bits select raw deflate, the form zip uses, without a zlib header. The output
// buffer has the announced size, so a single Z_FINISH call has to reach the end of the stream; a
// stream that is longer or shorter than `size` gives nothing.
std::optional<QByteArray> inflateRaw(const QByteArray& packed, qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.total_out == uLong(size);
    inflateEnd(&stream);
    if (!whole) return std::nullopt;
    return out;
}

void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

namespace packzip {

// All or nothing: one bad entry rejects the whole archive. An archive without files gives an empty
// list, which is not the same as a failure, and `fault` is written only on failure.
std::optional<QList<Entry>> read(const QByteArray& archive, QString* fault) {
    const auto fail = [fault](const QString& text) {
        if (fault) *fault = text;
        return std::nullopt;
    };
    const QString unreadable = QStringLiteral("Архив не читается: это не zip");
    if (archive.size() < kEndSize) return fail(unreadable);
    // The end record sits in the last 64 KiB (a comment may follow it).
    qsizetype end = -1;
    // Searches backwards from the last place where the record fits. With a 10-byte comment in a
    // 110-byte archive it tries 88 first and finds the record at 78.
    for (qsizetype at = archive.size() - kEndSize; at >= 0 && at >= archive.size() - kEndSize - 0xFFFF;
         --at) {
        if (u32(archive, at) == kEnd) {
            end = at;
            break;
        }
    }
    if (end < 0) return fail(unreadable);
    const int count = u16(archive, end + 10);
    qsizetype at = u32(archive, end + 16);
    QList<Entry> entries;
    for (int i = 0; i < count; ++i) {
        // The fixed part of a directory record is 46 bytes. The size test must come first, because
        // u32 would otherwise read past the end.
        if (at + 46 > archive.size() || u32(archive, at) != kCentralHeader) return fail(unreadable);
        const quint16 flags = u16(archive, at + 8);
        const quint16 method = u16(archive, at + 10);
        const quint32 crc = u32(archive, at + 16);
        // Sizes and checksum come from the directory, since a local header may hold zeros when its
        // writer streamed the data.
        const qsizetype packedSize = u32(archive, at + 20);
        const qsizetype size = u32(archive, at + 24);
        const int nameLength = u16(archive, at + 28);
        const int extraLength = u16(archive, at + 30);
        const int commentLength = u16(archive, at + 32);
        const qsizetype local = u32(archive, at + 42);
        if (at + 46 + nameLength > archive.size()) return fail(unreadable);
        const QString name = QString::fromUtf8(archive.mid(at + 46, nameLength));
        // Moves on before the folder check, so that `continue` lands on the next record. The extra
        // field and comment are covered by the bounds test of the next pass.
        at += 46 + nameLength + extraLength + commentLength;
        if (name.endsWith(QLatin1Char('/'))) continue;
        if (flags & 1) return fail(QStringLiteral("Архив не читается: файл %1 зашифрован").arg(name));
        if (local + 30 > archive.size() || u32(archive, local) != kLocalHeader) return fail(unreadable);
        // The name and extra lengths are read again here because the local extra field may differ
        // in length from the one in the directory.
        const qsizetype data = local + 30 + u16(archive, local + 26) + u16(archive, local + 28);
        if (data + packedSize > archive.size()) return fail(unreadable);
        const QByteArray packed = archive.mid(data, packedSize);
        std::optional<QByteArray> bytes;
        if (method == 0)
            bytes = packed;
        else if (method == 8)
            bytes = inflateRaw(packed, size);
        else
            return fail(QStringLiteral("Архив не читается: файл %1 сжат неизвестным способом").arg(name));
        // For stored entries this is the first comparison of the real length with the announced
        // one.
        if (!bytes || bytes->size() != size ||
            crc32(0, reinterpret_cast<const Bytef*>(bytes->constData()), uInt(bytes->size())) != crc)
            return fail(QStringLiteral("Архив повреждён: файл %1").arg(name));
        entries.append({name, *bytes});
    }
    return entries;
}

QByteArray writeStored(const QList<Entry>& entries) {
    QByteArray out, central;
    for (const Entry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint32 crc =
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size()));
        // Taken before the header is appended, as the directory must point at the header's first
        // byte. After a first file "a.txt" of 3 bytes the next offset is 30 + 5 + 3 = 38.
        const quint32 offset = quint32(out.size());
        put32(out, kLocalHeader);
        put16(out, 20);
        put16(out, 0x0800); // names in UTF-8
        put16(out, 0);
        put32(out, 0); // time and date
        put32(out, crc);
        put32(out, quint32(entry.data.size()));
        put32(out, quint32(entry.data.size()));
        put16(out, quint16(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(entry.data);

        put32(central, kCentralHeader);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 0);
        put32(central, 0);
        put32(central, crc);
        put32(central, quint32(entry.data.size()));
        put32(central, quint32(entry.data.size()));
        put16(central, quint16(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.append(name);
    }
    const quint32 centralAt = quint32(out.size());
    out.append(central);
    put32(out, kEnd);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

} // namespace packzip
