// The bounded certificate split over arbitrary octets, with outputs of
// exactly the size the split may use, and the export over the same octets
// in place, which must agree with the split bounded by the stated element.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cert/envelope.h"
#include "certpick.h"
#include "der/der.h"
#include "der_mutator.h"

using namespace certpick;

namespace {

[[noreturn]] void fail() { std::abort(); }

bool same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t n) {
    return n == 0 || std::memcmp(a.data(), b.data(), n) == 0;
}

struct Outputs {
    std::vector<uint8_t> body, algorithm, signature;
    int32_t bodyLength = -1, algorithmLength = -1, signatureLength = -1;
};

// The export reads inside the element the first header states, or, when
// the header states no size a buffer holds (the indefinite form, a size
// beyond a signed 32-bit length), by each part's own length. Given the input
// in place, wherever the caller's contract holds (the input holds the
// element, or the parts were found inside it), it must agree with the
// bounded split over that element, whatever the result.
void checkExport(const uint8_t* data, int32_t n, int32_t splitCode) {
    const int32_t stated = peekElementSize(cursorOver(data, n));
    const bool sized = stated >= 0 && data[1] != LENGTH_INDEFINITE;
    if (sized ? stated > n : splitCode != 0 || n < 2) return;
    const DerCursor element = cursorOver(data, sized ? stated : n);
    const size_t room = static_cast<size_t>(n) + 32;
    Outputs w, x;
    w.body.assign(room, 0xEE);
    w.algorithm.assign(255, 0xEE);
    w.signature.assign(room, 0xEE);
    x.body = w.body;
    x.algorithm = w.algorithm;
    x.signature = w.signature;
    const int32_t within = expandCertificate(element, OctetOutput{w.body.data(), n + 32, &w.bodyLength},
                                             OctetOutput{w.algorithm.data(), 255, &w.algorithmLength},
                                             OctetOutput{w.signature.data(), n + 32, &w.signatureLength});
    if (CerExpand(data, x.body.data(), &x.bodyLength, x.algorithm.data(), &x.algorithmLength,
                  x.signature.data(), &x.signatureLength) != within)
        fail();
    if (x.bodyLength != w.bodyLength || x.algorithmLength != w.algorithmLength ||
        x.signatureLength != w.signatureLength || x.body != w.body || x.algorithm != w.algorithm ||
        x.signature != w.signature)
        fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t n = static_cast<int32_t>(size);

    // Capacities as the body walk gives them, each an exact heap block, so
    // that any copy past a capacity is an overflow the sanitizer reports.
    Outputs b;
    b.body.resize(size + 32);
    b.algorithm.resize(255);
    b.signature.resize(1024);
    const int32_t code = expandCertificate(
        cursorOver(data, n), OctetOutput{b.body.data(), n + 32, &b.bodyLength},
        OctetOutput{b.algorithm.data(), 255, &b.algorithmLength},
        OctetOutput{b.signature.data(), 1024, &b.signatureLength});
    if (code != 0 && code != CERTPICK_ERR_MALFORMED) fail();
    checkExport(data, n, code);
    if (code != 0) return 0;
    if (b.bodyLength < 2 || b.bodyLength > n || b.algorithmLength < 0 || b.algorithmLength > 255 ||
        b.signatureLength < 0 || b.signatureLength > n)
        fail();

    // Again with outputs of exactly the lengths found: the same result.
    Outputs e;
    e.body.resize(static_cast<size_t>(b.bodyLength));
    e.algorithm.resize(static_cast<size_t>(b.algorithmLength));
    e.signature.resize(static_cast<size_t>(b.signatureLength));
    if (expandCertificate(cursorOver(data, n), OctetOutput{e.body.data(), b.bodyLength, &e.bodyLength},
                          OctetOutput{e.algorithm.data(), b.algorithmLength, &e.algorithmLength},
                          OctetOutput{e.signature.data(), b.signatureLength, &e.signatureLength}) != 0)
        fail();
    if (e.bodyLength != b.bodyLength || e.algorithmLength != b.algorithmLength ||
        e.signatureLength != b.signatureLength)
        fail();
    if (!same(e.body, b.body, e.body.size()) || !same(e.algorithm, b.algorithm, e.algorithm.size()) ||
        !same(e.signature, b.signature, e.signature.size()))
        fail();

    // A capacity one octet short of any output turns the split into 11.
    if (b.signatureLength > 0) {
        Outputs s;
        s.body.resize(static_cast<size_t>(b.bodyLength));
        s.algorithm.resize(255);
        s.signature.resize(static_cast<size_t>(b.signatureLength - 1));
        if (expandCertificate(cursorOver(data, n), OctetOutput{s.body.data(), b.bodyLength, &s.bodyLength},
                              OctetOutput{s.algorithm.data(), 255, &s.algorithmLength},
                              OctetOutput{s.signature.data(), b.signatureLength - 1, &s.signatureLength}) !=
                CERTPICK_ERR_MALFORMED ||
            s.signatureLength != -1)
            fail();
    }
    return 0;
}

// Mutations of one element at a time that keep the DER well formed.
CERTPICK_DER_MUTATOR(0, Der)
