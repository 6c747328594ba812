// The inspector's fingerprints: SHA-1 and SHA-256 of every certificate of
// the CA bundle, with each engine of tools/digest.cpp (the SHA instructions
// where this processor has them, and the portable code) and with OpenSSL's
// SHA1 and SHA256 (which choose their own instructions). One call digests
// the whole bundle and compares every digest with OpenSSL's, computed once
// beforehand. It prints the median microseconds per certificate and the
// ratios of medians.
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "cases.h"
#include "digest.h"

namespace {

using fixture::Bytes;

// These strings are both the names the cases are registered under and the keys main looks the
// medians up by, so both uses must share one spelling.
const char INPUT[] = "CA bundle";
const char INSTRUCTIONS[] = "SHA instructions";
const char PORTABLE[] = "portable";
const char OPENSSL[] = "OpenSSL";

// The vectors run in parallel: sha1[i] and sha256[i] belong to certs[i]. octets is the sum of the
// certificates' lengths, from which main derives the average size and the throughput.
struct Expected {
    std::vector<Bytes> certs;
    std::vector<std::vector<uint8_t>> sha1;
    std::vector<std::vector<uint8_t>> sha256;
    size_t octets = 0;
};

Expected expectedDigests() {
    Expected x;
    x.certs = fixture::caBundleCertificates();
    for (const Bytes& der : x.certs) {
        // Sized exactly to each digest, because digestAll takes the number of octets to compare
        // from the expected vector.
        std::vector<uint8_t> one(SHA_DIGEST_LENGTH), two(SHA256_DIGEST_LENGTH);
        SHA1(der.data(), der.size(), one.data());
        SHA256(der.data(), der.size(), two.data());
        x.sha1.push_back(one);
        x.sha256.push_back(two);
        x.octets += der.size();
    }
    return x;
}

// Digests every certificate with `digest` (returning the digest's octets
// into `out`); 0 when every one equals the expected.
template <typename Digest>
int digestAll(const Expected& x, const std::vector<std::vector<uint8_t>>& expected, Digest digest) {
    // Mismatches are counted rather than ending the loop, so a call does the same work whatever it
    // finds; any non-zero count fails the case.
    int wrong = 0;
    // Large enough for the longer digest, 32 octets. A SHA-1 result fills the first 20, and only
    // those are compared.
    uint8_t out[SHA256_DIGEST_LENGTH];
    for (size_t i = 0; i < x.certs.size(); ++i) {
        digest(x.certs[i], out);
        wrong += std::memcmp(out, expected[i].data(), expected[i].size()) != 0;
    }
    return wrong;
}

void registerCases(const Expected& x) {
    const Expected* p = &x;
    std::vector<std::pair<const char*, inspect::DigestEngine>> engines;
    // Where the processor lacks the instructions no case is registered, so its median is missing
    // and the report leaves out the row.
    if (inspect::hasShaInstructions()) engines.push_back({INSTRUCTIONS, inspect::DigestEngine::shaInstructions});
    engines.push_back({PORTABLE, inspect::DigestEngine::portable});
    for (const auto& [name, engine] : engines) {
        // A plain copy, since C++17 lambdas cannot capture a structured binding; held by value, it
        // also outlives the local engines vector.
        const inspect::DigestEngine e = engine;
        bench::addCase({"SHA-1", INPUT, name, [p, e] {
                            return digestAll(*p, p->sha1, [e](const Bytes& der, uint8_t* out) {
                                const auto d = inspect::sha1(der.data(), der.size(), e);
                                std::memcpy(out, d.data(), d.size());
                            });
                        }});
        bench::addCase({"SHA-256", INPUT, name, [p, e] {
                            return digestAll(*p, p->sha256, [e](const Bytes& der, uint8_t* out) {
                                const auto d = inspect::sha256(der.data(), der.size(), e);
                                std::memcpy(out, d.data(), d.size());
                            });
                        }});
    }
    // Runs through the same digestAll loop and comparison as the engines above, so that overhead
    // is on both sides of the ratio.
    bench::addCase({"SHA-1", INPUT, OPENSSL, [p] {
                        return digestAll(*p, p->sha1, [](const Bytes& der, uint8_t* out) {
                            SHA1(der.data(), der.size(), out);
                        });
                    }});
    bench::addCase({"SHA-256", INPUT, OPENSSL, [p] {
                        return digestAll(*p, p->sha256, [](const Bytes& der, uint8_t* out) {
                            SHA256(der.data(), der.size(), out);
                        });
                    }});
}

}  // namespace

int main(int argc, char** argv) {
    const Expected x = expectedDigests();
    // Stops before anything is timed; with no certificates the report would also divide by a count
    // of zero.
    if (x.certs.empty()) {
        std::fprintf(stderr, "no CA bundle at %s\n", CERTPICK_CA_BUNDLE);
        return 1;
    }
    registerCases(x);
    return bench::runCases(argc, argv, [&](const bench::Medians& m) {
        const double count = static_cast<double>(x.certs.size());
        std::printf("\nDigests of the %zu CA bundle certificates (%.0f octets on average); "
                    "SHA instructions on this processor: %s\n",
                    x.certs.size(), static_cast<double>(x.octets) / count,
                    inspect::hasShaInstructions() ? "yes" : "no");
        std::printf("%-8s %-18s %14s %10s %16s\n", "digest", "engine", "us per cert", "MB/s", "this / OpenSSL");
        for (const char* subject : {"SHA-1", "SHA-256"}) {
            // Negative when the OpenSSL case was filtered out; the last column then prints 0.00
            // instead of a ratio.
            const double openssl = m.get(subject, INPUT, OPENSSL);
            for (const char* impl : {INSTRUCTIONS, PORTABLE, OPENSSL}) {
                const double ns = m.get(subject, INPUT, impl);
                // Passes over an engine that was not registered or not run, for which get returns
                // a negative number.
                if (ns <= 0) continue;
                // One call covers the whole bundle, hence the division by count. With 100
                // certificates of 200,000 octets in all and a median of 100,000 ns, this prints
                // 1.000 us per certificate and 2000 MB/s. The ratio is time over time, so above 1
                // means slower than OpenSSL.
                std::printf("%-8s %-18s %14.3f %10.0f %16.2f\n", subject, impl, ns / count / 1000.0,
                            static_cast<double>(x.octets) * 1000.0 / ns, openssl > 0 ? ns / openssl : 0.0);
            }
        }
    });
}
