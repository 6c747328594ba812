// GetCertInfo for a few items of a typical bundle certificate (the one
// closest to 1.5 KB). Every call decodes the whole certificate, so the
// items differ only in what is copied or converted at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "certpick.h"

namespace {

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The bundle certificate whose size is closest to 1,500 octets.
std::vector<uint8_t> typicalCertificate() {
    std::vector<uint8_t> best;
    FILE* file = std::fopen(CERTPICK_CA_BUNDLE, "rb");
    if (!file) return best;
    std::vector<uint8_t> der;
    std::string digits;
    bool inside = false;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        const std::string text = line;
        if (text.rfind("-----BEGIN CERTIFICATE-----", 0) == 0) {
            inside = true;
            digits.clear();
        } else if (text.rfind("-----END CERTIFICATE-----", 0) == 0 && inside) {
            inside = false;
            der.clear();
            uint32_t bits = 0;
            int count = 0;
            for (char c : digits) {
                const int v = base64Value(c);
                if (v < 0) break;
                bits = (bits << 6) | static_cast<uint32_t>(v);
                if (++count % 4 == 0) {
                    der.push_back(static_cast<uint8_t>(bits >> 16));
                    der.push_back(static_cast<uint8_t>(bits >> 8));
                    der.push_back(static_cast<uint8_t>(bits));
                    bits = 0;
                }
            }
            if (count % 4 == 3) {
                der.push_back(static_cast<uint8_t>(bits >> 10));
                der.push_back(static_cast<uint8_t>(bits >> 2));
            } else if (count % 4 == 2) {
                der.push_back(static_cast<uint8_t>(bits >> 4));
            }
            if (best.empty() || std::labs(static_cast<long>(der.size()) - 1500) <
                                    std::labs(static_cast<long>(best.size()) - 1500)) {
                best = der;
            }
        } else if (inside) {
            for (char c : text)
                if (base64Value(c) >= 0 || c == '=') digits += c;
        }
    }
    std::fclose(file);
    return best;
}

const std::vector<uint8_t>& certificate() {
    static const std::vector<uint8_t> cert = typicalCertificate();
    return cert;
}

void queryItem(benchmark::State& state, uint32_t selector) {
    const std::vector<uint8_t>& cert = certificate();
    if (cert.empty()) {
        state.SkipWithError("no CA bundle");
        return;
    }
    uint8_t buffer[2100];
    for (auto _ : state) {
        int32_t integer = 0;
        int32_t length = sizeof buffer;
        const int32_t r = GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &integer, &length,
                                      buffer);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(cert.size()));
    state.counters["certificate_octets"] = static_cast<double>(cert.size());
}

void versionNoBuffer(benchmark::State& state) {
    const std::vector<uint8_t>& cert = certificate();
    if (cert.empty()) {
        state.SkipWithError("no CA bundle");
        return;
    }
    for (auto _ : state) {
        int32_t integer = 0;
        int32_t length = 0;
        benchmark::DoNotOptimize(
            GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), ITEM_VERSION, &integer, &length, nullptr));
    }
}

}  // namespace

BENCHMARK(versionNoBuffer);
BENCHMARK_CAPTURE(queryItem, version, ITEM_VERSION);
BENCHMARK_CAPTURE(queryItem, serial_hex, ITEM_SERIAL_NUMBER | (SERIAL_FORM_HEX_UPPER << SELECTOR_SERIAL_FORM_SHIFT));
BENCHMARK_CAPTURE(queryItem, not_after, ITEM_NOT_AFTER);
BENCHMARK_CAPTURE(queryItem, public_key, ITEM_PUBLIC_KEY);
BENCHMARK_CAPTURE(queryItem, subject_key_id, ITEM_SUBJECT_KEY_ID);
BENCHMARK_CAPTURE(queryItem, subject_common_name_ansi, ITEM_SUBJECT_COMMON_NAME);
BENCHMARK_CAPTURE(queryItem, subject_common_name_utf8, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8);
BENCHMARK_CAPTURE(queryItem, issuer_organization, ITEM_ISSUER_ORGANIZATION);
