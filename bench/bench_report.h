// One way for every benchmark to state its figures. Each figure prints one machine line, its fields apart
// by tabs:
//   @bench  program  figure  unit  median  p99  worst  goal  met|MISSED|-
// that ./scripts/bench gathers into its table, after whatever the program prints for a reader. A program
// ends with exitCode(): 0 when every goal it states is met, 3 when one is missed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace bench {

// Limits a figure must stay under; an unset limit (infinity) is not checked.
struct Goal {
    double worst = std::numeric_limits<double>::infinity();
    double p99 = std::numeric_limits<double>::infinity();
    double median = std::numeric_limits<double>::infinity();

    static Goal none() { return {}; }
    static Goal worstUnder(double limit) { return {limit}; }
    static Goal frames(double worstLimit, double p99Limit) { return {worstLimit, p99Limit}; }
    static Goal medianUnder(double limit) {
        Goal goal;
        goal.median = limit;
        return goal;
    }
    bool isSet() const { return std::isfinite(worst) || std::isfinite(p99) || std::isfinite(median); }
};

struct Stats {
    double median = 0;
    double p99 = 0;
    double worst = 0;
    size_t count = 0;
};

// Nearest-rank percentiles of the samples; zeros for none.
inline Stats statsOf(std::vector<double> samples) {
    Stats stats;
    stats.count = samples.size();
    if (samples.empty()) return stats;
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double q) {
        const size_t index = size_t(std::ceil(q * double(samples.size())));
        return samples[std::clamp<size_t>(index, 1, samples.size()) - 1];
    };
    stats.median = rank(0.5);
    stats.p99 = rank(0.99);
    stats.worst = samples.back();
    return stats;
}

class Report {
public:
    explicit Report(std::string program)
        : m_program(std::move(program)) {}

    // A figure sampled many times (paints, runs): its median, 99th percentile and worst against the goal.
    // No samples at all is a miss when a goal is set: a run that measured nothing proves nothing.
    bool samples(const std::string& figure, const std::vector<double>& values, Goal goal = {},
                 const std::string& unit = "ms") {
        const Stats stats = statsOf(values);
        bool met = stats.worst < goal.worst && stats.p99 < goal.p99 && stats.median < goal.median;
        if (values.empty() && goal.isSet()) met = false;
        emit(figure, unit, stats, goal, met);
        return met;
    }

    // A figure measured once (a start-up time, a peak of memory): the value must stay under the limit.
    bool value(const std::string& figure, double value,
               double limit = std::numeric_limits<double>::infinity(), const std::string& unit = "ms") {
        const bool met = std::isfinite(value) && value <= limit;
        emit(figure, unit, Stats{value, value, value, 1}, Goal{limit}, met, /*single=*/true);
        return met;
    }

    // A step the program could not take (a device missing, a server that did not answer).
    void failed(const std::string& figure, const std::string& why) {
        std::printf("@bench\t%s\t%s\t-\t-\t-\t-\t%s\tMISSED\n", m_program.c_str(), figure.c_str(),
                    why.c_str());
        std::fflush(stdout);
        m_missed = true;
    }

    // A goal missed in lines printed by another process this program ran.
    void missedElsewhere() { m_missed = true; }

    bool allMet() const { return !m_missed; }
    int exitCode() const { return m_missed ? 3 : 0; }

private:
    static std::string number(double v) {
        if (!std::isfinite(v)) return "-";
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, std::fabs(v) >= 100 ? "%.0f" : "%.2f", v);
        return buffer;
    }

    static std::string goalText(const Goal& goal, bool single) {
        if (single) return std::isfinite(goal.worst) ? "≤ " + number(goal.worst) : "-";
        std::string text;
        const auto add = [&](const char* what, double limit) {
            if (!std::isfinite(limit)) return;
            if (!text.empty()) text += ", ";
            text += std::string(what) + " < " + number(limit);
        };
        add("median", goal.median);
        add("p99", goal.p99);
        add("worst", goal.worst);
        return text.empty() ? "-" : text;
    }

    void emit(const std::string& figure, const std::string& unit, const Stats& stats, const Goal& goal,
              bool met, bool single = false) {
        const bool checked = goal.isSet();
        if (checked && !met) m_missed = true;
        const char* verdict = !checked ? "-" : met ? "met" : "MISSED";
        std::printf("@bench\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", m_program.c_str(), figure.c_str(),
                    unit.c_str(), number(stats.median).c_str(), number(stats.p99).c_str(),
                    number(stats.worst).c_str(), goalText(goal, single).c_str(), verdict);
        std::fflush(stdout);
    }

    std::string m_program;
    bool m_missed = false;
};

} // namespace bench
