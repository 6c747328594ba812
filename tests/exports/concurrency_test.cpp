// Any number of threads may call the exports at once on distinct buffers:
// every thread must get exactly the answers one thread gets alone.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ca_bundle.h"
#include "certpick.h"
#include "data_files.h"

namespace {

using fixture::Bytes;

// Everything one query call reports.
struct Answer {
    int32_t result;
    int32_t integer;
    int32_t length;
    Bytes buffer;
    bool operator==(const Answer& o) const {
        return result == o.result && integer == o.integer && length == o.length && buffer == o.buffer;
    }
};

// The items every pass asks for: computed ones, names and extension values,
// in both character sets.
const uint32_t SELECTORS[] = {
    ITEM_VERSION, ITEM_SERIAL_NUMBER, ITEM_SERIAL_NUMBER | (SERIAL_FORM_HEX_UPPER << 24),
    ITEM_SIGNATURE_ALGORITHM, ITEM_NOT_BEFORE, ITEM_NOT_AFTER, ITEM_PUBLIC_KEY,
    ITEM_KEY_USAGE, ITEM_AUTHORITY_KEY_ID, ITEM_SUBJECT_KEY_ID, ITEM_BASIC_CONSTRAINTS_CA,
    ITEM_ISSUER_COMMON_NAME, ITEM_ISSUER_ORG_UNITS, ITEM_SUBJECT_COMMON_NAME,
    ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8, ITEM_SUBJECT_ORGANIZATION | SELECTOR_UTF8,
    ITEM_SAN_DNS_NAMES, ITEM_CRL_DISTRIBUTION_POINT, ITEM_OCSP_URL,
};

std::vector<Answer> queryAll(const std::vector<Bytes>& certs) {
    std::vector<Answer> answers;
    for (const Bytes& cert : certs) {
        for (uint32_t selector : SELECTORS) {
            Answer a{0, -7, 512, Bytes(512, 0xEE)};
            a.result = GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &a.integer,
                                   &a.length, a.buffer.data());
            answers.push_back(a);
        }
    }
    return answers;
}

}  // namespace

TEST(Concurrency, QueriesAndRequestsOnManyThreadsAgreeWithOneThread) {
    const std::vector<Bytes> certs = fixture::caBundleCertificates();
    if (certs.empty()) GTEST_SKIP() << "no CA bundle on this machine";
    const std::string text = fixture::readFileText(fixture::dataPath("request/rsa_subject.pem"));
    ASSERT_FALSE(text.empty());

    const std::vector<Answer> expected = queryAll(certs);
    RequestRecord expectedRecord;
    ASSERT_EQ(RC_decodep10pemtxt(text.c_str(), static_cast<int32_t>(text.size()), &expectedRecord), 0);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int pass = 0; pass < 3; ++pass) {
                if (!(queryAll(certs) == expected)) ++mismatches;
                RequestRecord record;
                if (RC_decodep10pemtxt(text.c_str(), static_cast<int32_t>(text.size()), &record) != 0 ||
                    std::memcmp(&record, &expectedRecord, sizeof record) != 0)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
