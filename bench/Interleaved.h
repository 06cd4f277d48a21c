// Ratios of a case to its baseline that hold still on a shared machine. The two are measured
// alternately in one process, round after round, the case first in one round and the
// baseline first in the next, and the result is the median of the rounds' ratios: a change
// in the machine's load moves both measurements of a round alike, and a round that an
// interrupt or another program spoils counts once instead of shifting an average.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace torvexa::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The medians of a run: of the per-round ratios case / baseline, and of each side's own
// measurements.
struct Interleaved {
    double ratio = 0;
    double caseValue = 0;
    double baseValue = 0;
};

// The rounds of one comparison, which may be gathered in several stretches spread over a run
// (so that a comparison measured early and one measured late meet the same mix of loads).
struct Rounds {
    std::vector<double> ratios, caseValues, baseValues;

    Interleaved medians() const { return {median(ratios), median(caseValues), median(baseValues)}; }
};

// `rounds` rounds, each one measurement of the case and one of the baseline, in alternating
// order, added to `into`. Each measure function returns its measurement (a time, in any unit
// the two share); a round whose baseline measures 0 or less has no ratio and is left out.
template <typename Case, typename Base>
void interleave(int rounds, Case&& measureCase, Base&& measureBase, Rounds& into) {
    const size_t before = into.ratios.size();
    for (int round = 0; round < rounds; ++round) {
        double caseValue, baseValue;
        if ((before + round) % 2 == 0) {
            caseValue = measureCase();
            baseValue = measureBase();
        } else {
            baseValue = measureBase();
            caseValue = measureCase();
        }
        if (baseValue <= 0) continue;
        into.ratios.push_back(caseValue / baseValue);
        into.caseValues.push_back(caseValue);
        into.baseValues.push_back(baseValue);
    }
}

template <typename Case, typename Base>
Interleaved interleave(int rounds, Case&& measureCase, Base&& measureBase) {
    Rounds all;
    interleave(rounds, measureCase, measureBase, all);
    return all.medians();
}

// The seconds that `work` takes, by the steady clock.
template <typename Work>
double secondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace torvexa::bench
