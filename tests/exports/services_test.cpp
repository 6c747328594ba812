// GetPreCertVerified and GetUsrPubKey through the public interface: the
// validity period with both ends, the comparison with the century, the clock,
// the split that follows, and the RSA modulus with its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "certpick.h"
#include "der_builder.h"
#include "exact_block.h"
#include "moments.h"
#include "result_codes.h"

using namespace fixture;

namespace {

// Fill value of every output octet before a call. guardIntact() and untouched() compare against
// it, so a write is noticed as an octet that differs from 0xEE.
constexpr uint8_t UNTOUCHED = 0xEE;
// Negative, which no real length can be: a length that still holds -7 after a call was not
// written.
constexpr int32_t UNTOUCHED_LENGTH = -7;
// An overrun of up to 64 octets lands in the vector's own storage, where guardIntact() sees it as
// a changed octet.
constexpr size_t GUARD = 64;

// A caller's output buffer of `capacity` octets, followed by guard octets
// that must never change.
struct GuardedBuffer {
    // The guard is there for a capacity of 0 too, so data() still points to real storage. The
    // cases that expect an empty modulus depend on that.
    explicit GuardedBuffer(size_t capacity) : capacity(capacity), bytes(capacity + GUARD, UNTOUCHED) {}
    uint8_t* data() { return bytes.data(); }
    // Looks only behind the capacity; whatever the call wrote inside it does not count.
    bool guardIntact() const {
        for (size_t i = capacity; i < bytes.size(); ++i)
            if (bytes[i] != UNTOUCHED) return false;
        return true;
    }
    // Covers the guard as well as the usable part, so a test that expects no output needs no
    // separate guardIntact().
    bool untouched() const {
        for (uint8_t b : bytes)
            if (b != UNTOUCHED) return false;
        return true;
    }
    // n must lie between 0 and the size of bytes. A length that still holds UNTOUCHED_LENGTH would
    // make an invalid range, so callers check the result code before they ask for octets.
    Bytes first(int32_t n) const { return Bytes(bytes.begin(), bytes.begin() + n); }
    size_t capacity;
    Bytes bytes;
};

// The three outputs of the split, sized as the caller has to size them.
struct SplitOutputs {
    // The call receives no capacities, so these sizes are the contract the tests hold it to: 32
    // octets more than the certificate for the body, 255 for the algorithm, the certificate's
    // length for the signature. One octet more lands in a guard.
    explicit SplitOutputs(size_t certLength)
        : body(certLength + 32), algorithm(255), signature(certLength) {}
    GuardedBuffer body, algorithm, signature;
    int32_t bodyLength = UNTOUCHED_LENGTH;
    int32_t algorithmLength = UNTOUCHED_LENGTH;
    int32_t signatureLength = UNTOUCHED_LENGTH;

    // True only if all three lengths and all three buffers, guards included, are as constructed. A
    // refused certificate must leave this state, so a partly written result fails the test too.
    bool untouched() const {
        return bodyLength == UNTOUCHED_LENGTH && algorithmLength == UNTOUCHED_LENGTH &&
               signatureLength == UNTOUCHED_LENGTH && body.untouched() && algorithm.untouched() &&
               signature.untouched();
    }
    bool guardsIntact() const {
        return body.guardIntact() && algorithm.guardIntact() && signature.guardIntact();
    }
    // This and the next two accessors use the lengths the call returned, so they are valid only
    // after CERTPICK_OK.
    Bytes bodyOctets() const { return body.first(bodyLength); }
    Bytes algorithmOctets() const { return algorithm.first(algorithmLength); }
    Bytes signatureOctets() const { return signature.first(signatureLength); }
};

// The moment record: a UTCTime header and twelve digits, without the final
// Z, in a block that ends right there.
Bytes momentRecord(const std::string& digits) { return cat({Bytes{0x17, 0x0D}, text(digits)}); }

// The check of `cert` at the moment `digits`, or by the clock when null.
int32_t verifyAt(const Bytes& cert, const char* digits, SplitOutputs& out) {
    ExactBlock certBlock(cert);
    const Bytes record = digits ? momentRecord(digits) : Bytes{};
    ExactBlock momentBlock(record);
    return GetPreCertVerified(static_cast<int32_t>(cert.size()), certBlock.data(),
                              digits ? momentBlock.data() : nullptr, &out.bodyLength,
                              out.body.data(), &out.algorithmLength, out.algorithm.data(),
                              &out.signatureLength, out.signature.data());
}

int32_t verifyNow(const Bytes& cert, SplitOutputs& out) { return verifyAt(cert, nullptr, out); }

// Only the validity differs from the default certificate, so a changed result comes from the two
// dates.
CertFields periodFields(const Bytes& notBefore, const Bytes& notAfter) {
    CertFields fields;
    fields.validity = seq({notBefore, notAfter});
    return fields;
}

// The content octets alone, without tag 06 and length, because that is the form in which the split
// returns the algorithm.
const Bytes SHA1_RSA_OID = oidContent("1.2.840.113549.1.1.5");

// The split of a CertFields certificate: body whole, OID content, the four
// signature octets without the unused-bits octet.
void expectSplitOf(const CertFields& fields, const SplitOutputs& out) {
    // The body is compared with its complete encoding, SEQUENCE header included, whereas the
    // algorithm and the signature come back without their headers.
    EXPECT_EQ(out.bodyOctets(), tbsCertificate(fields));
    EXPECT_EQ(out.algorithmOctets(), SHA1_RSA_OID);
    EXPECT_EQ(out.signatureOctets(), Bytes({0x5A, 0x5A, 0x5A, 0x5A}));
    EXPECT_TRUE(out.guardsIntact());
}

// The check of `cert` at `moment` (by the clock when null) refuses it with
// `expected` and writes nothing.
void expectRefused(const Bytes& cert, const char* moment, int32_t expected) {
    SplitOutputs out(cert.size());
    EXPECT_EQ(verifyAt(cert, moment, out), expected);
    EXPECT_TRUE(out.untouched());
}

// The check of a certificate valid from notBefore to notAfter, at `moment`
// (by the clock when null): the split when `expected` is 0, else that code
// and nothing written.
void expectPeriodOutcome(const Bytes& notBefore, const Bytes& notAfter, const char* moment,
                         int32_t expected) {
    const CertFields fields = periodFields(notBefore, notAfter);
    const Bytes cert = certificate(fields);
    if (expected != CERTPICK_OK) return expectRefused(cert, moment, expected);
    SplitOutputs out(cert.size());
    ASSERT_EQ(verifyAt(cert, moment, out), CERTPICK_OK);
    expectSplitOf(fields, out);
}

// A table row's name as its test's name.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

// ---- The validity period ----------------------------------------------------

struct PeriodCase {
    const char* name;
    Bytes notBefore;
    Bytes notAfter;
    const char* moment;
    int32_t expected;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of a
// dump of its octets. The other case types have one for the same reason.
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class PeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodTest, MomentAgainstPeriod) {
    const PeriodCase& c = GetParam();
    expectPeriodOutcome(c.notBefore, c.notAfter, c.moment, c.expected);
}

// The usual period of the cases below, 2024-01-01 00:00:00 to 2034-12-31 23:59:59; cases that
// probe one end replace just that end.
const Bytes START_24 = utcTime("240101000000Z");
const Bytes END_34 = utcTime("341231235959Z");

INSTANTIATE_TEST_SUITE_P(
    Periods, PeriodTest,
    ::testing::Values(
        PeriodCase{"moment_in_year_26", START_24, END_34, "260615120000", 0},
        PeriodCase{"moment_equal_to_the_start", START_24, END_34, "240101000000", 0},
        PeriodCase{"moment_equal_to_the_end", START_24, END_34, "341231235959", 0},
        PeriodCase{"first_second_of_year_35", START_24, END_34, "350101000000", 13},
        PeriodCase{"last_second_of_year_23", START_24, END_34, "231231235959", 13},
        PeriodCase{"one_second_after_the_end_minute", START_24, utcTime("340615120000Z"),
                   "340615120001", 13},
        // A moment's century follows the UTCTime rule (50 to 99 are 19xx, 00
        // to 49 are 20xx) and the dates carry theirs: a period that crosses
        // the century holds the moments on both sides of it.
        PeriodCase{"from_99_to_30_holds_year_00", utcTime("990101000000Z"),
                   utcTime("301231235959Z"), "000101000000", 0},
        PeriodCase{"from_99_to_30_holds_year_15", utcTime("990101000000Z"),
                   utcTime("301231235959Z"), "150615120000", 0},
        PeriodCase{"from_99_to_30_holds_year_29", utcTime("990101000000Z"),
                   utcTime("301231235959Z"), "291231235959", 0},
        PeriodCase{"from_99_to_30_holds_its_start_in_1999", utcTime("990101000000Z"),
                   utcTime("301231235959Z"), "990101000000", 0},
        PeriodCase{"from_99_to_30_rejects_1998", utcTime("990101000000Z"),
                   utcTime("301231235959Z"), "981231235959", 13},
        PeriodCase{"from_99_to_30_rejects_year_31", utcTime("990101000000Z"),
                   utcTime("301231235959Z"), "310101000000", 13},
        PeriodCase{"from_1950_to_2049_holds_year_26", utcTime("500101000000Z"),
                   utcTime("491231235959Z"), "260101000000", 0},
        PeriodCase{"from_1950_to_2049_holds_year_50_as_1950", utcTime("500101000000Z"),
                   utcTime("491231235959Z"), "500101000000", 0},
        PeriodCase{"from_1998_to_2028_holds_year_26", utcTime("980901120000Z"),
                   utcTime("280128120000Z"), "261224210000", 0},
        PeriodCase{"from_1998_to_2028_holds_its_end", utcTime("980901120000Z"),
                   utcTime("280128120000Z"), "280128120000", 0},
        PeriodCase{"from_1998_to_2028_rejects_the_second_after", utcTime("980901120000Z"),
                   utcTime("280128120000Z"), "280128120001", 13},
        PeriodCase{"generalized_from_1999_to_2029_holds_year_00",
                   generalizedTime("19991224175051Z"), generalizedTime("20290724141512Z"),
                   "000101000000", 0},
        PeriodCase{"within_the_1900s_holds_year_75", utcTime("700101000000Z"),
                   utcTime("991231235959Z"), "750615120000", 0},
        PeriodCase{"within_the_1900s_rejects_year_00", utcTime("700101000000Z"),
                   utcTime("991231235959Z"), "000101000000", 13},
        // A GeneralizedTime compares by its first fourteen digits.
        PeriodCase{"generalized_end_in_2050_passes_year_26", START_24,
                   generalizedTime("20501231235959Z"), "260615120000", 0},
        PeriodCase{"moment_in_year_50_means_1950_before_the_start", START_24,
                   generalizedTime("20501231235959Z"), "501231235959", 13},
        PeriodCase{"moment_in_year_51_means_1951_before_the_start", START_24,
                   generalizedTime("20501231235959Z"), "510101000000", 13},
        PeriodCase{"generalized_start_includes_its_first_second",
                   generalizedTime("20240101000000Z"), END_34, "240101000000", 0},
        PeriodCase{"generalized_start_rejects_the_second_before",
                   generalizedTime("20240101000000Z"), END_34, "231231235959", 13},
        PeriodCase{"generalized_with_fraction_compares_its_first_fourteen", START_24,
                   generalizedTime("20340101000000.5Z"), "340101000000", 0},
        // A moment or a date that is not all digits leaves no period to test.
        PeriodCase{"moment_with_a_letter", START_24, END_34, "26061512000X", 13},
        PeriodCase{"moment_with_a_space", START_24, END_34, " 60615120000", 13},
        PeriodCase{"moment_of_colons", START_24, END_34, "::::::::::::", 13},
        PeriodCase{"start_with_a_letter", utcTime("24010100000AZ"), END_34, "260615120000", 13},
        PeriodCase{"generalized_end_with_a_letter", START_24, generalizedTime("2034123123595XZ"),
                   "260615120000", 13},
        PeriodCase{"generalized_end_of_thirteen_characters", START_24,
                   generalizedTime("2034123123595Z"), "260615120000", 13},
        PeriodCase{"start_of_four_characters", utcTime("2401Z"), END_34, "260615120000", 13},
        PeriodCase{"end_without_seconds", START_24, utcTime("3412312359Z"), "260615120000", 13},
        PeriodCase{"start_of_eleven_characters", utcTime("24010100000Z"), END_34, "260615120000",
                   13},
        PeriodCase{"start_empty_but_for_its_last_character", utcTime("Z"), END_34,
                   "260615120000", 13}),
    RowName());

// ---- Failures of the query and of the split ---------------------------------

struct FailureCase {
    const char* name;
    Bytes cert;
    const char* moment;
    int32_t expected;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Replaces the algorithm that stands beside the signed body and leaves the other fields at their
// defaults.
CertFields withOuterAlgorithm(const Bytes& algorithm) {
    CertFields fields;
    fields.outerAlgorithm = algorithm;
    return fields;
}

CertFields withIssuer(const Bytes& issuer) {
    CertFields fields;
    fields.issuer = issuer;
    return fields;
}

// Works on its own copy, so the caller's octets stay as they are. b must not be empty. On an
// encoded element this swaps the tag and keeps length and content, which makes the tag the only
// error.
Bytes withFirstOctet(Bytes b, uint8_t octet) {
    b[0] = octet;
    return b;
}

// The query's refusal of a certificate whose envelope it cannot split.
constexpr int32_t ENVELOPE_MALFORMED = codeInStage(CERTPICK_STAGE_ENVELOPE, CERTPICK_ERR_MALFORMED);

// The same OID and NULL as in a valid algorithm identifier, but under the SET tag 31 instead of
// 30, so that a reader who skips the tag check would accept it.
const Bytes ALGORITHM_AS_SET = tlv(0x31, {oid("1.2.840.113549.1.1.5"), tlv(0x05, Bytes{})});

class VerifyFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VerifyFailureTest, CodePassedOnAndNothingWritten) {
    const FailureCase& c = GetParam();
    expectRefused(c.cert, c.moment, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, VerifyFailureTest,
    ::testing::Values(
        FailureCase{"signature_algorithm_not_a_sequence", certificate(withOuterAlgorithm(ALGORITHM_AS_SET)),
                    "260615120000", ENVELOPE_MALFORMED},
        // The split fails inside the query, before any date is compared.
        FailureCase{"signature_algorithm_not_a_sequence_moment_outside",
                    certificate(withOuterAlgorithm(ALGORITHM_AS_SET)), "350101000000", ENVELOPE_MALFORMED},
        FailureCase{"outer_tag_not_a_sequence", withFirstOctet(certificate(CertFields{}), 0x31),
                    "260615120000", ENVELOPE_MALFORMED},
        FailureCase{"body_not_a_sequence",
                    seq({withFirstOctet(tbsCertificate(CertFields{}), 0x31), CertFields{}.outerAlgorithm,
                         CertFields{}.signature}),
                    "260615120000", ENVELOPE_MALFORMED},
        FailureCase{"signature_claims_more_than_the_certificate",
                    truncated(certificate(CertFields{}), certificate(CertFields{}).size() - 1),
                    "260615120000", ENVELOPE_MALFORMED},
        FailureCase{"issuer_not_a_sequence",
                    certificate(withIssuer(tlv(0x31, {rdn("2.5.4.3", printable("Issuer"))}))),
                    "260615120000", CERTPICK_ERR_MALFORMED},
        // The query refuses a date that does not fit the 100-octet buffer
        // (the validity stays below 128 octets: its length is one octet).
        FailureCase{"start_text_longer_than_the_date_buffer",
                    certificate(periodFields(utcTime(std::string(104, '2') + "Z"), END_34)),
                    "260615120000", CERTPICK_ERR_BUFFER_TOO_SMALL},
        FailureCase{"empty_certificate", Bytes{}, "260615120000", CERTPICK_ERR_ARGUMENT}),
    RowName());

// Every prefix of a valid certificate in a block of exactly its size, with
// outputs of the sizes the caller provides: any result, nothing beyond.
TEST(VerifyBounds, EveryPrefixStaysInsideInputAndOutputs) {
    const Bytes cert = certificate(CertFields{});
    // A cut may fall inside any header or value. Most results are left open; what is fixed is that
    // success keeps to the sizes and that failure writes nothing.
    fixture::forEachPrefix(cert, fixture::Prefixes::AndWhole, [](const fixture::ExactBlock& prefix) {
        const int32_t n = fixture::lengthOf(prefix);
        SplitOutputs out(prefix.size());
        const int32_t result = verifyAt(fixture::bytesOf(prefix), "260615120000", out);
        EXPECT_TRUE(out.guardsIntact());
        if (result == CERTPICK_OK) {
            // These three limits are the capacities SplitOutputs was built with for this prefix.
            EXPECT_LE(out.bodyLength, n + 32);
            EXPECT_LE(out.algorithmLength, 255);
            EXPECT_LE(out.signatureLength, n);
        } else {
            EXPECT_TRUE(out.untouched()) << "result " << result;
        }
    });
    // The uncut certificate must succeed with the same moment and sizes, which shows that the
    // refusals in the loop come from the cuts.
    SplitOutputs whole(cert.size());
    EXPECT_EQ(verifyAt(cert, "260615120000", whole), CERTPICK_OK);
}

// ---- The clock ----------------------------------------------------------------

// UTC now moved by `seconds`, as a UTCTime.
Bytes utcTimeFromNow(long seconds) { return utcTimeOf(brokenDown(std::time(nullptr) + seconds, false)); }

// 86,400 seconds; even two days fit easily into a 32-bit long, as Windows has it.
constexpr long DAY = 24 * 60 * 60;

// Like PeriodCase but without a moment, since the export reads the clock itself.
struct ClockCase {
    const char* name;
    Bytes notBefore;
    Bytes notAfter;
    int32_t expected;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class ClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTest, UtcNowAgainstPeriod) {
    const ClockCase& c = GetParam();
    expectPeriodOutcome(c.notBefore, c.notAfter, nullptr, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ClockTest,
    ::testing::Values(
        // Every moment of a century lies in 00-01-01 .. 99-12-31 23:59:59.
        ClockCase{"whole_century", utcTime("000101000000Z"), generalizedTime("20991231235959Z"), 0},
        ClockCase{"ended_in_2001", utcTime("000101000000Z"), utcTime("010101000000Z"), 13},
        ClockCase{"from_yesterday_to_tomorrow", utcTimeFromNow(-DAY), utcTimeFromNow(DAY), 0},
        ClockCase{"ended_yesterday", utcTimeFromNow(-2 * DAY), utcTimeFromNow(-DAY), 13},
        ClockCase{"begins_tomorrow", utcTimeFromNow(DAY), utcTimeFromNow(2 * DAY), 13},
        ClockCase{"from_an_hour_ago_to_an_hour_ahead", utcTimeFromNow(-3600), utcTimeFromNow(3600), 0},
        ClockCase{"ended_an_hour_ago", utcTimeFromNow(-7200), utcTimeFromNow(-3600), 13},
        ClockCase{"begins_in_an_hour", utcTimeFromNow(3600), utcTimeFromNow(7200), 13},
        // Dates with their century, across 2000: every moment from 1999 on.
        ClockCase{"from_1999_to_2049", utcTime("991231235959Z"), utcTime("491231235959Z"), 0},
        ClockCase{"from_1950_to_1999", utcTime("500101000000Z"), utcTime("991231235959Z"), 13}),
    RowName());

// Callers on several threads, with the clock and with a given moment.
TEST(VerifyConcurrency, ThreadsGetTheSameAnswers) {
    const CertFields fields = periodFields(utcTimeFromNow(-DAY), utcTimeFromNow(DAY));
    const Bytes cert = certificate(fields);
    const Bytes body = tbsCertificate(fields);
    // One counter per thread: each thread writes only its own element, so no lock is needed. The
    // number of elements also sets the number of threads.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        // t is copied because the loop goes on changing it. The rest is captured by reference and
        // outlives the threads, which are joined before the function ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                SplitOutputs now(cert.size());
                SplitOutputs given(cert.size());
                // The order of the two conditions matters: bodyOctets() may be called only once
                // the result is known to be 0, as otherwise the length is still -7.
                if (verifyNow(cert, now) != 0 || now.bodyOctets() != body) ++failures[t];
                if (verifyAt(cert, "350101000000", given) != 13 || !given.untouched()) ++failures[t];
            }
        });
    }
    // Joining comes before the counters are read; without it the reads would race with the
    // threads.
    for (std::thread& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

// ---- The RSA modulus ------------------------------------------------------------

int32_t modulusOf(const Bytes& cert, GuardedBuffer& modulus, int32_t* length) {
    ExactBlock block(cert);
    return GetUsrPubKey(block.data(), modulus.data(), length);
}

// GetUsrPubKey's code for a certificate it refuses, after checking that the
// caller's buffer and length stay as they were.
int32_t modulusRefusal(const Bytes& cert) {
    GuardedBuffer modulus(1024);
    int32_t length = UNTOUCHED_LENGTH;
    const int32_t code = modulusOf(cert, modulus, &length);
    EXPECT_EQ(length, UNTOUCHED_LENGTH);
    EXPECT_TRUE(modulus.untouched());
    return code;
}

// The algorithm identifier says RSA whatever the key octets are. An EC point passed in here is
// therefore refused for its octets and not for its algorithm.
CertFields withKey(const Bytes& keyOctets) {
    CertFields fields;
    fields.publicKeyInfo = seq({seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, Bytes{})}), bitString(keyOctets)});
    return fields;
}

// Values wrap after 0xFF, so long runs contain zero octets too: counting(256, 0xC3) reaches 00 at
// index 61 and ends with C2. Zeros inside a modulus have to survive; only the sign zero in front
// is dropped.
Bytes counting(size_t n, uint8_t first) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// The modulus content is encoded as given, so the caller adds the leading 00 where the top bit is
// set. The exponent is 65537.
Bytes rsaKey(const Bytes& modulusContent) {
    return seq({integer(modulusContent), integer({0x01, 0x00, 0x01})});
}

struct ModulusCase {
    const char* name;
    Bytes key;       // the subjectPublicKey octets
    Bytes expected;  // the modulus returned
};

void PrintTo(const ModulusCase& c, std::ostream* os) { *os << c.name; }

class ModulusTest : public ::testing::TestWithParam<ModulusCase> {};

TEST_P(ModulusTest, ModulusWithoutSignZero) {
    const ModulusCase& c = GetParam();
    const Bytes cert = certificate(withKey(c.key));
    // Exactly as large as the expected modulus, so that a returned sign zero or exponent octet
    // would run into the guard.
    GuardedBuffer modulus(c.expected.size());
    int32_t length = UNTOUCHED_LENGTH;
    ASSERT_EQ(modulusOf(cert, modulus, &length), CERTPICK_OK);
    // Checked with ASSERT because first() below takes this length as its range.
    ASSERT_EQ(length, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(modulus.first(length), c.expected);
    EXPECT_TRUE(modulus.guardIntact());
}

// The first octet C3 has its top bit set, so as a positive INTEGER it needs the sign zero that the
// cases put in front.
const Bytes MODULUS_2048 = counting(256, 0xC3);
// The first octet 41 has its top bit clear, so it is encoded without a sign zero and all 128
// octets must come back.
const Bytes MODULUS_TOP_BIT_CLEAR = counting(128, 0x41);
// Largest modulus whose key fills the 1024-octet key buffer exactly:
// 30 82 03 FC { 02 82 03 F3 00 <1010 octets>, 02 03 01 00 01 }.
const Bytes MODULUS_FILLING_THE_KEY = counting(1010, 0x9E);

INSTANTIATE_TEST_SUITE_P(
    Keys, ModulusTest,
    ::testing::Values(
        ModulusCase{"rsa_2048_with_sign_zero", rsaKey(cat({Bytes{0x00}, MODULUS_2048})), MODULUS_2048},
        ModulusCase{"top_bit_clear_returned_whole", rsaKey(MODULUS_TOP_BIT_CLEAR), MODULUS_TOP_BIT_CLEAR},
        ModulusCase{"short_modulus_exponent_not_returned", rsaKey({0x00, 0xC1, 0x02}), Bytes({0xC1, 0x02})},
        ModulusCase{"key_of_exactly_1024_octets", rsaKey(cat({Bytes{0x00}, MODULUS_FILLING_THE_KEY})),
                    MODULUS_FILLING_THE_KEY},
        ModulusCase{"empty_modulus_gives_no_octets", seq({tlv(0x02, Bytes{}), integer({0x03})}), Bytes{}},
        ModulusCase{"modulus_of_a_sign_zero_alone_gives_no_octets", seq({integer({0x00}), integer({0x03})}),
                    Bytes{}},
        // The key is read within the query's zero-filled 1024-octet buffer.
        ModulusCase{"sequence_claiming_more_than_the_key_reads_the_zeros_behind_it",
                    tlvRaw(0x30, {0x82, 0x01, 0x0A}, integer({0x00, 0xC1, 0x02})), Bytes({0xC1, 0x02})}),
    RowName());

TEST(Modulus, Rsa2048EncodingAsItIsWritten) {
    // 02 82 01 01 00 followed by 256 octets gives those 256 octets.
    const Bytes key = rsaKey(cat({Bytes{0x00}, MODULUS_2048}));
    // Skips the outer header 30 82 01 0A. The INTEGER's length 0101 is 257: the sign zero and 256
    // octets.
    ASSERT_EQ(Bytes(key.begin() + 4, key.begin() + 9), hex("02 82 01 01 00"));
    // Pins the test data itself: if the encoding came out shorter or longer, the case named for
    // 1024 octets would no longer test the limit.
    ASSERT_EQ(rsaKey(cat({Bytes{0x00}, MODULUS_FILLING_THE_KEY})).size(), 1024u);
}

struct RefusedKeyCase {
    const char* name;
    Bytes key;
};

void PrintTo(const RefusedKeyCase& c, std::ostream* os) { *os << c.name; }

class RefusedKeyTest : public ::testing::TestWithParam<RefusedKeyCase> {};

// Key octets that are not an RSAPublicKey give 11 and leave the caller's
// buffer and length as they were.
TEST_P(RefusedKeyTest, ElevenAndNothingWritten) {
    const RefusedKeyCase& c = GetParam();
    EXPECT_EQ(modulusRefusal(certificate(withKey(c.key))), CERTPICK_ERR_MALFORMED);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RefusedKeyTest,
    ::testing::Values(
        RefusedKeyCase{"ec_point_uncompressed", cat({Bytes{0x04}, counting(64, 0x11)})},
        RefusedKeyCase{"ec_point_compressed", cat({Bytes{0x02}, counting(32, 0x11)})},
        RefusedKeyCase{"dsa_key_a_bare_integer", integer(cat({Bytes{0x00}, counting(128, 0x99)}))},
        RefusedKeyCase{"integers_in_a_set_not_a_sequence",
                       tlv(0x31, {integer({0x00, 0xC1, 0x02}), integer({0x03})})},
        RefusedKeyCase{"empty_key", Bytes{}},
        RefusedKeyCase{"key_of_zero_octets_only", Bytes{0x00, 0x00}},
        RefusedKeyCase{"sequence_without_an_integer", seq({octetString({0x01}), integer({0x03})})},
        RefusedKeyCase{"empty_sequence", seq({})},
        RefusedKeyCase{"sequence_claims_more_than_the_key_buffer",
                       tlvRaw(0x30, {0x82, 0x04, 0x00}, integer({0x00, 0xC1, 0x02}))},
        RefusedKeyCase{"modulus_claims_more_than_the_sequence",
                       seq({tlvRaw(0x02, {0x82, 0x01, 0x01}, {0x00, 0xC1, 0x02})})},
        RefusedKeyCase{"modulus_claims_2_gib", seq({tlvRaw(0x02, {0x84, 0x7F, 0xFF, 0xFF, 0xFF}, {0x00})})}),
    RowName());

TEST(Modulus, KeyLongerThanTheKeyBufferIsRefused) {
    // 8,400-bit key: more than 1024 key octets.
    const Bytes cert = certificate(withKey(rsaKey(cat({Bytes{0x00}, counting(1050, 0x80)}))));
    EXPECT_NE(modulusRefusal(cert), CERTPICK_OK);
}

TEST(Modulus, QueryFailurePassedOn) {
    EXPECT_EQ(modulusRefusal(withFirstOctet(certificate(CertFields{}), 0x31)), ENVELOPE_MALFORMED);
    EXPECT_EQ(modulusRefusal(certificate(withOuterAlgorithm(ALGORITHM_AS_SET))), ENVELOPE_MALFORMED);
}

// The certificate's own header is its length: a certificate whose content
// is cut short (and whose header says so) is read only that far.
TEST(ModulusBounds, EveryShortenedCertificateStaysInside) {
    const Bytes cert = certificate(withKey(rsaKey(cat({Bytes{0x00}, MODULUS_2048}))));
    // Four octets is the header's size only for a content of 256 to 65,535 octets; the key alone
    // takes 270, so that holds here.
    const Bytes content(cert.begin() + 4, cert.end());  // after 30 82 xx xx
    fixture::forEachPrefix(content, fixture::Prefixes::AndWhole, [](const fixture::ExactBlock& prefix) {
        // The header is rebuilt for each cut, so the outer length is true and the damage lies
        // inside. The export knows the certificate's size from this header alone.
        const Bytes shortened = tlv(0x30, fixture::bytesOf(prefix));
        GuardedBuffer modulus(1024);
        int32_t length = UNTOUCHED_LENGTH;
        const int32_t result = modulusOf(shortened, modulus, &length);
        EXPECT_TRUE(modulus.guardIntact());
        if (result == CERTPICK_OK) {
            EXPECT_GE(length, 0);
            // The modulus comes out of a key of at most 1024 octets, so it can never be longer
            // than that.
            EXPECT_LE(length, 1024);
        } else {
            EXPECT_EQ(length, UNTOUCHED_LENGTH);
        }
    });
    // The uncut certificate returns the full modulus: 257 octets of content less the sign zero.
    GuardedBuffer modulus(256);
    int32_t length = UNTOUCHED_LENGTH;
    EXPECT_EQ(modulusOf(cert, modulus, &length), CERTPICK_OK);
    EXPECT_EQ(length, 256);
}

// ---- Certificates made by another tool -------------------------------------

Bytes readFile(const std::string& name) {
    // Binary mode keeps Windows from translating line ends, which would change the octets of a DER
    // file.
    std::ifstream in(std::string(CERTPICK_SOURCE_DIR) + "/tests/data/services/" + name, std::ios::binary);
    // Records a failure but does not stop the test; an unreadable file gives empty Bytes, which
    // the callers catch with their ASSERT on the certificate.
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Brings the expected signature into the form the split returns: 00 00 5A becomes 5A, and zeros
// alone become empty. Without it the comparison would depend on whether the signature in the file
// happens to start with a zero.
Bytes withoutLeadingZeros(const Bytes& b) {
    size_t i = 0;
    while (i < b.size() && b[i] == 0) ++i;
    return Bytes(b.begin() + static_cast<long>(i), b.end());
}

TEST(MadeCertificates, Rsa2048ModulusAndSplit) {
    const Bytes cert = readFile("rsa2048.der");
    const Bytes tbs = readFile("rsa2048.tbs.der");
    std::string modulusHex;
    std::ifstream(std::string(CERTPICK_SOURCE_DIR) + "/tests/data/services/rsa2048.modulus") >> modulusHex;
    ASSERT_FALSE(cert.empty());
    ASSERT_EQ(modulusHex.size(), 512u);

    GuardedBuffer modulus(256);
    int32_t length = UNTOUCHED_LENGTH;
    ASSERT_EQ(modulusOf(cert, modulus, &length), CERTPICK_OK);
    EXPECT_EQ(length, 256);
    EXPECT_EQ(modulus.first(length), hex(modulusHex));
    EXPECT_TRUE(modulus.guardIntact());

    // Valid 2024-01-01 00:00:00 to 2034-12-31 23:59:59.
    for (const char* inside : {"240101000000", "260615120000", "341231235959"}) {
        SplitOutputs out(cert.size());
        ASSERT_EQ(verifyAt(cert, inside, out), CERTPICK_OK) << inside;
        EXPECT_EQ(out.bodyOctets(), tbs);
        EXPECT_EQ(out.algorithmOctets(), oidContent("1.2.840.113549.1.1.11"));
        // 03 82 01 01 00 and 256 signature octets end the certificate.
        EXPECT_EQ(out.signatureOctets(), withoutLeadingZeros(Bytes(cert.end() - 256, cert.end())));
        EXPECT_TRUE(out.guardsIntact());
    }
    for (const char* outside : {"231231235959", "350101000000"}) {
        SCOPED_TRACE(outside);
        expectRefused(cert, outside, CERTPICK_ERR_NOT_IN_PERIOD);
    }
}

TEST(MadeCertificates, EcP256RefusedForModulusAndSplitThrough2049) {
    const Bytes cert = readFile("ec-p256.der");
    const Bytes tbs = readFile("ec-p256.tbs.der");
    ASSERT_FALSE(cert.empty());

    EXPECT_EQ(modulusRefusal(cert), CERTPICK_ERR_MALFORMED);

    // Valid 2024-01-01 00:00:00 to 2050-01-01 00:00:00 (a GeneralizedTime);
    // a given moment reaches 2049 at the latest.
    SplitOutputs out(cert.size());
    ASSERT_EQ(verifyAt(cert, "491231235959", out), CERTPICK_OK);
    EXPECT_EQ(out.bodyOctets(), tbs);
    EXPECT_EQ(out.algorithmOctets(), oidContent("1.2.840.10045.4.3.2"));
    // An ECDSA signature is a SEQUENCE of two INTEGERs.
    ASSERT_GT(out.signatureLength, 8);
    EXPECT_EQ(out.signatureOctets()[0], 0x30);
    EXPECT_EQ(out.signatureOctets()[1] + 2, out.signatureLength);
    EXPECT_TRUE(out.guardsIntact());

    // Year 50 of a moment is 1950, before the start.
    for (const char* outside : {"500101000000", "231231235959"}) {
        SCOPED_TRACE(outside);
        expectRefused(cert, outside, CERTPICK_ERR_NOT_IN_PERIOD);
    }
}

}  // namespace
