// The extension walk: the list's structure and result codes, the dispatch,
// the handlers of the summary's fields, the pool position, working memory,
// and bounded reads and writes (input and pool in exact blocks).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "ca_bundle.h"
#include "cert/name.h"
#include "der/der.h"
#include "decoder_run.h"
#include "der_builder.h"
#include "item_checks.h"
#include "exact_block.h"
#include "ext/extensions.h"
#include "support/memory.h"

using namespace certpick;
using fixture::Bytes;
using fixture::cat;
using fixture::extension;
using fixture::hex;
using fixture::oid;
using fixture::octetString;
using fixture::repeat;
using fixture::seq;
using fixture::text;
using fixture::tlv;
using fixture::tlvRaw;

namespace {

// One decodeExtensions call (fixture::runDecoder) with a summary as the
// certificate query prepares it.
struct ExtRun : fixture::DecoderRun {
    // Value-initialised to zero first; runExtensions replaces that with initExtensionSummary's
    // values before it decodes.
    ExtensionSummary summary{};
};

// Runs the decoder once over content and returns the result, table, pool state and summary
// together. Tests that care about the pool pass capacity and start themselves, as in (san, 40, 3);
// the others keep the defaults, a capacity of -1 and a start of 0.
ExtRun runExtensions(const Bytes& content, int32_t capacity = -1, int32_t start = 0) {
    ExtRun run;
    // Has to come before the decode: decodeExtensions does not set up the summary itself, so a
    // field that no extension touches shows whatever was put here.
    initExtensionSummary(&run.summary);
    // The lambda captures run by reference, so the summary is written straight into the object
    // that runDecoder fills with the result, table and position.
    fixture::runDecoder(run, content, capacity, start,
                        [&](DerCursor input, ItemTable* table, StringPool* pool, int32_t* position) {
                            return decodeExtensions(input, table, pool, position, &run.summary);
                        });
    return run;
}

// The baseline that expected summaries are built on: a test takes this value and changes just the
// fields its input should set.
ExtensionSummary initialSummary() {
    ExtensionSummary s;
    initExtensionSummary(&s);
    return s;
}

// Compares field by field first, so that a failure names the field, and then the whole object, so
// that a field with no line of its own, such as otherNameValue, is covered too.
void expectSummary(const ExtensionSummary& got, const ExtensionSummary& want) {
    EXPECT_EQ(got.netscapeCertType, want.netscapeCertType);
    EXPECT_EQ(got.keyUsage, want.keyUsage);
    EXPECT_EQ(got.basicConstraintsCA, want.basicConstraintsCA);
    // The arrays are compared at full length, not up to the recorded length. An identifier of 21
    // octets records its length alone, so its array must still be all zero, and this comparison
    // shows it.
    EXPECT_EQ(Bytes(got.authorityKeyId, got.authorityKeyId + 21), Bytes(want.authorityKeyId, want.authorityKeyId + 21));
    EXPECT_EQ(Bytes(got.authoritySerialNumber, got.authoritySerialNumber + 11),
              Bytes(want.authoritySerialNumber, want.authoritySerialNumber + 11));
    EXPECT_EQ(got.authoritySerialNumberLength, want.authoritySerialNumberLength);
    EXPECT_EQ(got.authorityKeyIdLength, want.authorityKeyIdLength);
    EXPECT_EQ(Bytes(got.subjectKeyId, got.subjectKeyId + sizeof(got.subjectKeyId)),
              Bytes(want.subjectKeyId, want.subjectKeyId + sizeof(want.subjectKeyId)));
    EXPECT_EQ(got.subjectKeyIdLength, want.subjectKeyIdLength);
    EXPECT_EQ(got.vendorNumber, want.vendorNumber);
    EXPECT_EQ(got.otherNameValueLength, want.otherNameValueLength);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(got)), 0) << "some other summary octet differs";
}

// The pool position moves on success only and never passes the pool; every
// present slot lies inside the pool.
void expectConsistent(const ExtRun& run) {
    fixture::expectPoolConsistent(*run.table, run.result, run.start, run.position, run.capacity);
    // The summary's array for this value has 256 octets, so a length of at most 254 stays inside
    // it.
    EXPECT_GE(run.summary.otherNameValueLength, 0);
    EXPECT_LE(run.summary.otherNameValueLength, 254);
}

Bytes ext(const std::string& dotted, const Bytes& value) { return extension(dotted, value); }
// An extension with an identifier given by its content octets.
Bytes extId(const Bytes& idOctets, const Bytes& value) { return seq({tlv(0x06, idOctets), octetString(value)}); }

// A BIT STRING: tag 03, length 02, 05 unused bits, then A0. The summary holds the bits as two
// octets, the first one high, so a lone A0 gives 0xA000, while 03 03 07 00 80 gives 0x0080, which
// is 128.
const Bytes KEY_USAGE_A000 = ext("2.5.29.15", hex("03 02 05 A0"));
// Twenty octets is the longest key identifier whose octets are recorded; the cases with 21 octets
// expect the length alone.
const Bytes KEY_ID_20 = repeat(0x11, 20);

using Change = std::function<void(ExtensionSummary&)>;
// The change for cases that must leave the summary as it was initialised. It is a real function
// because calling an empty std::function would throw.
void nothing(ExtensionSummary&) {}

// A slot of the item table that a case must fill, given by its index, and the text that must be
// read back from it.
struct Filled {
    int32_t item;
    std::string value;
};

// One row of the table test: the content octets of an extension list, the result code, and the
// full effect on summary and items. Whatever a row does not mention must stay untouched, so a row
// also checks for stray writes.
struct ExtCase {
    const char* name;
    Bytes content;
    // 0 when the list was walked to its end, 11 when it is malformed. An unknown extension, or a
    // key usage of unexpected length, is stepped over and still gives 0.
    int32_t result;
    Change change;               // applied to the initial summary
    std::vector<Filled> filled;  // every other slot stays zero
};

// Builds the rows for WalkDispatchAndHandlers. Rows do not depend on one another, since each gets
// a fresh run. Where the result is 11, the change still lists what extensions before the fault
// recorded: a good key usage followed by an authority key identifier that is not a SEQUENCE gives
// 11 with keyUsage 0xA000.
std::vector<ExtCase> extensionCases() {
    // Content is the inside of the extension list, without its outer SEQUENCE, so an empty list is
    // no octets at all. Rows written in plain hex have lengths that the builder functions would
    // not produce, such as 30 00 in front of a complete extension.
    return {
        {"empty list", Bytes{}, 0, nothing, {}},
        {"only unrecognised extensions",
         cat({ext("2.5.29.32", seq({seq({oid("2.5.29.32.0")})})), ext("2.5.29.37", seq({oid("1.3.6.1.5.5.7.3.1")})),
              ext("1.2.3.4.5", hex("05 00")), ext("2.5.29.20", hex("02 01 01"))}),
         0, nothing, {}},
        {"key usage of five octets", ext("2.5.29.15", hex("03 03 07 00 80")), 0,
         [](ExtensionSummary& s) { s.keyUsage = 128; }, {}},
        {"key usage of four octets", KEY_USAGE_A000, 0, [](ExtensionSummary& s) { s.keyUsage = 0xA000; }, {}},
        {"key usage of three octets is left alone", ext("2.5.29.15", hex("03 01 00")), 0, nothing, {}},
        {"key usage of six octets is left alone", ext("2.5.29.15", hex("03 04 00 80 80 80")), 0, nothing, {}},
        {"critical TRUE is stepped over", extension("2.5.29.15", hex("03 02 05 A0"), true), 0,
         [](ExtensionSummary& s) { s.keyUsage = 0xA000; }, {}},
        {"critical FALSE is stepped over alike",
         seq({oid("2.5.29.15"), tlv(0x01, Bytes{0x00}), octetString(hex("03 02 05 A0"))}), 0,
         [](ExtensionSummary& s) { s.keyUsage = 0xA000; }, {}},
        {"extnValue tag is not examined", seq({oid("2.5.29.15"), tlv(0x99, hex("03 02 05 A0"))}), 0,
         [](ExtensionSummary& s) { s.keyUsage = 0xA000; }, {}},
        {"extnValue with a long-form length", seq({oid("2.5.29.15"), tlvRaw(0x04, {0x81, 0x04}, hex("03 02 05 A0"))}),
         0, [](ExtensionSummary& s) { s.keyUsage = 0xA000; }, {}},
        {"basic constraints cA TRUE", ext("2.5.29.19", hex("30 03 01 01 FF")), 0,
         [](ExtensionSummary& s) { s.basicConstraintsCA = 1; }, {}},
        {"basic constraints with a path length only", ext("2.5.29.19", hex("30 03 02 01 05")), 0, nothing, {}},
        {"basic constraints TRUE not in DER form", ext("2.5.29.19", hex("30 03 01 01 01")), 0, nothing, {}},
        {"basic constraints with a long-form header", ext("2.5.29.19", hex("30 81 06 01 01 FF 02 01 00")), 0,
         [](ExtensionSummary& s) { s.basicConstraintsCA = 1; }, {}},
        {"basic constraints cut short", ext("2.5.29.19", hex("30 03 01 01")), 0, nothing, {}},
        {"subject key identifier of 20 octets", ext("2.5.29.14", octetString(KEY_ID_20)), 0,
         [](ExtensionSummary& s) {
             // Fills 20 octets to match KEY_ID_20; the rest of the array keeps its zeros.
             std::memset(s.subjectKeyId, 0x11, 20);
             // The initial length is already 20, so this line changes nothing and the octets above
             // are what proves the identifier was read.
             s.subjectKeyIdLength = 20;
         },
         {}},
        {"subject key identifier of 21 octets records its length only",
         ext("2.5.29.14", octetString(repeat(0x22, 21))), 0, [](ExtensionSummary& s) { s.subjectKeyIdLength = 21; },
         {}},
        {"subject key identifier of 3 octets", ext("2.5.29.14", hex("04 03 01 02 03")), 0,
         [](ExtensionSummary& s) {
             s.subjectKeyId[0] = 1;
             s.subjectKeyId[1] = 2;
             s.subjectKeyId[2] = 3;
             // Here the length does change, from the initial 20 to 3, and the octets after the
             // third stay zero.
             s.subjectKeyIdLength = 3;
         },
         {}},
        {"subject key identifier longer than its value records nothing", ext("2.5.29.14", hex("04 05 01 02 03")), 0,
         nothing, {}},
        {"subject key identifier claiming 200 octets records its length though the value holds two",
         ext("2.5.29.14", hex("04 81 C8 01 02")), 0, [](ExtensionSummary& s) { s.subjectKeyIdLength = 200; }, {}},
        {"authority key identifier with issuer and serial 00 8F",
         ext("2.5.29.35", seq({tlv(0x80, KEY_ID_20), tlv(0xA1, {tlv(0xA4, seq({}))}), tlv(0x82, hex("00 8F"))})), 0,
         [](ExtensionSummary& s) {
             // The identifier comes from element 80. Element A1, the issuer, leaves no trace in
             // the summary but must be stepped over to reach the serial number in element 82.
             std::memset(s.authorityKeyId, 0x11, 20);
             s.authorityKeyIdLength = 20;
             // The serial number 00 8F loses its leading zero, so one octet, 8F, is stored at the
             // front with a length of 1. A lone 00 keeps its octet and also has length 1, which
             // sets it apart from the initial length of 0.
             s.authoritySerialNumber[0] = 0x8F;
             s.authoritySerialNumberLength = 1;
         },
         {}},
        {"authority serial number 00 alone keeps its octet", ext("2.5.29.35", seq({tlv(0x82, hex("00"))})), 0,
         [](ExtensionSummary& s) { s.authoritySerialNumberLength = 1; }, {}},
        {"authority serial number of 11 octets", ext("2.5.29.35", seq({tlv(0x82, repeat(0x7F, 11))})), 0,
         [](ExtensionSummary& s) {
             // Eleven octets is the longest serial number that is recorded.
             std::memset(s.authoritySerialNumber, 0x7F, 11);
             s.authoritySerialNumberLength = 11;
         },
         {}},
        {"authority serial number of 12 octets with a leading zero", ext("2.5.29.35", seq({tlv(0x82, cat({hex("00"), repeat(0x7F, 11)}))})),
         0,
         [](ExtensionSummary& s) {
             // The leading zero is dropped before the size is judged: 12 octets become 11, which
             // fit. Twelve octets without a leading zero, as in the next row, are not recorded.
             std::memset(s.authoritySerialNumber, 0x7F, 11);
             s.authoritySerialNumberLength = 11;
         },
         {}},
        {"authority serial number of 12 octets is not recorded, the walk goes on",
         ext("2.5.29.35", seq({tlv(0x82, repeat(0x7F, 12)), tlv(0x80, hex("AB"))})), 0,
         [](ExtensionSummary& s) {
             // The serial number of 12 octets is passed over without ending the walk, so the
             // element 80 behind it is still read and its length of 1 replaces the initial 20.
             s.authorityKeyId[0] = 0xAB;
             s.authorityKeyIdLength = 1;
         },
         {}},
        {"authority key identifier of 21 octets records its length only",
         ext("2.5.29.35", seq({tlv(0x80, repeat(0x33, 21))})), 0, [](ExtensionSummary& s) { s.authorityKeyIdLength = 21; },
         {}},
        {"authority key identifier element of another kind ends its walk",
         ext("2.5.29.35", seq({tlv(0x81, hex("01")), tlv(0x80, hex("AB"))})), 0, nothing, {}},
        {"authority key identifier elements after its length are not read",
         ext("2.5.29.35", hex("30 00 80 01 AB")), 0, nothing, {}},
        {"authority key identifier element longer than the value records nothing",
         ext("2.5.29.35", hex("30 05 80 09 AB")), 0, nothing, {}},
        {"authority key identifier claiming 200 octets records its length though the value holds one",
         ext("2.5.29.35", hex("30 06 80 81 C8 82 01 05")), 0, [](ExtensionSummary& s) { s.authorityKeyIdLength = 200; },
         {}},
        {"authority key identifier that is not a SEQUENCE", cat({KEY_USAGE_A000, ext("2.5.29.35", hex("04 02 80 00"))}),
         11, [](ExtensionSummary& s) { s.keyUsage = 0xA000; }, {}},
        {"authority key identifier with an empty value", ext("2.5.29.35", Bytes{}), 11, nothing, {}},
        {"Netscape certificate type", ext("2.16.840.1.113730.1.1", hex("03 02 07 80")), 0,
         [](ExtensionSummary& s) { s.netscapeCertType = 0x8000; }, {}},
        {"Netscape certificate type reads its fourth octet whatever the length",
         ext("2.16.840.1.113730.1.1", hex("03 03 07 40 01 02")), 0, [](ExtensionSummary& s) { s.netscapeCertType = 0x4000; },
         {}},
        {"Netscape certificate type of three octets is left alone", ext("2.16.840.1.113730.1.1", hex("03 01 00")), 0,
         nothing, {}},
        {"nine-octet identifier that is not the Netscape one", ext("2.16.840.1.113730.1.2", hex("03 02 07 80")), 0,
         nothing, {}},
        {"three-octet identifier outside 2.5.29", extId(hex("55 1E 0F"), hex("03 02 05 A0")), 0, nothing, {}},
        {"three-octet identifier with another first octet", extId(hex("56 1D 0F"), hex("03 02 05 A0")), 0, nothing, {}},
        {"identifier longer than 20 octets is skipped, the next one is read",
         cat({extId(repeat(0x2A, 21), hex("03 02 05 A0")), ext("2.5.29.19", hex("30 03 01 01 FF"))}), 0,
         [](ExtensionSummary& s) { s.basicConstraintsCA = 1; }, {}},
        {"identifier of 20 octets is looked up and skipped", extId(repeat(0x2A, 20), hex("03 02 05 A0")), 0, nothing,
         {}},
        {"subject alternative name goes to its handler", ext("2.5.29.17", seq({tlv(0x82, text("a.example"))})), 0,
         nothing, {{ITEM_SAN_DNS_NAMES, "a.example"}}},
        {"issuer alternative name goes to its handler", ext("2.5.29.18", seq({tlv(0x81, text("ca@x"))})), 0, nothing,
         {{ITEM_ISSUER_ALT_EMAIL, "ca@x"}}},
        {"CRL distribution points go to their handler",
         ext("2.5.29.31", seq({seq({tlv(0xA0, {tlv(0xA0, {tlv(0x86, text("http://c/l"))})})})})), 0, nothing,
         {{ITEM_CRL_DISTRIBUTION_POINT, "http://c/l"}}},
        {"authority information access goes to its handler",
         ext("1.3.6.1.5.5.7.1.1", seq({seq({oid("1.3.6.1.5.5.7.48.1"), tlv(0x86, text("http://o"))})})), 0, nothing,
         {{ITEM_OCSP_URL, "http://o"}}},
        {"five-octet family member", ext("1.2.86.11.7.1", hex("0C 03 61 62 63")), 0, nothing,
         {{ITEM_EXT_86_11_7_1, "abc"}}},
        {"eight-octet family members", cat({ext("2.16.840.1.113731.14", hex("13 01 61")), ext("1.2.156.10260.4.1.3", hex("13 01 62"))}),
         0, nothing, {{ITEM_EXT_113731_14, "a"}, {ITEM_EXT_10260_3, "b"}}},
        {"ten-octet family members",
         cat({ext("1.3.6.1.4.1.5315.100.5.1", hex("13 01 63")), ext("1.3.6.1.4.1.5315.100.2.2", hex("02 02 01 2C"))}), 0,
         [](ExtensionSummary& s) { s.vendorNumber = 300; }, {{ITEM_EXT_5315_5_1, "c"}}},
        {"eight-octet identifier of no family", ext("1.3.6.1.5.5.7.1.2", hex("13 01 61")), 0, nothing, {}},
        {"the later of two key usages wins", cat({KEY_USAGE_A000, ext("2.5.29.15", hex("03 03 07 00 80"))}), 0,
         [](ExtensionSummary& s) { s.keyUsage = 128; }, {}},
        {"octets after the last extension that are not a SEQUENCE", cat({KEY_USAGE_A000, hex("00")}), 11,
         [](ExtensionSummary& s) { s.keyUsage = 0xA000; }, {}},
        {"extension that is not a SEQUENCE", cat({hex("31 00"), KEY_USAGE_A000}), 11, nothing, {}},
        {"identifier tag is not 0x06", seq({tlv(0x04, hex("55 1D 0F")), octetString(hex("03 02 05 A0"))}), 11,
         nothing, {}},
        {"extension header cut short", hex("30 82 00"), 11, nothing, {}},
        {"identifier runs past the input", hex("30 05 06 09 55 1D 0F"), 11, nothing, {}},
        {"critical flag at the very end", hex("30 07 06 03 55 1D 0F 01 01"), 11, nothing, {}},
        {"extnValue missing", hex("30 05 06 03 55 1D 0F"), 11, nothing, {}},
        {"extnValue runs past the input", hex("30 0B 06 03 55 1D 0F 04 05 03 02 05 A0"), 11, nothing, {}},
        {"extnValue length of 2^31 or more", hex("30 0B 06 03 55 1D 0F 04 84 80 00 00 00"), 11, nothing, {}},
        {"extension length not compared with its content", hex("30 00 06 03 55 1D 0F 04 04 03 02 05 A0"), 0,
         [](ExtensionSummary& s) { s.keyUsage = 0xA000; }, {}},
    };
}

// Runs each row and checks four things: the result code, the pool's consistency, the complete
// summary, and the item table, both the slots that must be filled and those that must not.
TEST(ExtensionsTest, WalkDispatchAndHandlers) {
    for (const ExtCase& c : extensionCases()) {
        SCOPED_TRACE(c.name);
        const ExtRun run = runExtensions(c.content);
        EXPECT_EQ(run.result, c.result);
        expectConsistent(run);
        // Starting from the initial values and applying the row's change means that a field
        // written by mistake shows up as a difference.
        ExtensionSummary want = initialSummary();
        c.change(want);
        expectSummary(run.summary, want);
        // One flag for each slot of the table, indexed by item number; a flag left false means the
        // slot must not have been written.
        std::vector<bool> expected(ITEM_TABLE_SLOTS, false);
        for (const Filled& f : c.filled) {
            expected[f.item] = true;
            EXPECT_EQ(run.value(f.item), f.value) << "item " << f.item;
        }
        fixture::expectOnlyItemsWritten(*run.table, expected);
    }
}

// Every form of length the walk takes, on the Extension's SEQUENCE and on
// its value, with and without a critical flag, in lists of one to three
// extensions: each list gives the summary and the items of the same list
// written with two-octet lengths. The usual layout (lengths of one to three
// octets) is read in one step, the four-octet form and 80, taken as its own
// value octet, by the general steps; a value tagged 01 is no critical flag
// unless its length octet is 01 too.
TEST(ExtensionsTest, EveryLengthFormOfAnExtensionReadsAlike) {
    // One way of writing a length in DER or near it: its name for the trace, the largest length it
    // can express, and a function that produces the octets.
    struct Form {
        const char* name;
        size_t most;  // the longest length it holds
        // A plain function pointer is enough because the lambdas below capture nothing. They cut n
        // down to the octets they have, so a result is good only where n is at most the form's
        // limit.
        Bytes (*octets)(size_t n);
    };
    // The order matters: entry 2 is the reference form and entry 4 is left out for values, both
    // picked by index below.
    const Form forms[] = {
        {"one octet", 0x7F, [](size_t n) { return Bytes{static_cast<uint8_t>(n)}; }},
        {"81", 0xFF, [](size_t n) { return Bytes{0x81, static_cast<uint8_t>(n)}; }},
        {"82", 0xFFFF, [](size_t n) { return Bytes{0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }},
        {"84", 0xFFFF,
         [](size_t n) { return Bytes{0x84, 0x00, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }},
        // Taken as its own value, 128: only where the length is not used.
        {"80", 0xFFFF, [](size_t) { return Bytes{0x80}; }},
    };
    // Lists written with this form throughout serve as the expected outcome for the other forms.
    const Form& twoOctets = forms[2];
    // An extension to be encoded in several ways. Lists take parts from the front, so a list of
    // one holds the key usage and a list of three holds all of them.
    struct Part {
        const char* dotted;
        uint8_t tag;  // the extnValue's, not examined
        Bytes value;
    };
    // Key usage in a value tagged 01 whose length is not 01 (so it is no
    // critical flag), a key identifier, and alternative names of over 256
    // octets.
    Bytes names;
    // The names host0 to host9 take 15 octets each with their two-octet header and host10 to
    // host29 take 16, so the content is 150 + 320 = 470 octets.
    for (int i = 0; i < 30; ++i) names = cat({names, tlv(0x82, text("host" + std::to_string(i) + ".example"))});
    const Part parts[] = {{"2.5.29.15", 0x01, hex("03 02 05 A0")},
                          {"2.5.29.14", 0x04, cat({hex("04 14"), KEY_ID_20})},
                          {"2.5.29.17", 0x04, seq({names})}};
    // Guards the purpose of the long part: at this size neither a one-octet length nor the 81 form
    // can hold it, and two length octets are really used.
    ASSERT_GT(parts[2].value.size(), 256u);
    // Empty when a form cannot hold its length.
    const auto encode = [&](const Part& part, bool critical, const Form& outer, const Form& inner) {
        // The length octets are produced before the limits are checked, so for a value that is too
        // long they are cut down here; the next line then throws that body away.
        const Bytes body = cat({oid(part.dotted), critical ? hex("01 01 FF") : Bytes{},
                                tlvRaw(part.tag, inner.octets(part.value.size()), part.value)});
        if (part.value.size() > inner.most || body.size() > outer.most) return Bytes{};
        return tlvRaw(0x30, outer.octets(body.size()), body);
    };
    for (size_t count = 1; count <= 3; ++count) {
        for (bool critical : {false, true}) {
            for (const Form& outer : forms) {
                for (const Form& inner : forms) {
                    if (&inner == &forms[4]) continue;  // 80 on a value: 128 octets that are not there
                    SCOPED_TRACE(std::to_string(count) + " " + outer.name + " / " + inner.name +
                                 (critical ? ", critical" : ""));
                    Bytes list, plain;
                    // One part that does not fit a form rules out the whole list. The names exceed
                    // 0xFF octets, so with three parts the one-octet and 81 forms drop out, while
                    // they still take part in the shorter lists.
                    bool held = true;
                    for (size_t i = 0; i < count; ++i) {
                        const Bytes one = encode(parts[i], critical, outer, inner);
                        held = held && !one.empty();
                        list = cat({list, one});
                        // The reference list has the same parts and the same critical flags, and
                        // differs in nothing but its length octets.
                        plain = cat({plain, encode(parts[i], critical, twoOctets, twoOctets)});
                    }
                    if (!held) continue;
                    const ExtRun run = runExtensions(list);
                    const ExtRun want = runExtensions(plain);
                    // Stops at a reference that does not decode, since agreeing with it would
                    // prove nothing.
                    ASSERT_EQ(want.result, 0);
                    EXPECT_EQ(run.result, 0);
                    expectSummary(run.summary, want.summary);
                    // The names are in the third part, so this has something to compare when count
                    // is 3; shorter lists hold no names on either side.
                    EXPECT_EQ(run.value(ITEM_SAN_DNS_NAMES), want.value(ITEM_SAN_DNS_NAMES));
                }
            }
        }
    }
    // A value whose length is 80 or 83, taken as their own value, runs past
    // a list that ends before 128 or 131 octets.
    for (uint8_t odd : {uint8_t{0x80}, uint8_t{0x83}}) {
        // Four octets follow the odd length octet, far fewer than 128 or 131, so the value runs
        // past the input.
        const Bytes list = cat({hex("30 0A 06 03 55 1D 0F 04"), Bytes{odd}, hex("03 02 05 A0")});
        EXPECT_EQ(runExtensions(list).result, 11);
    }
}

// Pins the starting values that the other tests build on.
TEST(ExtensionsTest, InitialSummary) {
    ExtensionSummary s;
    // Fills the summary with a pattern that matches none of the expected values, so a field that
    // initExtensionSummary left alone would fail below.
    std::memset(&s, 0x5A, sizeof(s));
    initExtensionSummary(&s);
    EXPECT_EQ(s.netscapeCertType, 0);
    // Minus one marks a missing key usage, so that a key usage whose bits are all zero can be told
    // from none.
    EXPECT_EQ(s.keyUsage, -1);
    EXPECT_EQ(s.basicConstraintsCA, 0);
    // Both identifier lengths start at 20 over zeroed arrays, so a length of 20 by itself does not
    // show that an identifier was present.
    EXPECT_EQ(s.authorityKeyIdLength, 20);
    EXPECT_EQ(s.subjectKeyIdLength, 20);
    EXPECT_EQ(s.authoritySerialNumberLength, 0);
    EXPECT_EQ(s.vendorNumber, -1);
    EXPECT_EQ(s.otherNameValueLength, 0);
    EXPECT_EQ(Bytes(s.authorityKeyId, s.authorityKeyId + 21), Bytes(21, 0));
    EXPECT_EQ(Bytes(s.subjectKeyId, s.subjectKeyId + sizeof(s.subjectKeyId)), Bytes(sizeof(s.subjectKeyId), 0));
    EXPECT_EQ(Bytes(s.otherNameValue, s.otherNameValue + 256), Bytes(256, 0));
}

// The decoder never initialises the summary: fields no extension touches
// keep the caller's values, and basic constraints without cA clear it.
TEST(ExtensionsTest, SummaryKeepsTheCallersValues) {
    // An empty basic constraints SEQUENCE, which must clear the flag, and a key usage of three
    // octets, which must leave its field alone.
    const Bytes content = cat({ext("2.5.29.19", hex("30 00")), ext("2.5.29.15", hex("03 01 00"))});
    fixture::ExactBlock input(content);
    ItemTable table;
    clearItemTable(&table);
    Bytes poolOctets(content.size());
    StringPool pool{poolOctets.data(), static_cast<int32_t>(poolOctets.size())};
    ExtensionSummary summary;
    // Zeros differ from what initExtensionSummary sets, -1 for vendorNumber and 20 for
    // subjectKeyIdLength, so an initialisation inside the decoder would be noticed.
    std::memset(&summary, 0, sizeof(summary));
    summary.basicConstraintsCA = 1;
    summary.keyUsage = 7;
    int32_t position = 0;
    // Called directly because runExtensions would initialise the summary and overwrite the values
    // set above.
    ASSERT_EQ(decodeExtensions(cursorOver(input.data(), static_cast<int32_t>(input.size())), &table, &pool, &position, &summary),
              0);
    EXPECT_EQ(summary.basicConstraintsCA, 0);
    EXPECT_EQ(summary.keyUsage, 7);
    EXPECT_EQ(summary.vendorNumber, 0);
    EXPECT_EQ(summary.subjectKeyIdLength, 0);
}

// Uses a pool of 40 octets and a start at 3, so that a position left alone, 3, differs from both
// zero and the position after a success.
TEST(ExtensionsTest, PoolPositionMovesOnSuccessOnly) {
    const Bytes san = ext("2.5.29.17", seq({tlv(0x82, text("a.b"))}));
    const ExtRun ok = runExtensions(san, 40, 3);
    ASSERT_EQ(ok.result, 0);
    // The first value lands at the starting position, and its three octets, a.b, move the position
    // from 3 to 6; no terminator is counted.
    EXPECT_EQ(ok.table->slots[ITEM_SAN_DNS_NAMES].offset, 3);
    EXPECT_EQ(ok.position, 6);

    // The name is recorded before the list turns out malformed; the caller
    // then discards the table, and the position stays where it was.
    const ExtRun bad = runExtensions(cat({san, hex("05")}), 40, 3);
    EXPECT_EQ(bad.result, 11);
    EXPECT_EQ(bad.position, 3);
    EXPECT_EQ(bad.value(ITEM_SAN_DNS_NAMES), "a.b");

    // Here the fault is found in the handler of the authority key identifier and not by the walk
    // itself; the position must stay put in the same way.
    const ExtRun aki = runExtensions(cat({san, ext("2.5.29.35", hex("04 00"))}), 40, 3);
    EXPECT_EQ(aki.result, 11);
    EXPECT_EQ(aki.position, 3);
}

// A count of zero or less is an empty list: result 0, with position and summary as they were.
TEST(ExtensionsTest, CountBelowOneTouchesNothing) {
    for (int32_t count : {0, -1, -100}) {
        SCOPED_TRACE(count);
        ItemTable table;
        clearItemTable(&table);
        uint8_t poolOctet = 0xEE;
        StringPool pool{&poolOctet, 1};
        ExtensionSummary summary = initialSummary();
        // Equal to the pool's capacity of 1, so the pool is already full and there is no room for
        // a value.
        int32_t position = 1;
        // A lone SEQUENCE tag is a header cut short, which would give 11 if it were read, so a
        // result of 0 shows that the count alone decided.
        const uint8_t input[] = {0x30};
        EXPECT_EQ(decodeExtensions(cursorOver(input, count), &table, &pool, &position, &summary), 0);
        EXPECT_EQ(position, 1);
        expectSummary(summary, initialSummary());
    }
}

// Decodes under simulated allocation failures and expects that no allocation is ever attempted,
// for a list with a name to store and for an empty one.
TEST(ExtensionsTest, TakesNoWorkingMemory) {
    const Bytes content = cat({KEY_USAGE_A000, ext("2.5.29.17", seq({tlv(0x82, text("a.b"))}))});
    // The counter must start at zero, or the same check at the end would say nothing about this
    // test.
    ASSERT_EQ(blocksHeld(), 0);
    for (const Bytes& input : {content, Bytes{}}) {
        ItemTable table;
        Bytes poolOctets;
        StringPool pool{};
        ExtensionSummary summary;
        int32_t position = 2;
        // The first function sets everything up afresh before it decodes, so that a repeated run
        // would not see the state an earlier one left behind.
        const int allocations = fixture::forEachFailingAllocation(
            [&] {
                clearItemTable(&table);
                poolOctets.assign(content.size(), 0xEE);
                // Comes after assign, which may move the vector's storage and leave an older pool
                // pointer stale.
                pool = StringPool{poolOctets.data(), static_cast<int32_t>(poolOctets.size())};
                summary = initialSummary();
                position = 2;
                return decodeExtensions(cursorOver(input.data(), static_cast<int32_t>(input.size())), &table, &pool,
                                        &position, &summary);
            },
            [&](const fixture::AllocationRun& run, int32_t r) {
                // The values are read where they lie: no allocation is met.
                EXPECT_FALSE(run.failed);
                EXPECT_EQ(r, 0);
            });
        EXPECT_EQ(allocations, 0);
        // The name a.b adds three octets to the start of 2; the empty list leaves the position at
        // 2.
        EXPECT_EQ(position, input.empty() ? 2 : 2 + 3);
        EXPECT_EQ(summary.keyUsage, input.empty() ? -1 : 0xA000);
    }
    EXPECT_EQ(blocksHeld(), 0);
}

// Each prefix of valid lists in an exact block, with a pool as large as the
// prefix: any result, never a read or write out of bounds.
TEST(ExtensionsTest, EveryPrefixStaysInBounds) {
    // Three lists that reach different handlers: the fields of the summary, the alternative names
    // and URLs, and the identifier families. Between them the cuts fall inside many kinds of
    // value.
    const std::vector<Bytes> fixtures = {
        cat({ext("2.5.29.14", octetString(KEY_ID_20)),
             ext("2.5.29.35", seq({tlv(0x80, KEY_ID_20), tlv(0xA1, {tlv(0xA4, seq({}))}), tlv(0x82, hex("00 8F"))})),
             extension("2.5.29.19", hex("30 03 01 01 FF"), true), KEY_USAGE_A000,
             ext("2.16.840.1.113730.1.1", hex("03 02 07 80"))}),
        cat({ext("2.5.29.17", seq({tlv(0x82, text("a.example")), tlv(0x81, text("m@x")), tlv(0x82, text("b.example")),
                                    tlv(0x87, hex("7F 00 00 01"))})),
             ext("2.5.29.31", seq({seq({tlv(0xA0, {tlv(0xA0, {tlv(0x86, text("http://c/l"))})})})})),
             ext("1.3.6.1.5.5.7.1.1", seq({seq({oid("1.3.6.1.5.5.7.48.1"), tlv(0x86, text("http://o"))})}))}),
        cat({ext("1.2.86.11.7.1", hex("0C 03 61 62 63")), ext("1.2.156.10260.4.1.1", hex("A1 07 13 05 61 62 63 64 65")),
             ext("1.3.6.1.4.1.5315.100.2.2", hex("02 02 01 2C")), ext("2.16.840.1.113731.14", hex("13 01 61"))}),
    };
    for (const Bytes& whole : fixtures) {
        // The whole list has to decode first, so that a later 11 can only come from the cut.
        ASSERT_EQ(runExtensions(whole).result, 0);
        fixture::forEachPrefix(whole, fixture::Prefixes::AndWhole, [](const fixture::ExactBlock& prefix) {
            const ExtRun run = runExtensions(fixture::bytesOf(prefix));
            // A cut between two extensions leaves a shorter but valid list and gives 0; a cut
            // inside a header or a value gives 11.
            EXPECT_TRUE(run.result == 0 || run.result == 11);
            expectConsistent(run);
            EXPECT_EQ(blocksHeld(), 0);
        });
    }
}

// ---- Real certificates -------------------------------------------------------

Bytes contentOf(const DerCursor& c) { return Bytes(c.at, c.at + c.left); }

// The issuer, the subject and the extension list of every CA certificate,
// each in an exact block with a pool as large as itself, decode with 0; the
// summary agrees with the extensions the list holds.
TEST(RealCertificates, NamesAndExtensionsOfTheCaBundleDecode) {
    const std::vector<Bytes> certs = fixture::caBundleCertificates();
    // The bundle belongs to the machine the test runs on, so its absence skips the test and does
    // not fail it.
    if (certs.empty()) GTEST_SKIP() << "no CA bundle at " << CERTPICK_CA_BUNDLE;
    int withExtensions = 0;
    for (size_t k = 0; k < certs.size(); ++k) {
        SCOPED_TRACE(k);
        // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version
        // OPTIONAL, serial, signature, issuer, validity, subject, key,
        // [1] [2] OPTIONAL, [3] extensions OPTIONAL }, ... }
        DerCursor c = cursorOver(certs[k].data(), static_cast<int32_t>(certs[k].size()));
        // The cursors are used by hand here to reach the names and the list without going through
        // the certificate query.
        DerCursor cert, tbs, issuer, subject, field;
        ASSERT_TRUE(takeTag(c, 0x30) && takeContent(c, &cert) && takeTag(cert, 0x30) && takeContent(cert, &tbs));
        // The version element is missing from certificates that use the default version, so it is
        // skipped only when its tag is there.
        if (peekIs(tbs, 0xA0)) ASSERT_TRUE(skipElement(tbs));
        // Steps over the serial number and the signature algorithm, which puts the cursor on the
        // issuer.
        ASSERT_TRUE(skipElement(tbs) && skipElement(tbs));
        // Taking the content moves tbs past the issuer, so the skipElement at the end passes the
        // validity. The next line does the same for the subject and the key.
        ASSERT_TRUE(takeTag(tbs, 0x30) && takeContent(tbs, &issuer) && skipElement(tbs));
        ASSERT_TRUE(takeTag(tbs, 0x30) && takeContent(tbs, &subject) && skipElement(tbs));

        for (const auto& name : {std::make_pair(issuer, NAME_MODE_ISSUER), std::make_pair(subject, NAME_MODE_SUBJECT)}) {
            const Bytes content = contentOf(name.first);
            fixture::ExactBlock input(content);
            fixture::ExactBlock poolBlock(Bytes(content.size(), 0));
            // The pool must be writable while the block hands out a const pointer, hence the cast;
            // the block's octets themselves are not const.
            StringPool pool{const_cast<uint8_t*>(poolBlock.data()), static_cast<int32_t>(content.size())};
            ItemTable table;
            clearItemTable(&table);
            int32_t position = 0;
            ASSERT_EQ(decodeName(cursorOver(input.data(), static_cast<int32_t>(input.size())), &table, &pool, &position, name.second), 0);
            // Counts the slots that hold text, since a result of 0 alone would not show that
            // anything was recorded from the name.
            int filled = 0;
            for (const ItemEntry& e : table.slots) filled += e.length > 0 ? 1 : 0;
            EXPECT_GT(filled, 0);
            EXPECT_LE(position, pool.capacity);
        }

        bool hasBasicConstraints = false, hasKeyUsage = false, hasSubjectKeyId = false;
        // A null pointer stands for no extension list; it is tested after the loop to pass over
        // certificates without one.
        DerCursor list{nullptr, 0};
        // Skips the optional elements in front of the extensions. This relies on takeTag leaving
        // the cursor in place when the tag differs, because skipElement then needs the whole
        // element.
        while (!atEnd(tbs)) {
            if (takeTag(tbs, 0xA3)) {
                // A3 wraps one SEQUENCE; list ends up as the content of that SEQUENCE, the form
                // decodeExtensions expects.
                ASSERT_TRUE(takeContent(tbs, &field) && takeTag(field, 0x30) && takeContent(field, &list));
                break;
            }
            ASSERT_TRUE(skipElement(tbs));
        }
        if (!list.at) continue;
        ++withExtensions;
        // Walks a copy, so list still covers all extensions when its content is taken below.
        for (DerCursor walk = list; !atEnd(walk);) {
            DerCursor e, id;
            ASSERT_TRUE(takeTag(walk, 0x30) && takeContent(walk, &e) && takeTag(e, 0x06) && takeContent(e, &id));
            const Bytes oidOctets = contentOf(id);
            hasBasicConstraints |= oidOctets == hex("55 1D 13");
            hasKeyUsage |= oidOctets == hex("55 1D 0F");
            hasSubjectKeyId |= oidOctets == hex("55 1D 0E");
        }
        const Bytes content = contentOf(list);
        const ExtRun run = runExtensions(content);
        ASSERT_EQ(run.result, 0);
        expectConsistent(run);
        // These are CA certificates, so wherever the extension is present its cA flag is expected
        // to be TRUE.
        if (hasBasicConstraints) EXPECT_EQ(run.summary.basicConstraintsCA, 1);
        // Minus one is the initial value, so anything else shows that the key usage was read.
        if (hasKeyUsage) EXPECT_NE(run.summary.keyUsage, -1);
        if (hasSubjectKeyId) EXPECT_GT(run.summary.subjectKeyIdLength, 0);
    }
    // Without this the test would pass even if the walk above found no extension list in the
    // entire bundle.
    EXPECT_GT(withExtensions, 0);
}

}  // namespace
