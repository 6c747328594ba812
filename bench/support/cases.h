// The benchmark cases of one program and what is printed from them.
//
// A case is one call of one implementation ("ours", a peer, or the memory
// floor) on one input, named by its subject ("GetCertInfo 27", "PemToDer"),
// its input and its implementation. Every program registers its cases, the
// runner (Google Benchmark natively, a plain timing loop under Windows)
// times them in interleaved repetitions and hands back the median time of
// each, and the program prints its ratios from those medians.
#ifndef CERTPICK_BENCH_CASES_H
#define CERTPICK_BENCH_CASES_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Case {
    std::string subject;
    std::string input;
    std::string impl;
    // One call; returns 0 when the call gave the result it must give.
    std::function<int()> call;
};

void addCase(Case c);
const std::vector<Case>& cases();

// Heap use of one call, counted by the program's allocator where it can
// count (glibc); `counted` false elsewhere.
struct HeapUse {
    bool counted;
    int64_t octets;
    int64_t blocks;
};
HeapUse heapUseOf(const std::function<int()>& call);

// Median nanoseconds per call by case.
class Medians {
public:
    void set(const std::string& subject, const std::string& input, const std::string& impl, double ns);
    // Negative when the case was not run.
    double get(const std::string& subject, const std::string& input, const std::string& impl) const;

private:
    std::map<std::string, double> ns_;
};

std::string caseName(const std::string& subject, const std::string& input, const std::string& impl);

// One column of a ratio table: the peer case of the same input, and the
// ratio peer/ours (a speed-up, `atLeast` true: the target is a minimum) or
// ours/peer (a cost, the target a maximum). A target of 0 prints no mark.
struct Ratio {
    std::string label;
    std::string peerSubject;
    std::string peerImpl;
    bool speedUp;
    double target;
};

// Prints one row per subject and input: our median, heap per call, and
// every ratio whose peer ran, marked "ok" or "MISSED" against its target.
// `targetFor` may change a ratio's target for a subject and input (0 = no
// target); null keeps every ratio's own.
void printRatioTable(const Medians& m, const std::vector<std::string>& subjects,
                     const std::vector<std::string>& inputs, const std::vector<Ratio>& ratios,
                     const std::function<double(const std::string& subject, const std::string& input, const Ratio&)>& targetFor);

// Least-squares slope of y against x.
double slope(const std::vector<double>& x, const std::vector<double>& y);

// The runner: times every case and calls `report` with the medians. Flags:
// --smoke runs every case once, times nothing and prints no table; the
// exit status is non-zero when a case did not give its expected result.
int runCases(int argc, char** argv, const std::function<void(const Medians&)>& report);

}  // namespace bench

#endif
