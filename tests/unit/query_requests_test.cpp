// The internal query: several items answered from one decoding, lengths as
// written (no final length rule), the first failing answer ends the query.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "ca_bundle.h"
#include "certpick.h"
#include "der/der.h"
#include "der/tlv.h"
#include "der_builder.h"
#include "exact_block.h"
#include "query/query.h"

using fixture::Bytes;
using namespace certpick;

namespace {

// One answer's buffer, length and integer, the length starting at `start`.
struct Slot {
    std::vector<uint8_t> buffer;
    int32_t length;
    int32_t integer = -9;
    Slot(size_t capacity, int32_t start) : buffer(capacity, 0), length(start) {}
    ItemRequest request(uint32_t selector) {
        return ItemRequest{selector, buffer.data(), static_cast<int32_t>(buffer.size()), &length, &integer};
    }
    std::string text() const { return std::string(buffer.begin(), buffer.begin() + length); }
};

// What GetCertInfo answers for one item, to compare with.
std::string exported(const Bytes& cert, uint32_t selector) {
    std::vector<uint8_t> buffer(100, 0);
    int32_t length = 100;
    int32_t integer = 0;
    EXPECT_EQ(GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &integer, &length,
                          buffer.data()),
              0);
    return std::string(buffer.begin(), buffer.begin() + length);
}

TEST(QueryCertificate, AnswersEveryRequestFromOneDecoding) {
    const Bytes cert = fixture::certificate(fixture::CertFields{});
    fixture::ExactBlock block(cert);
    Slot name(100, -1), before(100, -1), after(100, -1);
    const ItemRequest requests[] = {name.request(ITEM_SUBJECT_COMMON_NAME), before.request(ITEM_NOT_BEFORE),
                                    after.request(ITEM_NOT_AFTER)};
    ASSERT_EQ(queryCertificate(cursorOver(block.data(), fixture::lengthOf(block)), requests, 3), 0);
    EXPECT_EQ(name.text(), "Subject");
    EXPECT_EQ(before.text(), "20240101000000");
    EXPECT_EQ(after.text(), "20341231235959");
    EXPECT_EQ(name.text(), exported(cert, ITEM_SUBJECT_COMMON_NAME));
    EXPECT_EQ(before.text(), exported(cert, ITEM_NOT_BEFORE));
    EXPECT_EQ(after.text(), exported(cert, ITEM_NOT_AFTER));

    // Three answers take the working memory of one.
    const auto allocations = [&](int32_t count) {
        return fixture::forEachFailingAllocation(
            [&] { return queryCertificate(cursorOver(block.data(), fixture::lengthOf(block)), requests, count); },
            [](const fixture::AllocationRun& run, int32_t result) {
                if (!run.failed) EXPECT_EQ(result, 0);
            });
    };
    EXPECT_EQ(allocations(3), allocations(1));
}

// Requests whose items depend on different parts (a field of the body, a
// name attribute, a summary value, another attribute of the same names, the
// alternative names) answer together, in any order, as each answers alone
// on real certificates.
TEST(QueryCertificate, RequestsOfDifferentScopesAnswerTogetherAsAlone) {
    if (!fixture::caBundlePath()) GTEST_SKIP() << "no CA bundle";
    const uint32_t sets[][3] = {
        {ITEM_KEY_USAGE, ITEM_SERIAL_NUMBER, ITEM_SUBJECT_COMMON_NAME},
        {ITEM_SUBJECT_COMMON_NAME, ITEM_ISSUER_COMMON_NAME, ITEM_SUBJECT_KEY_ID},
        {ITEM_NOT_AFTER, ITEM_SUBJECT_ORGANIZATION, ITEM_SAN_DNS_NAMES},
        {ITEM_SUBJECT_KEY_ID, ITEM_KEY_USAGE, ITEM_BASIC_CONSTRAINTS_CA},
    };
    for (const Bytes& cert : fixture::caBundleCertificates()) {
        for (const auto& set : sets) {
            std::vector<Slot> together(3, Slot(2100, -1));
            ItemRequest requests[3];
            for (int i = 0; i < 3; ++i) requests[i] = together[i].request(set[i]);
            const int32_t r = queryCertificate(cursorOver(cert.data(), static_cast<int32_t>(cert.size())), requests, 3);
            // The requests are answered in order up to the first that fails,
            // whose code the call reports.
            int32_t first = 0;
            for (int i = 0; i < 3 && first == 0; ++i) {
                SCOPED_TRACE(set[i]);
                Slot alone(2100, -1);
                const ItemRequest one = alone.request(set[i]);
                first = queryCertificate(cursorOver(cert.data(), static_cast<int32_t>(cert.size())), &one, 1);
                if (first != 0) break;
                EXPECT_EQ(together[i].length, alone.length);
                EXPECT_EQ(together[i].integer, alone.integer);
                EXPECT_EQ(together[i].buffer, alone.buffer);
            }
            EXPECT_EQ(r, first);
        }
    }
}

// A BMPString longer than the query's work area (a private string
// extension's value: names keep no value that long) converts in a block of
// its own; when that block or the conversion's area cannot be had, the answer is
// an empty text. The certificate is larger than the frame's pool room, so
// the pool is the call's first block, and without it the call gives 10.
TEST(QueryCertificate, ALongBmpValueWithoutWorkingMemoryAnswersAnEmptyText) {
    const int32_t letters = 2100;
    fixture::CertFields fields;
    fields.extensions = {fixture::extension("1.2.86.11.7.1", fixture::bmp(std::u16string(letters, u'A')))};
    const Bytes cert = fixture::certificate(fields);
    ASSERT_GT(cert.size(), 4096u);
    const size_t capacity = 3000;
    Slot value(capacity, -1);
    int emptyAnswers = 0;
    const int allocations = fixture::forEachFailingAllocation(
        [&] {
            value = Slot(capacity, -1);
            const ItemRequest request = value.request(ITEM_EXT_86_11_7_1);
            return queryCertificate(cursorOver(cert.data(), static_cast<int32_t>(cert.size())), &request, 1);
        },
        [&](const fixture::AllocationRun& run, int32_t result) {
            if (!run.failed) {
                EXPECT_EQ(result, 0);
                ASSERT_EQ(value.length, letters);
                EXPECT_EQ(value.text(), std::string(letters, 'A'));
                return;
            }
            if (run.failing == 0) {
                EXPECT_EQ(result, 10);
                return;
            }
            EXPECT_EQ(result, 0);
            EXPECT_EQ(value.length, 0);
            EXPECT_EQ(value.buffer, std::vector<uint8_t>(capacity, 0));
            ++emptyAnswers;
        });
    EXPECT_EQ(allocations, 3);
    EXPECT_EQ(emptyAnswers, 2);
}

// A key that fills the buffer exactly keeps its length: the final length
// rule belongs to GetCertInfo, which reports 0 for it.
TEST(QueryCertificate, ReportsTheLengthWrittenWithoutTheFinalRule) {
    const Bytes cert = fixture::certificate(fixture::CertFields{});
    const int32_t keyLength = 12;  // 30 0A, then the modulus and exponent INTEGERs
    Slot key(keyLength, -1);
    const ItemRequest request = key.request(ITEM_USER_PUBLIC_KEY);
    ASSERT_EQ(queryCertificate(cursorOver(cert.data(), static_cast<int32_t>(cert.size())), &request, 1), 0);
    EXPECT_EQ(key.length, keyLength);
    EXPECT_EQ(key.integer, keyLength);
    EXPECT_EQ(key.buffer[0], 0x30);

    std::vector<uint8_t> buffer(keyLength, 0);
    int32_t length = keyLength;
    int32_t integer = 0;
    ASSERT_EQ(GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), ITEM_USER_PUBLIC_KEY, &integer, &length,
                          buffer.data()),
              0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer, key.buffer);
}

TEST(QueryCertificate, TheFirstFailingAnswerEndsTheQuery) {
    const Bytes cert = fixture::certificate(fixture::CertFields{});
    Slot tooSmall(3, 3), untouched(100, -1);
    const ItemRequest requests[] = {tooSmall.request(ITEM_SUBJECT_COMMON_NAME), untouched.request(ITEM_NOT_BEFORE)};
    EXPECT_EQ(queryCertificate(cursorOver(cert.data(), static_cast<int32_t>(cert.size())), requests, 2),
              CERTPICK_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(tooSmall.length, 3);
    EXPECT_EQ(untouched.length, -1);
    EXPECT_EQ(untouched.buffer, std::vector<uint8_t>(100, 0));
}

TEST(QueryCertificate, AnEmptyOrMissingCertificateIsAnArgumentError) {
    const Bytes cert = fixture::certificate(fixture::CertFields{});
    Slot slot(100, -1);
    const ItemRequest request = slot.request(ITEM_SUBJECT_COMMON_NAME);
    EXPECT_EQ(queryCertificate(cursorOver(cert.data(), 0), &request, 1), CERTPICK_ERR_ARGUMENT);
    EXPECT_EQ(queryCertificate(cursorOver(nullptr, 10), &request, 1), CERTPICK_ERR_ARGUMENT);
    EXPECT_EQ(queryCertificate(cursorOver(cert.data(), -5), &request, 1), CERTPICK_ERR_ARGUMENT);
    EXPECT_EQ(slot.length, -1);
}

// measureElement is getcertlen's rule: tag, length octets and content as an
// unsigned sum, a four-octet length near 2^32 wrapping.
TEST(MeasureElement, SumsTagLengthOctetsAndContentAsGetcertlen) {
    struct Case {
        const char* header;
        int32_t size;
    };
    const Case cases[] = {
        {"30 00", 2},          {"04 7F", 129},          {"04 80", 130},          {"04 83", 133},
        {"30 81 80", 131},     {"30 82 01 00", 260},    {"30 84 00 01 00 00", 65542},
        {"30 84 7F FF FF F9", INT32_MAX}, {"30 84 FF FF FF FA", 0}, {"30 84 FF FF FF FF", 5},
    };
    for (const Case& c : cases) {
        const Bytes header = fixture::hex(c.header);
        EXPECT_EQ(measureElement(header.data()), c.size) << c.header;
        EXPECT_EQ(getcertlen(header.data()), c.size) << c.header;
    }
}

}  // namespace
