#include "ui/customization.h"
#include "core/errors.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace {
Opt opt(const char* id, const char* title, const char* subtitle, Glyph icon, bool premium) {
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(subtitle), icon, premium};
}
Opt font(const char* family, const char* subtitle, Glyph icon, bool premium) {
    return opt(family, family, subtitle, icon, premium);
}
} // namespace

const OptList themeStyleOptions = {
    opt("default", "Классика", "Графит и белый", bold(0xE6C8), false),
    opt("amoled", "AMOLED", "Чистый чёрный — бережёт батарею", bold(0xE330), false),
    opt("soft", "Мягкая", "Тёплые спокойные тона", bold(0xE472), false),
    opt("midnight", "Полночь", "Глубокий синий", bold(0xE330), true),
    opt("ocean", "Океан", "Бирюзовая глубина", bold(0xE802), true),
    opt("forest", "Лес", "Хвойная зелень", fill(0xE6A2), true),
    opt("sunset", "Закат", "Сливовый вечер", bold(0xE472), true),
    opt("sakura", "Сакура", "Нежно-розовая", fill(0xE2A8), true),
    opt("cyber", "Киберпанк", "Неоновая ночь", bold(0xE6B6), true),
    opt("mocha", "Мокка", "Кофейные оттенки", bold(0xE780), true),
};

const OptList bubbleStyleOptions = {
    opt("classic", "Классика", "Градиент и хвостик", bold(0xE172), false),
    opt("flat", "Плоский", "Сплошной цвет без теней", bold(0xE45E), false),
    opt("round", "Капсула", "Максимально круглые", bold(0xE18A), false),
    opt("glass", "Стекло", "Полупрозрачные с рамкой", bold(0xE466), true),
    opt("neon", "Неон", "Тёмные со свечением", bold(0xE6B6), true),
    opt("aurora", "Сияние", "Переливающийся градиент", bold(0xEB42), true),
};

const OptList fontOptions = {
    font("Manrope", "Стандартный", bold(0xE6EE), false),
    font("Nunito", "Мягкий, округлый", bold(0xE6EE), false),
    font("Montserrat", "Строгий геометрический", bold(0xE6EE), true),
    font("Comfortaa", "Круглый и дружелюбный", bold(0xE6EE), true),
    font("Rubik", "Плотный, современный", bold(0xE6EE), true),
    font("Unbounded", "Широкий, яркий", bold(0xE6EE), true),
    font("JetBrains Mono", "Для программистов", bold(0xEAE8), true),
    font("Caveat", "Рукописный", bold(0xE3B4), true),
};

const OptList chatFrameOptions = {
    opt("none", "Без рамок", "Классический список", bold(0xE3DE), false),
    opt("card", "Карточки", "Мягкие плитки с тенью", bold(0xE45E), false),
    opt("outline", "Контур", "Тонкая рамка в цвет темы", bold(0xE626), false),
    opt("pill", "Капсулы", "Очень круглые", bold(0xE18A), false),
    opt("gradient", "Градиент", "Рамка из двух оттенков", bold(0xEB42), true),
    opt("neon", "Неон", "Светящийся контур", bold(0xE6B6), true),
    opt("aurora", "Сияние", "Переливается по кругу", fill(0xE6A2), true),
    opt("glass", "Стекло", "Прозрачные с бликом", bold(0xE466), true),
    opt("gold", "Золото", "Золотой кант с блеском", fill(0xE614), true),
    opt("custom", "Своя", "Цвета, толщина, свечение", bold(0xE434), true),
};

const OptList bubbleFrameOptions = {
    opt("none", "Без обводки", "", bold(0xE3DE), false),
    opt("thin", "Тонкая", "Аккуратный светлый кант", bold(0xE626), false),
    opt("accent", "Акцент", "Кант в цвет темы", bold(0xE18A), false),
    opt("gradient", "Градиент", "Два оттенка", bold(0xEB42), true),
    opt("neon", "Неон", "Светится", bold(0xE6B6), true),
    opt("aurora", "Сияние", "Бегущий перелив", fill(0xE6A2), true),
    opt("gold", "Золото", "С блеском", fill(0xE614), true),
    opt("custom", "Своя", "Ручная настройка", bold(0xE434), true),
};

const OptList avatarRingOptions = {
    opt("none", "Без рамки", "", bold(0xE18A), false),
    opt("accent", "Акцент", "Цвет темы", bold(0xE18A), false),
    opt("rainbow", "Радуга", "Вращается", bold(0xEB42), true),
    opt("gold", "Золото", "Мерцает", fill(0xE614), true),
    opt("aurora", "Сияние", "Переливается", fill(0xE6A2), true),
};

const OptList iconStyleOptions = {
    opt("color", "Цветные", "Иконки на ярких цветных плашках", bold(0xE6C8), false),
    opt("pastel", "Пастель", "Мягкие цветные", bold(0xE6F0), false),
    opt("soft", "Акцент", "В цвет темы", bold(0xE18A), false),
    opt("mono", "Минимал", "Строгие, без цвета", bold(0xE18A), false),
    opt("glow", "Неон", "Светятся в темноте", bold(0xE6B6), true),
    opt("aurora", "Сияние", "Переливы от акцента", fill(0xE6A2), true),
};

const OptList navStyleOptions = {
    opt("glass", "Стекло", "Размытая плавающая панель", bold(0xE464), false),
    opt("solid", "Классика", "Панель во всю ширину", bold(0xE464), false),
    opt("floating", "Капсула", "Компактная, только иконки", bold(0xE18A), true),
    opt("neon", "Неон", "Светящиеся иконки", bold(0xE6B6), true),
};

const OptList transitionOptions = {
    opt("slide", "Сдвиг", "Плавный сдвиг вбок", bold(0xE0A0), false),
    opt("fade", "Проявление", "Мягкое затухание", bold(0xE220), false),
    opt("zoom", "Зум", "Экран вырастает из центра", bold(0xE30C), true),
    opt("depth", "Глубина", "Старый экран уходит вглубь", bold(0xE466), true),
    opt("rise", "Подъём", "Выезжает снизу с пружиной", bold(0xE13C), true),
};

const Opt& optOf(const OptList& options, const QString& id) {
    for (const Opt& o : options) {
        if (o.id == id)
            return o;
    }
    return options.first();
}

const QList<QRgb> accentColors = {0xFF7C6CFF, 0xFF3B82F6, 0xFF10B981, 0xFFEC4899, 0xFFF59E0B, 0xFF64748B};
const QList<QRgb> premiumAccentColors = {0xFFE11D48, 0xFF06B6D4, 0xFFA855F7, 0xFFD4AF37};
const QList<QRgb> nameColors = {0xFF7C6CFF, 0xFF3B82F6, 0xFF10B981, 0xFFEC4899, 0xFFF59E0B,
                                0xFFEF4444, 0xFF14B8A6, 0xFFA855F7, 0xFF64748B};

namespace {

QRgb readColour(const QJsonObject& map, const char* key, QRgb fallback) {
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        throw FormatError(QStringLiteral("frame colour %1 is not a number").arg(QLatin1String(key)));
    // The low 32 bits of the integer part, as for any integer colour value; a huge number stays defined.
    const double low = std::fmod(std::trunc(v.toDouble()), 4294967296.0);
    return QRgb(quint32(qint64(low < 0 ? low + 4294967296.0 : low)));
}

bool readFlag(const QJsonObject& map, const char* key) {
    const QJsonValue v = map.value(QLatin1String(key));
    return !(v.isBool() && !v.toBool());
}

double readClamped(const QJsonObject& map, const char* key, double fallback, double low, double high) {
    const QJsonValue v = map.value(QLatin1String(key));
    const double d = v.isDouble() ? v.toDouble() : fallback;
    return std::clamp(d, low, high);
}

} // namespace

QJsonObject FrameCustom::toJson() const {
    return QJsonObject{{"c1", qint64(c1)},       {"c2", qint64(c2)}, {"two", twoColors}, {"w", width},
                       {"r", radius},           {"g", glow},        {"f", fill},        {"a", animated}};
}

FrameCustom FrameCustom::fromJson(const QJsonObject& map) {
    FrameCustom f; // a missing value keeps its default
    f.c1 = readColour(map, "c1", f.c1);
    f.c2 = readColour(map, "c2", f.c2);
    f.twoColors = readFlag(map, "two");
    f.animated = readFlag(map, "a");
    f.width = readClamped(map, "w", f.width, 0.5, 4);
    f.radius = readClamped(map, "r", f.radius, 6, 32);
    f.glow = readClamped(map, "g", f.glow, 0, 1);
    f.fill = readClamped(map, "f", f.fill, 0, 1);
    return f;
}

FrameCustom FrameCustom::copyWith(const Changes& changes) const {
    FrameCustom f = *this;
    f.c1 = changes.c1.value_or(c1);
    f.c2 = changes.c2.value_or(c2);
    f.twoColors = changes.twoColors.value_or(twoColors);
    f.width = changes.width.value_or(width);
    f.radius = changes.radius.value_or(radius);
    f.glow = changes.glow.value_or(glow);
    f.fill = changes.fill.value_or(fill);
    f.animated = changes.animated.value_or(animated);
    return f;
}
