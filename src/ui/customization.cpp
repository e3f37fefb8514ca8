/*
 * Builds the option lists for the appearance settings by joining stored choices with display texts
 * and glyphs. The stored choices decide which entries exist, their order and their premium flag;
 * the tables here only add a title, subtitle and glyph, matched by id. offeredLooks() does the
 * join once per list during static initialisation, and the lists stay constant afterwards. optOf()
 * then turns a saved id back into its entry, falling back to the first one.
 */
#include "ui/customization.h"

#include "ui/icons.h"

namespace {

// How one stored choice is offered.
struct LookOption {
    // Must equal the id of a stored choice byte for byte. It is the key for the join and is not
    // shown when a title is found.
    const char* id;
    const char* title;
    const char* subtitle;
    Glyph icon;
};

// Shorthand for a row whose shown title differs from its id.
LookOption opt(const char* id, const char* title, const char* subtitle, Glyph icon) {
    return {id, title, subtitle, icon};
}
// The family name serves as both id and title, so a font is listed under its own name, and the
// string has to match the stored id exactly, spaces included.
LookOption font(const char* family, const char* subtitle, Glyph icon) {
    return {family, family, subtitle, icon};
}

// The stored choices in their order, each with its title and glyph; a choice without a row of its own
// is offered under its id.
OptList offeredLooks(LookChoices choices, std::initializer_list<LookOption> looks) {
    // Walks the stored choices, not the rows. A row whose id is not among the choices is therefore
    // left out without notice, and the order of the rows has no effect.
    OptList out;
    for (const LookChoice& choice : choices) {
        const QString id = QString::fromLatin1(choice.id);
        // Starts with the id as title, no subtitle and a default glyph. A new stored choice thus
        // appears in the list at once, if plainly, until a row is added for it. The premium flag
        // comes from the stored choice alone.
        Opt o{id, id, QString(), Glyph{}, choice.premium};
        for (const LookOption& look : looks) {
            // The comparison is exact and case-sensitive, and the first matching row wins. For the
            // choice "amoled" the second row of the theme table matches, so its title becomes
            // "AMOLED".
            if (qstrcmp(choice.id, look.id) == 0) {
                // Titles and subtitles hold Cyrillic text and must be read as UTF-8; the Latin-1
                // conversion used for the ids would garble them.
                o.title = QString::fromUtf8(look.title);
                o.subtitle = QString::fromUtf8(look.subtitle);
                o.icon = look.icon;
                break;
            }
        }
        // Appended whether or not a row matched, so the result has one entry per stored choice.
        out.append(o);
    }
    return out;
}

} // namespace

// To add a theme, extend the stored choices first and then give it a row here. A changed id in
// only one of the two places loses the title, subtitle and glyph but not the entry.
const OptList themeStyleOptions = offeredLooks(
    themeStyleChoices, {
                           opt("default", "Классика", "Графит и белый", bold(icons::palette)),
                           opt("amoled", "AMOLED", "Чистый чёрный — бережёт батарею", bold(icons::moon)),
                           opt("soft", "Мягкая", "Тёплые спокойные тона", bold(icons::sun)),
                           opt("midnight", "Полночь", "Глубокий синий", bold(icons::moon)),
                           opt("ocean", "Океан", "Бирюзовая глубина", bold(icons::waveform)),
                           opt("forest", "Лес", "Хвойная зелень", fill(icons::sparkle)),
                           opt("sunset", "Закат", "Сливовый вечер", bold(icons::sun)),
                           opt("sakura", "Сакура", "Нежно-розовая", fill(icons::heart)),
                           opt("cyber", "Киберпанк", "Неоновая ночь", bold(icons::magicWand)),
                           opt("mocha", "Мокка", "Кофейные оттенки", bold(icons::cake)),
                       });

// Ids only need to be unique within one list. "neon", "aurora" and "glass" appear again in other
// tables, where each is matched against that table's own choices.
const OptList bubbleStyleOptions = offeredLooks(
    bubbleStyleChoices, {
                            opt("classic", "Классика", "Градиент и хвостик", bold(icons::chatTeardrop)),
                            opt("flat", "Плоский", "Сплошной цвет без теней", bold(icons::square)),
                            opt("round", "Капсула", "Максимально круглые", bold(icons::circle)),
                            opt("glass", "Стекло", "Полупрозрачные с рамкой", bold(icons::stack)),
                            opt("neon", "Неон", "Тёмные со свечением", bold(icons::magicWand)),
                            opt("aurora", "Сияние", "Переливающийся градиент", bold(icons::gradient)),
                        });

// These rows use font() instead of opt(), so only the subtitle and glyph are given.
const OptList fontOptions =
    offeredLooks(fontChoices, {
                             font("Manrope", "Стандартный", bold(icons::textAa)),
                             font("Nunito", "Мягкий, округлый", bold(icons::textAa)),
                             font("Montserrat", "Строгий геометрический", bold(icons::textAa)),
                             font("Comfortaa", "Круглый и дружелюбный", bold(icons::textAa)),
                             font("Rubik", "Плотный, современный", bold(icons::textAa)),
                             font("Unbounded", "Широкий, яркий", bold(icons::textAa)),
                             font("JetBrains Mono", "Для программистов", bold(icons::terminalWindow)),
                             font("Caveat", "Рукописный", bold(icons::pencilSimple)),
                         });

// "custom" is joined like the other rows; the colours and widths behind it are not kept in this
// list.
const OptList chatFrameOptions = offeredLooks(
    chatFrameChoices, {
                          opt("none", "Без рамок", "Классический список", bold(icons::prohibit)),
                          opt("card", "Карточки", "Мягкие плитки с тенью", bold(icons::square)),
                          opt("outline", "Контур", "Тонкая рамка в цвет темы", bold(icons::frameCorners)),
                          opt("pill", "Капсулы", "Очень круглые", bold(icons::circle)),
                          opt("gradient", "Градиент", "Рамка из двух оттенков", bold(icons::gradient)),
                          opt("neon", "Неон", "Светящийся контур", bold(icons::magicWand)),
                          opt("aurora", "Сияние", "Переливается по кругу", fill(icons::sparkle)),
                          opt("glass", "Стекло", "Прозрачные с бликом", bold(icons::stack)),
                          opt("gold", "Золото", "Золотой кант с блеском", fill(icons::crown)),
                          opt("custom", "Своя", "Цвета, толщина, свечение", bold(icons::slidersHorizontal)),
                      });

// Shares several ids with the chat frames but is a separate list, so the same id can carry other
// texts: "gold" has a different subtitle in each.
const OptList bubbleFrameOptions = offeredLooks(
    bubbleFrameChoices, {
                            opt("none", "Без обводки", "", bold(icons::prohibit)),
                            opt("thin", "Тонкая", "Аккуратный светлый кант", bold(icons::frameCorners)),
                            opt("accent", "Акцент", "Кант в цвет темы", bold(icons::circle)),
                            opt("gradient", "Градиент", "Два оттенка", bold(icons::gradient)),
                            opt("neon", "Неон", "Светится", bold(icons::magicWand)),
                            opt("aurora", "Сияние", "Бегущий перелив", fill(icons::sparkle)),
                            opt("gold", "Золото", "С блеском", fill(icons::crown)),
                            opt("custom", "Своя", "Ручная настройка", bold(icons::slidersHorizontal)),
                        });

// The subtitles tell the user which rings move or shimmer; the list itself carries no such flag.
const OptList avatarRingOptions =
    offeredLooks(avatarRingChoices, {
                                   opt("none", "Без рамки", "", bold(icons::circle)),
                                   opt("accent", "Акцент", "Цвет темы", bold(icons::circle)),
                                   opt("rainbow", "Радуга", "Вращается", bold(icons::gradient)),
                                   opt("gold", "Золото", "Мерцает", fill(icons::crown)),
                                   opt("aurora", "Сияние", "Переливается", fill(icons::sparkle)),
                               });

// The id "soft" is shown here under the accent title, while the theme list uses the same id for a
// theme. Look an id up only in the list it was saved for.
const OptList iconStyleOptions = offeredLooks(
    iconStyleChoices, {
                          opt("color", "Цветные", "Иконки на ярких цветных плашках", bold(icons::palette)),
                          opt("pastel", "Пастель", "Мягкие цветные", bold(icons::paintBrush)),
                          opt("soft", "Акцент", "В цвет темы", bold(icons::circle)),
                          opt("mono", "Минимал", "Строгие, без цвета", bold(icons::circle)),
                          opt("glow", "Неон", "Светятся в темноте", bold(icons::magicWand)),
                          opt("aurora", "Сияние", "Переливы от акцента", fill(icons::sparkle)),
                      });

// Two rows share one glyph. Glyphs are decoration and need not be unique, since lookups go by id.
const OptList navStyleOptions = offeredLooks(
    navStyleChoices, {
                         opt("glass", "Стекло", "Размытая плавающая панель", bold(icons::squaresFour)),
                         opt("solid", "Классика", "Панель во всю ширину", bold(icons::squaresFour)),
                         opt("floating", "Капсула", "Компактная, только иконки", bold(icons::circle)),
                         opt("neon", "Неон", "Светящиеся иконки", bold(icons::magicWand)),
                     });

// The id is what identifies a transition, so a title or subtitle can be reworded without touching
// saved settings.
const OptList transitionOptions = offeredLooks(
    transitionChoices, {
                           opt("slide", "Сдвиг", "Плавный сдвиг вбок", bold(icons::arrowsLeftRight)),
                           opt("fade", "Проявление", "Мягкое затухание", bold(icons::eye)),
                           opt("zoom", "Зум", "Экран вырастает из центра", bold(icons::magnifyingGlass)),
                           opt("depth", "Глубина", "Старый экран уходит вглубь", bold(icons::stack)),
                           opt("rise", "Подъём", "Выезжает снизу с пружиной", bold(icons::caretUp)),
                       });

// Returns a reference into the given list, so the list must outlive its use; do not pass a
// temporary. The list must not be empty either, as first() needs an element. Matching is
// case-sensitive: "Neon" does not find "neon" and yields the first option.
const Opt& optOf(const OptList& options, const QString& id) {
    for (const Opt& o : options) {
        if (o.id == id) return o;
    }
    return options.first();
}
