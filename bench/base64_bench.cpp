// Base64 throughput on the text of a certificate of about 2 KB: the decoding
// the request reader does on every call, and the encoding of the same octets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "certpick.h"

namespace {

// The Base64 text of the bundle certificate closest to 2 KB, or a
// certificate-sized run of octets when no bundle is installed.
std::vector<uint8_t> certificateOctets() {
    std::vector<uint8_t> best = fixture::caBundleCertificateNear(2048);
    if (!best.empty()) return best;
    best.resize(2048);
    uint32_t seed = 0x2048u;
    for (uint8_t& o : best) {
        seed = seed * 1664525u + 1013904223u;
        o = static_cast<uint8_t>(seed >> 24);
    }
    return best;
}

std::vector<char> certificateText(const std::vector<uint8_t>& der) {
    std::vector<char> text(4 * ((der.size() + 2) / 3));
    int32_t length = static_cast<int32_t>(text.size());
    DerToPem(der.data(), static_cast<int32_t>(der.size()), text.data(), &length);
    text.resize(static_cast<size_t>(length));
    return text;
}

void decodeCertificateText(benchmark::State& state) {
    const std::vector<char> text = certificateText(certificateOctets());
    std::vector<uint8_t> out(3 * ((text.size() + 3) / 4));
    for (auto _ : state) {
        int32_t length = static_cast<int32_t>(out.size());
        benchmark::DoNotOptimize(PemToDer(text.data(), static_cast<int32_t>(text.size()), out.data(), &length));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(decodeCertificateText);

void encodeCertificateOctets(benchmark::State& state) {
    const std::vector<uint8_t> der = certificateOctets();
    std::vector<char> out(4 * ((der.size() + 2) / 3));
    for (auto _ : state) {
        int32_t length = static_cast<int32_t>(out.size());
        benchmark::DoNotOptimize(DerToPem(der.data(), static_cast<int32_t>(der.size()), out.data(), &length));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(der.size()));
}
BENCHMARK(encodeCertificateOctets);

}  // namespace
