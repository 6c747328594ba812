// Base64 throughput on the text of a certificate of about 2 KB: the decoding
// the request reader does on every call, and the encoding of the same octets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "certpick.h"

namespace {

// The Base64 text of the bundle certificate closest to 2 KB, or a
// certificate-sized run of octets when no bundle is installed.
std::vector<uint8_t> certificateOctets() {
    std::vector<uint8_t> best;
#ifdef CERTPICK_CA_BUNDLE
    if (FILE* f = std::fopen(CERTPICK_CA_BUNDLE, "rb")) {
        std::string line, text;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, f)) {
            line = buffer;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (line == "-----BEGIN CERTIFICATE-----") {
                text.clear();
            } else if (line == "-----END CERTIFICATE-----") {
                std::vector<uint8_t> der(text.size());
                int32_t length = static_cast<int32_t>(der.size());
                if (PemToDer(text.data(), static_cast<int32_t>(text.size()), der.data(), &length) == 0) {
                    der.resize(static_cast<size_t>(length));
                    if (best.empty() || std::labs(static_cast<long>(der.size()) - 2048) <
                                            std::labs(static_cast<long>(best.size()) - 2048))
                        best = der;
                }
            } else {
                text += line;
            }
        }
        std::fclose(f);
    }
#endif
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
