#include "ui/icon_tints.h"

#include <QHash>
#include <initializer_list>

namespace {

struct Group {
    QRgb colour;
    std::initializer_list<char32_t> codes;
};

// The first group that lists a code point decides its colour.
const QHash<char32_t, QRgb>& tintMap() {
    static const QHash<char32_t, QRgb> map = [] {
        const Group groups[] = {
            // red: delete, block, sign out and leave, report, remove, clear, switch off, nothing found, close
            {0xFFEF4444, {0xE4A6, 0xE3DE, 0xE42A, 0xE244, 0xE4CE, 0xE21E, 0xE16A, 0xE412, 0xE30E, 0xE4F6}},
            // orange: sound and notifications, mirroring, created group or channel, birthday, channels, pins
            {0xFFF97316, {0xE0CE, 0xE5E8, 0xE0D4, 0xE81A, 0xE780, 0xE324, 0xE3E2}},
            // amber: gifts and ownership, premium star, sparkles, hints, promotion codes, sessions, supply
            {0xFFF5A60B, {0xE614, 0xE46A, 0xE6A2, 0xE2DC, 0xE490, 0xE580, 0xE67E, 0xE624}},
            // green: calls, done, read, unblock, cloud password, add, energy saving, new chat, checks
            {0xFF22C55E,
             {0xE3B8, 0xE184, 0xE53A, 0xEAFA, 0xE40C, 0xE4D0, 0xE0BA, 0xE16C, 0xE3D4, 0xE036, 0xE306, 0xE150,
              0xE168, 0xE68A, 0xE470}},
            // teal: video and files, quality, devices, timers, times, help, phone confirmation
            {0xFF14B8A6, {0xE316, 0xE4F2, 0xEBA4, 0xE492, 0xE19A, 0xE3E8, 0xE1E0}},
            // sky: names, links, browser, translation, e-mail, broadcasts, forward, reply, files, bots, share
            {0xFF0EA5E9,
             {0xE0AC, 0xE2E2, 0xE288, 0xE4A2, 0xE218, 0xE216, 0xE396, 0xED52, 0xE024, 0xE20C, 0xE606, 0xE762,
              0xE4C2, 0xE4C4, 0xE408}},
            // blue: groups and people, who may write, in-chat notifications, about, find, search
            {0xFF3B82F6, {0xE4D6, 0xE15C, 0xE170, 0xE2CE, 0xE6FC, 0xE30C}},
            // indigo: account, passwords, copy, console, administrators, views, for me only, chat settings
            {0xFF6366F1, {0xE2FA, 0xE752, 0xE2D6, 0xE23E, 0xE40A, 0xE706, 0xE410, 0xE220, 0xE224, 0xE1DE}},
            // purple: call settings, name colour, wallpapers, photos, text and stickers, ringtones, edit,
            // glow
            {0xFFA855F7,
             {0xE6C8, 0xE6F0, 0xE2CC, 0xE2CA, 0xE836, 0xE10E, 0xE6EE, 0xE3D2, 0xE3D0, 0xE3B4, 0xE6B6}},
            // pink: reactions, feedback, microphone, sound, overlay elements, gifts, stories
            {0xFFEC4899, {0xE2A8, 0xE810, 0xE326, 0xE44A, 0xE4D8, 0xE584, 0xE436, 0xE276, 0xE602}},
            // slate: import, archive, copy, terms, bot commands, web hook, select
            {0xFF64748B, {0xE00C, 0xE038, 0xE1CA, 0xE23A, 0xEAE8, 0xECAE, 0xEADC}},
        };
        QHash<char32_t, QRgb> m;
        for (const Group& g : groups) {
            for (char32_t code : g.codes) {
                if (!m.contains(code)) m.insert(code, g.colour);
            }
        }
        return m;
    }();
    return map;
}

} // namespace

std::optional<QRgb> iconTint(char32_t codePoint) {
    const auto& map = tintMap();
    const auto it = map.constFind(codePoint);
    if (it == map.constEnd()) return std::nullopt;
    return *it;
}

int iconTintCount() {
    return int(tintMap().size());
}
