/*
 * Reshapes webrtcbin's statistics reply into JSON reports and reads figures back out of them.
 * gstStatsToJson walks the nested structure through the addReport and addField callbacks;
 * standardStats then camel-cases the field names, works out which streams are audio or video and
 * merges in the levels and counts of WebRtcStatsExtras. readStats and statsReportParts both take
 * that finished array, one for numbers and one for log text, so a key renamed in standardStats has
 * to be followed in both. Nothing is remembered between calls: the caller keeps the earlier totals
 * that lossPercent subtracts.
 */
#include "calls/webrtc_stats.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>

#include <QHash>
#include <QStringList>
#include <cmath>

namespace {

// 64-bit integers go through double, which is exact up to 2^53. An enum becomes its nick, the
// short text form; an enum value without a registered name, like a type that has no case here,
// becomes JSON null.
QJsonValue jsonOf(const GValue* value) {
    const GType type = G_VALUE_TYPE(value);
    if (type == G_TYPE_STRING) return QString::fromUtf8(g_value_get_string(value));
    if (type == G_TYPE_BOOLEAN) return bool(g_value_get_boolean(value));
    if (type == G_TYPE_INT) return g_value_get_int(value);
    if (type == G_TYPE_UINT) return double(g_value_get_uint(value));
    if (type == G_TYPE_INT64) return double(g_value_get_int64(value));
    if (type == G_TYPE_UINT64) return double(g_value_get_uint64(value));
    if (type == G_TYPE_DOUBLE) return g_value_get_double(value);
    if (type == G_TYPE_FLOAT) return double(g_value_get_float(value));
    if (G_TYPE_IS_ENUM(type)) {
        GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
        GEnumValue* named = g_enum_get_value(klass, g_value_get_enum(value));
        // The nick belongs to the enum class, so it is copied into a QString before the class
        // reference is given back.
        const QJsonValue out = named ? QJsonValue(QString::fromUtf8(named->value_nick)) : QJsonValue();
        g_type_class_unref(klass);
        return out;
    }
    return {};
}

// Callback of gst_structure_foreach: data is the QJsonObject being filled. Returning FALSE would
// end the walk and lose the remaining fields.
gboolean addField(GQuark field, const GValue* value, gpointer data) {
    const QJsonValue json = jsonOf(value);
    if (!json.isUndefined())
        static_cast<QJsonObject*>(data)->insert(QString::fromUtf8(g_quark_to_string(field)), json);
    return TRUE;
}

// A field of the reply that holds a structure is one report, and the field's name becomes the
// report id. Other fields are skipped, with TRUE so that the walk goes on.
gboolean addReport(GQuark field, const GValue* value, gpointer data) {
    if (G_VALUE_TYPE(value) != GST_TYPE_STRUCTURE) return TRUE;
    const GstStructure* report = gst_value_get_structure(value);
    QJsonObject fields;
    gst_structure_foreach(report, addField, &fields);
    // The RTP source's own clock rate tells a stream's kind when the report's "kind" does not.
    const GValue* source = gst_structure_get_value(report, "gst-rtpsource-stats");
    // The clock rate sits in a nested structure, for which jsonOf has no case, so it is lifted to
    // the report's own level. camel later turns the key into sourceClockRate, the name
    // settleStreamKind looks up. A missing or zero rate adds no field.
    gint clockRate = 0;
    if (source && G_VALUE_HOLDS(source, GST_TYPE_STRUCTURE) &&
        gst_structure_get_int(gst_value_get_structure(source), "clock-rate", &clockRate) && clockRate > 0)
        fields.insert(QStringLiteral("source-clock-rate"), clockRate);
    // Written after the fields, so the structure's name replaces a "type" field the report may
    // carry itself.
    fields.insert(QStringLiteral("type"), QString::fromUtf8(gst_structure_get_name(report)));
    static_cast<QJsonObject*>(data)->insert(QString::fromUtf8(g_quark_to_string(field)), fields);
    return TRUE;
}

// "packets-received" → "packetsReceived"
QString camel(const QString& key) {
    // A hyphen is dropped and marks the next character for upper case; a name without hyphens
    // comes back unchanged. Doubled hyphens act as one, and a trailing one just disappears.
    QString out;
    bool upper = false;
    for (const QChar c : key) {
        if (c == QLatin1Char('-')) {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    return out;
}

// Takes numbers and also text that parses completely as a number, so "0.25" gives 0.25. Null, a
// missing field, a boolean or text such as "12ms" gives nullopt, which lets callers tell unknown
// from zero.
std::optional<double> number(const QJsonValue& value) {
    if (value.isDouble()) return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().toDouble(&ok);
        if (ok) return parsed;
    }
    return std::nullopt;
}

// mediaType is consulted when kind is absent or not a string. With neither, the result is empty
// and matches neither audio nor video.
QString kindOf(const QJsonObject& values) {
    const QJsonValue kind = values.value(QLatin1String("kind"));
    if (kind.isString()) return kind.toString();
    return values.value(QLatin1String("mediaType")).toString();
}

// Text form for the log line and for candidate ids. A missing field and a JSON null both read
// "null", so a gap stays visible in the log.
QString shown(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) return QStringLiteral("null");
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) return QString::number(value.toDouble());
    return value.toString();
}

// webrtcbin reports every stream of a bundled transport once per pad, each time with that pad's
// "kind" and "codec-id", and the last pad wins: a video stream may read as audio. The codec that
// names the stream's SSRC is right, else the RTP clock rate (video is always 90 kHz), else the
// pad's word (false: nothing settled).
bool settleStreamKind(QJsonObject& values, const QHash<qint64, QString>& codecOfSsrc,
                      const QHash<QString, QString>& codecKind) {
    // Expects camel-cased fields. An SSRC that no codec report names leaves codec empty, and the
    // decision falls to the clock rate.
    const auto ssrc = number(values.value(QLatin1String("ssrc")));
    const QString codec = ssrc ? codecOfSsrc.value(qint64(*ssrc)) : QString();
    if (!codec.isEmpty()) {
        values.insert(QStringLiteral("codecId"), codec);
        values.insert(QStringLiteral("kind"), codecKind.value(codec));
        return true;
    }
    if (const auto clockRate = number(values.value(QLatin1String("sourceClockRate")))) {
        const bool video = qRound(*clockRate) == 90000;
        values.insert(QStringLiteral("kind"), video ? QStringLiteral("video") : QStringLiteral("audio"));
        // The pad's codec belongs to another stream when its kind differs.
        const QString padCodec = values.value(QLatin1String("codecId")).toString();
        // Example: a report with clock rate 90000 whose codecId points to an Opus codec becomes
        // video and loses that codecId, so the log prints "?" for its codec. A codecId that
        // codecKind does not know is kept.
        if (codecKind.contains(padCodec) && codecKind.value(padCodec) != values.value(QLatin1String("kind")))
            values.remove(QLatin1String("codecId"));
        return true;
    }
    return false;
}

} // namespace

// A null reply gives an empty object, which standardStats takes as a reply without reports.
QJsonObject gstStatsToJson(const GstStructure* reply) {
    QJsonObject out;
    if (reply) gst_structure_foreach(reply, addReport, &out);
    return out;
}

QJsonArray standardStats(const QJsonObject& raw, const WebRtcStatsExtras& extras) {
    QJsonArray reports;
    QHash<QString, QString> codecKind;  // codec id → audio | video
    QHash<qint64, QString> codecOfSsrc; // only codecs that name their stream
    std::optional<double> rtt;
    // First pass: collect codec kinds, SSRC owners and the round trip. It must finish before any
    // report is written, because a stream or a candidate pair can come earlier in the object than
    // the report it depends on.
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        const QJsonObject values = it.value().toObject();
        const QString type = values.value(QLatin1String("type")).toString();
        if (type == QLatin1String("codec")) {
            const QString mime = values.value(QLatin1String("mime-type")).toString();
            const QString encoding = values.value(QLatin1String("encoding-name")).toString().toUpper();
            if (mime.isEmpty() && encoding.isEmpty()) continue; // a pad without caps yet
            // Whatever has neither an audio MIME type nor the encoding OPUS counts as video. The
            // encoding was upper-cased above, so "opus" matches too.
            const bool audio = mime.startsWith(QLatin1String("audio")) || encoding == QLatin1String("OPUS");
            codecKind.insert(it.key(), audio ? QStringLiteral("audio") : QStringLiteral("video"));
            if (const auto ssrc = number(values.value(QLatin1String("ssrc"))))
                codecOfSsrc.insert(qint64(*ssrc), it.key());
        }
        if (type == QLatin1String("remote-inbound-rtp")) {
            // A round trip of zero counts as not measured. With several such reports the last
            // positive value stays.
            if (const auto seconds = number(values.value(QLatin1String("round-trip-time")));
                seconds && *seconds > 0)
                rtt = seconds;
        }
    }
    // Second pass: build the output reports. The type moves out of the values to the report's top
    // level.
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        const QJsonObject given = it.value().toObject();
        const QString type = given.value(QLatin1String("type")).toString();
        QJsonObject values;
        for (auto field = given.begin(); field != given.end(); ++field)
            if (field.key() != QLatin1String("type")) values.insert(camel(field.key()), field.value());
        const bool settled =
            type.endsWith(QLatin1String("-rtp")) && settleStreamKind(values, codecOfSsrc, codecKind);
        // Fallback for reports that settleStreamKind did not decide: the kind comes from the
        // referenced codec, and a kind already present is left alone.
        if (!settled && !values.contains(QLatin1String("kind"))) {
            const QString kind = codecKind.value(values.value(QLatin1String("codecId")).toString());
            if (!kind.isEmpty()) values.insert(QStringLiteral("kind"), kind);
        }
        // webrtcbin also reports codecs it knows nothing of: those stay without a MIME type ("?").
        if (type == QLatin1String("codec") && !values.contains(QLatin1String("mimeType")) &&
            values.contains(QLatin1String("encodingName")))
            values.insert(QStringLiteral("mimeType"),
                          QString(codecKind.value(it.key()) + QLatin1Char('/') +
                                  values.value(QLatin1String("encodingName")).toString()));
        if (type == QLatin1String("candidate-pair")) {
            // webrtcbin reports the one pair it uses, without nomination or state.
            values.insert(QStringLiteral("nominated"), true);
            // readStats ignores a pair unless it is nominated and succeeded, so without these two
            // fields the round trip and the relay flag would stay unset.
            values.insert(QStringLiteral("state"), QStringLiteral("succeeded"));
            // The value, in seconds, was taken from a remote-inbound-rtp report in the first pass.
            if (rtt) values.insert(QStringLiteral("currentRoundTripTime"), *rtt);
        }
        reports.append(QJsonObject{{"id", it.key()}, {"type", type}, {"values", values}});
    }
    // webrtcbin reports a bundled stream once per transceiver: the pipeline's own counts (one decoder,
    // one encoder, one player) belong to the busiest report of each direction and kind only, or the log
    // shows every frame twice.
    const auto busiest = [&reports](const QString& type, const QString& kind, const char* packets) {
        // Starting at -1 lets a report with zero or no packet count still be chosen. On a tie the
        // earlier one stays: counts 0, 120, 120 give index 1. Without a matching report the result
        // is -1, which addTo ignores.
        qsizetype best = -1;
        double most = -1;
        for (qsizetype i = 0; i < reports.size(); ++i) {
            const QJsonObject report = reports.at(i).toObject();
            const QJsonObject values = report.value(QLatin1String("values")).toObject();
            if (report.value(QLatin1String("type")).toString() != type || kindOf(values) != kind) continue;
            const double count = number(values.value(QLatin1String(packets))).value_or(0);
            if (count > most) {
                most = count;
                best = i;
            }
        }
        return best;
    };
    const auto addTo = [&reports](qsizetype at, const QJsonObject& added) {
        if (at < 0) return;
        // QJsonArray and QJsonObject hand out copies, so the changed values go back into the
        // report and the report back into the array; leaving out either step would lose the
        // additions.
        QJsonObject report = reports.at(at).toObject();
        QJsonObject values = report.value(QLatin1String("values")).toObject();
        for (auto it = added.begin(); it != added.end(); ++it)
            values.insert(it.key(), it.value());
        report.insert(QStringLiteral("values"), values);
        reports.replace(at, report);
    };
    const auto sized = [](QJsonObject values, QSize size) {
        // A default QSize is -1 by -1 and therefore invalid. In that case no size is added, and
        // whatever size the report already had remains.
        if (size.isValid()) {
            values.insert(QStringLiteral("frameWidth"), size.width());
            values.insert(QStringLiteral("frameHeight"), size.height());
        }
        return values;
    };
    // An unset level adds nothing, so that "not measured" does not turn into silence.
    if (extras.remoteLevel)
        addTo(busiest(QStringLiteral("inbound-rtp"), QStringLiteral("audio"), "packetsReceived"),
              {{"audioLevel", *extras.remoteLevel}});
    addTo(busiest(QStringLiteral("inbound-rtp"), QStringLiteral("video"), "packetsReceived"),
          sized({{"framesDecoded", extras.framesDecoded}}, extras.remoteSize));
    addTo(busiest(QStringLiteral("outbound-rtp"), QStringLiteral("video"), "packetsSent"),
          sized({{"framesEncoded", extras.framesEncoded}}, extras.sendSize));
    // With an empty reply there was no inbound report for addTo to extend, so the received level
    // gets a report of its own. readStats then finds it the same way as a real one.
    if (raw.isEmpty() && extras.remoteLevel)
        reports.append(
            QJsonObject{{"id", "remote-audio"},
                        {"type", "inbound-rtp"},
                        {"values", QJsonObject{{"kind", "audio"}, {"audioLevel", *extras.remoteLevel}}}});
    // The microphone report is added even without a level; readStats then leaves micLevel unset
    // and the log line shows level=null.
    QJsonObject source{{"kind", "audio"}};
    if (extras.micLevel) source.insert(QStringLiteral("audioLevel"), *extras.micLevel);
    reports.append(QJsonObject{{"id", "mic"}, {"type", "media-source"}, {"values", source}});
    return reports;
}

double displayLevel(double level) {
    return std::min(1.0, 1.6 * std::sqrt(std::max(0.0, level)));
}

// The limits are exclusive: 279 ms with 1.9 % loss gives 3, 280 ms gives 2 and 600 ms gives 1. An
// rttMs of 0 fails the first test but passes the second, so it gives 2 while the loss is below 7
// %.
int qualityGrade(int rttMs, double lossPercent) {
    if (rttMs > 0 && rttMs < 280 && lossPercent < 2) return 3;
    if (rttMs < 600 && lossPercent < 7) return 2;
    return 1;
}

// A sample that is not full carries the two levels alone; totals, round trip and candidate stay at
// their defaults and should not be fed to lossPercent.
StatsSample readStats(const QJsonArray& reports, bool full) {
    StatsSample sample;
    QHash<QString, QJsonObject> byId;
    // Indexed up front because the pair refers to its local candidate by id, wherever that report
    // stands in the array.
    for (const QJsonValue& item : reports) {
        const QJsonObject report = item.toObject();
        byId.insert(report.value(QLatin1String("id")).toString(), report);
    }
    for (const QJsonValue& item : reports) {
        const QJsonObject report = item.toObject();
        const QString type = report.value(QLatin1String("type")).toString();
        const QJsonObject values = report.value(QLatin1String("values")).toObject();
        const QString kind = kindOf(values);
        if (type == QLatin1String("inbound-rtp")) {
            if (kind == QLatin1String("audio"))
                if (const auto level = number(values.value(QLatin1String("audioLevel"))))
                    sample.remoteLevel = level;
            if (full) {
                // Summed over the inbound reports of both kinds, so the loss computed from them
                // covers audio and video together. A missing count adds 0.
                sample.lost += number(values.value(QLatin1String("packetsLost"))).value_or(0);
                sample.received += number(values.value(QLatin1String("packetsReceived"))).value_or(0);
            }
        } else if (type == QLatin1String("media-source") && kind == QLatin1String("audio")) {
            if (const auto level = number(values.value(QLatin1String("audioLevel")))) sample.micLevel = level;
        } else if (full && type == QLatin1String("candidate-pair")) {
            // The flag may arrive as a boolean or as the text "true"; both are accepted.
            const QJsonValue nominated = values.value(QLatin1String("nominated"));
            const bool isNominated =
                nominated == QJsonValue(true) || nominated == QJsonValue(QStringLiteral("true"));
            if (!isNominated || values.value(QLatin1String("state")).toString() != QLatin1String("succeeded"))
                continue;
            if (const auto rtt = number(values.value(QLatin1String("currentRoundTripTime"))))
                sample.rttSeconds = rtt;
            const QJsonValue local = values.value(QLatin1String("localCandidateId"));
            if (!local.isUndefined() && !local.isNull()) sample.localCandidateId = shown(local);
        }
    }
    if (sample.localCandidateId) {
        // Found by id whatever its type: 1.22.0 files its own candidate as the remote one.
        const QJsonObject local =
            byId.value(*sample.localCandidateId).value(QLatin1String("values")).toObject();
        // An id that matches no report gives an empty candidate type and so relay = false. Relay
        // stays unset when no accepted pair named a local candidate.
        sample.relay = local.value(QLatin1String("candidateType")).toString() == QLatin1String("relay");
    }
    return sample;
}

// The totals are cumulative, so the differences describe the interval alone. Example: lost 10 to
// 13 and received 500 to 597 give 3 / (3 + 97) = 3 %. If the lost total did not grow, or the sum
// is not positive, the result is 0, which also rules out a division by zero.
double lossPercent(double lost, double received, double lastLost, double lastReceived) {
    const double deltaLost = lost - lastLost;
    const double deltaReceived = received - lastReceived;
    if (deltaLost > 0 && deltaLost + deltaReceived > 0)
        return 100.0 * deltaLost / (deltaLost + deltaReceived);
    return 0;
}

// Reports become parts in array order. Types other than media-source, outbound-rtp and inbound-rtp
// add no part; codec reports are used through the id lookup.
QString statsReportParts(const QJsonArray& reports) {
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue& item : reports)
        byId.insert(item.toObject().value(QLatin1String("id")).toString(), item.toObject());
    QStringList parts;
    for (const QJsonValue& item : reports) {
        const QJsonObject report = item.toObject();
        const QString type = report.value(QLatin1String("type")).toString();
        const QJsonObject v = report.value(QLatin1String("values")).toObject();
        const QString kind = kindOf(v);
        const QJsonObject codecReport = byId.value(v.value(QLatin1String("codecId")).toString());
        const QJsonValue mime =
            codecReport.value(QLatin1String("values")).toObject().value(QLatin1String("mimeType"));
        // A stream without codecId, with an unknown one, or whose codec has no MIME type is shown
        // as "?".
        const QString codec = mime.isString() ? mime.toString() : QStringLiteral("?");
        // Bound to this report's values; a missing field prints as "null" and keeps its place in
        // the text.
        const auto f = [&v](const char* key) { return shown(v.value(QLatin1String(key))); };
        if (type == QLatin1String("media-source") && kind == QLatin1String("audio")) {
            parts << QStringLiteral("micSrc level=%1 energy=%2").arg(f("audioLevel"), f("totalAudioEnergy"));
        } else if (type == QLatin1String("outbound-rtp")) {
            // The four texts go in with a single arg call, which does not search the inserted text
            // again, so a percent sign in a codec name cannot shift the later placeholders.
            QString part = QStringLiteral("out-%1 %2 bytes=%3 pkts=%4")
                               .arg(kind, codec, f("bytesSent"), f("packetsSent"));
            if (kind == QLatin1String("video"))
                part += QStringLiteral(" frames=%1 %2x%3")
                            .arg(f("framesEncoded"), f("frameWidth"), f("frameHeight"));
            parts << part;
        } else if (type == QLatin1String("inbound-rtp")) {
            // Video adds frame counts and the picture size; an inbound stream of any other kind,
            // even an empty one, shows its level instead.
            QString part = QStringLiteral("in-%1 %2 bytes=%3 pkts=%4")
                               .arg(kind, codec, f("bytesReceived"), f("packetsReceived"));
            if (kind == QLatin1String("video"))
                part += QStringLiteral(" decoded=%1 dropped=%2 %3x%4")
                            .arg(f("framesDecoded"), f("framesDropped"), f("frameWidth"), f("frameHeight"));
            else
                part += QStringLiteral(" level=") + f("audioLevel");
            parts << part;
        }
    }
    return parts.join(QStringLiteral(" | "));
}
