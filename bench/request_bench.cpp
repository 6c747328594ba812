// RC_decodep10pemtxt and RC_decodep10pemtxtA against mbedTLS's request
// parser (mbedtls_x509_csr_parse of the same PEM text, the subject walked
// for its commonName, freed), on requests made with the openssl command
// line. Prints the ratios of medians and heap per call.
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"
#include "certpick.h"
#include "inputs.h"
#include "library.h"
#ifdef CERTPICK_BENCH_PEERS
#include "peers.h"
#endif

namespace {

using bench::RequestInput;

// The list call is not passed this count, so it must be at least the number of entries any input
// yields.
const int REQUEST_LIST_ENTRIES = 256;

void registerCases(const std::vector<RequestInput>& inputs) {
    // The record, list and pool are static because the lambdas run after this function has
    // returned. All cases share them, and each call writes over the last result.
    static RequestRecord record;
    static RequestEntry list[REQUEST_LIST_ENTRIES];
    static std::vector<uint8_t> pool(1 << 16);
    for (const RequestInput& in : inputs) {
        const RequestInput* p = &in;
        const int32_t length = static_cast<int32_t>(in.text.size());
        for (const bench::Library& lib : bench::libraries()) {
            const auto decode = lib.decodeRequest;
            const auto decodeList = lib.decodeRequestList;
            bench::addCase({"RC_decodep10pemtxt", in.name, lib.impl,
                            [p, length, decode] { return decode(p->text.c_str(), length, &record); }});
            bench::addCase({"RC_decodep10pemtxtA", in.name, lib.impl, [p, length, decodeList] {
                                // Taken from the text's length, not from the pool's size, so the
                                // pool's 65,536 octets must be no fewer than the longest input's
                                // characters.
                                const int32_t capacity = length;
                                return decodeList(p->text.c_str(), length, list, pool.data(), &capacity);
                            }});
        }
#ifdef CERTPICK_BENCH_PEERS
        // mbedTLS accepts PEM only when the length includes the terminating null, hence the 1
        // added here and not in the calls above.
        bench::addCase({"request parse", in.name, "mbedTLS",
                        [p] { return bench::mbedtlsRequestSubject(p->text.c_str(), p->text.size() + 1); }});
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<RequestInput> inputs = bench::requestInputs();
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs: tests/data/request could not be read\n");
        return 1;
    }
    registerCases(inputs);
    return bench::runCases(argc, argv, [&](const bench::Medians& m) {
        std::vector<std::string> names;
        for (const RequestInput& in : inputs) names.push_back(in.name + " (" + std::to_string(in.text.size()) + ")");
        std::vector<std::string> keys;
        // The table finds medians by input name, so these must be the exact names the cases were
        // registered with.
        for (const RequestInput& in : inputs) keys.push_back(in.name);
        std::printf("\nRequests: median ns per call (input: file, characters)\n");
        // Both functions are set against the one mbedTLS case of the same input. The ratio is the
        // peer's time over ours: 50,000 ns against 8,000 ns gives 6.25 and meets the minimum of 5.
        // The null last argument keeps that target for every row.
        bench::printRatioTable(m, {"RC_decodep10pemtxt", "RC_decodep10pemtxtA"}, keys,
                               {{"mbedTLS/ours", "request parse", "mbedTLS", true, 5.0}}, nullptr);
    });
}
