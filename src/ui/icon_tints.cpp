#include "ui/icon_tints.h"

#include "ui/icons.h"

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
            {0xFFEF4444,
             {icons::trash, icons::prohibit, icons::signOut, icons::flag, icons::userMinus, icons::eraser,
              icons::chatCircleSlash, icons::shieldWarning, icons::magnifyingGlassMinus, icons::x}},
            // orange: sound and notifications, mirroring, created group or channel, birthday, channels, pins
            {0xFFF97316,
             {icons::bell, icons::bellRinging, icons::bellSlash, icons::confetti, icons::cake,
              icons::megaphone, icons::pushPin}},
            // amber: gifts and ownership, premium star, sparkles, hints, promotion codes, sessions, supply
            {0xFFF5A60B,
             {icons::crown, icons::star, icons::sparkle, icons::lightbulb, icons::ticket, icons::handWaving,
              icons::trophy, icons::flame}},
            // green: calls, done, read, unblock, cloud password, add, energy saving, new chat, checks
            {0xFF22C55E,
             {icons::phone, icons::checkCircle, icons::checks, icons::userCheck, icons::shieldCheck,
              icons::userPlus, icons::batteryCharging, icons::chatCircleDots, icons::plus,
              icons::arrowClockwise, icons::lockOpen, icons::chartBar, icons::chatCircle, icons::wallet,
              icons::storefront}},
            // teal: video and files, quality, devices, timers, times, help, phone confirmation
            {0xFF14B8A6,
             {icons::mapPin, icons::wifiSlash, icons::devices, icons::timer, icons::clock, icons::question,
              icons::deviceMobile}},
            // sky: names, links, browser, translation, e-mail, broadcasts, forward, reply, files, bots, share
            {0xFF0EA5E9,
             {icons::at, icons::link, icons::globe, icons::translate, icons::envelopeSimple,
              icons::envelopeOpen, icons::paperPlaneRight, icons::shareFat, icons::arrowBendUpLeft,
              icons::downloadSimple, icons::sealCheck, icons::robot, icons::user, icons::userCircle,
              icons::shareNetwork}},
            // blue: groups and people, who may write, in-chat notifications, about, find, search
            {0xFF3B82F6,
             {icons::users, icons::chat, icons::chatDots, icons::info, icons::userFocus,
              icons::magnifyingGlass}},
            // indigo: account, passwords, copy, console, administrators, views, for me only, chat settings
            {0xFF6366F1,
             {icons::lock, icons::password, icons::key, icons::fingerprint, icons::shield, icons::shieldPlus,
              icons::shieldSlash, icons::eye, icons::eyeSlash, icons::database}},
            // purple: call settings, name colour, wallpapers, photos, text and stickers, ringtones, edit,
            // glow
            {0xFFA855F7,
             {icons::palette, icons::paintBrush, icons::imageSquare, icons::image, icons::images,
              icons::camera, icons::textAa, icons::playCircle, icons::play, icons::pencilSimple,
              icons::magicWand}},
            // pink: reactions, feedback, microphone, sound, overlay elements, gifts, stories
            {0xFFEC4899,
             {icons::heart, icons::handHeart, icons::microphone, icons::speakerHigh, icons::vibrate,
              icons::headset, icons::smiley, icons::gift, icons::circleDashed}},
            // slate: import, archive, copy, terms, bot commands, web hook, select
            {0xFF64748B,
             {icons::archive, icons::arrowCounterClockwise, icons::copy, icons::fileText,
              icons::terminalWindow, icons::webhooksLogo, icons::listChecks}},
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
