// The certificate services when working memory runs out: every allocation
// the queries make is failed in turn; the query's code comes back unchanged,
// nothing is written and nothing is left allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "certpick.h"
#include "der_builder.h"
#include "support/memory.h"

using namespace fixture;

namespace {

// The codes a query reports when memory runs out: a record, the pool or a
// scratch copy, the latter also through the name and extension stages.
bool isMemoryCode(int32_t r) { return r == -1 || r == 10 || r == 16 + 10 || r == 32 + 10; }

CertFields richFields() {
    CertFields fields;
    fields.extensions = {extension("2.5.29.19", seq({tlv(0x01, Bytes{0xFF})}), true),
                       extension("2.5.29.17", seq({tlv(0x82, text("example.test"))}))};
    return fields;
}

struct AllocationGuard {
    ~AllocationGuard() { certpick::failAllocationAfter(-1); }
};

TEST(ServicesMemory, ValidityCheckReportsEveryFailedAllocation) {
    AllocationGuard guard;
    const Bytes cert = certificate(richFields());
    const Bytes moment = cat({Bytes{0x17, 0x0D}, text("260615120000Z")});
    bool succeeded = false;
    for (int skip = 0; skip < 64 && !succeeded; ++skip) {
        std::vector<uint8_t> body(cert.size() + 32, 0xEE), algorithm(255, 0xEE), signature(cert.size(), 0xEE);
        int32_t bodyLength = -7, algorithmLength = -7, signatureLength = -7;
        certpick::failAllocationAfter(skip);
        const int32_t r = GetPreCertVerified(static_cast<int32_t>(cert.size()), cert.data(), moment.data(),
                                             &bodyLength, body.data(), &algorithmLength, algorithm.data(),
                                             &signatureLength, signature.data());
        certpick::failAllocationAfter(-1);
        EXPECT_EQ(certpick::blocksHeld(), 0) << "skip " << skip;
        if (r == CERTPICK_OK) {
            succeeded = true;
            EXPECT_EQ(Bytes(body.begin(), body.begin() + bodyLength), tbsCertificate(richFields()));
        } else {
            EXPECT_TRUE(isMemoryCode(r)) << "skip " << skip << " result " << r;
            EXPECT_EQ(bodyLength, -7);
            EXPECT_EQ(algorithmLength, -7);
            EXPECT_EQ(signatureLength, -7);
        }
    }
    EXPECT_TRUE(succeeded);
}

TEST(ServicesMemory, ModulusReportsEveryFailedAllocation) {
    AllocationGuard guard;
    const Bytes cert = certificate(richFields());
    bool succeeded = false;
    for (int skip = 0; skip < 64 && !succeeded; ++skip) {
        std::vector<uint8_t> modulus(1024, 0xEE);
        int32_t length = -7;
        certpick::failAllocationAfter(skip);
        const int32_t r = GetUsrPubKey(cert.data(), modulus.data(), &length);
        certpick::failAllocationAfter(-1);
        EXPECT_EQ(certpick::blocksHeld(), 0) << "skip " << skip;
        if (r == CERTPICK_OK) {
            succeeded = true;
            EXPECT_EQ(length, 2);
            EXPECT_EQ(Bytes(modulus.begin(), modulus.begin() + 2), Bytes({0xC1, 0x02}));
        } else {
            EXPECT_TRUE(isMemoryCode(r)) << "skip " << skip << " result " << r;
            EXPECT_EQ(length, -7);
        }
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
