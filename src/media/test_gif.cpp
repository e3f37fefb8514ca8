/*
 * Builds a GIF byte by byte in memory: header, colour table, loop extension, then for each frame a
 * control block, an image descriptor and the pixel data. CodeWriter packs the pixel codes into
 * bits and cuts them into length-prefixed blocks. The frames share one diagonal stripe pattern,
 * moved on by half a stripe each time.
 */
#include "media/test_gif.h"

#include <QList>

namespace {

// GIF stores 16-bit numbers low byte first: 300 becomes 0x2C, 0x01.
void put16(QByteArray& out, int value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// LZW codes written least significant bit first, cut into sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    void write(int code, int bits) {
        // New bits go above those still waiting, at most 7 between calls.
        m_buffer |= quint32(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_bytes.append(char(m_buffer & 0xFF));
            m_buffer >>= 8;
            m_count -= 8;
        }
    }
    QByteArray blocks() {
        // The last code may end inside a byte; its unused high bits stay zero.
        if (m_count > 0) m_bytes.append(char(m_buffer & 0xFF));
        QByteArray out;
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const QByteArray part = m_bytes.mid(at, 255);
            out.append(char(part.size()));
            out.append(part);
        }
        // A block of length zero ends the image data.
        out.append('\0');
        return out;
    }

private:
    QByteArray m_bytes;
    quint32 m_buffer = 0;
    int m_count = 0;
};

} // namespace

QByteArray makeAnimatedGif(int width, int height, int frames, QColor first, QColor second) {
    width = qBound(1, width, 4096);
    height = qBound(1, height, 4096);
    frames = qMax(1, frames);
    QByteArray out("GIF89a");
    put16(out, width);
    put16(out, height);
    out.append(char(0x91)); // a global table of 4 colours, 2 bits each
    out.append('\0');
    out.append('\0');
    const QList<QColor> table{QColor(0x20, 0x20, 0x28), first, second, Qt::white};
    for (const QColor& c : table) {
        out.append(char(c.red()));
        out.append(char(c.green()));
        out.append(char(c.blue()));
    }
    // Loop for ever.
    out.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    // Colour codes are 0 to 3, clear is 4 and end is 5, so codes start 3 bits wide.
    constexpr int kMinCodeSize = 2;
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    constexpr int kBits = kMinCodeSize + 1;
    for (int f = 0; f < frames; ++f) {
        out.append(QByteArray("\x21\xF9\x04\x00", 4));
        put16(out, 10); // 1/10 s
        out.append('\0');
        out.append('\0');
        out.append(char(0x2C));
        put16(out, 0);
        put16(out, 0);
        put16(out, width);
        put16(out, height);
        out.append('\0');
        out.append(char(kMinCodeSize));
        // Uncompressed LZW: a clear code before every two pixels keeps the code width fixed.
        CodeWriter codes;
        const int stripe = qMax(2, width / 6);
        int written = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (written % 2 == 0) codes.write(kClear, kBits);
                // With width 60 a stripe is 10 pixels: row 0 of frame 0 has the first colour at x
                // 0 to 9 and the second at 10 to 19; frame 1 moves this left by 5.
                const int shifted = x + y / 2 + f * stripe / 2;
                codes.write(1 + (shifted / stripe) % 2, kBits);
                ++written;
            }
        }
        codes.write(kEnd, kBits);
        out.append(codes.blocks());
    }
    out.append(char(0x3B));
    return out;
}
