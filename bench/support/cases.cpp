/*
 * Keeps the registered cases in one list for the whole program and turns the medians of a run into
 * ratio tables and slopes. Programs add their cases first, the runner goes through the list and
 * stores a median under each case's joined name, and the tables look both up again by subject,
 * input and implementation. A case without a median is left out of the output, so a filtered run
 * still prints. Printing also calls our cases again to measure heap use, so whatever their lambdas
 * point to must still be alive then.
 */
#include "cases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

namespace {
std::vector<Case>& registry() {
    // Built on first use, so a case can be added even during static initialization of another
    // source file.
    static std::vector<Case> all;
    return all;
}
}  // namespace

// Adding may move the stored cases, so pointers and references taken from cases() do not survive
// it.
void addCase(Case c) { registry().push_back(std::move(c)); }
const std::vector<Case>& cases() { return registry(); }

std::string caseName(const std::string& subject, const std::string& input, const std::string& impl) {
    return subject + "/" + input + "/" + impl;
}

void Medians::set(const std::string& subject, const std::string& input, const std::string& impl, double ns) {
    ns_[caseName(subject, input, impl)] = ns;
}

double Medians::get(const std::string& subject, const std::string& input, const std::string& impl) const {
    const auto it = ns_.find(caseName(subject, input, impl));
    // The -1 lies outside any real time, so callers test for `<= 0` to tell a case that did not
    // run.
    return it == ns_.end() ? -1.0 : it->second;
}

// The medians hold only times; this finds the callable behind a row so that its heap use can be
// measured. With duplicate names the first one registered wins.
static const Case* findCase(const std::string& subject, const std::string& input, const std::string& impl) {
    for (const Case& c : cases()) {
        if (c.subject == subject && c.input == input && c.impl == impl) return &c;
    }
    return nullptr;
}

void printRatioTable(const Medians& m, const std::vector<std::string>& subjects,
                     const std::vector<std::string>& inputs, const std::vector<Ratio>& ratios,
                     const std::function<double(const std::string&, const std::string&, const Ratio&)>& targetFor) {
    std::printf("\n%-16s %-24s %10s %16s", "subject", "input", "ours ns", "heap B/blocks");
    for (const Ratio& r : ratios) std::printf(" | %-22s", r.label.c_str());
    std::printf("\n");
    for (const std::string& subject : subjects) {
        for (const std::string& input : inputs) {
            const double ours = m.get(subject, input, "ours");
            if (ours <= 0) continue;
            std::printf("%-20s %-24s %10.1f", subject.c_str(), input.c_str(), ours);
            const Case* c = findCase(subject, input, "ours");
            // Measured here, after the timing, so that counting does not disturb the medians.
            const HeapUse heap = c ? heapUseOf(c->call) : HeapUse{false, 0, 0};
            if (heap.counted) {
                std::printf(" %10lld/%-5lld", static_cast<long long>(heap.octets), static_cast<long long>(heap.blocks));
            } else {
                std::printf(" %16s", "n/a");
            }
            for (const Ratio& r : ratios) {
                const double peer = m.get(r.peerSubject, input, r.peerImpl);
                if (peer <= 0) {
                    std::printf(" | %-22s", "-");
                    continue;
                }
                // Ours at 100 ns and a peer at 250 ns give a speed-up of 2.50; against a floor of
                // 80 ns the cost is 1.25. The target is thus a minimum in the first case and a
                // maximum in the second.
                const double ratio = r.speedUp ? peer / ours : ours / peer;
                const double target = targetFor ? targetFor(subject, input, r) : r.target;
                const char* mark = "";
                if (target > 0) {
                    const bool met = r.speedUp ? ratio >= target : ratio <= target;
                    mark = met ? "ok" : "MISSED";
                }
                char cell[64];
                std::snprintf(cell, sizeof cell, "%.2f (%s%.1f) %s", ratio, r.speedUp ? ">=" : "<=", target, mark);
                // Without a target the cell is written again as the bare ratio, replacing the text
                // with a meaningless limit of 0.0.
                if (target <= 0) std::snprintf(cell, sizeof cell, "%.2f", ratio);
                std::printf(" | %-22s", cell);
            }
            std::printf("\n");
        }
    }
}

// Divides the summed products of the deviations from both means by the summed squares of those in
// x. For x = 1, 2, 3 and y = 10, 12, 14 that is 4 / 2 = 2. Surplus values of the longer vector are
// ignored.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = std::min(x.size(), y.size());
    if (n < 2) return 0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) mx += x[i], my += y[i];
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    // When all x are equal there is no slope to fit, and 0 is returned instead of dividing by
    // zero.
    return sxx > 0 ? sxy / sxx : 0;
}

}  // namespace bench
