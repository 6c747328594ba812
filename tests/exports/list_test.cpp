// GetCertInfoList through the shipped library: every entry's answer is the
// single GetCertInfo answer for its selector with room for any answer,
// values one after another in the pool, greedy where the pool runs out, the
// size query, and the refused arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "certpick.h"
#include "der_builder.h"

using fixture::Bytes;

namespace {

// GetCertInfo's answer with a buffer large enough for any answer.
struct Single {
    int32_t result;
    // Compared for failed answers as well: expected() copies it into the entry whatever the result
    // is.
    int32_t integer;
    Bytes value;
};

Single single(const Bytes& cert, uint32_t selector) {
    // The fixed part keeps the buffer large for a tiny or empty certificate. There must be room to
    // spare, since GetCertInfo reports length 0 for some answers that fill the buffer exactly.
    Bytes buffer(4 * cert.size() + 8192);
    int32_t length = static_cast<int32_t>(buffer.size());
    // The integer starts at 0, so a query that fails without writing it is recorded as 0, and the
    // list has to give 0 for that entry too.
    Single s{0, 0, {}};
    s.result = GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &s.integer, &length,
                           buffer.data());
    // The length says how much was written only after success. A refused call can leave it at the
    // capacity, and the whole buffer would then pass for a value.
    if (s.result == 0) s.value.assign(buffer.begin(), buffer.begin() + length);
    return s;
}

// The list as its rules say it must come back, from the single answers:
// each value and its zero octet where the rest of the pool holds them,
// result 2 where it does not, no pool octet for a failed answer.
struct Expected {
    int32_t code;
    // Has two meanings: the octets used when everything fitted, or the octets the complete list
    // would need when the code says the pool was too small.
    int32_t poolLength;
    std::vector<CertInfoEntry> entries;
};

// Example with a pool of 10 and values of 4, 7 and 3 octets: the first takes 5 octets with its
// zero, the second needs 8 of the remaining 5 and gets result 2, the third needs 4 and goes to
// offset 5. The code is 2 and the pool length 5 + 8 + 4 = 17.
Expected expected(const std::vector<Single>& answers, const std::vector<uint32_t>& selectors, int32_t capacity) {
    Expected e{0, 0, {}};
    int64_t needed = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        const Single& s = answers[i];
        CertInfoEntry entry{static_cast<int32_t>(selectors[i]), s.result, s.integer, 0, 0};
        if (s.result == 0) {
            const int32_t n = static_cast<int32_t>(s.value.size());
            needed += n + 1;
            // The pool length grows only by what fitted, so the difference cannot fall below 0. An
            // empty value still needs one octet, so with a capacity of 0 no successful answer
            // fits.
            if (n + 1 <= capacity - e.poolLength) {
                entry.offset = e.poolLength;
                entry.length = n;
                e.poolLength += n + 1;
            } else {
                // Lack of room is the one thing that changes the code of the whole list. An entry
                // whose own query failed keeps its result and leaves the list's code at 0.
                entry.result = CERTPICK_ERR_BUFFER_TOO_SMALL;
                e.code = CERTPICK_ERR_BUFFER_TOO_SMALL;
            }
        }
        e.entries.push_back(entry);
    }
    if (e.code != 0) e.poolLength = static_cast<int32_t>(needed);
    return e;
}

// The list asked with a pool of `capacity` octets filled beforehand, checked
// entry by entry against the single answers.
int32_t checkList(const Bytes& cert, const std::vector<uint32_t>& selectors, const std::vector<Single>& answers,
                  int32_t capacity) {
    std::vector<CertInfoEntry> entries;
    // The fields are preset to -9 so that a field the call forgets to write differs from the
    // expected entry.
    for (uint32_t selector : selectors) entries.push_back({static_cast<int32_t>(selector), -9, -9, -9, -9});
    // The extra octet stands right behind the stated capacity and must keep its fill. It also
    // gives the vector an element when the capacity is 0.
    Bytes pool(static_cast<size_t>(capacity) + 1, 0xEE);
    int32_t poolLength = capacity;
    // With a capacity of 0 the pool is passed as null, which makes the call a pure size query.
    const int32_t code = GetCertInfoList(static_cast<int32_t>(cert.size()), cert.data(), entries.data(),
                                         static_cast<int32_t>(entries.size()), capacity ? pool.data() : nullptr,
                                         &poolLength);
    const Expected want = expected(answers, selectors, capacity);
    EXPECT_EQ(code, want.code) << "pool of " << capacity;
    EXPECT_EQ(poolLength, want.poolLength) << "pool of " << capacity;
    for (size_t i = 0; i < entries.size(); ++i) {
        const CertInfoEntry& got = entries[i];
        const CertInfoEntry& w = want.entries[i];
        SCOPED_TRACE("entry " + std::to_string(i) + ", selector " + std::to_string(selectors[i]) + ", pool of " +
                     std::to_string(capacity));
        EXPECT_EQ(got.selector, w.selector);
        EXPECT_EQ(got.result, w.result);
        EXPECT_EQ(got.integer, w.integer);
        EXPECT_EQ(got.offset, w.offset);
        EXPECT_EQ(got.length, w.length);
        // The octets are compared only when both sides succeeded and agree on the place. Otherwise
        // the reported offset could lead outside the pool.
        if (got.result != 0 || w.result != 0 || got.length != w.length || got.offset != w.offset) continue;
        EXPECT_TRUE(std::equal(answers[i].value.begin(), answers[i].value.end(), pool.begin() + got.offset));
        EXPECT_EQ(pool[static_cast<size_t>(got.offset + got.length)], 0);
    }
    EXPECT_EQ(pool[static_cast<size_t>(capacity)], 0xEE) << "nothing past the pool";
    // Returns the computed size, not the reported one, so the pools of the following calls are
    // sized correctly even if this call reported a wrong number. After a capacity of 0 it is the
    // size needed for the whole list.
    return want.poolLength;
}

// Selectors as callers pass them: items across the table's range and
// beyond it, now and then with the UTF-8 switch or a serial number form.
std::vector<uint32_t> randomSelectors(std::mt19937& rng, size_t n) {
    std::vector<uint32_t> selectors;
    for (size_t i = 0; i < n; ++i) {
        // Three quarters of the draws fall in 0 to 129, the rest in 0 to 1023.
        uint32_t item = rng() % 4 ? rng() % 130 : rng() % 1024;
        if (rng() % 4 == 0) item |= SELECTOR_UTF8;
        // The mask is needed for the comparison because the UTF-8 bit may already be set in the
        // selector.
        if ((item & SELECTOR_ITEM_MASK) == ITEM_SERIAL_NUMBER) item |= (rng() % 4) << SELECTOR_SERIAL_FORM_SHIFT;
        selectors.push_back(item);
    }
    return selectors;
}

Bytes mutated(const Bytes& cert, std::mt19937& rng) {
    // The size stays the same and two octets are drawn, though a draw may hit the same place or
    // the same value. The certificate must not be empty, since its size is the divisor.
    Bytes m = cert;
    for (int k = 0; k < 2; ++k) {
        const size_t at = rng() % m.size();
        if (rng() % 2) m[at] = static_cast<uint8_t>(rng());
        else m[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
    }
    return m;
}

TEST(CertInfoList, EveryEntryIsTheSingleAnswerInPoolsAroundTheNeededSize) {
    std::vector<Bytes> certificates = fixture::caBundleCertificates();
    fixture::CertFields fields;
    // Two alternative names and a BMPString common name bring in an answer that is joined and one
    // that is converted.
    fields.extensions = {fixture::extension("2.5.29.17", fixture::seq({fixture::tlv(0x82, fixture::text("a.example")),
                                                                        fixture::tlv(0x82, fixture::text("b.example"))}))};
    fields.subject = fixture::name({fixture::rdn("2.5.4.3", fixture::bmp(u"\u00e9t\u00e9"))});
    certificates.push_back(fixture::certificate(fields));
    ASSERT_GT(certificates.size(), 1u);
    std::mt19937 rng(22);
    int lists = 0;
    for (size_t c = 0; c < certificates.size(); ++c) {
        for (int round = 0; round < 3; ++round) {
            // Rounds 0 and 1 use the certificate as it is with different selectors. Round 2
            // damages it, so failed answers are compared as well.
            const Bytes cert = round == 2 ? mutated(certificates[c], rng) : certificates[c];
            const std::vector<uint32_t> selectors = randomSelectors(rng, 1 + rng() % 60);
            std::vector<Single> answers;
            for (uint32_t selector : selectors) answers.push_back(single(cert, selector));
            const int32_t needed = checkList(cert, selectors, answers, 0);
            // One octet less than needed must make an entry fail, one more must change nothing.
            // With nothing needed, the size minus one is -1 and is skipped.
            for (int32_t capacity : {needed, needed - 1, needed + 1, needed / 2, 1})
                if (capacity >= 0) checkList(cert, selectors, answers, capacity);
            ++lists;
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Each certificate gives three lists, so this takes at least 34 certificates and fails if the
    // bundle was hardly read.
    EXPECT_GT(lists, 100);
}

TEST(CertInfoList, AllItemNumbersOfARealCertificateInOneCall) {
    const Bytes cert = fixture::caBundleCertificateNear(1500);
    ASSERT_FALSE(cert.empty());
    std::vector<uint32_t> selectors;
    for (uint32_t item = 0; item < 1024; ++item) selectors.push_back(item);
    std::vector<Single> answers;
    for (uint32_t selector : selectors) answers.push_back(single(cert, selector));
    const int32_t needed = checkList(cert, selectors, answers, 0);
    EXPECT_GE(needed, 1024) << "every answered entry takes its zero octet";
    checkList(cert, selectors, answers, needed);
}

// The answers the list takes without a single answer's work, each item
// number in both character sets: UTF8String and T61String names of plain
// ASCII, of other characters and with a zero octet inside, unique
// identifiers, key identifiers of no octet and of one more than an answer
// holds, and a signature algorithm without a name.
TEST(CertInfoList, ValuesTheListCopiesItselfAreTheSingleAnswers) {
    using namespace fixture;
    CertFields names;
    names.subject = name({rdn("2.5.4.10", tlv(0x0C, text("Plain Org"))), rdn("2.5.4.11", tlv(0x0C, text("M\xC3\xBCnchen"))),
                          rdn("2.5.4.7", tlv(0x0C, text(std::string("a\0b", 3)))),
                          rdn("2.5.4.3", tlv(0x14, text("T61 name")))});
    names.issuer = name({rdn("2.5.4.3", tlv(0x0C, text("UTF8 issuer")))});
    names.version = tlv(0xA0, {integer({0x01})});
    names.uniqueIds = cat({tlv(0x81, {0x00, 0xAB, 0xCD}), tlv(0x82, {0x00, 0x12})});
    CertFields keyIds;
    keyIds.extensions = {extension("2.5.29.14", tlv(0x04, repeat(0xAB, 21))),
                         extension("2.5.29.35", seq({tlv(0x80, Bytes{})}))};
    CertFields unnamedAlgorithm;
    unnamedAlgorithm.signatureAlgorithm = seq({oid("1.2.3.4.5"), tlv(0x05, Bytes{})});
    // X.509 wants the algorithm inside the body and the one after it to be the same, so both are
    // changed.
    unnamedAlgorithm.outerAlgorithm = unnamedAlgorithm.signatureAlgorithm;
    std::vector<uint32_t> selectors;
    for (uint32_t item = 0; item < 1024; ++item) {
        // Two selectors per item put the plain form of an item at index 2 * item, which the check
        // of the version below relies on.
        selectors.push_back(item);
        selectors.push_back(item | SELECTOR_UTF8);
    }
    for (const CertFields& fields : {names, keyIds, unnamedAlgorithm}) {
        const Bytes cert = certificate(fields);
        std::vector<Single> answers;
        for (uint32_t selector : selectors) answers.push_back(single(cert, selector));
        ASSERT_EQ(answers[2 * ITEM_VERSION].result, 0) << "the fixture is a certificate the query reads";
        const int32_t needed = checkList(cert, selectors, answers, 0);
        checkList(cert, selectors, answers, needed);
    }
}

TEST(CertInfoList, ACertificateTheQueryRefusesGivesEveryEntryItsCode) {
    const Bytes notACertificate = fixture::hex("31 03 02 01 05");
    const std::vector<uint32_t> selectors = {ITEM_VERSION, ITEM_SUBJECT_COMMON_NAME, ITEM_SAN_DNS_NAMES};
    std::vector<Single> answers;
    for (uint32_t selector : selectors) answers.push_back(single(notACertificate, selector));
    ASSERT_NE(answers[0].result, 0);
    // The list call itself returns 0 with a pool length of 0 here, because the refusal is reported
    // in the entries and no value asks for room.
    checkList(notACertificate, selectors, answers, 64);
    // The expected answers for an empty certificate are written out: an argument error with
    // integer 0 for each of the three entries.
    checkList(Bytes{}, selectors, std::vector<Single>(3, Single{CERTPICK_ERR_ARGUMENT, 0, {}}), 64);
}

TEST(CertInfoList, RefusedArgumentsWriteNothing) {
    const Bytes cert = fixture::certificate(fixture::CertFields{});
    const int32_t n = static_cast<int32_t>(cert.size());
    CertInfoEntry entries[2] = {{ITEM_VERSION, -9, -9, -9, -9}, {ITEM_SUBJECT_COMMON_NAME, -9, -9, -9, -9}};
    uint8_t pool[64];
    struct Row {
        const char* name;
        int32_t certLength;
        const uint8_t* cert;
        CertInfoEntry* entries;
        int32_t count;
        uint8_t* pool;
        int32_t poolLength;
        // A separate flag, because poolLength holds the value and cannot say that the pointer to
        // it is null.
        bool nullLength;
    } rows[] = {
        {"null certificate with a length", n, nullptr, entries, 2, pool, 64, false},
        {"null pool with a pool length", n, cert.data(), entries, 2, nullptr, 64, false},
        {"null entries with a count", n, cert.data(), nullptr, 2, pool, 64, false},
        {"null pool length", n, cert.data(), entries, 2, pool, 64, true},
        {"count below 0", n, cert.data(), entries, -1, pool, 64, false},
        {"pool length below 0", n, cert.data(), entries, 2, pool, -1, false},
        {"pool over the certificate", n, cert.data(), entries, 2, const_cast<uint8_t*>(cert.data()), n, false},
        {"pool over the entries", n, cert.data(), entries, 2, reinterpret_cast<uint8_t*>(entries), 40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::memset(pool, 0xEE, sizeof pool);
        int32_t poolLength = row.poolLength;
        // One row hands the certificate's own octets over as the pool, so the copy is what shows
        // that a refused call left them alone.
        const Bytes before = cert;
        EXPECT_EQ(GetCertInfoList(row.certLength, row.cert, row.entries, row.count, row.pool,
                                  row.nullLength ? nullptr : &poolLength),
                  CERTPICK_ERR_ARGUMENT);
        EXPECT_EQ(poolLength, row.poolLength);
        EXPECT_EQ(entries[0].result, -9);
        EXPECT_EQ(entries[1].length, -9);
        EXPECT_EQ(pool[0], 0xEE);
        EXPECT_EQ(cert, before);
    }
    // A count of 0 asks nothing: success, no pool octet used.
    int32_t poolLength = 0;
    // Null entries are accepted with a count of 0 and a null pool with a length of 0. The same
    // null pointers with a count or a length above 0 are refused in the rows.
    EXPECT_EQ(GetCertInfoList(n, cert.data(), nullptr, 0, nullptr, &poolLength), 0);
    EXPECT_EQ(poolLength, 0);
}

}  // namespace
