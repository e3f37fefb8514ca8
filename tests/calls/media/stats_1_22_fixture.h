// One get-stats reply of webrtcbin 1.22 during a loopback voice call, as gstStatsToJson gives it.
#pragma once

// Holds one statistics reply as JSON text, an object whose members are keyed by id and told apart
// by their type field. Records refer to each other by id: the transport names its selected
// candidate pair, the pair names two candidates, and the inbound and outbound streams reach the
// other side's reports through remote-id, which point back through local-id. Jitter and round-trip
// time are in seconds; the jitter here is 158 ticks of the 48000 Hz audio clock. The remote
// inbound report has packets-lost at -1, so code reading that count must take it as signed.
inline const char kStats122[] = R"json(
{
 "codec-stats-sink_0": {
  "channels": 2,
  "clock-rate": 48000,
  "codec-type": "encode",
  "id": "codec-stats-sink_0",
  "mime-type": "audio/OPUS",
  "payload-type": 111,
  "sdp-fmtp-line": "111 sprop-stereo=0;sprop-maxcapturerate=48000",
  "ssrc": 548790603,
  "timestamp": 15807298.798,
  "type": "codec"
 },
 "codec-stats-sink_1": {
  "clock-rate": 90000,
  "codec-type": "encode",
  "id": "codec-stats-sink_1",
  "mime-type": "video/VP8",
  "payload-type": 96,
  "ssrc": 2757500625,
  "timestamp": 15807298.798,
  "type": "codec"
 },
 "codec-stats-src_0": {
  "id": "codec-stats-src_0",
  "timestamp": 15807298.798,
  "type": "codec"
 },
 "ice-candidate-local_1_127.0.0.1_44974": {
  "address": "127.0.0.1",
  "candidate-type": "host",
  "id": "ice-candidate-local_1_127.0.0.1_44974",
  "port": 44974,
  "priority": 2015364095,
  "protocol": "udp",
  "timestamp": 15807298.798,
  "transport-id": "transport-stats_webrtcdtlstransport0",
  "type": "remote-candidate",
  "url": ""
 },
 "ice-candidate-pair_webrtcnicetransport0": {
  "id": "ice-candidate-pair_webrtcnicetransport0",
  "local-candidate-id": "ice-candidate-local_1_127.0.0.1_44974",
  "remote-candidate-id": "ice-candidate-remote_1_127.0.0.1_36005",
  "timestamp": 15807298.798,
  "type": "candidate-pair"
 },
 "ice-candidate-remote_1_127.0.0.1_36005": {
  "address": "127.0.0.1",
  "candidate-type": "host",
  "id": "ice-candidate-remote_1_127.0.0.1_36005",
  "port": 36005,
  "priority": 2015364095,
  "protocol": "udp",
  "timestamp": 15807298.798,
  "transport-id": "transport-stats_webrtcdtlstransport0",
  "type": "local-candidate"
 },
 "peer-connection-stats": {
  "data-channels-accepted": 0,
  "data-channels-closed": 0,
  "data-channels-opened": 0,
  "data-channels-requested": 0,
  "id": "peer-connection-stats",
  "timestamp": 15807298.798,
  "type": "peer-connection"
 },
 "rtp-inbound-stream-stats_4024445054": {
  "bytes-received": 29140,
  "codec-id": "codec-stats-src_0",
  "fir-count": 0,
  "id": "rtp-inbound-stream-stats_4024445054",
  "jitter": 0.0032916666666666667,
  "kind": "audio",
  "nack-count": 0,
  "packets-discarded": 0,
  "packets-duplicated": 0,
  "packets-lost": 0,
  "packets-received": 180,
  "packets-repaired": 0,
  "pli-count": 0,
  "remote-id": "rtp-remote-outbound-stream-stats_4024445054",
  "ssrc": 4024445054,
  "timestamp": 15807298.798,
  "transport-id": "transport-stats_webrtcdtlstransport0",
  "type": "inbound-rtp"
 },
 "rtp-outbound-stream-stats_548790603": {
  "bytes-sent": 39444,
  "codec-id": "codec-stats-src_0",
  "fir-count": 0,
  "id": "rtp-outbound-stream-stats_548790603",
  "kind": "audio",
  "nack-count": 0,
  "packets-sent": 244,
  "pli-count": 0,
  "remote-id": "rtp-remote-inbound-stream-stats_548790603",
  "ssrc": 548790603,
  "timestamp": 15807298.798,
  "transport-id": "transport-stats_webrtcdtlstransport0",
  "type": "outbound-rtp"
 },
 "rtp-remote-inbound-stream-stats_548790603": {
  "codec-id": "codec-stats-src_0",
  "fraction-lost": 0,
  "id": "rtp-remote-inbound-stream-stats_548790603",
  "kind": "audio",
  "local-id": "rtp-outbound-stream-stats_548790603",
  "packets-lost": -1,
  "round-trip-time": 0.0186004638671875,
  "ssrc": 548790603,
  "timestamp": 15807298.798,
  "transport-id": "transport-stats_webrtcdtlstransport0",
  "type": "remote-inbound-rtp"
 },
 "rtp-remote-outbound-stream-stats_4024445054": {
  "bytes-sent": 7566,
  "codec-id": "codec-stats-src_0",
  "id": "rtp-remote-outbound-stream-stats_4024445054",
  "local-id": "rtp-inbound-stream-stats_4024445054",
  "packets-sent": 46,
  "remote-timestamp": 4006281876.584902,
  "ssrc": 4024445054,
  "timestamp": 15807298.798,
  "transport-id": "transport-stats_webrtcdtlstransport0",
  "type": "remote-outbound-rtp"
 },
 "transport-stats_webrtcdtlstransport0": {
  "id": "transport-stats_webrtcdtlstransport0",
  "selected-candidate-pair-id": "ice-candidate-pair_webrtcnicetransport0",
  "timestamp": 15807298.798,
  "type": "transport"
 }
}
)json";
