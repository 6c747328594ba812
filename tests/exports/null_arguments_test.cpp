// Null pointer arguments, export by export and pointer by pointer: every
// pointer that the call reads or writes through, and for which null has no
// meaning of its own, gives 5 (getcertlen: 0) with nothing written, however
// good the other arguments are. Where null has a meaning, and where a
// pointer goes with a length of 0 and so is never touched, the result is the
// one a valid pointer gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "certpick.h"
#include "der_builder.h"
#include "request_fixtures.h"

using namespace fixture;

namespace {

// Drives the library's calls from two tables of lambdas, each of which builds its arguments from a
// Workspace. The first test hands a lambda the index of one argument, which unless() turns into
// null, and expects the entry's nullResult and a Workspace that still passes untouched(). The
// second makes a call with and without nulls on two Workspaces and compares the return values and
// the lengths. The last passes a null moment directly. A call that succeeds overwrites outputs and
// capacities, so Workspaces are not reused between calls.
constexpr uint8_t UNTOUCHED = 0xEE;
constexpr int32_t CAPACITY = 16384;  // room for a RequestRecord too
constexpr int OUTPUTS = 3;
static_assert(CAPACITY >= static_cast<int32_t>(sizeof(RequestRecord)), "a record fits an output");

// Valid inputs and roomy outputs; every output is prefilled so that any
// write shows.
struct Workspace {
    Bytes cert = certificate(CertFields{});
    // An OCTET STRING element: tag 04, length 3, then the three value octets.
    Bytes element = hex("04 03 01 02 03");
    Bytes octets = text("ABC");
    // The base64 form of the same three octets, ABC. Its four characters are the length that the
    // decoding calls pass.
    std::string base64 = "QUJD";
    // The function needs its namespace here, since the plain name would mean the member being
    // initialised.
    std::string request = armour(fixture::request(RequestFields{}));
    // 17 0D is the UTCTime tag and the length 13, the number of characters that follow. 15 June
    // 2026 lies inside the default certificate's period, which ends on 31 December 2034 at
    // 23:59:59.
    Bytes moment = cat({hex("17 0D"), text("260615120000Z")});
    // Midnight on 1 January 2035, one second after that period ends.
    Bytes momentOutside = cat({hex("17 0D"), text("350101000000Z")});
    std::vector<std::vector<uint8_t>> out =
        std::vector<std::vector<uint8_t>>(OUTPUTS, std::vector<uint8_t>(CAPACITY, UNTOUCHED));
    // Each entry goes in as a capacity and comes back as a length, so a reported length shows up
    // as a value other than CAPACITY.
    int32_t length[OUTPUTS] = {CAPACITY, CAPACITY, CAPACITY};

    int32_t certLength() const { return static_cast<int32_t>(cert.size()); }
    // The pointer leads into out and holds as long as the Workspace lives and its vectors keep
    // their size. k runs from 0 to 2.
    uint8_t* buffer(int k) { return out[static_cast<size_t>(k)].data(); }

    // Looks at the three lengths and at the whole of the three buffers, so a write into an output
    // that the call was not even given would show too.
    bool untouched() const {
        for (int k = 0; k < OUTPUTS; ++k) {
            if (length[k] != CAPACITY) return false;
            for (uint8_t b : out[static_cast<size_t>(k)])
                if (b != UNTOUCHED) return false;
        }
        return true;
    }
};

// Argument `index` of a call is null when it is the one nulled.
template <typename T>
T* unless(int nulled, int index, T* pointer) {
    // An index of -1 matches no argument, so the same lambda also makes the call with its pointers
    // intact.
    return nulled == index ? nullptr : pointer;
}

struct Export {
    const char* name;
    // The position of a name is the index that the lambda gives to unless(): for GetCertInfo,
    // outInteger is 1 and inOutLength is 2. The test loops over the size of this list, so an
    // argument left out here is not tried, and names in another order would label the wrong
    // failure.
    std::vector<const char*> pointers;  // the pointer arguments tested, in order
    std::function<int32_t(Workspace&, int nulled)> call;
    // The getcertlen entry overrides this with 0.
    int32_t nullResult = CERTPICK_ERR_ARGUMENT;
};

std::vector<Export> exportsUnderTest() {
    using W = Workspace;
    return {
        {"GetCertInfo", {"cert", "outInteger", "inOutLength"},
         [](W& w, int n) {
             // length[1] merely serves as the integer output here; length[0] is the capacity of
             // buffer 0.
             return GetCertInfo(w.certLength(), unless(n, 0, w.cert.data()), ITEM_SUBJECT_COMMON_NAME,
                                unless(n, 1, &w.length[1]), unless(n, 2, &w.length[0]), w.buffer(0));
         }},
        {"CerExpand", {"cert", "body", "bodyLength", "algorithm", "algorithmLength", "signature", "signatureLength"},
         [](W& w, int n) {
             // Buffer k goes with length[k]: body, algorithm and signature, in that order.
             return CerExpand(unless(n, 0, w.cert.data()), unless(n, 1, w.buffer(0)), unless(n, 2, &w.length[0]),
                              unless(n, 3, w.buffer(1)), unless(n, 4, &w.length[1]), unless(n, 5, w.buffer(2)),
                              unless(n, 6, &w.length[2]));
         }},
        {"getcertlen", {"element"}, [](W& w, int n) { return getcertlen(unless(n, 0, w.element.data())); }, 0},
        {"getTVL", {"element", "valueLength", "elementSize"},
         [](W& w, int n) {
             // The value buffer is passed without an index, because null there asks for the
             // lengths alone. keptCases() covers it, and the modulus buffer of GetUsrPubKey
             // likewise.
             return getTVL(unless(n, 0, w.element.data()), w.buffer(0), unless(n, 1, &w.length[0]),
                           unless(n, 2, &w.length[1]));
         }},
        {"encodeTVL", {"out", "inOutLength"},
         [](W& w, int n) {
             // The next entry repeats this call with no value at all, to show that an empty
             // element still needs its output and its length.
             return encodeTVL(0x04, w.octets.data(), 3, unless(n, 0, w.buffer(0)), unless(n, 1, &w.length[0]));
         }},
        {"encodeTVL, empty value", {"out", "inOutLength"},
         [](W& w, int n) { return encodeTVL(0x05, nullptr, 0, unless(n, 0, w.buffer(0)), unless(n, 1, &w.length[0])); }},
        {"DerToPem", {"input", "output", "inOutLength"},
         [](W& w, int n) {
             return DerToPem(unless(n, 0, w.octets.data()), 3, unless(n, 1, reinterpret_cast<char*>(w.buffer(0))),
                             unless(n, 2, &w.length[0]));
         }},
        {"PemToDer", {"input", "output", "inOutLength"},
         [](W& w, int n) {
             return PemToDer(unless(n, 0, w.base64.c_str()), 4, unless(n, 1, w.buffer(0)), unless(n, 2, &w.length[0]));
         }},
        {"EncodePEMBlock", {"output", "inOutLength", "input"},
         [](W& w, int n) {
             // The output comes first in this call, so index 0 is the output here, while in
             // DerToPem it is the input.
             return EncodePEMBlock(unless(n, 0, reinterpret_cast<char*>(w.buffer(0))), unless(n, 1, &w.length[0]),
                                   unless(n, 2, w.octets.data()), 3);
         }},
        {"DecodePEMBlock", {"output", "inOutLength", "input"},
         [](W& w, int n) {
             return DecodePEMBlock(unless(n, 0, w.buffer(0)), unless(n, 1, &w.length[0]),
                                   unless(n, 2, w.base64.c_str()), 4);
         }},
        {"GetUsrPubKey", {"cert", "outModulusLength"},
         [](W& w, int n) {
             return GetUsrPubKey(unless(n, 0, w.cert.data()), w.buffer(0), unless(n, 1, &w.length[0]));
         }},
        {"GetPreCertVerified, moment inside",
         {"outBodyLength", "outBody", "outAlgorithmLength", "outAlgorithm", "outSignatureLength", "outSignature"},
         [](W& w, int n) {
             // Certificate and moment stay good in this entry. The certificate pointer has an
             // entry of its own further down, and a null moment has a meaning.
             return GetPreCertVerified(w.certLength(), w.cert.data(), w.moment.data(), unless(n, 0, &w.length[0]),
                                       unless(n, 1, w.buffer(0)), unless(n, 2, &w.length[1]),
                                       unless(n, 3, w.buffer(1)), unless(n, 4, &w.length[2]),
                                       unless(n, 5, w.buffer(2)));
         }},
        // The outputs are tested first, whatever the moment.
        {"GetPreCertVerified, moment outside",
         {"outBodyLength", "outBody", "outAlgorithmLength", "outAlgorithm", "outSignatureLength", "outSignature"},
         [](W& w, int n) {
             // With good pointers this call returns 13. With one output null, 5 can come back only
             // if the pointers are looked at before the dates are compared.
             return GetPreCertVerified(w.certLength(), w.cert.data(), w.momentOutside.data(),
                                       unless(n, 0, &w.length[0]), unless(n, 1, w.buffer(0)),
                                       unless(n, 2, &w.length[1]), unless(n, 3, w.buffer(1)),
                                       unless(n, 4, &w.length[2]), unless(n, 5, w.buffer(2)));
         }},
        {"GetPreCertVerified, certificate", {"cert"},
         [](W& w, int n) {
             return GetPreCertVerified(w.certLength(), unless(n, 0, w.cert.data()), w.moment.data(), &w.length[0],
                                       w.buffer(0), &w.length[1], w.buffer(1), &w.length[2], w.buffer(2));
         }},
        {"RC_decodep10pemtxt", {"text", "record"},
         [](W& w, int n) {
             // The length stays that of the real text even when the text is null, so the refusal
             // is due to the pointer and not to a length of 0.
             return RC_decodep10pemtxt(unless(n, 0, w.request.c_str()), static_cast<int32_t>(w.request.size()),
                                       unless(n, 1, reinterpret_cast<RequestRecord*>(w.buffer(0))));
         }},
        {"RC_decodep10pemtxtA", {"text", "list", "pool", "poolCapacity"},
         [](W& w, int n) {
             // length[0] is the capacity of the pool, which is buffer 1, and not of the list in
             // buffer 0.
             return RC_decodep10pemtxtA(unless(n, 0, w.request.c_str()), static_cast<int32_t>(w.request.size()),
                                        unless(n, 1, reinterpret_cast<RequestEntry*>(w.buffer(0))),
                                        unless(n, 2, w.buffer(1)), unless(n, 3, &w.length[0]));
         }},
    };
}

TEST(NullArguments, EveryPointerGivesFiveWithNothingWritten) {
    for (const Export& e : exportsUnderTest()) {
        // With every pointer given, the call succeeds (or, for the moment
        // outside, reports 13): the null alone makes the difference.
        Workspace whole;
        const int32_t valid = e.call(whole, -1);
        // For getcertlen this demands a length other than 0, for the other entries a code other
        // than 5.
        EXPECT_NE(valid, e.nullResult) << e.name;
        for (size_t i = 0; i < e.pointers.size(); ++i) {
            SCOPED_TRACE(std::string(e.name) + ", null " + e.pointers[i]);
            // Made anew for each null, so that a write by one call cannot be blamed on the next.
            Workspace w;
            EXPECT_EQ(e.call(w, static_cast<int>(i)), e.nullResult);
            EXPECT_TRUE(w.untouched());
        }
    }
}

// Null where it has a meaning, or beside a length of 0: the result and the
// outputs are those of the same call with a valid pointer there.
struct KeptCase {
    const char* name;
    // false gives the reference result, true the same call with null in the pointer or pointers
    // under study.
    std::function<int32_t(Workspace&, bool withNull)> call;
};

std::vector<KeptCase> keptCases() {
    using W = Workspace;
    const uint8_t* none = nullptr;
    // In the encodeTVL entry the two sides differ in the length as well: null with a length of 3
    // has to act like a good pointer with a length of 0.
    return {
        {"getTVL without a value buffer reports the lengths",
         [](W& w, bool z) { return getTVL(w.element.data(), z ? nullptr : w.buffer(0), &w.length[0], &w.length[1]); }},
        {"encodeTVL of a null value writes tag and 00",
         [](W& w, bool z) { return encodeTVL(0x05, z ? nullptr : w.octets.data(), z ? 3 : 0, w.buffer(0), &w.length[0]); }},
        {"GetCertInfo without a buffer answers an integer item",
         [](W& w, bool z) {
             // The version is answered through the integer, so the buffer is not needed. An item
             // that returns octets would refuse the null with 5.
             return GetCertInfo(w.certLength(), w.cert.data(), ITEM_VERSION, &w.length[1], &w.length[0],
                                z ? nullptr : w.buffer(0));
         }},
        {"GetCertInfo of a certificate of no octets",
         [none](W& w, bool z) {
             // Both sides are refused for the length of 0; that they agree shows that the null
             // changes nothing.
             return GetCertInfo(0, z ? none : w.cert.data(), ITEM_SUBJECT_COMMON_NAME, &w.length[1], &w.length[0],
                                w.buffer(0));
         }},
        {"DerToPem of no octets",
         [none](W& w, bool z) {
             return DerToPem(z ? none : w.octets.data(), 0, z ? nullptr : reinterpret_cast<char*>(w.buffer(0)),
                             &w.length[0]);
         }},
        {"PemToDer of no characters",
         [](W& w, bool z) {
             return PemToDer(z ? nullptr : w.base64.c_str(), 0, z ? nullptr : w.buffer(0), &w.length[0]);
         }},
        {"EncodePEMBlock of a negative length",
         [none](W& w, bool z) {
             return EncodePEMBlock(z ? nullptr : reinterpret_cast<char*>(w.buffer(0)), &w.length[0],
                                   z ? none : w.octets.data(), -1);
         }},
        {"DecodePEMBlock of no characters",
         [](W& w, bool z) { return DecodePEMBlock(z ? nullptr : w.buffer(0), &w.length[0], z ? nullptr : w.base64.c_str(), 0); }},
        {"RC_decodep10pemtxt of no characters",
         [](W& w, bool z) {
             return RC_decodep10pemtxt(z ? nullptr : w.request.c_str(), 0, reinterpret_cast<RequestRecord*>(w.buffer(0)));
         }},
        {"RC_decodep10pemtxtA of no characters",
         [](W& w, bool z) {
             return RC_decodep10pemtxtA(z ? nullptr : w.request.c_str(), 0, reinterpret_cast<RequestEntry*>(w.buffer(0)),
                                        w.buffer(1), &w.length[0]);
         }},
        {"RC_decodep10pemtxtA with a pool of no octets",
         [](W& w, bool z) {
             // Both sides get the capacity 0, so the lengths compared afterwards start from 0 and
             // not from CAPACITY.
             w.length[0] = 0;
             return RC_decodep10pemtxtA(w.request.c_str(), static_cast<int32_t>(w.request.size()),
                                        reinterpret_cast<RequestEntry*>(w.buffer(0)), z ? nullptr : w.buffer(1),
                                        &w.length[0]);
         }},
        {"GetUsrPubKey without a modulus buffer",
         [](W& w, bool z) { return GetUsrPubKey(w.cert.data(), z ? nullptr : w.buffer(0), &w.length[0]); }},
    };
}

TEST(NullArguments, NullWithAMeaningOrBesideNoOctetsKeepsItsResult) {
    for (const KeptCase& c : keptCases()) {
        SCOPED_TRACE(c.name);
        // Two Workspaces, because the first call may overwrite lengths that the second needs at
        // their starting values.
        Workspace given, nulled;
        const int32_t expected = c.call(given, false);
        EXPECT_EQ(c.call(nulled, true), expected);
        // The buffers differ where one call had none; the lengths, the
        // integers and the codes are the same.
        for (int k = 0; k < OUTPUTS; ++k) EXPECT_EQ(nulled.length[k], given.length[k]) << "length " << k;
    }
}

// The moment may be null: the clock's moment then, inside this period.
TEST(NullArguments, NullMomentMeansNow) {
    CertFields fields;
    // From 2000 to the end of 2099. The end has to be a GeneralizedTime, since the two-digit year
    // 99 of a UTCTime would mean 1999.
    fields.validity = seq({utcTime("000101000000Z"), generalizedTime("20991231235959Z")});
    const Bytes cert = certificate(fields);
    Workspace w;
    EXPECT_EQ(GetPreCertVerified(static_cast<int32_t>(cert.size()), cert.data(), nullptr, &w.length[0],
                                 w.buffer(0), &w.length[1], w.buffer(1), &w.length[2], w.buffer(2)),
              CERTPICK_OK);
    // length[0] now holds the size of the body, so the range takes in just the octets reported,
    // which must equal the encoded body of the same fields.
    EXPECT_EQ(Bytes(w.buffer(0), w.buffer(0) + w.length[0]), tbsCertificate(fields));
}

}  // namespace
