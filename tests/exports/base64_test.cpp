// DerToPem, PemToDer and their block forms through the shipped library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "certpick.h"
#include "der_builder.h"

using fixture::Bytes;
using fixture::hex;

namespace {

// Runs the Base64 exports on table rows and on a round trip. encode and decode each make a PEM
// call and its block counterpart on identical copies of one buffer, demand the same outcome from
// both and hand back the PEM one. The buffers are filled with MARK and are four octets longer than
// the capacity given to the library, so a write behind the result or past the capacity shows as a
// changed mark.
const uint8_t MARK = 0xEE;

struct Result {
    int32_t code;
    // Goes into a call as the capacity and comes back as the length of the result; the failing
    // rows expect it unchanged.
    int32_t length;
    std::vector<uint8_t> out;  // the whole output buffer, marks included
};

// The block form gives what the PEM form gives: code, length and every octet.
void expectSameOutcome(const Result& block, const Result& pem) {
    EXPECT_EQ(block.code, pem.code);
    EXPECT_EQ(block.length, pem.length);
    EXPECT_EQ(block.out, pem.out);
}

// Each call through both export forms; the two must agree on everything.
Result encode(const Bytes& in, int32_t capacity) {
    // A zero or negative capacity still gets four marked octets, so there is something to inspect
    // after the call. The length itself is passed on unclamped: capacity -1 means length -1 with a
    // buffer of four.
    Result r{0, capacity, std::vector<uint8_t>(static_cast<size_t>(capacity > 0 ? capacity : 0) + 4, MARK)};
    // Copied before the first call, so both forms start from the same capacity and untouched
    // marks.
    Result block = r;
    r.code = DerToPem(in.data(), static_cast<int32_t>(in.size()), reinterpret_cast<char*>(r.out.data()), &r.length);
    block.code = EncodePEMBlock(reinterpret_cast<char*>(block.out.data()), &block.length, in.data(),
                                static_cast<int32_t>(in.size()));
    expectSameOutcome(block, r);
    return r;
}

Result decode(const std::string& text, int32_t capacity) {
    Result r{0, capacity, std::vector<uint8_t>(static_cast<size_t>(capacity > 0 ? capacity : 0) + 4, MARK)};
    Result block = r;
    r.code = PemToDer(text.data(), static_cast<int32_t>(text.size()), r.out.data(), &r.length);
    block.code = DecodePEMBlock(block.out.data(), &block.length, text.data(), static_cast<int32_t>(text.size()));
    expectSameOutcome(block, r);
    return r;
}

// Holds only after a successful call: a refused one leaves the capacity in length, and with -1 the
// range would end before it begins.
std::string asText(const Result& r) { return std::string(r.out.begin(), r.out.begin() + r.length); }
Bytes asOctets(const Result& r) { return Bytes(r.out.begin(), r.out.begin() + r.length); }
// With from 0 the whole buffer must be untouched; from at or past the end is trivially true.
bool marksFrom(const Result& r, size_t from) {
    for (size_t i = from; i < r.out.size(); ++i)
        if (r.out[i] != MARK) return false;
    return true;
}

std::string repeatText(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

struct EncodeRow {
    const char* name;
    Bytes in;
    int32_t capacity;
    int32_t code;
    std::string text;
};

TEST(DerToPem, EncodesEveryFinalGroupAndTestsCapacityFirst) {
    // FB FB FB splits into the sextets 62, 63, 47 and 59, which is "+/v7"; 57 octets make 19 such
    // groups, 76 characters.
    const Bytes fiftySeven = fixture::repeat(0xFB, 57);
    const EncodeRow rows[] = {
        {"one octet", hex("4D"), 4, 0, "TQ=="},
        {"two octets", hex("4D 61"), 4, 0, "TWE="},
        {"three octets", hex("4D 61 6E"), 4, 0, "TWFu"},
        {"four octets", hex("4D 61 6E 4D"), 8, 0, "TWFuTQ=="},
        {"every sextet value", hex("00 10 83 10 51 87 20 92 8B 30 D3 8F 41 14 93 51 55 97 61 96 9B 71 D7 9F"
                                   " 82 18 A3 92 59 A7 A2 9A AB B2 DB AF C3 1C B3 D3 5D B7 E3 9E BB F3 DF BF"),
         64, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
        {"57 octets without a line break", fiftySeven, 76, 0, repeatText("+/v7", 19)},
        {"nothing", {}, 0, 0, ""},
        {"nothing into a larger buffer", {}, 9, 0, ""},
        {"four octets with capacity 7", hex("4D 61 6E 4D"), 7, CERTPICK_ERR_BUFFER_TOO_SMALL, ""},
        {"one octet with capacity 3", hex("4D"), 3, CERTPICK_ERR_BUFFER_TOO_SMALL, ""},
        {"nothing with a negative capacity", {}, -1, CERTPICK_ERR_BUFFER_TOO_SMALL, ""},
    };
    for (const EncodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Result r = encode(row.in, row.capacity);
        // Fatal, because the code below reads r.length as a result length, which it is not when
        // the codes differ.
        ASSERT_EQ(r.code, row.code);
        if (row.code != 0) {
            EXPECT_EQ(r.length, row.capacity) << "the length is left as it was";
            EXPECT_TRUE(marksFrom(r, 0)) << "nothing written";
            continue;
        }
        EXPECT_EQ(asText(r), row.text);
        // A terminating NUL behind the text would fail here too.
        EXPECT_TRUE(marksFrom(r, static_cast<size_t>(r.length)));
    }
}

struct DecodeRow {
    const char* name;
    std::string text;
    int32_t capacity;
    int32_t code;
    Bytes octets;   // on success: the result; on 12: what the buffer starts with
};

TEST(PemToDer, DecodesWithTheLengthRuleAndThePaddingTest) {
    // The capacities follow one rule: three octets for each started group of four characters,
    // whatever the padding. "TWFuTW" has two started groups, so 6 passes and 5 is refused although
    // only four octets result. In "TR==" the sextets 19 and 17 give 4D and leave the bits 0001,
    // which are dropped.
    const DecodeRow rows[] = {
        {"three octets", "TWFu", 3, 0, hex("4D 61 6E")},
        {"two octets", "TWE=", 3, 0, hex("4D 61")},
        {"one octet", "TQ==", 3, 0, hex("4D")},
        {"two groups", "TWFuTWE=", 6, 0, hex("4D 61 6E 4D 61")},
        {"second-to-last '=' decodes two characters", "TQ=A", 3, 0, hex("4D")},
        {"'=' ends a group before the last", "TWE=TWE=", 6, CERTPICK_ERR_BASE64, {}},
        {"a non-alphabet octet behind the padding is not examined", "TWFuTQ=\x01", 6, 0, hex("4D 61 6E 4D")},
        {"bits below the last octet need not be zero", "TR==", 3, 0, hex("4D")},
        {"every sextet value", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 48, 0,
         hex("00 10 83 10 51 87 20 92 8B 30 D3 8F 41 14 93 51 55 97 61 96 9B 71 D7 9F"
             " 82 18 A3 92 59 A7 A2 9A AB B2 DB AF C3 1C B3 D3 5D B7 E3 9E BB F3 DF BF")},
        {"nothing", "", 0, 0, {}},
        {"padding is not subtracted from the capacity", "TWFuTWE=", 5, CERTPICK_ERR_BUFFER_TOO_SMALL, {}},
        {"one padded group needs three octets", "TQ==", 2, CERTPICK_ERR_BUFFER_TOO_SMALL, {}},
        {"a partial group needs three octets", "TWFuTW", 5, CERTPICK_ERR_BUFFER_TOO_SMALL, {}},
        {"line break in the second group", "TWFu\r\nTWFu", 9, CERTPICK_ERR_BASE64, hex("4D 61 6E")},
        {"space in the first group", "TW u", 3, CERTPICK_ERR_BASE64, {}},
        {"'=' before the last group", "TQ==TWFu", 6, CERTPICK_ERR_BASE64, {}},
        {"'=' in the middle", "TWFuTW=uTWFu", 9, CERTPICK_ERR_BASE64, hex("4D 61 6E")},
        {"NUL in the last group", std::string("TWFuTW\0u", 8), 6, CERTPICK_ERR_BASE64, hex("4D 61 6E")},
        {"octet above 0x7F", "TWFu\xC3\xA9WE", 6, CERTPICK_ERR_BASE64, hex("4D 61 6E")},
        {"padding alone", "====", 3, CERTPICK_ERR_BASE64, {}},
        {"'-' and '_' are not in the alphabet", "TW-_", 3, CERTPICK_ERR_BASE64, {}},
        // A text that does not end on a group of four: its last characters
        // decode as far as they give whole octets.
        {"three characters", "TWE", 3, 0, hex("4D 61")},
        {"two characters", "TQ", 3, 0, hex("4D")},
        {"one character gives no octet", "T", 3, 0, {}},
        {"a group and two characters", "TWFuTW", 6, 0, hex("4D 61 6E 4D")},
        {"a group and a padded partial group", "TWFuTQ=", 6, 0, hex("4D 61 6E 4D")},
        {"a group and a lone '='", "TWFu=", 6, 0, hex("4D 61 6E")},
        {"a bad character in a partial group", "TWFuT*", 6, CERTPICK_ERR_BASE64, hex("4D 61 6E")},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Result r = decode(row.text, row.capacity);
        ASSERT_EQ(r.code, row.code);
        if (row.code == 0) {
            EXPECT_EQ(asOctets(r), row.octets);
            EXPECT_TRUE(marksFrom(r, static_cast<size_t>(r.length)));
        } else {
            EXPECT_EQ(r.length, row.capacity) << "the length is left as it was";
            // Groups before the offending one stay in the buffer: "TWFuTW=uTWFu" leaves 4D 61 6E,
            // and the marks start at the fourth octet.
            EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + static_cast<long>(row.octets.size())), row.octets);
            EXPECT_TRUE(marksFrom(r, row.octets.size())) << "nothing of the offending group or after it";
        }
    }
}

TEST(PemToDer, RoundTripOfEncodedOctets) {
    // The sizes cover all three remainders modulo 3, and 56 to 58 lie on both sides of the
    // 76-character text that 57 octets give.
    for (size_t n : {1u, 2u, 3u, 56u, 57u, 58u, 1000u}) {
        Bytes data(n);
        // The value wraps modulo 256; since 37 is odd, 256 successive octets all differ, so 1000
        // octets contain every value.
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 37 + n);
        // Exactly the characters needed: 1000 octets make 334 groups, 1336 characters.
        const Result text = encode(data, static_cast<int32_t>(4 * ((n + 2) / 3)));
        ASSERT_EQ(text.code, 0);
        // Rounded up to whole groups, as the decoder requires: 1002 for 1000 octets, although the
        // result is shorter.
        const Result back = decode(asText(text), static_cast<int32_t>(3 * ((n + 2) / 3)));
        ASSERT_EQ(back.code, 0);
        EXPECT_EQ(asOctets(back), data) << n;
    }
}

}  // namespace
