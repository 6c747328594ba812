// A plain runner of the cases where Google Benchmark is not at hand (the
// Windows build run under Wine): every case is timed in rounds of calls
// lasting about a millisecond, the rounds of all cases interleaved, and
// the median of 15 rounds kept. --smoke runs every case once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cases.h"
#include "library.h"

namespace bench {

int runCases(int argc, char** argv, const std::function<void(const Medians&)>& report) {
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
    }
    using Clock = std::chrono::steady_clock;
    const std::vector<Case>& all = cases();
    bool failed = false;
    std::vector<long> calls(all.size(), 1);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].call() != 0) {
            std::fprintf(stderr, "case %s failed\n", caseName(all[i].subject, all[i].input, all[i].impl).c_str());
            failed = true;
            continue;
        }
        if (smoke) continue;
        // Calls per round: about a millisecond's worth.
        for (;;) {
            const auto start = Clock::now();
            for (long k = 0; k < calls[i]; ++k) all[i].call();
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            if (us >= 1000 || calls[i] > (1L << 26)) break;
            calls[i] *= 2;
        }
    }
    if (failed) return 1;
    if (smoke) {
        std::printf("%zu cases run once, all gave their expected results\n", all.size());
        return 0;
    }
    const int rounds = 15;
    std::vector<std::vector<double>> times(all.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < all.size(); ++i) {
            const auto start = Clock::now();
            for (long k = 0; k < calls[i]; ++k) all[i].call();
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            times[i].push_back(ns / static_cast<double>(calls[i]));
        }
    }
    Medians m;
    for (size_t i = 0; i < all.size(); ++i) {
        std::vector<double>& t = times[i];
        std::nth_element(t.begin(), t.begin() + rounds / 2, t.end());
        m.set(all[i].subject, all[i].input, all[i].impl, t[rounds / 2]);
    }
    report(m);
    printAgainstBaseline(m);
    return 0;
}

}  // namespace bench
