#include "ui/customization.h"

namespace {

// How one stored choice is offered.
struct Look {
    const char* id;
    const char* title;
    const char* subtitle;
    Glyph icon;
};

Look opt(const char* id, const char* title, const char* subtitle, Glyph icon) {
    return {id, title, subtitle, icon};
}
Look font(const char* family, const char* subtitle, Glyph icon) {
    return {family, family, subtitle, icon};
}

// The stored choices in their order, each with its title and glyph; a choice without a row of its own
// is offered under its id.
OptList offered(LookChoices choices, std::initializer_list<Look> looks) {
    OptList out;
    for (const LookChoice& choice : choices) {
        const QString id = QString::fromLatin1(choice.id);
        Opt o{id, id, QString(), Glyph{}, choice.premium};
        for (const Look& look : looks) {
            if (qstrcmp(choice.id, look.id) == 0) {
                o.title = QString::fromUtf8(look.title);
                o.subtitle = QString::fromUtf8(look.subtitle);
                o.icon = look.icon;
                break;
            }
        }
        out.append(o);
    }
    return out;
}

} // namespace

const OptList themeStyleOptions =
    offered(themeStyleChoices, {
                                   opt("default", "Классика", "Графит и белый", bold(0xE6C8)),
                                   opt("amoled", "AMOLED", "Чистый чёрный — бережёт батарею", bold(0xE330)),
                                   opt("soft", "Мягкая", "Тёплые спокойные тона", bold(0xE472)),
                                   opt("midnight", "Полночь", "Глубокий синий", bold(0xE330)),
                                   opt("ocean", "Океан", "Бирюзовая глубина", bold(0xE802)),
                                   opt("forest", "Лес", "Хвойная зелень", fill(0xE6A2)),
                                   opt("sunset", "Закат", "Сливовый вечер", bold(0xE472)),
                                   opt("sakura", "Сакура", "Нежно-розовая", fill(0xE2A8)),
                                   opt("cyber", "Киберпанк", "Неоновая ночь", bold(0xE6B6)),
                                   opt("mocha", "Мокка", "Кофейные оттенки", bold(0xE780)),
                               });

const OptList bubbleStyleOptions =
    offered(bubbleStyleChoices, {
                                    opt("classic", "Классика", "Градиент и хвостик", bold(0xE172)),
                                    opt("flat", "Плоский", "Сплошной цвет без теней", bold(0xE45E)),
                                    opt("round", "Капсула", "Максимально круглые", bold(0xE18A)),
                                    opt("glass", "Стекло", "Полупрозрачные с рамкой", bold(0xE466)),
                                    opt("neon", "Неон", "Тёмные со свечением", bold(0xE6B6)),
                                    opt("aurora", "Сияние", "Переливающийся градиент", bold(0xEB42)),
                                });

const OptList fontOptions =
    offered(fontChoices, {
                             font("Manrope", "Стандартный", bold(0xE6EE)),
                             font("Nunito", "Мягкий, округлый", bold(0xE6EE)),
                             font("Montserrat", "Строгий геометрический", bold(0xE6EE)),
                             font("Comfortaa", "Круглый и дружелюбный", bold(0xE6EE)),
                             font("Rubik", "Плотный, современный", bold(0xE6EE)),
                             font("Unbounded", "Широкий, яркий", bold(0xE6EE)),
                             font("JetBrains Mono", "Для программистов", bold(0xEAE8)),
                             font("Caveat", "Рукописный", bold(0xE3B4)),
                         });

const OptList chatFrameOptions =
    offered(chatFrameChoices, {
                                  opt("none", "Без рамок", "Классический список", bold(0xE3DE)),
                                  opt("card", "Карточки", "Мягкие плитки с тенью", bold(0xE45E)),
                                  opt("outline", "Контур", "Тонкая рамка в цвет темы", bold(0xE626)),
                                  opt("pill", "Капсулы", "Очень круглые", bold(0xE18A)),
                                  opt("gradient", "Градиент", "Рамка из двух оттенков", bold(0xEB42)),
                                  opt("neon", "Неон", "Светящийся контур", bold(0xE6B6)),
                                  opt("aurora", "Сияние", "Переливается по кругу", fill(0xE6A2)),
                                  opt("glass", "Стекло", "Прозрачные с бликом", bold(0xE466)),
                                  opt("gold", "Золото", "Золотой кант с блеском", fill(0xE614)),
                                  opt("custom", "Своя", "Цвета, толщина, свечение", bold(0xE434)),
                              });

const OptList bubbleFrameOptions =
    offered(bubbleFrameChoices, {
                                    opt("none", "Без обводки", "", bold(0xE3DE)),
                                    opt("thin", "Тонкая", "Аккуратный светлый кант", bold(0xE626)),
                                    opt("accent", "Акцент", "Кант в цвет темы", bold(0xE18A)),
                                    opt("gradient", "Градиент", "Два оттенка", bold(0xEB42)),
                                    opt("neon", "Неон", "Светится", bold(0xE6B6)),
                                    opt("aurora", "Сияние", "Бегущий перелив", fill(0xE6A2)),
                                    opt("gold", "Золото", "С блеском", fill(0xE614)),
                                    opt("custom", "Своя", "Ручная настройка", bold(0xE434)),
                                });

const OptList avatarRingOptions =
    offered(avatarRingChoices, {
                                   opt("none", "Без рамки", "", bold(0xE18A)),
                                   opt("accent", "Акцент", "Цвет темы", bold(0xE18A)),
                                   opt("rainbow", "Радуга", "Вращается", bold(0xEB42)),
                                   opt("gold", "Золото", "Мерцает", fill(0xE614)),
                                   opt("aurora", "Сияние", "Переливается", fill(0xE6A2)),
                               });

const OptList iconStyleOptions =
    offered(iconStyleChoices, {
                                  opt("color", "Цветные", "Иконки на ярких цветных плашках", bold(0xE6C8)),
                                  opt("pastel", "Пастель", "Мягкие цветные", bold(0xE6F0)),
                                  opt("soft", "Акцент", "В цвет темы", bold(0xE18A)),
                                  opt("mono", "Минимал", "Строгие, без цвета", bold(0xE18A)),
                                  opt("glow", "Неон", "Светятся в темноте", bold(0xE6B6)),
                                  opt("aurora", "Сияние", "Переливы от акцента", fill(0xE6A2)),
                              });

const OptList navStyleOptions =
    offered(navStyleChoices, {
                                 opt("glass", "Стекло", "Размытая плавающая панель", bold(0xE464)),
                                 opt("solid", "Классика", "Панель во всю ширину", bold(0xE464)),
                                 opt("floating", "Капсула", "Компактная, только иконки", bold(0xE18A)),
                                 opt("neon", "Неон", "Светящиеся иконки", bold(0xE6B6)),
                             });

const OptList transitionOptions =
    offered(transitionChoices, {
                                   opt("slide", "Сдвиг", "Плавный сдвиг вбок", bold(0xE0A0)),
                                   opt("fade", "Проявление", "Мягкое затухание", bold(0xE220)),
                                   opt("zoom", "Зум", "Экран вырастает из центра", bold(0xE30C)),
                                   opt("depth", "Глубина", "Старый экран уходит вглубь", bold(0xE466)),
                                   opt("rise", "Подъём", "Выезжает снизу с пружиной", bold(0xE13C)),
                               });

const Opt& optOf(const OptList& options, const QString& id) {
    for (const Opt& o : options) {
        if (o.id == id) return o;
    }
    return options.first();
}
