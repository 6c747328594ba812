// The Google Benchmark runner of the cases: every case is one benchmark
// (subject/input/impl), repeated 9 times by default with the repetitions
// of all cases interleaved in random order, so that a slow phase of a
// loaded machine falls on every case alike. Flags after the program's own
// are Google Benchmark's and win over these defaults.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cases.h"
#include "library.h"

namespace bench {
namespace {

// Keeps the median of every case (or the single run without repetitions)
// and whether any case failed; prints nothing itself.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::fprintf(stderr, "case %s failed: %s\n", run.benchmark_name().c_str(),
                             run.error_message.c_str());
                failed = true;
                continue;
            }
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") medians[name] = run.GetAdjustedRealTime();
            } else {
                singles[name].push_back(run.GetAdjustedRealTime());
            }
        }
    }
    std::map<std::string, double> medians;
    std::map<std::string, std::vector<double>> singles;
    bool failed = false;
};

}  // namespace

int runCases(int argc, char** argv, const std::function<void(const Medians&)>& report) {
    bool smoke = false;
    std::vector<char*> args{argv[0]};
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.02";
    static char once[] = "--benchmark_min_time=0.000000001";
    static char single[] = "--benchmark_repetitions=1";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
    }
    if (smoke) {
        args.push_back(once);
        args.push_back(single);
    } else {
        args.push_back(repetitions);
        args.push_back(interleave);
        args.push_back(aggregates);
        args.push_back(minTime);
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") != 0) args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());

    for (const Case& c : cases()) {
        const Case* pc = &c;
        benchmark::RegisterBenchmark(caseName(c.subject, c.input, c.impl).c_str(),
                                     [pc](benchmark::State& state) {
                                         if (pc->call() != 0) {
                                             state.SkipWithError("unexpected result");
                                             return;
                                         }
                                         for (auto _ : state) benchmark::DoNotOptimize(pc->call());
                                     })
            ->Unit(benchmark::kNanosecond);
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    if (collector.failed) return 1;
    if (smoke) {
        std::printf("%zu cases run once, all gave their expected results\n", cases().size());
        return 0;
    }

    Medians m;
    for (const Case& c : cases()) {
        const std::string name = caseName(c.subject, c.input, c.impl);
        auto it = collector.medians.find(name);
        if (it != collector.medians.end()) {
            m.set(c.subject, c.input, c.impl, it->second);
        } else if (!collector.singles[name].empty()) {
            m.set(c.subject, c.input, c.impl, collector.singles[name].front());
        }
    }
    report(m);
    printAgainstBaseline(m);
    return 0;
}

}  // namespace bench
