// Texts of hostile sizes and shapes, for the tests and the benchmarks alike.
#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace hostile {

inline QString repeated(const QString& unit, qsizetype length) {
    QString text;
    text.reserve(length + unit.size());
    while (text.size() < length)
        text += unit;
    return text;
}

// Emoji of many kinds, every one a picture of the emoji font: no picture serves twice in a row.
inline QString manyEmoji(qsizetype length) {
    static const QList<std::pair<char32_t, char32_t>> ranges{
        {0x1F600, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F90C, 0x1F93A}, {0x1F947, 0x1F9FF}};
    QString text;
    text.reserve(length + 2);
    while (text.size() < length) {
        for (const auto& [first, last] : ranges) {
            for (char32_t c = first; c <= last && text.size() < length; ++c)
                text += QString::fromUcs4(&c, 1);
        }
    }
    return text;
}

} // namespace hostile
