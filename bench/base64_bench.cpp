// DerToPem and PemToDer against OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock on the same octets and text, at 1 KB, 16 KB and 1 MB of
// octets, and against the memory floor of a conversion: the output written
// from the input by one copy of the output's length.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"
#include "library.h"
#include "certpick.h"
#ifdef CERTPICK_BENCH_PEERS
#include "peers.h"
#endif

namespace {

// Two forms of the same data: text is what DerToPem made of octets. It serves as the input of the
// PemToDer cases, and its length is the one every DerToPem call must reproduce.
struct Sample {
    std::string name;
    std::vector<uint8_t> octets;
    std::string text;
};

// The empty asm takes the pointer and declares memory clobbered, so the compiler must assume the
// block is read. Without it the floors' copies into a buffer nobody reads could be dropped.
inline void keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

std::vector<Sample> samples() {
    std::vector<Sample> out;
    const struct {
        const char* name;
        size_t octets;
    } sizes[] = {{"1 KB", 1024}, {"16 KB", 16 * 1024}, {"1 MB", 1024 * 1024}};
    for (const auto& s : sizes) {
        Sample sample{s.name, std::vector<uint8_t>(s.octets), {}};
        // Seeding with the size gives the same octets on every run. The top byte is taken below
        // because the low bits of such a generator repeat after short periods.
        uint32_t seed = static_cast<uint32_t>(s.octets);
        for (uint8_t& o : sample.octets) {
            seed = seed * 1664525u + 1013904223u;
            o = static_cast<uint8_t>(seed >> 24);
        }
        // Four characters for every three octets begun: 1,024 octets make 342 groups, so 1,368
        // characters.
        std::vector<char> text(4 * ((s.octets + 2) / 3));
        int32_t length = static_cast<int32_t>(text.size());
        DerToPem(sample.octets.data(), static_cast<int32_t>(s.octets), text.data(), &length);
        sample.text.assign(text.data(), static_cast<size_t>(length));
        out.push_back(sample);
    }
    return out;
}

void registerCases(const std::vector<Sample>& all) {
    // Shared by every case and overwritten by each call; static, so the lambdas reach it without a
    // capture. The longest output is the text of the 1 MB sample, 1,398,104 characters, which fits
    // in 2,097,152.
    static std::vector<uint8_t> out(2 * 1024 * 1024);
    for (const Sample& s : all) {
        // The lambdas keep this pointer, not a copy of the sample, so the vector must stay alive
        // and unmoved until runCases returns; main holds it that long.
        const Sample* p = &s;
        const int32_t n = static_cast<int32_t>(s.octets.size());
        const int32_t t = static_cast<int32_t>(s.text.size());
        for (const bench::Library& lib : bench::libraries()) {
            const auto derToPem = lib.derToPem;
            const auto pemToDer = lib.pemToDer;
            bench::addCase({"DerToPem", s.name, lib.impl, [p, n, t, derToPem] {
                                // Set afresh in each call because the callee writes through it.
                                // The case passes only if the same count t comes back.
                                int32_t length = t;
                                const int32_t r =
                                    derToPem(p->octets.data(), n, reinterpret_cast<char*>(out.data()), &length);
                                return r == 0 && length == t ? 0 : 1;
                            }});
            bench::addCase({"PemToDer", s.name, lib.impl, [p, n, t, pemToDer] {
                                // Goes in as the text's length, more than the result needs, and
                                // must come back as exactly n: for the 1 KB sample, 1,368 in and
                                // 1,024 out.
                                int32_t length = t;
                                const int32_t r = pemToDer(p->text.data(), t, out.data(), &length);
                                return r == 0 && length == n ? 0 : 1;
                            }});
        }
        bench::addCase({"encode floor", s.name, "floor", [p, t] {
                            std::memcpy(out.data(), p->text.data(), static_cast<size_t>(t));
                            keep(out.data());
                            return 0;
                        }});
        bench::addCase({"decode floor", s.name, "floor", [p, n] {
                            std::memcpy(out.data(), p->octets.data(), static_cast<size_t>(n));
                            keep(out.data());
                            return 0;
                        }});
#ifdef CERTPICK_BENCH_PEERS
        bench::addCase({"encode block", s.name, "OpenSSL",
                        [p, n, t] { return bench::opensslEncode(p->octets.data(), n, out.data(), t); }});
        // EVP_DecodeBlock counts padding as octets, so the length here is a multiple of three:
        // 1,368 characters give 1,026, not 1,024.
        bench::addCase({"decode block", s.name, "OpenSSL",
                        [p, t] { return bench::opensslDecode(p->text.data(), t, out.data(), 3 * (t / 4)); }});
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Sample> all = samples();
    registerCases(all);
    return bench::runCases(argc, argv, [&](const bench::Medians& m) {
        std::vector<std::string> names;
        for (const Sample& s : all) names.push_back(s.name);
        // The targets hold from 16 KB on.
        const auto atScale = [](const std::string&, const std::string& input, const bench::Ratio& r) {
            // A target of 0 only removes the mark; the 1 KB row still shows its ratios.
            return input == "1 KB" ? 0.0 : r.target;
        };
        std::printf("\nBase64: median ns per call (input: octets before encoding)\n");
        bench::printRatioTable(m, {"DerToPem"}, names,
                               {{"OpenSSL/ours", "encode block", "OpenSSL", true, 2.0},
                                {"ours/floor", "encode floor", "floor", false, 0}},
                               atScale);
        bench::printRatioTable(m, {"PemToDer"}, names,
                               {{"OpenSSL/ours", "decode block", "OpenSSL", true, 2.0},
                                {"ours/floor", "decode floor", "floor", false, 0}},
                               atScale);
        for (const Sample& s : all) {
            const double enc = m.get("DerToPem", s.name, "ours"), dec = m.get("PemToDer", s.name, "ours");
            // Octets per nanosecond equal GB/s, as both scales are 10^9: 1,048,576 octets in
            // 500,000 ns print as 2.10.
            std::printf("%-6s DerToPem %.2f GB/s of octets, PemToDer %.2f GB/s of text\n", s.name.c_str(),
                        static_cast<double>(s.octets.size()) / enc, static_cast<double>(s.text.size()) / dec);
        }
    });
}
