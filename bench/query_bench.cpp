// GetCertInfo for a few items of a typical bundle certificate (the one
// closest to 1.5 KB). Every call decodes the whole certificate, so the
// items differ only in what is copied or converted at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "certpick.h"

namespace {

// The bundle certificate whose size is closest to 1,500 octets.
const std::vector<uint8_t>& certificate() {
    static const std::vector<uint8_t> cert = fixture::caBundleCertificateNear(1500);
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
