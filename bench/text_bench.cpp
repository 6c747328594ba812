// The three text conversions on a short common name, as the query runs one
// of them for every text item a client asks for: a plain ASCII name and one
// with Latin and Chinese characters, under the C and C.UTF-8 locales (the
// two narrow code sets an ANSI page maps to here).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "text/text.h"

using namespace certpick;

namespace {

const char* const LOCALES[] = {"C", "C.UTF-8"};

// The names as UTF8String octets.
const std::string NAMES[] = {
    "Example Issuing CA 01",
    "Z\xC3\xBCrich Stadtverwaltung \xE4\xB8\xAD\xE6\x96\x87",
};

std::vector<uint8_t> utf8Of(int name) {
    return std::vector<uint8_t>(NAMES[name].begin(), NAMES[name].end());
}

// The same name as BMPString octets (big-endian units; all in the BMP).
std::vector<uint8_t> bmpOf(int name) {
    std::vector<uint8_t> out;
    const std::string& s = NAMES[name];
    for (size_t i = 0; i < s.size();) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        uint32_t c = lead;
        size_t follow = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : 2;
        if (follow == 1) c = lead & 0x1F;
        if (follow == 2) c = lead & 0x0F;
        for (size_t k = 1; k <= follow; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
        i += follow + 1;
    }
    return out;
}

// The ANSI page is the environment locale's, fixed for the process: a row
// runs only in the environment it is for (LC_ALL=C or LC_ALL=C.UTF-8).
bool useLocale(benchmark::State& state) {
    const char* name = LOCALES[state.range(0)];
    if (certpick::narrowCodeSetOfLocale(name) != certpick::currentNarrowCodeSet()) {
        state.SkipWithError("the environment's locale is another (run with LC_ALL set to this one)");
        return false;
    }
    state.SetLabel(std::string(name) + (state.range(1) ? ", mixed name" : ", ASCII name"));
    return true;
}

void BM_Utf8ToAnsi(benchmark::State& state) {
    if (!useLocale(state)) return;
    const std::vector<uint8_t> in = utf8Of(static_cast<int>(state.range(1)));
    uint8_t out[128];
    for (auto _ : state) {
        int32_t length = sizeof out;
        benchmark::DoNotOptimize(utf8ToAnsi(in.data(), static_cast<int32_t>(in.size()), out, &length));
        benchmark::ClobberMemory();
    }
}

void BM_BmpToAnsi(benchmark::State& state) {
    if (!useLocale(state)) return;
    const std::vector<uint8_t> in = bmpOf(static_cast<int>(state.range(1)));
    uint8_t out[128];
    for (auto _ : state) {
        int32_t written = 0;
        benchmark::DoNotOptimize(bmpToAnsi(in.data(), static_cast<int32_t>(in.size()), out, &written));
        benchmark::ClobberMemory();
    }
}

void BM_BmpToUtf8(benchmark::State& state) {
    if (!useLocale(state)) return;
    const std::vector<uint8_t> in = bmpOf(static_cast<int>(state.range(1)));
    uint8_t out[128];
    for (auto _ : state) {
        int32_t length = sizeof out;
        benchmark::DoNotOptimize(bmpToUtf8(in.data(), static_cast<int32_t>(in.size()), out, &length));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Utf8ToAnsi)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_BmpToAnsi)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_BmpToUtf8)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
