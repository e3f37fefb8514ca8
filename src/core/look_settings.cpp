/*
 * Moves the look settings between memory and the preferences store, driven by one table. load
 * walks specs() and lets readStoredLook turn each key into a typed value, and save walks the same
 * table and writes by format. The number of a Look entry indexes both the table and m_values, so
 * the enum and the table must keep the same order. Call switches live apart in a hash and go to
 * the store as soon as they are set, while the other settings wait for save.
 */
#include "core/look_settings.h"
#include "core/errors.h"
#include "core/io/prefs_store.h"

#include <QJsonDocument>

namespace {

using S = LookSpec;

PrefsStore& lookPrefs() {
    return PrefsStore::instance();
}

QString text(const char* s) {
    return QString::fromLatin1(s);
}

// A 32-bit ARGB colour, stored unsigned (or as a signed 32-bit value by older writers).
std::optional<QRgb> readArgb(const QString& key) {
    auto v = lookPrefs().getInt(key);
    // Both spellings give the same colour: 4294967295 and -1 each become 0xFFFFFFFF. A number
    // outside these 32-bit limits is refused rather than cut down to its low bits.
    if (!v || *v < INT_MIN || *v > qint64(UINT_MAX)) return std::nullopt;
    return QRgb(quint32(*v));
}

// An empty result tells load to leave the current value alone. Text is returned as stored, without
// a check against the choice lists; effectiveChoice is what maps an unknown or premium id to one
// in effect.
std::optional<LookValue> readStoredLook(const LookSpec& s) {
    const QString key = text(s.key);
    switch (s.format) {
    case S::Flag:
        if (auto v = lookPrefs().getBool(key)) return *v;
        break;
    case S::Whole:
        // The range is tested before the narrowing to int. A stored theme mode of 3 lies outside 0
        // to 2 and is passed over.
        if (auto v = lookPrefs().getInt(key); v && *v >= s.min && *v <= s.max) return int(*v);
        break;
    case S::Real:
        if (auto v = lookPrefs().getReal(key)) return *v;
        if (auto v = lookPrefs().getInt(key)) return double(*v);
        break;
    case S::Text:
        if (auto v = lookPrefs().getText(key)) return *v;
        break;
    case S::MaybeText:
        // The wrapping selects the OptionalText alternative. A bare QString would land in the
        // alternative used by Text, and std::get<OptionalText> would then throw.
        if (auto v = lookPrefs().getText(key)) return OptionalText(*v);
        break;
    case S::Colour:
        if (auto v = readArgb(key)) return *v;
        break;
    case S::MaybeColour:
        // readArgb alone would turn -1 into opaque white, so the raw number is looked at again to
        // keep it meaning no colour. White stored unsigned, as 4294967295, still reads as a
        // colour.
        if (auto v = readArgb(key); v && lookPrefs().getInt(key) != -1) return OptionalColour(*v);
        break;
    case S::FrameRecord:
        if (auto v = lookPrefs().getText(key)) {
            try {
                const QJsonDocument doc = QJsonDocument::fromJson(v->toUtf8());
                // Text that does not parse gives a document that is no object, so it ends at the
                // default without an exception. The catch is for a frame colour of the wrong type.
                if (doc.isObject()) return FrameCustom::fromJson(doc.object());
            } catch (const QuorvaneError&) {
                // A bad record keeps its default; the rest still loads.
            }
        }
        break;
    }
    return std::nullopt;
}

} // namespace

const std::array<LookSpec, int(Look::Count)>& LookSettings::specs() {
    using L = Look;
    // The type of each fallback must fit its format, because save and get fetch the value with
    // std::get. So a Real needs 1.0, as a plain 1 would select int, and an empty optional is
    // spelled OptionalText() or OptionalColour().
    static const std::array<LookSpec, int(Look::Count)> table = {{
        {L::ThemeMode, "themeMode", S::Whole, int(ThemeMode::Dark), 0, 2},
        {L::Accent, "accent", S::Colour, kDefaultAccent},
        {L::ThemeStyle, "themeStyle", S::Text, QStringLiteral("default")},
        {L::BubbleStyle, "bubbleStyle", S::Text, QStringLiteral("classic")},
        {L::FontFamily, "fontFamily", S::Text, QStringLiteral("Manrope")},
        {L::Transition, "transition", S::Text, QStringLiteral("slide")},
        {L::NavStyle, "navStyle", S::Text, QStringLiteral("glass")},
        {L::AvatarRing, "avatarRing", S::Text, QStringLiteral("accent")},
        {L::IconStyle, "iconStyle", S::Text, QStringLiteral("color")},
        {L::LiveWallpaper, "liveWallpaper", S::Whole, -1},
        {L::ChatFrame, "chatFrame", S::Text, QStringLiteral("none")},
        {L::BubbleFrame, "bubbleFrame", S::Text, QStringLiteral("none")},
        {L::ChatFrameCustom, "chatFrameCustom", S::FrameRecord, FrameCustom::chatDefault()},
        {L::BubbleFrameCustom, "bubbleFrameCustom", S::FrameRecord, FrameCustom::bubbleDefault()},
        {L::VoiceSpeed, "voiceSpeed", S::Real, 1.0},
        {L::TextScale, "textScale", S::Real, 1.0},
        {L::BubbleRadius, "bubbleRadius", S::Real, 18.0},
        {L::Wallpaper, "wallpaper", S::Whole, -1},
        {L::ShopWallpaperUrl, "shopWallpaperUrl", S::MaybeText, OptionalText()},
        {L::ShopWallpaperKind, "shopWallpaperKind", S::MaybeText, OptionalText(), 0, 0, L::ShopWallpaperUrl,
         "image"},
        {L::ShopWallpaperId, "shopWallpaperId", S::MaybeText, OptionalText(), 0, 0, L::ShopWallpaperUrl, ""},
        {L::NameColor, "nameColor", S::MaybeColour, OptionalColour()},
        {L::InAppBrowser, "inAppBrowser", S::Flag, true},
        {L::Animations, "animations", S::Flag, true},
        {L::EnergySaving, "energySaving", S::Flag, false},
        {L::AutoplayVideo, "autoplayVideo", S::Flag, true},
        {L::AutoDownloadPhotos, "autoDownloadPhotos", S::Flag, true},
        {L::UploadQuality, "uploadQuality", S::Text, QStringLiteral("auto")},
        {L::MuteAll, "muteAll", S::Flag, false},
        {L::NotifySound, "notifySound", S::Flag, true},
        {L::NotifyVibrate, "notifyVibrate", S::Flag, true},
        {L::NotifyInChat, "notifyInChat", S::Flag, false},
        {L::GhostTyping, "ghostTyping", S::Flag, false},
        {L::RoundMode, "roundMode", S::Flag, false},
        {L::ArchiveHidden, "archiveHidden", S::Flag, false},
        {L::OnboardingDone, "onboardingDone", S::Flag, false},
    }};
    return table;
}

const QList<QPair<QString, bool>>& LookSettings::callPrefDefaults() {
    // Each name is also part of a stored key, so renaming one leaves the value saved under the old
    // name unread.
    static const QList<QPair<QString, bool>> defaults = {
        {"noise", true},  {"echo", true},    {"agc", true},       {"hd", true},
        {"saver", false}, {"speaker", true}, {"ring", true},      {"vibrate", true},
        {"mirror", true}, {"pip", true},     {"proximity", true}, {"roundAutoplay", true},
    };
    return defaults;
}

// Fills in the defaults only; stored values arrive when load is called.
LookSettings::LookSettings() {
    for (const LookSpec& s : specs()) {
        Q_ASSERT(&s == &spec(s.id)); // the table lists the settings in their enum order
        m_values[int(s.id)] = s.fallback;
    }
}

void LookSettings::set(Look id, LookValue value) {
    // This compares the held type, not the range. Keeping a Whole within its min and max is up to
    // the caller, since load passes over a number outside them.
    Q_ASSERT(value.index() == spec(id).fallback.index());
    m_values[int(id)] = std::move(value);
}

bool LookSettings::callPref(const QString& name) const {
    for (const auto& [known, fallback] : callPrefDefaults()) {
        // A switch that was loaded or set wins over the default in the list.
        if (known == name) return m_callPrefs.value(name, fallback);
    }
    return false;
}

void LookSettings::setCallPref(const QString& name, bool value) {
    // Memory and store change together here, which is why save has no call switches to write.
    m_callPrefs.insert(name, value);
    lookPrefs().setBool(QStringLiteral("call_") + name, value);
}

void LookSettings::load() {
    for (const LookSpec& s : specs()) {
        // A setting without a usable stored value keeps what it holds: the default on a first
        // load, or the current value if load runs again.
        if (std::optional<LookValue> v = readStoredLook(s)) m_values[int(s.id)] = std::move(*v);
    }
    for (const auto& [name, fallback] : callPrefDefaults()) {
        // Switches without a stored value stay out of the hash, so callPrefs() lists just those
        // loaded or set, and callPref supplies the default for the others.
        if (auto v = lookPrefs().getBool(QStringLiteral("call_") + name)) m_callPrefs.insert(name, *v);
    }
}

void LookSettings::save() const {
    PrefsStore& p = lookPrefs();
    for (const LookSpec& s : specs()) {
        const QString key = text(s.key);
        const LookValue& v = m_values[int(s.id)];
        switch (s.format) {
        case S::Flag:
            p.setBool(key, std::get<bool>(v));
            break;
        case S::Whole:
            p.setInt(key, std::get<int>(v));
            break;
        case S::Real:
            p.setReal(key, std::get<double>(v));
            break;
        case S::Text:
            p.setText(key, std::get<QString>(v));
            break;
        case S::MaybeText: {
            const OptionalText& own = std::get<OptionalText>(v);
            // Without storedWith the key follows its own value. The shop wallpaper kind and id
            // follow the address instead: with an address but no kind, "image" is written and the
            // next load returns that text, and without an address the key is removed even if a
            // kind is held.
            const bool stored =
                s.storedWith == Look::Count ? own.has_value() : get<OptionalText>(s.storedWith).has_value();
            if (!stored)
                p.remove(key);
            else
                p.setText(key, own.value_or(text(s.absentAs)));
            break;
        }
        case S::Colour:
            p.setInt(key, qint64(std::get<QRgb>(v)));
            break;
        case S::MaybeColour: {
            const OptionalColour& colour = std::get<OptionalColour>(v);
            // A real colour widens to a number from 0 to 4294967295, so it cannot be mistaken for
            // the -1 that marks none.
            p.setInt(key, colour ? qint64(*colour) : -1);
            break;
        }
        case S::FrameRecord:
            p.setText(key,
                      QString::fromUtf8(
                          QJsonDocument(std::get<FrameCustom>(v).toJson()).toJson(QJsonDocument::Compact)));
            break;
        }
    }
}
