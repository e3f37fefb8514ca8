// The look and device settings kept on this machine: one table line per setting (stored key, type,
// default, range), read and written by the table. Which signal a change concerns is the caller's.
#pragma once

#include "core/look_options.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <climits>
#include <optional>
#include <variant>

enum class ThemeMode { System = 0, Light = 1, Dark = 2 };

enum class Look : int {
    ThemeMode,
    Accent,
    ThemeStyle,
    BubbleStyle,
    FontFamily,
    Transition,
    NavStyle,
    AvatarRing,
    IconStyle,
    LiveWallpaper,
    ChatFrame,
    BubbleFrame,
    ChatFrameCustom,
    BubbleFrameCustom,
    VoiceSpeed,
    TextScale,
    BubbleRadius,
    Wallpaper,
    ShopWallpaperUrl,
    ShopWallpaperKind,
    ShopWallpaperId,
    NameColor,
    InAppBrowser,
    Animations,
    EnergySaving,
    AutoplayVideo,
    AutoDownloadPhotos,
    UploadQuality,
    MuteAll,
    NotifySound,
    NotifyVibrate,
    NotifyInChat,
    GhostTyping,
    RoundMode,
    ArchiveHidden,
    OnboardingDone,
    Count
};

using OptionalText = std::optional<QString>;
using OptionalColour = std::optional<QRgb>;
using LookValue = std::variant<bool, int, QRgb, double, QString, OptionalText, OptionalColour, FrameCustom>;

// How one setting is stored.
struct LookSpec {
    enum Format {
        Flag,
        Whole, // an int within [min, max]
        Real,  // a real; a whole number of older files reads too
        Text,
        MaybeText,   // removed while it (or `storedWith`) holds nothing; `absentAs` when only it is empty
        Colour,      // 32-bit ARGB, stored unsigned (or signed 32-bit by older writers)
        MaybeColour, // as Colour, -1 for none
        FrameRecord, // a FrameCustom as JSON text; a bad record keeps the default
    };
    Look id;
    const char* key;
    Format format;
    LookValue fallback;
    qint64 min = INT_MIN;
    qint64 max = INT_MAX;
    Look storedWith = Look::Count;
    const char* absentAs = nullptr;
};

class LookSettings {
public:
    static const std::array<LookSpec, int(Look::Count)>& specs();
    static const LookSpec& spec(Look id) { return specs()[int(id)]; }

    // The call switches, stored one key each ("call_" + name), with their defaults.
    static const QList<QPair<QString, bool>>& callPrefDefaults();

    LookSettings();

    const LookValue& value(Look id) const { return m_values[int(id)]; }
    template <class T> const T& get(Look id) const { return std::get<T>(m_values[int(id)]); }
    // A value of the setting's own type.
    void set(Look id, LookValue value);
    void reset(Look id) { set(id, spec(id).fallback); }
    // Tests arrange values that no operation sets on its own.
    template <class T> T& valueForTests(Look id) { return std::get<T>(m_values[int(id)]); }

    // Only the known names count; a value stored under any other name is never read back.
    bool callPref(const QString& name) const;
    const QHash<QString, bool>& callPrefs() const { return m_callPrefs; }
    void setCallPref(const QString& name, bool value);

    // Every key is read on its own: an unreadable or out-of-range value keeps its default.
    void load();
    // Writes every setting (saves are coalesced by the store).
    void save() const;

private:
    std::array<LookValue, int(Look::Count)> m_values;
    QHash<QString, bool> m_callPrefs;
};
