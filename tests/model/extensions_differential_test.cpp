// The extension decoder against its reference model (extensions_model.h):
// built extension lists of every kind the decoder knows, the extension lists
// of the CA bundle, and deterministic mutations of all of them (length
// octets moved to nearby values and to 0x80..0x85, tags changed,
// truncations, inserted and deleted octets). Where the model stayed inside
// its input, decodeExtensions must agree with it on the result code, every
// present slot's tag, length and octets, every summary field and the pool
// position; and GetCertInfo, over a certificate carrying the list, on the
// item values of the extension items and the summary items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "certpick.h"
#include "der_builder.h"
#include "exact_block.h"
#include "ext/extensions.h"
#include "extensions_model.h"
#include "model/items.h"
#include "support/stage.h"

namespace {

using extmodel::Bytes;
using fixture::cat;
using fixture::ia5;
using fixture::octetString;
using fixture::oid;
using fixture::printable;
using fixture::repeat;
using fixture::seq;
using fixture::text;
using fixture::tlv;
using fixture::utf8;

// ---- Fixtures -------------------------------------------------------------

struct ExtCase {
    // Identifies the input in failure text; derived inputs append " mutation N" to it.
    std::string name;
    Bytes content;  // the content of the Extensions SEQUENCE
};

// Three spellings of the critical flag: left out, TRUE, and an explicit FALSE. DER omits a FALSE
// that is the default, so extFalse builds the SEQUENCE by hand to put a BOOLEAN 00 between
// identifier and value.
Bytes ext(const std::string& dotted, const Bytes& value) { return fixture::extension(dotted, value); }
Bytes extTrue(const std::string& dotted, const Bytes& value) { return fixture::extension(dotted, value, true); }
Bytes extFalse(const std::string& dotted, const Bytes& value) {
    return seq({oid(dotted), tlv(0x01, Bytes{0x00}), octetString(value)});
}
// Only concatenates. The result is the bare content of the Extensions SEQUENCE, which is what the
// decoder and the model take; the query test has the outer wrappers put around it.
Bytes list(std::initializer_list<Bytes> extensions) { return cat(extensions); }

// An otherName is [0] holding a type identifier and a [0] wrapper around the value. idLength
// counts the content octets of the identifier, so the 8, 9 and 10 in the case names are identifier
// lengths and not value lengths.
Bytes otherName(size_t idLength, const Bytes& inner) {
    return tlv(0xA0, {tlv(0x06, repeat(0x2B, idLength)), tlv(0xA0, {inner})});
}
// The three nested wrappers are the DistributionPoint SEQUENCE, its [0] distributionPoint field
// and the [0] fullName choice inside that. The name given becomes the only entry of fullName.
Bytes distributionPoint(const Bytes& name) { return seq({tlv(0xA0, {tlv(0xA0, {name})})}); }
// n is the content length only. In DER the header grows with it: two octets up to 127, three up to
// 255 and four from 256, so uri(20) takes 22 octets and uri(349) takes 353.
Bytes uri(size_t n) { return tlv(0x86, repeat('u', n)); }
Bytes access(const std::string& method, const Bytes& location) { return seq({oid(method), location}); }

const char* SAN = "2.5.29.17";
const char* IAN = "2.5.29.18";
const char* CRL = "2.5.29.31";
const char* AIA = "1.3.6.1.5.5.7.1.1";
const char* OCSP = "1.3.6.1.5.5.7.48.1";
const char* CA_ISSUERS = "1.3.6.1.5.5.7.48.2";
const char* SKI = "2.5.29.14";
const char* AKI = "2.5.29.35";
const char* KU = "2.5.29.15";
const char* BC = "2.5.29.19";
const char* NETSCAPE = "2.16.840.1.113730.1.1";

// Each case is one complete extension list. The list is decoded as it stands and is also the seed
// for mutations and scrambles, so one more case here adds hundreds of inputs to the runs below.
// The order of cases does not matter, because each decoding starts from fresh state.
std::vector<ExtCase> builtCases() {
    std::vector<ExtCase> cases;
    auto add = [&](const std::string& name, const Bytes& content) { cases.push_back({name, content}); };

    // Subject and issuer alternative names.
    add("san of every simple form",
        list({ext(SAN, seq({tlv(0x82, text("host.example")), tlv(0x81, text("a@b.example")),
                            tlv(0x87, Bytes{10, 0, 0, 1}), tlv(0x86, text("http://u.example"))}))}));
    add("san dns names with other names between",
        list({ext(SAN, seq({tlv(0x82, text("alpha")), tlv(0x81, text("x@y")), tlv(0x87, Bytes{1, 2, 3, 4}),
                            tlv(0x82, text("bravo12")), tlv(0x86, text("http://z")), tlv(0x82, text("c"))}))}));
    // Repeats the same extension, so the results also depend on how a later occurrence treats the
    // values gathered by an earlier one. The next case puts another extension between the two,
    // which separates their values in the order of decoding.
    add("two san extensions",
        list({ext(SAN, seq({tlv(0x82, text("one")), tlv(0x81, text("e@x"))})),
              ext(SAN, seq({tlv(0x82, text("two")), tlv(0x82, text("three")), tlv(0x81, text("f@x"))}))}));
    add("two san extensions with an extension between",
        list({ext(SAN, seq({tlv(0x82, text("one"))})), ext(IAN, seq({tlv(0x81, text("ia@x"))})),
              ext(SAN, seq({tlv(0x81, text("e@x")), tlv(0x82, text("two"))}))}));
    // Zero-length names stand first, last and at the start of a second extension. The comparison
    // counts a slot of length 0 as absent, so what shows here is the effect of empty names on the
    // value gathered from "b" and "c".
    add("san empty dns names",
        list({ext(SAN, seq({tlv(0x82, Bytes{}), tlv(0x82, text("b")), tlv(0x82, Bytes{})})),
              ext(SAN, seq({tlv(0x82, Bytes{}), tlv(0x82, text("c"))}))}));
    add("san directoryName first",
        list({ext(SAN, seq({tlv(0xA4, {fixture::name({fixture::rdn("2.5.4.3", printable("dir"))})}),
                            tlv(0x82, text("after"))}))}));
    add("san otherName 10 then uri",
        list({ext(SAN, seq({otherName(10, utf8("upn@value")), tlv(0x86, text("http://after"))}))}));
    add("san uri then otherName 10",
        list({ext(SAN, seq({tlv(0x86, text("http://before")), otherName(10, printable("other"))}))}));
    // The comparison covers 256 octets of otherNameValue, so contents of 254 and 255 octets lie
    // just under that size. Each otherName is followed by a DNS name, which shows whether the walk
    // went on after it.
    add("san otherName 9 of 5, 254 and 255 octets",
        list({ext(SAN, seq({otherName(9, utf8("short")), tlv(0x82, text("d1"))})),
              ext(SAN, seq({otherName(9, tlv(0x04, repeat('v', 254))), tlv(0x82, text("d2"))})),
              ext(SAN, seq({otherName(9, tlv(0x04, repeat('w', 255))), tlv(0x82, text("d3"))}))}));
    add("san otherName 8 ends the walk",
        list({ext(SAN, seq({tlv(0x81, text("first@x")), otherName(8, utf8("x")), tlv(0x82, text("lost"))}))}));
    add("san registeredID ends the walk",
        list({ext(SAN, seq({tlv(0x82, text("kept")), tlv(0x88, Bytes{0x2A, 0x03}), tlv(0x82, text("lost"))}))}));
    add("issuer alt name", list({ext(IAN, seq({tlv(0x81, text("ia@x")), tlv(0x86, text("http://ian")),
                                               tlv(0x82, text("stop")), tlv(0x81, text("late"))}))}));

    // CRL distribution points and authority information access.
    add("crl one point", list({ext(CRL, seq({distributionPoint(uri(20))}))}));
    // The neighbouring sizes 349 and 350 are 01 5D and 01 5E in length octets, so both use the
    // two-octet long form. The AIA case further down uses the same pair after a longer one of 400.
    add("crl two points", list({ext(CRL, seq({distributionPoint(uri(349)), distributionPoint(uri(350))}))}));
    add("crl three points", list({ext(CRL, seq({distributionPoint(uri(400)), distributionPoint(uri(5)),
                                                distributionPoint(uri(7))}))}));
    add("crl point with reasons after its name",
        list({ext(CRL, seq({seq({tlv(0xA0, {tlv(0xA0, {uri(9)})}), tlv(0x81, Bytes{0x05, 0x60})}),
                            distributionPoint(uri(3))}))}));
    add("crl point with two names",
        list({ext(CRL, seq({seq({tlv(0xA0, {tlv(0xA0, {uri(4), uri(6)})})}), distributionPoint(uri(3))}))}));
    add("aia ocsp then caIssuers",
        list({ext(AIA, seq({access(OCSP, uri(30)), access(CA_ISSUERS, uri(31))}))}));
    add("aia caIssuers then ocsp",
        list({ext(AIA, seq({access(CA_ISSUERS, uri(31)), access(OCSP, uri(30))}))}));
    add("aia three ocsp, long ones",
        list({ext(AIA, seq({access(OCSP, uri(400)), access(OCSP, uri(349)), access(OCSP, uri(350))}))}));
    add("aia ocsp with a dns location", list({ext(AIA, seq({access(OCSP, tlv(0x82, text("h"))), access(OCSP, uri(2))}))}));

    // The private and national families, members and non-members.
    {
        // Collects a whole family into one list, so its members are decoded in one pass and share
        // one pool; an extension that lands in a wrong slot or moves the pool position wrongly
        // then disturbs the comparison of the others. It is cleared before each new family.
        Bytes all;
        for (int x = 0; x <= 13; ++x) all = cat({all, ext("1.2.86.11.7." + std::to_string(x), utf8("m" + std::to_string(x)))});
        add("family 1.2.86.11.7", all);
        all.clear();
        // Multiples of three become PrintableString "p0", "p3" and so on, the others IA5String
        // "n1", "n2" and so on, so the recorded tag differs between neighbouring slots as well as
        // the text.
        for (int x = 0; x <= 31; ++x)
            all = cat({all, ext("2.16.840.1.113731." + std::to_string(x),
                                x % 3 ? ia5("n" + std::to_string(x)) : printable("p" + std::to_string(x)))});
        add("family 2.16.840.1.113731", all);
        all.clear();
        // Member 1 is left out because its value is not a plain string: it is the composite
        // extension, which has cases of its own below.
        for (int x = 0; x <= 7; ++x)
            if (x != 1) all = cat({all, ext("1.2.156.10260.4.1." + std::to_string(x), utf8("c" + std::to_string(x)))});
        add("family 1.2.156.10260.4.1", all);
        all.clear();
        for (int x = 0; x <= 13; ++x)
            all = cat({all, ext("1.3.6.1.4.1.5315.100.5." + std::to_string(x), printable("f" + std::to_string(x)))});
        // Member 2 is left out for a like reason: it is the vendor number, an INTEGER tested on
        // its own below.
        for (int x = 0; x <= 6; ++x)
            if (x != 2) all = cat({all, ext("1.3.6.1.4.1.5315.100.2." + std::to_string(x), utf8("g" + std::to_string(x)))});
        add("family 1.3.6.1.4.1.5315.100", all);
        add("5315.100.5.5 after a san ip address",
            list({ext(SAN, seq({tlv(0x87, Bytes{1, 2, 3, 4})})), ext("1.3.6.1.4.1.5315.100.5.5", printable("ip"))}));
        add("a string member twice", list({ext("1.2.86.11.7.1", utf8("first")), ext("1.2.86.11.7.1", utf8("second"))}));
        // 200 octets need the length form 81 C8 and 300 need 82 01 2C. The second value is a
        // BMPString of 150 zero characters, which plainText refuses, so its text is not compared
        // through the query.
        add("string members with long-form lengths",
            list({ext("1.2.86.11.7.2", tlv(0x0C, repeat('L', 200))), ext("1.2.86.11.7.3", tlv(0x1E, repeat(0, 300)))}));
        add("string members of several string types",
            list({ext("1.2.86.11.7.5", fixture::bmp(u"Bmp text")), ext("1.2.86.11.7.9", tlv(0x14, text("teletex"))),
                  ext("2.16.840.1.113731.22", utf8("caf\xC3\xA9")), ext("1.2.156.10260.4.1.5", tlv(0x1E, {0x4E, 0x2D}))}));
    }
    const char* COMPOSITE = "1.2.156.10260.4.1.1";
    // The outer tag becomes part of the decoded value: for A1 around "ABCDE" the query test at the
    // end of this file expects the digit "1", the value "ABCDE" and the whole "1ABCDE". The other
    // tags vary class, constructed bit and number. The case names show the tag in decimal, so A1
    // appears as 161.
    for (uint8_t outer : {0xA1, 0xA0, 0x30, 0x0C, 0x13, 0xAF, 0x04, 0x8B})
        add("composite outer tag " + std::to_string(outer),
            list({ext(COMPOSITE, tlv(outer, {printable("ABCDE")}))}));
    add("composite empty inner", list({ext(COMPOSITE, tlv(0xA1, {tlv(0x13, Bytes{})}))}));
    // Two strings inside one outer element, so the length of the first differs from what is left
    // in the wrapper. Using the wrapper's length for the inner value would give a different
    // result.
    add("composite inner with trailing octets", list({ext(COMPOSITE, tlv(0xA1, {printable("AB"), printable("C")}))}));
    add("composite twice", list({ext(COMPOSITE, tlv(0xA1, {printable("one")})), ext(COMPOSITE, tlv(0xA2, {utf8("two")}))}));
    const char* VENDOR = "1.3.6.1.4.1.5315.100.2.2";
    // INTEGER contents of 0 to 3 octets. The octets within each value differ from one another, so
    // dropping or swapping one changes the resulting number.
    add("vendor number of 0 octets", list({ext(VENDOR, tlv(0x02, Bytes{}))}));
    add("vendor number of 1 octet", list({ext(VENDOR, tlv(0x02, Bytes{0x07}))}));
    add("vendor number of 2 octets", list({ext(VENDOR, tlv(0x02, Bytes{0x01, 0x2C}))}));
    add("vendor number of 3 octets", list({ext(VENDOR, tlv(0x02, Bytes{0x01, 0x02, 0x03}))}));

    // The summary's handlers.
    add("key usage of 3 octets", list({ext(KU, fixture::hex("03 01 00"))}));
    // The sizes in these names count the whole BIT STRING, header included. 03 02 05 A0 is four
    // octets: tag, length, the count of unused bits (5) and one octet of flags. The three-octet
    // case therefore carries no flag octet at all.
    add("key usage of 4 octets", list({ext(KU, fixture::hex("03 02 05 A0"))}));
    add("key usage of 5 octets", list({ext(KU, fixture::hex("03 03 07 00 80"))}));
    add("key usage of 6 octets", list({ext(KU, fixture::hex("03 04 00 01 02 03"))}));
    // In order: an empty SEQUENCE, TRUE, a path length without the BOOLEAN, a BOOLEAN of 01 (true
    // in BER but not the DER form), TRUE with a path length, a long-form length, a SET tag in
    // place of SEQUENCE, and an explicit FALSE.
    for (const char* bc : {"30 00", "30 03 01 01 FF", "30 03 02 01 05", "30 03 01 01 01", "30 06 01 01 FF 02 01 00",
                           "30 81 03 01 01 FF", "31 03 01 01 FF", "30 03 01 01 00"})
        add(std::string("basic constraints ") + bc, list({ext(BC, fixture::hex(bc))}));
    // 20 and 21 lie on both sides of the longest key identifier the query is expected to show, and
    // 21 is also the number of octets compared in the summary. 0 gives an element with no content,
    // and 300 needs a two-octet length.
    for (size_t n : {0, 1, 20, 21, 40, 300}) {
        add("subject key id of " + std::to_string(n), list({ext(SKI, octetString(repeat(0x5A, n)))}));
        add("authority key id of " + std::to_string(n), list({ext(AKI, seq({tlv(0x80, repeat(0xA5, n))}))}));
    }
    // All three fields of the authority key identifier in their standard order. The serial has a
    // leading 00 because 8F alone would be a negative INTEGER.
    add("authority key id, issuer, serial 00 8F",
        list({ext(AKI, seq({tlv(0x80, repeat(1, 20)), tlv(0xA1, {tlv(0xA4, {fixture::name({})})}),
                            tlv(0x82, Bytes{0x00, 0x8F})}))}));
    // Eleven octets of the serial are compared, so 11 and 12 lie at that edge. The variant with a
    // leading 00 is one octet longer than n: n = 11 gives 12 octets, and n = 0 gives a lone 00.
    for (size_t n : {0, 1, 2, 11, 12, 20}) {
        Bytes serial = repeat(0x11, n);
        Bytes zeroFirst = cat({Bytes{0x00}, repeat(0x22, n)});
        add("authority serial of " + std::to_string(n), list({ext(AKI, seq({tlv(0x82, serial)}))}));
        add("authority serial 00 then " + std::to_string(n), list({ext(AKI, seq({tlv(0x82, zeroFirst)}))}));
    }
    add("authority key id serial first", list({ext(AKI, seq({tlv(0x82, Bytes{0x09}), tlv(0x80, repeat(3, 4))}))}));
    // The subject key identifier comes first and is well formed, so the comparison also covers
    // what the summary already holds when the wrong outer tag, 31 in place of 30, is met.
    add("authority key id not a sequence", list({ext(SKI, octetString({1})), ext(AKI, tlv(0x31, {tlv(0x80, {1})}))}));
    add("netscape cert type", list({ext(NETSCAPE, fixture::hex("03 02 07 80"))}));
    add("netscape cert type short", list({ext(NETSCAPE, fixture::hex("03 01 00"))}));
    add("netscape cert type long", list({ext(NETSCAPE, fixture::hex("03 03 06 C0 40"))}));

    // The walk: critical flags, identifiers, unknown extensions.
    add("critical TRUE and FALSE",
        list({extTrue(KU, fixture::hex("03 02 05 A0")), extFalse(BC, fixture::hex("30 03 01 01 FF")),
              extFalse(SAN, seq({tlv(0x82, text("crit"))})), extTrue("1.2.86.11.7.4", utf8("c"))}));
    // The last entry has an empty OCTET STRING as its value, so the walk has to pass an unknown
    // extension that has no content.
    add("unknown extensions only",
        list({ext("2.5.29.32", seq({seq({oid("2.5.29.32.0")})})), ext("2.5.29.37", seq({oid("1.3.6.1.5.5.7.3.1")})),
              ext("1.2.3.4", Bytes{})}));
    // The identifier is written as raw octets because ext takes dotted text. Key usage follows it,
    // so the result shows whether the walk got past the long identifier to a known extension.
    add("an identifier of 21 octets",
        list({seq({tlv(0x06, repeat(0x01, 21)), octetString(utf8("x"))}), ext(KU, fixture::hex("03 02 01 02"))}));
    add("identifiers with long-form lengths",
        list({seq({fixture::hex("06 81 03 55 1D 0E"), octetString(octetString({7}))}),
              seq({fixture::hex("06 82 00 03 55 1D 0F"), octetString(fixture::hex("03 02 05 A0"))}),
              ext(SAN, seq({tlv(0x82, repeat('d', 200))})), ext(SKI, octetString({9, 9}))}));
    // tlvRaw takes the length octets as given, so they must be kept right by hand. The first is 5
    // octets of identifier plus 04 81 04 and 4 octets of value, 12 or 0C. The second is 5 plus a
    // 6-octet header and 3 octets of value, 14 or 0E.
    add("extension headers in long forms",
        list({fixture::tlvRaw(0x30, {0x81, 0x0C}, cat({oid(KU), fixture::tlvRaw(0x04, {0x81, 0x04}, fixture::hex("03 02 05 A0"))})),
              fixture::tlvRaw(0x30, {0x82, 0x00, 0x0E}, cat({oid(SKI), fixture::tlvRaw(0x04, {0x84, 0, 0, 0, 0x03}, fixture::hex("04 01 33"))}))}));
    add("everything together",
        list({ext(SKI, octetString(repeat(0x5B, 20))), ext(AKI, seq({tlv(0x80, repeat(0xA6, 20))})),
              extTrue(KU, fixture::hex("03 02 01 86")), extTrue(BC, fixture::hex("30 03 01 01 FF")),
              ext(SAN, seq({tlv(0x82, text("www.example")), tlv(0x82, text("example"))})),
              ext(CRL, seq({distributionPoint(uri(40))})), ext(AIA, seq({access(OCSP, uri(25))})),
              ext(NETSCAPE, fixture::hex("03 02 07 80")), ext("2.16.840.1.113731.14", ia5("comment"))}));
    return cases;
}

// One well-formed DER element at p: header size and content length; false
// when it does not fit.
bool element(const Bytes& b, size_t p, size_t end, size_t* header, size_t* length) {
    // The tag and the first length octet must both lie before end; this is checked before b[p + 1]
    // is read. On this return and the next the outputs are not written, so a caller may use them
    // only after true.
    if (p + 2 > end) return false;
    uint8_t first = b[p + 1];
    size_t n = first < 0x80 ? 0 : first & 0x7F;
    // At most four length octets are taken, which keeps the length within 32 bits. The second half
    // makes sure that the loop below reads inside the range.
    if (n > 4 || p + 2 + n > end) return false;
    size_t value = n ? 0 : first;
    // Big-endian: 82 01 2C has n = 2 and goes from 0 to 1 to 1 * 256 + 44 = 300. Longer spellings
    // than needed are accepted, so 81 03 gives header 3 and length 3.
    for (size_t i = 0; i < n; ++i) value = value << 8 | b[p + 2 + i];
    *header = 2 + n;
    *length = value;
    return p + *header + value <= end;
}

// Walks the siblings in [p, end) without descending into them. It stops silently at the first
// element that does not fit, so callers tell a complete walk from a short one by the number of
// entries. A header is at least 2 octets, so p moves forward in each round.
std::vector<std::pair<size_t, size_t>> elements(const Bytes& b, size_t p, size_t end) {
    std::vector<std::pair<size_t, size_t>> out;  // {start, total size}
    size_t h, l;
    while (p < end && element(b, p, end, &h, &l)) {
        out.push_back({p, h + l});
        p += h + l;
    }
    return out;
}

// No range check: p + n must not exceed b.size(). The callers pass ranges that come from element
// or elements, or a prefix shorter than the input.
Bytes slice(const Bytes& b, size_t p, size_t n) { return Bytes(b.begin() + p, b.begin() + p + n); }

// A certificate split so that its extension list can be replaced.
struct CertParts {
    // Filled with every body element other than the [3], in their original order.
    Bytes beforeExtensions;  // the body's elements before [3]
    Bytes afterBody;         // the outer algorithm and signature
    Bytes extensions;        // the content of the Extensions SEQUENCE
    // Needed by queryDifferences, which takes this size off the certificate's size to estimate the
    // pool space left for extension values.
    size_t namesSize = 0;    // issuer and subject, as encoded
    // Set only once a [3] with a parsable element inside has been found. The callers skip a
    // certificate when it is false, whatever the other members hold.
    bool ok = false;
};

// Takes the certificate apart by position: one outer SEQUENCE, its three parts (body, algorithm,
// signature), then the elements of the body. Any shape that does not match returns early with ok
// still false.
CertParts split(const Bytes& cert) {
    CertParts parts;
    auto top = elements(cert, 0, cert.size());
    if (top.size() != 1) return parts;
    size_t h, l;
    element(cert, 0, cert.size(), &h, &l);
    auto outer = elements(cert, h, h + l);
    if (outer.size() != 3) return parts;
    size_t bh, bl;
    element(cert, outer[0].first, cert.size(), &bh, &bl);
    auto body = elements(cert, outer[0].first + bh, outer[0].first + bh + bl);
    // The [0] version is optional and shifts the rest by one. After it come serial, algorithm,
    // issuer, validity, subject and public key, so issuer is at first + 2 and subject at first +
    // 4. With a version present these are indexes 3 and 5, and the body needs at least 7 elements.
    size_t first = (!body.empty() && cert[body[0].first] == 0xA0) ? 1 : 0;
    if (body.size() < first + 6) return parts;
    parts.namesSize = body[first + 2].second + body[first + 4].second;
    for (auto& e : body) {
        if (cert[e.first] == 0xA3) {
            size_t eh, el, sh, sl;
            element(cert, e.first, cert.size(), &eh, &el);
            if (!element(cert, e.first + eh, cert.size(), &sh, &sl)) return parts;
            // Two headers are skipped, that of the [3] and that of the SEQUENCE inside it, so only
            // the concatenated extensions remain, in the same form as ExtCase::content.
            parts.extensions = slice(cert, e.first + eh + sh, sl);
            parts.ok = true;
        } else {
            parts.beforeExtensions = cat({parts.beforeExtensions, slice(cert, e.first, e.second)});
        }
    }
    parts.afterBody = cat({slice(cert, outer[1].first, outer[1].second), slice(cert, outer[2].first, outer[2].second)});
    return parts;
}

// The inverse of split with a new list. The enclosing lengths are computed afresh, so damage stays
// inside the list and the wrappers remain well formed. Algorithm and signature are carried over
// unchanged; the signature does not belong to the altered body.
Bytes assemble(const CertParts& parts, const Bytes& extensions) {
    return tlv(0x30, {tlv(0x30, {parts.beforeExtensions, tlv(0xA3, {tlv(0x30, extensions)})}), parts.afterBody});
}

// ---- Mutations --------------------------------------------------------------

// Positions of tags and length octets of every element that parses, also
// inside constructed elements and OCTET STRINGs that hold DER.
void structure(const Bytes& b, size_t p, size_t end, std::vector<size_t>* tags, std::vector<size_t>* lengths) {
    // Recurses into elements with the constructed bit 20 and into OCTET STRINGs, since an
    // extension's value is DER inside an OCTET STRING. An OCTET STRING with plain data may yield
    // positions that are not real headers; that does no harm, as the positions only choose which
    // octets to change. Parsing stops at the first element that does not fit, within that level
    // only.
    size_t h, l;
    while (p < end && element(b, p, end, &h, &l)) {
        tags->push_back(p);
        // Offsets 1 to h - 1 are the length octets: one for a short form, and for 82 01 2C all
        // three, so the octet that announces the long form is changed too.
        for (size_t i = 1; i < h; ++i) lengths->push_back(p + i);
        if ((b[p] & 0x20) || b[p] == 0x04) structure(b, p + h, p + h + l, tags, lengths);
        p += h + l;
    }
}

// Gives truncations, then deletions and insertions, then changed lengths, then changed tags. The
// order matters for reproducing a failure, because the number in "mutation N" is the index into
// this result. Without thorough, the first two groups are thinned out while all length and tag
// positions are still used.
std::vector<Bytes> mutations(const Bytes& in, bool thorough) {
    std::vector<Bytes> out;
    // Starts with the empty list and stops one octet short of the whole; the unchanged input is
    // left to the callers. Enclosing lengths are not corrected, so a cut inside an element leaves
    // a length that runs past the end.
    for (size_t n = 0; n < in.size(); n += thorough ? 1 : 3) out.push_back(slice(in, 0, n));
    for (size_t i = 0; i < in.size(); i += thorough ? 1 : 2) {
        Bytes deleted = in;
        deleted.erase(deleted.begin() + static_cast<long>(i));
        out.push_back(deleted);
        Bytes inserted = in;
        // Even positions get 00 and odd ones FF. The thinned run visits even positions only, so
        // there the inserted octet is 00.
        inserted.insert(inserted.begin() + static_cast<long>(i), static_cast<uint8_t>(i % 2 ? 0xFF : 0x00));
        out.push_back(inserted);
    }
    std::vector<size_t> tags, lengths;
    structure(in, 0, in.size(), &tags, &lengths);
    for (size_t p : lengths) {
        const int b = in[p];
        // Nearby values move the end of an element by one or two octets; the fixed ones switch
        // between short and long forms and ask for 0 to 5 length octets, or 127 with FF. For b =
        // 03 the nearby values are 01, 02, 04 and 05.
        for (int v : {b - 2, b - 1, b + 1, b + 2, 0x00, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xFF}) {
            // Leaves out values that do not fit an octet and those that change nothing. A value
            // may still occur twice: for b = 01 both b - 1 and the fixed 00 give the same input.
            if (v < 0 || v > 0xFF || v == b) continue;
            Bytes changed = in;
            changed[p] = static_cast<uint8_t>(v);
            out.push_back(changed);
        }
    }
    for (size_t p : tags) {
        // Replacements are tags that mean something in these lists, such as SEQUENCE, OCTET
        // STRING, OBJECT IDENTIFIER, BOOLEAN and context tags for names, so that a changed element
        // may still be taken for another kind. The length stays as it was.
        for (int v : {0x30, 0x04, 0x06, 0x01, 0x80, 0x81, 0x82, 0x86, 0xA0, 0x00}) {
            if (v == in[p]) continue;
            Bytes changed = in;
            changed[p] = static_cast<uint8_t>(v);
            out.push_back(changed);
        }
    }
    return out;
}

// One to three octets replaced by pseudo-random ones, from a fixed seed.
std::vector<Bytes> scrambles(const Bytes& in, int count, uint32_t seed) {
    std::vector<Bytes> out;
    // An empty input has no position to change, and the remainder by its size below would divide
    // by zero.
    if (in.empty()) return out;
    uint32_t state = seed;
    auto next = [&state] {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence is
        // the same on every platform. The low bits of such a generator repeat after short periods,
        // hence the shift by 8 before the value is used.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int k = 0; k < count; ++k) {
        Bytes changed = in;
        // The same position may be drawn twice and the new octet may equal the old one, so a
        // result can have fewer changes than n, or none. Each assignment draws twice; from C++17
        // on the right side is evaluated first, so the octet is drawn before its position.
        for (uint32_t n = 1 + next() % 3; n > 0; --n) changed[next() % changed.size()] = static_cast<uint8_t>(next());
        out.push_back(changed);
    }
    return out;
}

// ---- The library, called directly ------------------------------------------

constexpr int32_t POOL_START = 7;

struct LibraryRun {
    int32_t code = 0;
    // Starts away from 0, so a decoder that ignored the incoming position, or counted its offsets
    // from the start of the pool, would differ from the model.
    int32_t position = POOL_START;
    std::unique_ptr<certpick::ItemTable> table{new certpick::ItemTable};
    certpick::ExtensionSummary summary{};
    Bytes pool;
};

// One decoding from fresh state. zeroSummary chooses between the library's own initial summary and
// an all-zero one; the model must be started from the matching state, which compareDirect sees to.
LibraryRun runLibrary(const Bytes& content, bool zeroSummary) {
    LibraryRun run;
    certpick::clearItemTable(run.table.get());
    if (zeroSummary) std::memset(&run.summary, 0, sizeof run.summary);
    else certpick::initExtensionSummary(&run.summary);
    // Room for the start offset, four times the list and 64 more: a list of 100 octets gets 7 +
    // 400 + 64 = 471. The pool is thus much larger than its input, and its size should not decide
    // the result.
    const int32_t capacity = POOL_START + 4 * static_cast<int32_t>(content.size()) + 64;
    // The pool is prefilled with EE, so octets that a slot covers but the decoder did not write
    // appear as EE in the comparison. The vector must not be resized after this, because pool
    // below holds its address.
    run.pool.assign(static_cast<size_t>(capacity), 0xEE);
    certpick::StringPool pool{run.pool.data(), capacity};
    // Must live until decodeExtensions returns, since the cursor is made over its data. The
    // results need no such care: slots are read later through offsets into run.pool.
    fixture::ExactBlock input(content);
    run.code = certpick::decodeExtensions(certpick::cursorOver(input.data(), static_cast<int32_t>(input.size())), run.table.get(), &pool,
                                          &run.position, &run.summary);
    return run;
}

std::string hexOf(const uint8_t* p, size_t n) { return fixture::toHex(Bytes(p, p + n)); }

// The differences between the model and the library, one per line.
std::string differences(const extmodel::Result& m, const LibraryRun& l) {
    std::ostringstream d;
    // With different codes the two sides stopped at different places and everything else would
    // differ as a consequence, so only the codes are reported. When both fail with the same code
    // the comparison goes on, and it covers what had been stored up to the failure.
    if (m.code != l.code) {
        d << "code " << l.code << ", model " << m.code << "\n";
        return d.str();
    }
    for (int i = 0; i < extmodel::SLOTS; ++i) {
        if (m.excludedSlots.count(i)) continue;
        const extmodel::Slot& ms = m.slots[i];
        const certpick::ItemEntry& ls = l.table->slots[i];
        // Presence is a length above 0. An empty value and an absent one are therefore the same
        // here, and the tag and offset of such a slot are not looked at.
        const bool mPresent = ms.length > 0, lPresent = ls.length > 0;
        if (mPresent != lPresent) {
            d << "slot " << i << (lPresent ? " present" : " absent") << ", model "
              << (mPresent ? fixture::toHex(ms.value) : "absent") << "\n";
            continue;
        }
        if (!mPresent) continue;
        // The bound is written as a subtraction so that a large offset plus length cannot
        // overflow: with a pool of 471 and a length of 10 the offset may be at most 461. The sum
        // on the next line is computed only once this has passed. After success the value must
        // also end at or before the final pool position.
        if (ls.offset < 0 || ls.offset > static_cast<int32_t>(l.pool.size()) - ls.length ||
            (l.code == 0 && ls.offset + ls.length > l.position)) {
            d << "slot " << i << " outside the pool\n";
            continue;
        }
        // Relies on the range check above, without which these iterators could lie outside the
        // pool.
        const Bytes lv(l.pool.begin() + ls.offset, l.pool.begin() + ls.offset + ls.length);
        if (ms.tag != ls.tag || ms.value != lv)
            d << "slot " << i << " tag " << ls.tag << " " << fixture::toHex(lv) << ", model tag " << ms.tag << " "
              << fixture::toHex(ms.value) << "\n";
    }
    const extmodel::Summary& ms = m.summary;
    const certpick::ExtensionSummary& ls = l.summary;
    // Reports a field unless the model has marked it as excluded. The arguments are evaluated on
    // every call, also when the field agrees.
    auto field = [&](extmodel::Field f, const char* name, bool same, const std::string& lib, const std::string& mod) {
        if (!m.excludedFields[f] && !same) d << name << " " << lib << ", model " << mod << "\n";
    };
    auto num = [](int32_t v) { return std::to_string(v); };
    field(extmodel::FIELD_NETSCAPE, "netscapeCertType", ms.netscapeCertType == ls.netscapeCertType,
          num(ls.netscapeCertType), num(ms.netscapeCertType));
    field(extmodel::FIELD_KEY_USAGE, "keyUsage", ms.keyUsage == ls.keyUsage, num(ls.keyUsage), num(ms.keyUsage));
    field(extmodel::FIELD_CA, "basicConstraintsCA", ms.basicConstraintsCA == ls.basicConstraintsCA,
          num(ls.basicConstraintsCA), num(ms.basicConstraintsCA));
    // All 21 octets are compared, not just the first authorityKeyIdLength, so the octets behind
    // the value must agree too, for example after a longer identifier was replaced by a shorter
    // one. The serial (11), the subject key identifier (21) and the otherName value (256) are
    // handled alike.
    field(extmodel::FIELD_AUTHORITY_KEY_ID, "authorityKeyId",
          ms.authorityKeyIdLength == ls.authorityKeyIdLength && !std::memcmp(ms.authorityKeyId, ls.authorityKeyId, 21),
          num(ls.authorityKeyIdLength) + ":" + hexOf(ls.authorityKeyId, 21),
          num(ms.authorityKeyIdLength) + ":" + hexOf(ms.authorityKeyId, 21));
    field(extmodel::FIELD_AUTHORITY_SERIAL, "authoritySerialNumber",
          ms.authoritySerialNumberLength == ls.authoritySerialNumberLength &&
              !std::memcmp(ms.authoritySerialNumber, ls.authoritySerialNumber, 11),
          num(ls.authoritySerialNumberLength) + ":" + hexOf(ls.authoritySerialNumber, 11),
          num(ms.authoritySerialNumberLength) + ":" + hexOf(ms.authoritySerialNumber, 11));
    field(extmodel::FIELD_SUBJECT_KEY_ID, "subjectKeyId",
          ms.subjectKeyIdLength == ls.subjectKeyIdLength && !std::memcmp(ms.subjectKeyId, ls.subjectKeyId, 21),
          num(ls.subjectKeyIdLength) + ":" + hexOf(ls.subjectKeyId, 21),
          num(ms.subjectKeyIdLength) + ":" + hexOf(ms.subjectKeyId, 21));
    field(extmodel::FIELD_VENDOR, "vendorNumber", ms.vendorNumber == ls.vendorNumber, num(ls.vendorNumber),
          num(ms.vendorNumber));
    // The message carries only the two lengths, as the value can be long; equal lengths in a
    // report mean that the octets differ.
    field(extmodel::FIELD_OTHER_NAME, "otherNameValue",
          ms.otherNameValueLength == ls.otherNameValueLength && !std::memcmp(ms.otherNameValue, ls.otherNameValue, 256),
          num(ls.otherNameValueLength), num(ms.otherNameValueLength));
    // After a failure the position has to be the one passed in, 7, whatever was stored before.
    // After success it is 7 plus what the model used, for example 19 for 12 octets; positionOpen
    // lifts the check only in that case.
    const int64_t expectedPosition = l.code == 0 ? POOL_START + m.poolUsed : POOL_START;
    if ((l.code != 0 || !m.positionOpen) && l.position != expectedPosition)
        d << "pool position " << l.position << ", model " << expectedPosition << "\n";
    return d.str();
}

// ---- The library, through GetCertInfo ----------------------------------------

const int EXTENSION_ITEMS[] = {43,  45,  52,  53,  54,  55,  57,  58,  59,  60,  69,  70,  71,  72,  74,  77,
                               78,  79,  81,  82,  83,  84,  85,  100, 101, 102, 103, 104, 105, 106, 107, 108,
                               109, 110, 111, 112, 113, 114, 131, 132, 141, 142, 143, 144, 145, 230, 231};

struct Answer {
    // length goes in as the buffer's capacity and comes out as the length reported by the query.
    int32_t code, integer, length;
    Bytes buffer;
};

// The starting values make untouched outputs visible: the integer stays 5A5A where the query does
// not write it, and CC remains in any part of the buffer that was not cleared. Passing 0 as
// options asks for the same item without the UTF-8 switch.
Answer ask(const fixture::ExactBlock& cert, int item, int32_t capacity, uint32_t options = SELECTOR_UTF8) {
    Answer a{0, 0x5A5A, capacity, Bytes(static_cast<size_t>(capacity), 0xCC)};
    a.code = GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), static_cast<uint32_t>(item) | options,
                         &a.integer, &a.length, a.buffer.data());
    return a;
}

// What GetCertInfo answers for item `item` whose value is `value` (absent
// when empty), with integer `integer`.
std::string expectAnswer(const Answer& a, int item, const Bytes& value, int32_t integer) {
    // The whole buffer is compared: the value first, then zeros to the end, which also proves that
    // the CC filling is gone. The value must not be longer than the buffer, because the copy below
    // has no limit of its own.
    Bytes want(a.buffer.size(), 0);
    std::copy(value.begin(), value.end(), want.begin());
    if (a.code == 0 && a.integer == integer && a.length == static_cast<int32_t>(value.size()) && a.buffer == want)
        return "";
    std::ostringstream d;
    d << "item " << item << ": code " << a.code << " integer " << a.integer << " length " << a.length << " "
      << fixture::toHex(Bytes(a.buffer.begin(), a.buffer.begin() + std::min<size_t>(a.buffer.size(), 40)))
      << ", model integer " << integer << " " << fixture::toHex(value) << "\n";
    return d.str();
}

// An answer that must be `code` with the buffer holding `value` (and zeros
// after it), the length `length` and the integer `integer`.
std::string expectExactly(const Answer& a, int item, int32_t code, const Bytes& value, int32_t length,
                          int32_t integer) {
    Bytes want(a.buffer.size(), 0);
    // Unlike expectAnswer, this copies no more than the buffer holds, so a capacity below the
    // value's size can be described. An empty value means that the buffer has to be all zeros, as
    // expected after the "does not fit" code.
    std::copy(value.begin(), value.begin() + static_cast<long>(std::min(value.size(), want.size())), want.begin());
    if (a.code == code && a.integer == integer && a.length == length && a.buffer == want) return "";
    std::ostringstream d;
    d << "item " << item << " capacity " << a.buffer.size() << ": code " << a.code << " integer " << a.integer
      << " length " << a.length << ", model code " << code << " integer " << integer << " length " << length << "\n";
    return d.str();
}

// The text the query gives for a slot's value, with or without the UTF-8
// switch, where it does not depend on the code page: raw octets, and
// UTF8String, T61String and BMPString values of ASCII characters. False
// where it does depend on it.
bool plainText(const extmodel::Slot& s, bool utf8, Bytes* text) {
    // Zero is not counted as plain, so a value with an embedded NUL is left to neither text
    // comparison for BMPString, nor to the one without the UTF-8 switch for tags 12 and 20.
    auto ascii = [](uint8_t c) { return c >= 0x01 && c < 0x80; };
    if (s.tag == 30) {
        if (s.value.size() % 2) return false;
        // The caller passes the same buffer to two calls, so old text has to go first. A false
        // return further down can leave a partial text behind, which is why the result counts only
        // after true.
        text->clear();
        for (size_t i = 0; i < s.value.size(); i += 2) {
            // BMPString is big-endian with two octets a character, so ASCII text has 00 in each
            // first octet: 00 42 00 6D becomes "Bm".
            if (s.value[i] != 0 || !ascii(s.value[i + 1])) return false;
            text->push_back(s.value[i + 1]);
        }
        return true;
    }
    // Only UTF8String (12) and T61String (20) are subject to the ASCII condition, and only without
    // the switch. For other tags, and with the switch, the expected text is the raw octets.
    if (!utf8 && (s.tag == 12 || s.tag == 20) && !std::all_of(s.value.begin(), s.value.end(), ascii)) return false;
    *text = s.value;
    return true;
}

// The query's answers against the model's results for the list in `cert`.
// `subjectEmailFree`: the subject has no emailAddress and fewer than eleven
// organizational units, so items 33, 43, 230 and 231 come from the
// extensions alone.
std::string queryDifferences(const Bytes& certOctets, size_t namesSize, const extmodel::Result& m,
                             bool subjectEmailFree, bool capacities = false) {
    fixture::ExactBlock cert(certOctets);
    // Larger than the certificate, so that the capacity does not shape the ordinary answers; the
    // exact limits are tested separately when capacities is set.
    const int32_t capacity = static_cast<int32_t>(certOctets.size()) + 600;
    std::ostringstream d;
    // The version does not come from the extension list, so this one call shows whether the
    // certificate as a whole was accepted. A malformed list is expected to fail even this item,
    // with the decoder's code combined with the extensions stage.
    const Answer first = ask(cert, ITEM_VERSION, capacity);
    if (m.code == CERTPICK_ERR_MALFORMED) {
        const int32_t passedOn = certpick::inStage(CERTPICK_STAGE_EXTENSIONS, m.code);
        if (first.code != passedOn) d << "code " << first.code << ", model " << passedOn << "\n";
        return d.str();
    }
    // CERTPICK_ERR_MALFORMED is the only model result that is expected to make the query fail; for
    // all others the certificate must be readable.
    if (first.code != 0) return "code " + std::to_string(first.code) + ", model 0\n";
    // The pool is as large as the certificate: values that might not fit
    // behind the names are the query's own concern.
    const int64_t room = static_cast<int64_t>(certOctets.size()) - static_cast<int64_t>(namesSize);
    // Example: a certificate of 1000 octets with 150 of names leaves 850, and a list needing more
    // has its text items skipped. When the model leaves the position open, the length of the DNS
    // names is added to poolUsed. The summary items below are still checked.
    const bool poolTight = m.poolUsed + (m.positionOpen ? m.slots[ITEM_SAN_DNS_NAMES].length : 0) > room;
    for (int item : EXTENSION_ITEMS) {
        const extmodel::Slot& s = m.slots[item];
        if (m.excludedSlots.count(item) || poolTight) continue;
        // If the slot is empty and the subject may supply the item, the model of the extensions
        // cannot tell the answer. A value present in the slot is compared all the same.
        if ((item == 43 || item == 230 || item == 231) && !subjectEmailFree && s.length <= 0) continue;
        Bytes shown;
        // An absent slot leaves shown empty, so the query has to succeed with length 0 and a
        // cleared buffer. A present one is asked without the switch only where the text does not
        // depend on the code page.
        if (s.length <= 0 || plainText(s, false, &shown))
            d << expectAnswer(ask(cert, item, capacity, 0), item, shown, 0);
        if (s.length > 0 && !plainText(s, true, &shown)) continue;
        d << expectAnswer(ask(cert, item, capacity), item, shown, 0);
        // BMPString is left out because the text has a different length from the slot: 8 octets
        // become 4 ASCII characters, so s.length is not the limit.
        if (capacities && s.length > 0 && s.tag != 30) {
            // A value fits only when the capacity also has room for its zero.
            d << expectExactly(ask(cert, item, s.length), item, 2, Bytes{}, s.length, 0);
            // One octet more is enough. For "host", capacity 4 gives code 2 with the needed length
            // 4, and capacity 5 gives the text.
            d << expectAnswer(ask(cert, item, s.length + 1), item, s.value, 0);
        }
        // With no e-mail address in the subject, item 33 has to repeat the value of item 43, or be
        // empty together with it.
        if (item == 43 && subjectEmailFree)
            d << expectAnswer(ask(cert, ITEM_SUBJECT_EMAIL, capacity), 33, s.length > 0 ? s.value : Bytes{}, 0);
    }
    const extmodel::Summary& ms = m.summary;
    // These items answer through the integer alone, so the expected octets are empty and the
    // length is 0.
    auto scalar = [&](extmodel::Field f, int item, int32_t value) {
        if (!m.excludedFields[f]) d << expectAnswer(ask(cert, item, capacity), item, Bytes{}, value);
    };
    scalar(extmodel::FIELD_KEY_USAGE, ITEM_KEY_USAGE, ms.keyUsage);
    scalar(extmodel::FIELD_VENDOR, ITEM_VENDOR_NUMBER, ms.vendorNumber);
    scalar(extmodel::FIELD_CA, ITEM_BASIC_CONSTRAINTS_CA, ms.basicConstraintsCA);
    scalar(extmodel::FIELD_NETSCAPE, ITEM_NETSCAPE_CERT_TYPE, ms.netscapeCertType);
    // The octet items leave the integer alone, hence the expected 5A5A, the value that ask put
    // there. Where shown is false the answer must be an empty success, not an error.
    auto octets = [&](extmodel::Field f, int item, const uint8_t* p, int32_t n, bool shown) {
        if (m.excludedFields[f]) return;
        d << expectAnswer(ask(cert, item, capacity), item, shown ? Bytes(p, p + n) : Bytes{}, 0x5A5A);
        // Octets that fill the buffer exactly are reported with length 0.
        if (capacities && shown) d << expectExactly(ask(cert, item, n), item, 0, Bytes(p, p + n), 0, 0x5A5A);
    };
    // Key identifiers are expected only at 1 to 20 octets. For any other recorded length the query
    // has to answer with nothing, although the summary itself is still compared in full by
    // differences.
    octets(extmodel::FIELD_AUTHORITY_KEY_ID, ITEM_AUTHORITY_KEY_ID, ms.authorityKeyId, ms.authorityKeyIdLength,
           ms.authorityKeyIdLength >= 1 && ms.authorityKeyIdLength <= 20);
    octets(extmodel::FIELD_SUBJECT_KEY_ID, ITEM_SUBJECT_KEY_ID, ms.subjectKeyId, ms.subjectKeyIdLength,
           ms.subjectKeyIdLength >= 1 && ms.subjectKeyIdLength <= 20);
    octets(extmodel::FIELD_OTHER_NAME, ITEM_OTHER_NAME_VALUE, ms.otherNameValue, ms.otherNameValueLength,
           ms.otherNameValueLength != 0);
    return d.str();
}

// ---- The runs ------------------------------------------------------------------

struct Tally {
    std::vector<std::string> failures;
    size_t compared = 0, incomparable = 0;
    // An empty diff means agreement and is dropped. The first 12 failures keep input and details;
    // later ones keep only their name, which limits memory when thousands of mutations fail for
    // one cause.
    void note(const std::string& what, const Bytes& input, const std::string& diff) {
        if (diff.empty()) return;
        std::string shown = fixture::toHex(input);
        if (shown.size() > 240) shown = shown.substr(0, 240) + "...";
        if (failures.size() < 12) failures.push_back(what + "\n  input " + shown + "\n  " + diff);
        else failures.push_back(what);
    }
    std::string report() const {
        // With 40 failures this prints 12 entries and then "40 differing inputs", so the total is
        // not hidden by the cut.
        std::string all;
        for (size_t i = 0; i < failures.size() && i < 12; ++i) all += failures[i] + "\n";
        return all + std::to_string(failures.size()) + " differing inputs";
    }
};

// Decodes the input twice, from the default summary and from an all-zero one, because fields that
// the list does not set keep their initial values. Both sides must get the same start, or
// untouched fields would differ.
void compareDirect(Tally& t, const std::string& what, const Bytes& content) {
    for (bool zero : {false, true}) {
        const extmodel::Result m = extmodel::decode(content, zero ? extmodel::zeroSummary() : extmodel::Summary{});
        const LibraryRun l = runLibrary(content, zero);
        // Where the model had to read beyond its input there is no defined result to compare. The
        // library has run by this point, so the input was still exercised. The return also drops
        // the second start state.
        if (m.outside) {
            ++t.incomparable;
            return;
        }
        // Counts decodings, while incomparable counts inputs: an input within bounds adds 2 here,
        // one that leaves them in the first round adds 1 there. Keep this in mind when reading the
        // final ratio check.
        ++t.compared;
        t.note(what + (zero ? " (zeroed summary)" : ""), content, differences(m, l));
    }
}

TEST(ExtensionModel, BuiltListsAndTheirMutationsAgreeWithTheModel) {
    Tally t;
    for (const ExtCase& c : builtCases()) {
        compareDirect(t, c.name, c.content);
        size_t i = 0;
        for (const Bytes& mutated : mutations(c.content, true)) compareDirect(t, c.name + " mutation " + std::to_string(i++), mutated);
        // Seeded with the list's size, so a run is repeatable and the inputs change only when the
        // case does. i runs on from the mutations, which keeps the names within a case unique.
        for (const Bytes& mutated : scrambles(c.content, 300, static_cast<uint32_t>(c.content.size())))
            compareDirect(t, c.name + " mutation " + std::to_string(i++), mutated);
    }
    EXPECT_TRUE(t.failures.empty()) << t.report();
    // Guards against a run that passes because hardly anything was compared.
    EXPECT_GT(t.compared, t.incomparable) << "the model should stay inside most inputs";
}

TEST(ExtensionModel, BundleListsAndTheirMutationsAgreeWithTheModel) {
    const std::vector<Bytes> certs = fixture::caBundleCertificates();
    // Without a bundle the test is reported as skipped instead of passing with nothing compared.
    if (certs.empty()) GTEST_SKIP() << "no CA bundle at " << CERTPICK_CA_BUNDLE;
    Tally t;
    for (size_t k = 0; k < certs.size(); ++k) {
        const CertParts parts = split(certs[k]);
        // k still counts the certificates skipped here, so the number in a failure name is the
        // position in the bundle. It also seeds the scrambles.
        if (!parts.ok) continue;
        const std::string name = "bundle certificate " + std::to_string(k);
        compareDirect(t, name, parts.extensions);
        size_t i = 0;
        for (const Bytes& mutated : mutations(parts.extensions, false))
            compareDirect(t, name + " mutation " + std::to_string(i++), mutated);
        for (const Bytes& mutated : scrambles(parts.extensions, 60, static_cast<uint32_t>(k)))
            compareDirect(t, name + " mutation " + std::to_string(i++), mutated);
    }
    EXPECT_TRUE(t.failures.empty()) << t.report();
}

TEST(ExtensionModel, QueryAnswersAgreeWithTheModel) {
    Tally t;
    // Compares one certificate with the model of its list. The content passed must be the very
    // list inside cert, since the model sees only the content and the query only the certificate.
    auto one = [&](const std::string& what, const Bytes& cert, size_t namesSize, const Bytes& content, bool free,
                   bool capacities) {
        const extmodel::Result m = extmodel::decode(content, extmodel::Summary{});
        if (m.outside) return;
        ++t.compared;
        t.note(what, content, queryDifferences(cert, namesSize, m, free, capacities));
    };
    fixture::CertFields fields;
    // Computed once, as the loop below changes only the extensions and leaves both names as they
    // are.
    const size_t namesSize = fields.issuer.size() + fields.subject.size();
    for (const ExtCase& c : builtCases()) {
        fields.extensions = {c.content};
        one(c.name, fixture::certificate(fields), namesSize, c.content, true, true);
        size_t i = 0;
        for (const Bytes& mutated : mutations(c.content, true)) {
            // Building and querying a certificate for each mutation costs far more than a direct
            // decoding, so every 17th is used. i has already been advanced, hence i - 1 in the
            // name; the numbers match those in the direct test, so mutation 34 of a case is the
            // same input in both.
            if (i++ % 17) continue;
            fields.extensions = {mutated};
            one(c.name + " mutation " + std::to_string(i - 1), fixture::certificate(fields), namesSize, mutated, true, false);
        }
    }
    // The subject's emailAddress and the alternative name's rfc822Name stand
    // in for each other.
    fixture::CertFields withEmail;
    withEmail.subject = fixture::name({fixture::rdn("2.5.4.3", printable("S")),
                                       fixture::rdn("1.2.840.113549.1.9.1", ia5("subject@x"))});
    // This list has a DNS name but no rfc822Name, so item 43 has no value of its own and the
    // subject's address has to appear.
    withEmail.extensions = {ext(SAN, seq({tlv(0x82, text("only.dns"))}))};
    Answer a = ask(fixture::ExactBlock(fixture::certificate(withEmail)), ITEM_SAN_EMAIL, 100);
    t.note("subject email stands in for the rfc822Name", withEmail.extensions[0],
           expectAnswer(a, ITEM_SAN_EMAIL, text("subject@x"), 0));
    withEmail.extensions = {ext(SAN, seq({tlv(0x81, text("alt@x"))}))};
    {
        fixture::ExactBlock both(fixture::certificate(withEmail));
        t.note("both e-mail items present keep their own values", withEmail.extensions[0],
               expectAnswer(ask(both, ITEM_SAN_EMAIL, 100), ITEM_SAN_EMAIL, text("alt@x"), 0) +
                   expectAnswer(ask(both, ITEM_SUBJECT_EMAIL, 100), ITEM_SUBJECT_EMAIL, text("subject@x"), 0));
    }
    // Items 230 and 231 are also the eleventh and twelfth subject units: the
    // composite extension, decoded after the subject, replaces them.
    fixture::CertFields units;
    {
        // The name is joined by hand from a loop of twelve units, "unit0" to "unit11". Counting
        // from zero, the eleventh and twelfth are "unit10" and "unit11".
        Bytes rdns;
        for (int k = 0; k < 12; ++k)
            rdns = cat({rdns, fixture::rdn("2.5.4.11", printable("unit" + std::to_string(k)))});
        units.subject = tlv(0x30, rdns);
    }
    // The baseline: without the composite extension both items must give the subject's units.
    // Otherwise the check after it could not show that anything was replaced.
    fixture::ExactBlock plain(fixture::certificate(units));
    t.note("the eleventh and twelfth units without the composite", units.subject,
           expectAnswer(ask(plain, ITEM_SUBJECT_ORG_UNIT_LIST + 10, 100), ITEM_SUBJECT_ORG_UNIT_LIST + 10, text("unit10"), 0) +
               expectAnswer(ask(plain, ITEM_SUBJECT_ORG_UNIT_LIST + 11, 100), ITEM_SUBJECT_ORG_UNIT_LIST + 11, text("unit11"), 0));
    // The outer tag A1 supplies the digit "1" and the inner string the value, which together give
    // "1ABCDE". Twelve units are still in the subject, so the old texts must be gone from both
    // items.
    units.extensions = {ext("1.2.156.10260.4.1.1", tlv(0xA1, {printable("ABCDE")}))};
    fixture::ExactBlock replaced(fixture::certificate(units));
    t.note("the composite replaces the eleventh and twelfth units", units.extensions[0],
           expectAnswer(ask(replaced, ITEM_EXT_10260_1_DIGIT, 100), ITEM_EXT_10260_1_DIGIT, text("1"), 0) +
               expectAnswer(ask(replaced, ITEM_EXT_10260_1_VALUE, 100), ITEM_EXT_10260_1_VALUE, text("ABCDE"), 0) +
               expectAnswer(ask(replaced, ITEM_EXT_10260_1, 100), ITEM_EXT_10260_1, text("1ABCDE"), 0));
    // With no bundle the loop has no rounds, and the built cases above still count.
    for (const Bytes& cert : fixture::caBundleCertificates()) {
        const CertParts parts = split(cert);
        if (!parts.ok) continue;
        // Real subjects may hold an e-mail address or many units, so subjectEmailFree is false.
        // The untouched certificate is queried as it is, with the capacity limits included.
        one("bundle certificate", cert, parts.namesSize, parts.extensions, false, true);
        size_t i = 0;
        for (const Bytes& mutated : mutations(parts.extensions, false)) {
            if (i++ % 97) continue;
            // assemble changes only the list and its enclosing lengths, so the size of the names
            // found by split still holds. Every 97th mutation is taken to keep the run short.
            one("bundle certificate mutation", assemble(parts, mutated), parts.namesSize, mutated, false, false);
        }
    }
    EXPECT_TRUE(t.failures.empty()) << t.report();
}

}  // namespace
