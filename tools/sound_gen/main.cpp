// Draws the five call sounds as small WAV files (8 kHz, mono, 16-bit): ring, ringback, busy, connect, end.
// Usage: sound-gen <output folder>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Used for the samples and for the header, so pitch and length stay right if it changes. The fade
// in render() counts 80 samples, which is 10 ms at this rate alone.
constexpr int kRate = 8000;

struct Tone {
    std::vector<double> hz; // mixed frequencies; empty: silence
    double seconds;
};

// Joins the parts into one run of samples. Each part restarts its sine at phase zero, and a part
// without frequencies still adds its full count of zeros.
std::vector<int16_t> render(const std::vector<Tone>& parts) {
    std::vector<int16_t> samples;
    for (const Tone& part : parts) {
        const int count = int(part.seconds * kRate);
        for (int i = 0; i < count; ++i) {
            double value = 0;
            for (double hz : part.hz)
                value += std::sin(2 * M_PI * hz * i / kRate) / double(part.hz.size());
            // 10 ms fades keep the edges from clicking.
            const double edge = std::min({1.0, i / 80.0, (count - i) / 80.0});
            // Dividing by the number of frequencies keeps the mix within -1 to 1, so the largest
            // sample is 0.6 * 32767, about 19660, and the cast cannot overflow.
            samples.push_back(int16_t(value * edge * 0.6 * 32767));
        }
    }
    return samples;
}

// Writes the low byte first on any host, as WAV requires: 8000 (0x1F40) becomes 40 1F 00 00.
void put32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}
void put16(QByteArray& out, uint16_t v) {
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

bool writeWav(const QString& path, const std::vector<int16_t>& samples) {
    QByteArray out("RIFF");
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36.
    put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace

int main(int argc, char** argv) {
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // A failed file clears the flag but the others are still written. The folder is not created
    // here, so a missing one makes the open fail.
    bool ok = true;
    ok &= writeWav(dir.filePath("ring.wav"),
                   render({{{440, 480}, 1.0}, {{}, 0.2}, {{440, 480}, 1.0}, {{}, 1.8}}));
    ok &= writeWav(dir.filePath("ringback.wav"), render({{{425}, 1.0}, {{}, 3.0}}));
    ok &= writeWav(dir.filePath("busy.wav"),
                   render({{{425}, 0.35}, {{}, 0.35}, {{425}, 0.35}, {{}, 0.35}, {{425}, 0.35}}));
    ok &= writeWav(dir.filePath("connect.wav"), render({{{660}, 0.08}, {{880}, 0.12}}));
    ok &= writeWav(dir.filePath("end.wav"), render({{{880}, 0.1}, {{660}, 0.1}, {{440}, 0.2}}));
    return ok ? 0 : 1;
}
