// Small pieces of the voice note, time capsule and message effect subsystem that the conversation uses.
// The effect player is a stand-in for now: it only remembers what it was asked to play.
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

// Plays the full-screen effect; for now it records the request (ids of the table only).
void playEffect(const std::optional<QString>& id);
const QStringList& playedEffectsForTests();
void clearPlayedEffectsForTests();

// "5 марта 2031, 09:05"
QString _capsuleDate(const QDateTime& time);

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
