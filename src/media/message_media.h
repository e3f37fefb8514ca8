// Small pieces of the voice note, time capsule and message effect subsystem that the conversation uses.
#pragma once

#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace media {

// One message effect of the table.
struct Fx {
    QString id;
    QString emoji;
    QString label;
    bool premium = false;
};

const QList<Fx>& effects();
std::optional<Fx> fxOf(const QString& id);

// The effect's run time in seconds; unknown ids run as long as confetti.
double _fxDuration(const QString& id);

// "5 марта 2031, 09:05"
QString _capsuleDate(const QDateTime& time);
// What is left until a capsule opens: "2 д 3 ч", "3 ч 05 мин", "59:07", or "сейчас откроется" once past.
QString _capsuleLeft(qint64 remainingMs);

// A voice note's text: "wave:<ms>:<bars>", each bar a character of kWaveAlphabet standing for index / 31.
inline constexpr QLatin1StringView kWaveAlphabet{"0123456789abcdefghijklmnopqrstuv"};
inline constexpr int kWaveBars = 48;

struct VoiceMeta {
    qint64 ms = 0;
    QList<double> bars; // 0..1; another client may send any number of them
};
using Wave = VoiceMeta;

// The text of a recording: its level samples (normally 0..1) folded into 48 bucket peaks scaled to the
// loudest one (at least 0.05); no bar characters when there are no samples.
QString encodeWave(const QList<double>& samples, qint64 ms);
// Nothing when the text is no wave text; characters outside the alphabet are skipped.
std::optional<VoiceMeta> parseWave(const QString& text);
// 48 heights between 0.12 and 1, the same for the same message id on every run.
QList<double> _fallbackBars(const QString& messageId);
// The length of a "round:<ms>" text; 0 for anything else.
qint64 _roundMs(const QString& text);
// What a waveform draws: more than 48 bars become 48 bucket peaks, bucketed as encodeWave does, so a
// foreign text of thousands of bars neither squeezes the bars to nothing nor costs a frame.
QList<double> displayBars(const QList<double>& bars);

} // namespace media
