// Call statistics: webrtcbin's get-stats reply turned into the standard report names the engine reads,
// and what one sample of those reports says (levels, round trip, loss, relay, grade, the log line).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <optional>

typedef struct _GstStructure GstStructure;

// What webrtcbin does not report itself, measured by our own elements and probes.
struct WebRtcStatsExtras {
    std::optional<double> micLevel;    // linear RMS 0..1 of the own microphone
    std::optional<double> remoteLevel; // linear RMS 0..1 of the received voice
    int framesEncoded = 0;
    int framesDecoded = 0;
    QSize remoteSize;
    QSize sendSize;
};

// The reply as {report id: {field: value}} with webrtcbin's own (hyphenated) field names and "type".
QJsonObject gstStatsToJson(const GstStructure* reply);
// Reports {id, type, values} with the standard names; an empty reply gives only the audio levels.
QJsonArray standardStats(const QJsonObject& raw, const WebRtcStatsExtras& extras);

// Display level of a linear audio level.
double displayLevel(double level);
// 3 good, 2 fair, 1 poor; an unknown round trip (0) never counts as good.
int qualityGrade(int rttMs, double lossPercent);

struct StatsSample {
    std::optional<double> remoteLevel; // raw, before displayLevel
    std::optional<double> micLevel;
    double lost = 0, received = 0;    // inbound totals (full samples)
    std::optional<double> rttSeconds; // nominated, succeeded pair
    std::optional<QString> localCandidateId;
    std::optional<bool> relay; // the local candidate is a relay one
};
StatsSample readStats(const QJsonArray& reports, bool full);

// Loss in percent between two full samples.
double lossPercent(double lost, double received, double lastLost, double lastReceived);

// The report parts of the "stats:" line, joined with " | ".
QString statsReportParts(const QJsonArray& reports);
