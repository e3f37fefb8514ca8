// Small pieces of the voice note, time capsule and message effect subsystem that the conversation uses.
// The effect player is a stand-in for now: it only remembers what it was asked to play.
#pragma once

#include <QDateTime>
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

struct Wave {
    qint64 ms = 0;
    QList<double> bars;
};
// "wave:<ms>:<levels>": each level character is a position in "0123456789abcdefghijklmnopqrstuv" over 31.
std::optional<Wave> parseWave(const QString& text);
// 48 heights between 0.12 and 1, the same for the same message id.
QList<double> _fallbackBars(const QString& messageId);

} // namespace media
