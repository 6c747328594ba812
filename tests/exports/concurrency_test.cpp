// Any number of threads may call the exports at once on distinct buffers:
// every thread must get exactly the answers one thread gets alone. CTest
// also runs these cases under two time zones, east and west of Greenwich:
// the clock path of GetPreCertVerified reads UTC, whatever the zone. The
// ThreadSanitizer stage runs them against the shared library built for it.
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
    // Compares all 512 octets, not just the reported length, so a stray write behind the result
    // counts as a difference.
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

// Answers come in a fixed order, by certificate and then by selector, so two passes can be
// compared as whole vectors.
std::vector<Answer> queryAll(const std::vector<Bytes>& certs) {
    std::vector<Answer> answers;
    for (const Bytes& cert : certs) {
        for (uint32_t selector : SELECTORS) {
            // Each call gets fresh, preset fields; whatever it leaves alone then has the same
            // value in every pass.
            Answer a{0, -7, 512, Bytes(512, 0xEE)};
            a.result = GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &a.integer,
                                   &a.length, a.buffer.data());
            answers.push_back(a);
        }
    }
    return answers;
}

// Everything one pass of every export over the inputs reports, in order:
// result codes, lengths and output octets.
class Transcript {
public:
    // Stores the number as four octets, lowest first: 258 becomes 02 01 00 00 and -1 becomes FF FF
    // FF FF. The cast to unsigned keeps the shift free of sign extension.
    void number(int32_t n) {
        for (int i = 0; i < 4; ++i) octets_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
    }
    // The length goes in front, even when it is zero or negative, so outputs cannot run together:
    // "AB" then "C" differs from "A" then "BC". A positive n must not exceed the buffer at p.
    void bytes(const uint8_t* p, int32_t n) {
        number(n);
        if (n > 0) octets_.insert(octets_.end(), p, p + n);
    }
    const Bytes& octets() const { return octets_; }

private:
    Bytes octets_;
};

// Filled before any thread starts and only read afterwards, so the threads share it without a
// lock.
struct Inputs {
    std::vector<Bytes> certs;
    std::vector<std::string> requests;
};

// The certificate exports on one certificate.
void certificateExports(const Bytes& cert, Transcript* t) {
    const int32_t n = static_cast<int32_t>(cert.size());
    for (uint32_t selector : SELECTORS) {
        Bytes out(512, 0xEE);
        int32_t integer = -7, length = 512;
        // Codes are recorded, not asserted: a refusal is as good an answer as a success, provided
        // that every pass gives the same one.
        t->number(GetCertInfo(n, cert.data(), selector, &integer, &length, out.data()));
        t->number(integer);
        t->bytes(out.data(), length);
    }
    Bytes body(cert.size()), algorithm(255), signature(cert.size());
    // If a call leaves a length at -1, the transcript gets that number and no octets.
    int32_t bodyLength = -1, algorithmLength = -1, signatureLength = -1;
    t->number(CerExpand(cert.data(), body.data(), &bodyLength, algorithm.data(), &algorithmLength,
                        signature.data(), &signatureLength));
    t->bytes(body.data(), bodyLength);
    t->bytes(algorithm.data(), algorithmLength);
    t->bytes(signature.data(), signatureLength);

    t->number(getcertlen(cert.data()));
    Bytes value(cert.size());
    int32_t valueLength = -1, elementSize = -1;
    t->number(getTVL(cert.data(), value.data(), &valueLength, &elementSize));
    t->bytes(value.data(), valueLength);
    t->number(elementSize);

    Bytes modulus(cert.size());
    int32_t modulusLength = -1;
    t->number(GetUsrPubKey(cert.data(), modulus.data(), &modulusLength));
    t->bytes(modulus.data(), modulusLength);

    // A moment inside most validity periods, one before every one, and the
    // clock (the time now, in UTC).
    static const uint8_t IN_2025[] = {0x17, 0x0D, '2', '5', '0', '6', '0', '1', '1', '2', '0', '0', '0', '0'};
    static const uint8_t IN_1951[] = {0x17, 0x0D, '5', '1', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0'};
    // The cast gives the null pointer the type of the other two; a braced list of mixed types
    // would not compile in a range loop.
    for (const uint8_t* moment : {IN_2025, IN_1951, static_cast<const uint8_t*>(nullptr)}) {
        // New buffers for each moment, so nothing from the previous verification can pass for
        // output of this one.
        Bytes vBody(cert.size() + 32), vAlgorithm(255), vSignature(cert.size());
        int32_t vBodyLength = -1, vAlgorithmLength = -1, vSignatureLength = -1;
        t->number(GetPreCertVerified(n, cert.data(), moment, &vBodyLength, vBody.data(), &vAlgorithmLength,
                                     vAlgorithm.data(), &vSignatureLength, vSignature.data()));
        t->bytes(vBody.data(), vBodyLength);
        t->bytes(vAlgorithm.data(), vAlgorithmLength);
        t->bytes(vSignature.data(), vSignatureLength);
    }

    // The element and Base64 exports on the certificate's own octets.
    Bytes element(cert.size() + 8);
    int32_t elementLength = static_cast<int32_t>(element.size());
    t->number(encodeTVL(0x04, cert.data(), n, element.data(), &elementLength));
    t->bytes(element.data(), elementLength);
    // Roomier than Base64 needs: 1000 octets get 2004 characters of space for a text of 1336.
    std::string text(cert.size() * 2 + 4, '\0');
    int32_t textLength = static_cast<int32_t>(text.size());
    t->number(DerToPem(cert.data(), n, &text[0], &textLength));
    t->bytes(reinterpret_cast<const uint8_t*>(text.data()), textLength);
    // Decoding needs room for whole groups, up to two octets more than the certificate has.
    Bytes back(cert.size() + 3);
    int32_t backLength = static_cast<int32_t>(back.size());
    t->number(PemToDer(text.data(), textLength, back.data(), &backLength));
    t->bytes(back.data(), backLength);
    // Set anew from the buffer size, because textLength now holds the length of a result and no
    // longer the capacity; backLength is reset below for the same reason.
    int32_t blockLength = static_cast<int32_t>(text.size());
    t->number(EncodePEMBlock(&text[0], &blockLength, cert.data(), n));
    t->bytes(reinterpret_cast<const uint8_t*>(text.data()), blockLength);
    backLength = static_cast<int32_t>(back.size());
    t->number(DecodePEMBlock(back.data(), &backLength, text.data(), blockLength));
    t->bytes(back.data(), backLength);
}

// The two request exports on one request text.
void requestExports(const std::string& text, Transcript* t) {
    const int32_t n = static_cast<int32_t>(text.size());
    RequestRecord record;
    // The whole record goes into the transcript, so octets the call does not write, padding
    // included, need a fixed value.
    std::memset(&record, 0xA5, sizeof record);
    t->number(RC_decodep10pemtxt(text.c_str(), n, &record));
    t->bytes(reinterpret_cast<const uint8_t*>(&record), static_cast<int32_t>(sizeof record));
    RequestEntry list[64];
    std::memset(list, 0, sizeof list);
    Bytes pool(text.size(), 0xEE);
    // Passed as a pointer to a constant, so no used length comes back through it; that is why the
    // whole pool is recorded below, marks included.
    const int32_t capacity = n;
    t->number(RC_decodep10pemtxtA(text.c_str(), n, list, pool.data(), &capacity));
    t->bytes(reinterpret_cast<const uint8_t*>(list), static_cast<int32_t>(sizeof list));
    t->bytes(pool.data(), static_cast<int32_t>(pool.size()));
}

// Joins all answers into one octet string, so a single comparison covers a whole pass.
Bytes everyExport(const Inputs& inputs) {
    Transcript t;
    for (const Bytes& cert : inputs.certs) certificateExports(cert, &t);
    for (const std::string& text : inputs.requests) requestExports(text, &t);
    return t.octets();
}

}  // namespace

TEST(Concurrency, EveryExportOnSixteenThreadsAgreesWithOneThread) {
    Inputs inputs;
    // The bundle's certificates and two fixtures, an RSA and an EC one.
    inputs.certs = fixture::caBundleCertificates();
    for (const char* name : {"services/rsa2048.der", "services/ec-p256.der"}) {
        const std::string octets = fixture::readFileText(fixture::dataPath(name));
        ASSERT_FALSE(octets.empty()) << name;
        inputs.certs.emplace_back(octets.begin(), octets.end());
    }
    for (const char* name : {"request/rsa_subject.pem", "request/ec_san.pem", "request/bmp_cn.pem",
                             "request/rsa_upn.pem", "request/utf8_cn.pem"}) {
        inputs.requests.push_back(fixture::readFileText(fixture::dataPath(name)));
        ASSERT_FALSE(inputs.requests.back().empty()) << name;
    }

    // The reference pass finishes on this thread before the others exist.
    const Bytes expected = everyExport(inputs);
    std::atomic<int> mismatches{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    constexpr int THREADS = 16;
    for (int i = 0; i < THREADS; ++i) {
        // Captures by reference, which holds because the threads are joined before the captured
        // variables go out of scope.
        threads.emplace_back([&] {
            // All threads start together, so that the calls overlap.
            ++ready;
            while (ready.load() < THREADS) std::this_thread::yield();
            for (int pass = 0; pass < 4; ++pass)
                if (everyExport(inputs) != expected) ++mismatches;
        });
    }
    // Must come before the count is read and before the vector is destroyed: destroying a thread
    // that is still joinable ends the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Concurrency, QueriesAndRequestsOnManyThreadsAgreeWithOneThread) {
    const std::vector<Bytes> certs = fixture::caBundleCertificates();
    // Without a bundle the queries would compare empty vectors; the test above still has its two
    // fixture certificates.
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
                // Threads only count differences, and the main thread asserts on the total after
                // joining them.
                if (!(queryAll(certs) == expected)) ++mismatches;
                // Not preset, unlike in requestExports: the comparison of the full record relies
                // on the call writing every octet of it.
                RequestRecord record;
                // A failing call counts once and skips the comparison, so a pass adds at most one
                // mismatch here and one for the queries.
                if (RC_decodep10pemtxt(text.c_str(), static_cast<int32_t>(text.size()), &record) != 0 ||
                    std::memcmp(&record, &expectedRecord, sizeof record) != 0)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
