#include "core/io/prefs_store.h"
#include "core/look_settings.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSet>
#include <QTest>

namespace {

// The value alternative each stored format holds.
std::size_t alternativeOf(LookSpec::Format format) {
    switch (format) {
    case LookSpec::Flag:
        return LookValue(false).index();
    case LookSpec::Whole:
        return LookValue(0).index();
    case LookSpec::Real:
        return LookValue(0.0).index();
    case LookSpec::Text:
        return LookValue(QString()).index();
    case LookSpec::MaybeText:
        return LookValue(OptionalText()).index();
    case LookSpec::Colour:
        return LookValue(QRgb(0)).index();
    case LookSpec::MaybeColour:
        return LookValue(OptionalColour()).index();
    case LookSpec::FrameRecord:
        return LookValue(FrameCustom()).index();
    }
    return std::variant_npos;
}

} // namespace

class LookSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { testsupport::resetStores(); }

    // A line of the table with a default of another type than its format, a key used twice or a line out
    // of its enum order would read or write the wrong value.
    void tableLinesAreConsistent() {
        QSet<QString> keys;
        for (int i = 0; i < int(Look::Count); ++i) {
            const LookSpec& s = LookSettings::specs()[i];
            QCOMPARE(int(s.id), i);
            QVERIFY2(!keys.contains(QLatin1String(s.key)), s.key);
            keys.insert(QLatin1String(s.key));
            QVERIFY2(s.fallback.index() == alternativeOf(s.format), s.key);
            QVERIFY2(s.min <= s.max, s.key);
        }
    }

    // What a save writes, a load reads back unchanged, for every line of the table.
    void everySettingSurvivesASaveAndALoad() {
        LookSettings written;
        written.set(Look::ThemeMode, int(ThemeMode::Light));
        written.set(Look::Accent, QRgb(0xFFE11D48));
        written.set(Look::NavStyle, QStringLiteral("neon"));
        written.set(Look::ChatFrameCustom,
                    FrameCustom::chatDefault().copyWith({.c2 = 0xFF010203, .glow = 0.5}));
        written.set(Look::TextScale, 1.25);
        written.set(Look::Wallpaper, 105);
        written.set(Look::ShopWallpaperUrl, OptionalText(QStringLiteral("/media/wp.jpg")));
        written.set(Look::ShopWallpaperId, OptionalText(QStringLiteral("i1")));
        written.set(Look::NameColor, OptionalColour(0xFF14B8A6));
        written.set(Look::NotifyVibrate, false);
        written.save();
        PrefsStore::instance().flush();
        PrefsStore::instance().reload();

        LookSettings read;
        read.load();
        for (const LookSpec& s : LookSettings::specs()) {
            if (s.id == Look::ShopWallpaperKind)
                continue; // written as "image" while a bought wallpaper has none
            QVERIFY2(read.value(s.id) == written.value(s.id), s.key);
        }
        QCOMPARE(read.get<OptionalText>(Look::ShopWallpaperKind), OptionalText(QStringLiteral("image")));
    }
};

QUORVANE_TEST(LookSettingsTest)
#include "look_settings_test.moc"
