// The exports that take no certificate length, and the validity check that
// splits the certificate it was given, on certificates laid right before a
// page that cannot be read or written: the CA bundle, built fixtures and
// DER-aware mutations of both (an element changed, a length form changed,
// the input cut or claiming more than it holds). The caller passes exactly
// the octets the first header states, and every output is a block of the
// size the export's contract names, so any access past an input or an
// output faults, natively and under Wine, sanitized or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "ca_bundle.h"
#include "certpick.h"
#include "der_builder.h"
#include "der_mutator.h"
#include "exact_block.h"

using fixture::Bytes;
using fixture::GuardedBuffer;

namespace {

// The size the first header states, in 64 bits, or -1 where it states none
// a buffer can hold: the header incomplete, the indefinite form.
int64_t statedSize(const Bytes& der) {
    if (der.size() < 2 || der[1] == 0x80) return -1;
    const int count = der[1] == 0x81 ? 1 : der[1] == 0x82 ? 2 : der[1] == 0x84 ? 4 : 0;
    if (der.size() < static_cast<size_t>(2 + count)) return -1;
    int64_t length = count ? 0 : der[1];
    for (int i = 0; i < count; ++i) length = (length << 8) | der[2 + i];
    return 2 + count + length;
}

std::mt19937 byteRandom(7);

size_t mutateBytes(uint8_t* data, size_t size, size_t maxSize) {
    if (size == 0) return 0;
    switch (byteRandom() % 3) {
        case 0: data[byteRandom() % size] ^= static_cast<uint8_t>(1u << (byteRandom() % 8)); return size;
        case 1: data[byteRandom() % size] = static_cast<uint8_t>(byteRandom()); return size;
        default: return std::min(maxSize, 1 + byteRandom() % size);
    }
}

// One element changed by the fuzzers' DER mutator, lengths around it
// encoded again; or, a third of the time, an octet of the first headers
// changed or the input cut, so that a part claims more than the element.
Bytes mutated(const Bytes& cert, std::mt19937& rng) {
    if (rng() % 3 == 0) {
        Bytes m = cert;
        const size_t at = rng() % std::min<size_t>(m.size(), 12);
        if (rng() % 2) m[at] = static_cast<uint8_t>(rng());
        else m.resize(at + rng() % (m.size() - at));
        return m;
    }
    derfuzz::Tree tree;
    if (!derfuzz::parseTree(cert.data(), cert.size(), &tree)) return cert;
    derfuzz::mutateTree(&tree, static_cast<unsigned>(rng()), mutateBytes);
    return derfuzz::encodeTree(tree);
}

struct Outcome {
    int32_t code;
    std::vector<int32_t> lengths;
    std::vector<Bytes> outputs;
};

// One split call with each output (body, algorithm, signature) in a block
// of the size given before a guard page: `call` gets the three blocks and
// the three lengths, and what it wrote is gathered.
using SplitCall = std::function<int32_t(uint8_t* const outputs[3], int32_t lengths[3])>;

Outcome withGuardedOutputs(const size_t sizes[3], const SplitCall& call) {
    const GuardedBuffer body(sizes[0]), algorithm(sizes[1]), signature(sizes[2]);
    const GuardedBuffer* blocks[] = {&body, &algorithm, &signature};
    uint8_t* const outputs[] = {body.data(), algorithm.data(), signature.data()};
    int32_t lengths[3] = {-1, -1, -1};
    Outcome o;
    o.code = call(outputs, lengths);
    for (int k = 0; k < 3; ++k) {
        o.lengths.push_back(lengths[k]);
        o.outputs.push_back(lengths[k] > 0 ? blocks[k]->bytes(static_cast<size_t>(lengths[k])) : Bytes{});
    }
    return o;
}

Outcome expand(const GuardedBuffer& cert, const size_t sizes[3]) {
    return withGuardedOutputs(sizes, [&cert](uint8_t* const out[3], int32_t lengths[3]) {
        return CerExpand(cert.data(), out[0], &lengths[0], out[1], &lengths[1], out[2], &lengths[2]);
    });
}

// GetPreCertVerified at one moment.
Outcome verify(const GuardedBuffer& cert, const uint8_t* moment, const size_t sizes[3]) {
    return withGuardedOutputs(sizes, [&cert, moment](uint8_t* const out[3], int32_t lengths[3]) {
        return GetPreCertVerified(static_cast<int32_t>(cert.size()), cert.data(), moment, &lengths[0], out[0],
                                  &lengths[1], out[1], &lengths[2], out[2]);
    });
}

// The sizes the contract asks for, then exactly the lengths written: the
// second run must give the same answer, so nothing was written beyond them.
// Returns the answer.
int32_t checkSplit(const GuardedBuffer& cert, const char* what,
                   const std::function<Outcome(const GuardedBuffer&, const size_t*)>& run) {
    const size_t contract[3] = {cert.size(), CERTPICK_ALGORITHM_SIZE, cert.size()};
    const Outcome roomy = run(cert, contract);
    size_t exact[3];
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(roomy.lengths[k], static_cast<int32_t>(contract[k])) << what << " output " << k;
        exact[k] = roomy.lengths[k] > 0 ? std::min(static_cast<size_t>(roomy.lengths[k]), contract[k]) : 0;
    }
    const Outcome tight = run(cert, exact);
    EXPECT_EQ(tight.code, roomy.code) << what;
    EXPECT_EQ(tight.lengths, roomy.lengths) << what;
    EXPECT_EQ(tight.outputs, roomy.outputs) << what;
    return roomy.code;
}

void checkModulus(const GuardedBuffer& cert) {
    int32_t length = -1;
    int32_t code;
    Bytes roomy;
    {
        GuardedBuffer modulus(CERTPICK_MODULUS_SIZE);
        code = GetUsrPubKey(cert.data(), modulus.data(), &length);
        if (code == 0) {
            ASSERT_GE(length, 0);
            ASSERT_LE(length, CERTPICK_MODULUS_SIZE);
            roomy = modulus.bytes(static_cast<size_t>(length));
        }
    }
    if (code != 0) return;
    GuardedBuffer modulus(static_cast<size_t>(length));
    int32_t again = -1;
    ASSERT_EQ(GetUsrPubKey(cert.data(), modulus.data(), &again), 0);
    EXPECT_EQ(again, length);
    EXPECT_EQ(modulus.bytes(static_cast<size_t>(length)), roomy);
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> all = fixture::caBundleCertificates();
    fixture::CertFields fields;
    all.push_back(fixture::certificate(fields));
    fields.signature = fixture::bitString({0x00, 0x00});
    all.push_back(fixture::certificate(fields));
    all.push_back(fixture::hex("30 08 30 02 05 00 30 02 06 00"));
    return all;
}

const uint8_t MOMENT_2025[] = "\x17\x0d" "250101000000Z";
const uint8_t MOMENT_2030[] = "\x17\x0d" "300101000000Z";

TEST(GuardPage, ExportsWithoutALengthStayInsideTheStatedElement) {
    std::mt19937 rng(20270101);
    int inputs = 0, split = 0, cut = 0;
    for (const Bytes& seed : seeds()) {
        for (int round = 0; round < 25; ++round) {
            const Bytes m = round == 0 ? seed : mutated(seed, rng);
            const int64_t stated = statedSize(m);
            if (stated < 0 || stated > (int64_t{1} << 20)) continue;
            // Exactly the octets the header states: cut, or filled with
            // zeros where the input holds fewer.
            Bytes held = m;
            if (static_cast<int64_t>(held.size()) > stated) cut++;
            held.resize(static_cast<size_t>(stated), 0x00);
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(held.size()) + " octets: " +
                         fixture::toHex(Bytes(held.begin(), held.begin() + std::min<size_t>(held.size(), 24))));
            const GuardedBuffer cert(held);
            ++inputs;
            const int32_t code = checkSplit(cert, "CerExpand", expand);
            EXPECT_TRUE(code == 0 || code == CERTPICK_ERR_MALFORMED) << code;
            split += code == 0;
            checkModulus(cert);
            for (const uint8_t* moment : {MOMENT_2025, MOMENT_2030})
                checkSplit(cert, "GetPreCertVerified",
                           [moment](const GuardedBuffer& c, const size_t* sizes) { return verify(c, moment, sizes); });
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    // The run covered real splits and inputs whose parts run past the element.
    EXPECT_GT(split, 100);
    EXPECT_GT(inputs - split, 100);
    std::printf("%d inputs, %d split whole, %d cut to the stated element\n", inputs, split, cut);
}

}  // namespace
