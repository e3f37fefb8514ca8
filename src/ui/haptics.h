// Haptic feedback. A desktop has no actuator, so every request is only counted; tests read the counts to
// check that a gesture asked for its pulse.
#pragma once

#include <array>
#include <cstddef>

class Haptics {
public:
    enum class Kind { Light, Medium, Heavy, Selection };

    static Haptics& instance();

    static void light() { instance().request(Kind::Light); }
    static void medium() { instance().request(Kind::Medium); }
    static void heavy() { instance().request(Kind::Heavy); }
    static void selection() { instance().request(Kind::Selection); }

    void request(Kind kind) { ++m_counts[static_cast<std::size_t>(kind)]; }
    // A pulse `ms` from now on the animation clock; it comes even when the view that asked is gone.
    static void later(Kind kind, int ms);
    int count(Kind kind) const { return m_counts[static_cast<std::size_t>(kind)]; }
    int total() const;
    void resetCounts() { m_counts = {}; }

private:
    Haptics() = default;
    std::array<int, 4> m_counts{};
};
