// The inspector's readers of extension values (extended key usage, basic
// constraints, policies, name constraints, information access, the SCT
// list, alternative names): a table of values built from bytes, well formed
// and not; every prefix of the well-formed ones in a block of its own size;
// the text forms of addresses and times against the C library's; and the
// readings of the CA bundle and the fixture certificates against OpenSSL's.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <openssl/ct.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <dirent.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "data_files.h"
#include "der_builder.h"
#include "facts.h"
#include "oid_names.h"
#include "../oracle/asn1_text.h"

namespace {

using fixture::Bytes;
using fixture::cat;
using fixture::hex;
using fixture::ia5;
using fixture::integer;
using fixture::octetString;
using fixture::oid;
using fixture::seq;
using fixture::tlv;
using inspect::ExtensionReading;
using inspect::View;

// The dotted text picks the reader: readingOf stores it in the extension's oid, the prefix test
// runs all seven over each prefix, and the comparison with OpenSSL counts under the same text, so
// that compared[BASIC] finds its entry.
const char* const EKU = "2.5.29.37";
const char* const BASIC = "2.5.29.19";
const char* const POLICIES = "2.5.29.32";
const char* const CONSTRAINTS = "2.5.29.30";
const char* const AIA = "1.3.6.1.5.5.7.1.1";
const char* const SCTS = "1.3.6.1.4.1.11129.2.4.2";
const char* const SAN = "2.5.29.17";

// Builds an extension from just an identifier and a value and hands it to the reader. The
// reading's parts are Views, a pointer and a size, so the octets behind `value` have to stay alive
// for as long as the returned reading is used.
ExtensionReading readingOf(const char* extension, View value) {
    inspect::Extension x;
    x.oid = extension;
    x.value = value;
    ExtensionReading r;
    inspect::readExtensionValue(x, &r);
    return r;
}

std::string nameText(const inspect::GeneralName& n, bool range) {
    return std::string(inspect::generalNameForm(n.tag)) + " " +
           (range ? inspect::subtreeBaseText(n) : inspect::generalNameText(n));
}

// One line that says all a reading found, in the facts' own text forms.
std::string summary(const ExtensionReading& r) {
    std::string s;
    // The separator goes in front of a part, and only once something has been written, so a
    // summary neither starts nor ends with "; ".
    auto add = [&](const std::string& part) { s += (s.empty() ? "" : "; ") + part; };
    // A purpose with a known name gives "serverAuth (1.3.6.1.5.5.7.3.1)", one without gives its
    // bare identifier, such as 1.2.3.4.
    for (const View& p : r.purposes) add(inspect::namedOidText(inspect::keyPurposeName, inspect::dottedOid(p)));
    // The kind has to be checked here, unlike for the lists below, which add nothing when empty:
    // `basic` always has a value to print, so without the check the summary of every other
    // extension would contain "not CA".
    if (r.kind == ExtensionReading::BASIC_CONSTRAINTS)
        add(std::string(r.basic.ca ? "CA" : "not CA") +
            (r.basic.hasPathLen ? " pathLen " + std::to_string(r.basic.pathLen) : ""));
    for (const inspect::Policy& p : r.policies) {
        add(inspect::dottedOid(p.id));
        // Qualifiers follow their policy in the order read. CPS and OTHER are complete after their
        // one line; the `continue` then keeps them away from the notice text, which needs fields
        // of USER_NOTICE alone.
        for (const inspect::PolicyQualifier& q : p.qualifiers) {
            if (q.kind == inspect::PolicyQualifier::CPS) add("CPS " + inspect::escapedText(q.uri));
            if (q.kind == inspect::PolicyQualifier::OTHER) add("other " + inspect::dottedOid(q.id));
            if (q.kind != inspect::PolicyQualifier::USER_NOTICE) continue;
            std::string notice = "notice";
            // Both parts of a notice are optional and each has its own flag. With neither, the
            // word "notice" stands alone, which still tells an empty notice from a policy without
            // qualifiers.
            if (q.hasReference) {
                notice += " " + inspect::utf8Of(q.organizationTag, q.organization);
                // The numbers are Views of INTEGER content, written in decimal: the octets 00 80
                // give " #128".
                for (const View& n : q.noticeNumbers) notice += " #" + inspect::integerText(n);
            }
            if (q.hasText) notice += " \"" + inspect::utf8Of(q.textTag, q.text) + "\"";
            add(notice);
        }
    }
    // A minimum of 0 is left out, so an absent one and a written zero look the same here. The
    // maximum has a flag of its own because 0 would be a possible limit, different from no limit.
    for (const inspect::Subtree& t : r.constraints.permitted)
        add("permitted " + nameText(t.base, true) + (t.minimum ? " min " + std::to_string(t.minimum) : "") +
            (t.hasMaximum ? " max " + std::to_string(t.maximum) : ""));
    for (const inspect::Subtree& t : r.constraints.excluded) add("excluded " + nameText(t.base, true));
    // The access method is already dotted text in the reading, while policy and purpose
    // identifiers are still encoded octets that go through dottedOid first.
    for (const inspect::AccessDescription& a : r.access)
        add(inspect::oidLabel(inspect::accessMethodName(a.method), a.method) + " " + nameText(a.location, false));
    for (const inspect::Sct& t : r.scts) {
        // The version octet counts from zero, so 0 is v1 and the text adds one: an SCT starting
        // with 0x01 gives "SCT version 2". The layout of the rest is known for v1 only, hence the
        // `continue`.
        if (t.version != 0) {
            add("SCT version " + std::to_string(t.version + 1));
            continue;
        }
        // Eight base64 characters stand for the first six octets of the log's identifier, enough
        // to tell the test logs apart: 0x11 repeated gives ERERERER. The final pair is the
        // signature's size and the extensions' size, so "2+0" means two signature octets and no
        // extensions.
        add("SCT " + inspect::base64Text(t.logId).substr(0, 8) + " " + inspect::unixMillisText(t.timestamp) + " " +
            inspect::sctHashName(t.hashAlgorithm) + "/" + inspect::sctSignatureName(t.signatureAlgorithm) + " " +
            std::to_string(t.signature.size) + "+" + std::to_string(t.extensions.size));
    }
    for (const inspect::GeneralName& n : r.names) add(nameText(n, false));
    return s;
}

// TLS-encoded SCT parts.
Bytes u16(size_t n) { return {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }
// Puts the two-octet big-endian length of TLS in front of the content, so AA BB becomes 00 02 AA
// BB. u16 keeps the low 16 bits only, so the content may have at most 65535 octets.
Bytes opaque16(const Bytes& b) { return cat({u16(b.size()), b}); }
// Lays out a v1 SCT in its wire order: version 0, a log identifier of 32 equal octets, the time,
// the extensions with their length, the two algorithm octets, and the signature with its length.
// With no extensions and no signature that makes 47 octets.
Bytes sctV1(uint8_t logOctet, uint64_t ms, const Bytes& extensions, uint8_t hash, uint8_t signature,
            const Bytes& sig) {
    Bytes time;
    // Writes the eight octets of the time, the most significant first. The counter has to be
    // signed, since the loop ends when it drops from 0 to -8.
    for (int shift = 56; shift >= 0; shift -= 8) time.push_back(static_cast<uint8_t>(ms >> shift));
    return cat({{0x00}, fixture::repeat(logOctet, 32), time, opaque16(extensions), {hash, signature}, opaque16(sig)});
}
// Wraps three times: each SCT in its own length, all of them in the list's length, and that in an
// OCTET STRING. A single SCT of 49 octets thus gives an item of 51, a list of 53 and a value of 55
// octets. Cases with wrong lengths are put together by hand from opaque16 and u16 instead.
Bytes sctList(std::initializer_list<Bytes> scts) {
    Bytes items;
    for (const Bytes& s : scts) items = cat({items, opaque16(s)});
    return octetString(opaque16(items));
}

// A subtree of only a base, which reads as minimum 0 and no maximum. The cases that test those two
// bounds build their SEQUENCE themselves.
Bytes generalSubtree(const Bytes& base) { return seq({base}); }
// `octets` is the address followed by its mask, eight octets in hexadecimal. The tag 0x87 is the
// context tag 7 of an iPAddress.
Bytes ipv4Range(const std::string& octets) { return tlv(0x87, hex(octets)); }

// The smallest policy qualifier with a URI; as a whole SEQUENCE it can stand alone in a qualifier
// list or next to NOTICE.
const Bytes CPS_URI = seq({oid("1.3.6.1.5.5.7.2.1"), ia5("http://cps.example/")});
// Mixes string types on purpose of coverage: the organization is a UTF8String (0x0C) and the text
// a BMPString, so both conversions of the reader run. The number 128 needs the leading zero octet,
// since 80 alone would be a negative INTEGER.
const Bytes NOTICE = seq({oid("1.3.6.1.5.5.7.2.2"),
                          seq({seq({tlv(0x0C, fixture::text("Org")), seq({integer({0x01}), integer({0x00, 0x80})})}),
                               fixture::bmp(u"Notice")})});
// 49 octets: the 47 of an SCT without extensions or signature, and a signature of two. The time
// reads 2019-03-12T23:11:02.123Z and the pair 4, 3 reads sha256/ecdsa. The malformed list cases
// are made from this value by cutting, lengthening or mislabelling it.
const Bytes ONE_SCT = sctV1(0x11, 1552432262123, {}, 4, 3, {0x30, 0x00});

// One row of the table: which reader gets which octets, whether it must take them, and what it
// must then have found. In rows with `read` false the summary stays empty and is not compared.
struct ReaderCase {
    const char* name;
    const char* extension;
    Bytes value;
    bool read;
    std::string summary;  // of a value that is read
};

// Builds the whole table anew for each caller. Rows that must be refused mostly sit next to a
// similar row that is read, which shows the one detail that decides: as a pathLen, 00 FF is 255
// and read, while FF is -1 and refused. Likewise the mask FF FF FF C0 has 26 leading ones and
// gives /26, but FF 00 FF 00 has a gap and is written out as 255.0.255.0.
std::vector<ReaderCase> readerCases() {
    return {
        {"purposes with and without a name", EKU,
         seq({oid("1.3.6.1.5.5.7.3.1"), oid("1.3.6.1.4.1.311.10.3.3"), oid("1.2.3.4")}), true,
         "serverAuth (1.3.6.1.5.5.7.3.1); msSGC (1.3.6.1.4.1.311.10.3.3); 1.2.3.4"},
        {"purposes: an empty list", EKU, seq({}), false, ""},
        {"purposes: an element that is not an OID", EKU, seq({oid("1.3.6.1.5.5.7.3.1"), integer({0x01})}), false, ""},
        {"purposes: an OID whose last arc does not end", EKU, seq({tlv(0x06, hex("2B 06 81"))}), false, ""},
        {"purposes: an arc beyond 64 bits", EKU, seq({tlv(0x06, hex("2B FF FF FF FF FF FF FF FF FF 7F"))}), false, ""},
        {"purposes: octets after the list", EKU, cat({seq({oid("1.3.6.1.5.5.7.3.1")}), {0x00}}), false, ""},
        {"purposes: the list claims more than remains", EKU, hex("30 09 06 08 2B 06 01 05 05 07 03"), false, ""},
        {"purposes: not a SEQUENCE", EKU, tlv(0x31, {oid("1.3.6.1.5.5.7.3.1")}), false, ""},

        {"basic constraints: empty, not a CA", BASIC, seq({}), true, "not CA"},
        {"basic constraints: a CA with pathLen 3", BASIC, seq({hex("01 01 FF"), integer({0x03})}), true,
         "CA pathLen 3"},
        {"basic constraints: pathLen with a leading zero octet", BASIC, seq({hex("01 01 FF"), integer({0x00, 0xFF})}),
         true, "CA pathLen 255"},
        {"basic constraints: pathLen of 2^64 - 1", BASIC, seq({integer(hex("00 FF FF FF FF FF FF FF FF"))}), true,
         "not CA pathLen 18446744073709551615"},
        {"basic constraints: a negative pathLen", BASIC, seq({hex("01 01 FF"), integer({0xFF})}), false, ""},
        {"basic constraints: pathLen beyond 64 bits", BASIC, seq({integer(hex("01 00 00 00 00 00 00 00 00"))}), false,
         ""},
        {"basic constraints: a BOOLEAN of two octets", BASIC, seq({hex("01 02 FF FF")}), false, ""},
        {"basic constraints: pathLen before cA", BASIC, seq({integer({0x01}), hex("01 01 FF")}), false, ""},
        {"basic constraints: an empty INTEGER", BASIC, seq({hex("01 01 FF"), hex("02 00")}), false, ""},

        {"policies: CPS and user notice, then a bare policy", POLICIES,
         seq({seq({oid("1.3.6.1.4.1.99999.1"), seq({CPS_URI, NOTICE})}), seq({oid("2.5.29.32.0")})}), true,
         "1.3.6.1.4.1.99999.1; CPS http://cps.example/; notice Org #1 #128 \"Notice\"; 2.5.29.32.0"},
        {"policies: a qualifier of another kind is kept", POLICIES,
         seq({seq({oid("1.2.3"), seq({seq({oid("1.2.3.4"), integer({0x05})})})})}), true, "1.2.3; other 1.2.3.4"},
        {"policies: a user notice with neither part", POLICIES,
         seq({seq({oid("1.2.3"), seq({seq({oid("1.3.6.1.5.5.7.2.2"), seq({})})})})}), true, "1.2.3; notice"},
        {"policies: an empty list", POLICIES, seq({}), false, ""},
        {"policies: an empty qualifier list", POLICIES, seq({seq({oid("1.2.3"), seq({})})}), false, ""},
        {"policies: a CPS that is not an IA5String", POLICIES,
         seq({seq({oid("1.2.3"), seq({seq({oid("1.3.6.1.5.5.7.2.1"), fixture::utf8("http://x/")})})})}), false, ""},
        {"policies: notice text as a PrintableString", POLICIES,
         seq({seq({oid("1.2.3"), seq({seq({oid("1.3.6.1.5.5.7.2.2"), seq({fixture::printable("x")})})})})}), false,
         ""},
        {"policies: a notice number that is not an INTEGER", POLICIES,
         seq({seq({oid("1.2.3"),
                   seq({seq({oid("1.3.6.1.5.5.7.2.2"), seq({seq({ia5("Org"), seq({ia5("1")})})})})})})}),
         false, ""},
        {"policies: octets after the qualifiers", POLICIES,
         seq({seq({oid("1.2.3"), seq({CPS_URI}), integer({0x01})})}), false, ""},
        {"policies: a qualifier without its value", POLICIES,
         seq({seq({oid("1.2.3"), seq({seq({oid("1.3.6.1.5.5.7.2.1")})})})}), false, ""},

        {"name constraints: every range form", CONSTRAINTS,
         seq({tlv(0xA0, {generalSubtree(tlv(0x82, fixture::text("example.com"))),
                         generalSubtree(ipv4Range("0A 00 00 00 FF 00 00 00")),
                         generalSubtree(ipv4Range("C0 00 02 80 FF FF FF C0")),
                         generalSubtree(ipv4Range("0A 00 00 00 FF 00 FF 00")),
                         generalSubtree(tlv(0x87, hex("20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 00"
                                                      "FF FF FF FF 00 00 00 00 00 00 00 00 00 00 00 00"))),
                         seq({tlv(0x81, fixture::text(".example.org")), tlv(0x80, {0x01}), tlv(0x81, {0x04})})}),
              tlv(0xA1, {generalSubtree(ipv4Range("00 00 00 00 00 00 00 00"))})}),
         true,
         "permitted dNSName example.com; permitted iPAddress 10.0.0.0/8; permitted iPAddress 192.0.2.128/26; "
         "permitted iPAddress 10.0.0.0/255.0.255.0; permitted iPAddress 2001:db8::/32; "
         "permitted rfc822Name .example.org min 1 max 4; excluded iPAddress 0.0.0.0/0"},
        {"name constraints: a range of another length in hexadecimal", CONSTRAINTS,
         seq({tlv(0xA1, {generalSubtree(tlv(0x87, hex("0A 00 00")))})}), true, "excluded iPAddress 0A0000"},
        {"name constraints: neither list", CONSTRAINTS, seq({}), false, ""},
        {"name constraints: an empty list of subtrees", CONSTRAINTS, seq({tlv(0xA0, Bytes{})}), false, ""},
        {"name constraints: excluded before permitted", CONSTRAINTS,
         seq({tlv(0xA1, {generalSubtree(ipv4Range("00 00 00 00 00 00 00 00"))}),
              tlv(0xA0, {generalSubtree(ipv4Range("00 00 00 00 00 00 00 00"))})}),
         false, ""},
        {"name constraints: maximum before minimum", CONSTRAINTS,
         seq({tlv(0xA0, {seq({tlv(0x82, fixture::text("a")), tlv(0x81, {0x04}), tlv(0x80, {0x01})})})}), false, ""},
        {"name constraints: a negative minimum", CONSTRAINTS,
         seq({tlv(0xA0, {seq({tlv(0x82, fixture::text("a")), tlv(0x80, {0xFF})})})}), false, ""},
        {"name constraints: a subtree without a base", CONSTRAINTS, seq({tlv(0xA0, {seq({})})}), false, ""},
        {"name constraints: an otherName base without its value", CONSTRAINTS,
         seq({tlv(0xA0, {generalSubtree(tlv(0xA0, {oid("1.2.3")}))})}), false, ""},

        {"information access: OCSP and caIssuers", AIA,
         seq({seq({oid("1.3.6.1.5.5.7.48.1"), tlv(0x86, fixture::text("http://ocsp.example/"))}),
              seq({oid("1.3.6.1.5.5.7.48.2"), tlv(0x86, fixture::text("http://ca.example/ca.crt"))})}),
         true,
         "OCSP uniformResourceIdentifier http://ocsp.example/; caIssuers uniformResourceIdentifier "
         "http://ca.example/ca.crt"},
        {"information access: a location of two names", AIA,
         seq({seq({oid("1.3.6.1.5.5.7.48.1"), tlv(0x86, fixture::text("a")), tlv(0x86, fixture::text("b"))})}), false,
         ""},
        {"information access: a method that is not an OID", AIA,
         seq({seq({integer({0x01}), tlv(0x86, fixture::text("a"))})}), false, ""},

        {"SCT list: two v1 SCTs", SCTS,
         sctList({ONE_SCT, sctV1(0x22, 1, {0xAA, 0xBB}, 4, 1, fixture::repeat(0x00, 256))}), true,
         "SCT ERERERER 2019-03-12T23:11:02.123Z sha256/ecdsa 2+0; SCT IiIiIiIi 1970-01-01T00:00:00.001Z "
         "sha256/rsa 256+2"},
        {"SCT list: an SCT of another version is kept as such", SCTS, sctList({{0x01, 0xDE, 0xAD}, ONE_SCT}), true,
         "SCT version 2; SCT ERERERER 2019-03-12T23:11:02.123Z sha256/ecdsa 2+0"},
        {"SCT list: the last millisecond of 9999", SCTS, sctList({sctV1(0x11, 253402300799999, {}, 4, 3, {})}), true,
         "SCT ERERERER 9999-12-31T23:59:59.999Z sha256/ecdsa 0+0"},
        {"SCT list: not in an OCTET STRING", SCTS, opaque16(opaque16(ONE_SCT)), false, ""},
        {"SCT list: an empty list", SCTS, octetString(u16(0)), false, ""},
        {"SCT list: the list length claims one octet more", SCTS,
         octetString(cat({u16(ONE_SCT.size() + 3), opaque16(ONE_SCT)})), false, ""},
        {"SCT list: an octet after the list", SCTS, octetString(cat({opaque16(opaque16(ONE_SCT)), {0x00}})), false, ""},
        {"SCT list: an SCT length beyond the list", SCTS, octetString(opaque16(cat({u16(0xFFFF), ONE_SCT}))), false,
         ""},
        {"SCT list: a v1 SCT one octet short", SCTS, sctList({Bytes(ONE_SCT.begin(), ONE_SCT.end() - 1)}), false, ""},
        {"SCT list: a v1 SCT with an octet after its signature", SCTS, sctList({cat({ONE_SCT, {0x00}})}), false, ""},
        {"SCT list: an empty SCT", SCTS, sctList({Bytes{}}), false, ""},
        {"SCT list: the TLS length octets cut", SCTS, octetString({0x00}), false, ""},

        {"alternative names: addresses in their shortest forms", SAN,
         seq({tlv(0x87, hex("20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 00")),
              tlv(0x87, hex("20 01 0D B8 00 00 00 00 00 01 00 00 00 00 00 01")),
              tlv(0x87, hex("20 01 0D B8 00 00 00 01 00 01 00 01 00 01 00 01")),
              tlv(0x87, hex("00 00 00 00 00 00 00 00 00 00 FF FF C0 00 02 01")),
              tlv(0x87, hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")),
              tlv(0x87, hex("C6 33 64 07")), tlv(0x87, hex("01 02 03"))}),
         true,
         "iPAddress 2001:db8::; iPAddress 2001:db8::1:0:0:1; iPAddress 2001:db8:0:1:1:1:1:1; "
         "iPAddress ::ffff:192.0.2.1; iPAddress ::; iPAddress 198.51.100.7; iPAddress 010203"},
        {"alternative names: an empty list", SAN, seq({}), false, ""},
        {"alternative names: a name that runs past the list", SAN, hex("30 04 82 05 61 62 63 64"), false, ""},
    };
}

// The kind follows from the identifier and `read` from the octets, so even a refused value must
// report a kind other than NONE. What a refused reading contains is left open: the summary is
// looked at for read values only.
TEST(ExtensionReaders, TableOfValues) {
    for (const ReaderCase& c : readerCases()) {
        SCOPED_TRACE(c.name);
        const ExtensionReading r = readingOf(c.extension, inspect::viewOf(c.value));
        EXPECT_NE(r.kind, ExtensionReading::NONE);
        EXPECT_EQ(r.read, c.read);
        if (c.read) EXPECT_EQ(summary(r), c.summary);
    }
}

// The value is a well-formed list of purposes, which the EKU reader would take. Since only the
// identifier differs, this shows that the choice of reader does not depend on the look of the
// octets. The empty identifier must match no reader either.
TEST(ExtensionReaders, OtherExtensionsAreNotTheirs) {
    const Bytes value = seq({oid("1.3.6.1.5.5.7.3.1")});
    for (const char* other : {"2.5.29.15", "2.5.29.14", "1.2.3.4", ""}) {
        const ExtensionReading r = readingOf(other, inspect::viewOf(value));
        EXPECT_EQ(r.kind, ExtensionReading::NONE) << other;
        EXPECT_FALSE(r.read);
    }
}

// A proper prefix of a well-formed value is never one whole element, so no
// reader may take it; each prefix sits in a heap block of exactly its size
// so that AddressSanitizer sees a read past it.
TEST(ExtensionReaders, EveryPrefixInAnExactBlockIsNotRead) {
    for (const ReaderCase& c : readerCases()) {
        // Malformed rows are left out because a prefix of one may be well formed: the row with a
        // zero octet after the purpose list becomes a good list once that last octet is cut.
        if (!c.read) continue;
        SCOPED_TRACE(c.name);
        // Starts with no octets at all and stops one short of the full value, which would be read.
        for (size_t n = 0; n < c.value.size(); ++n) {
            // For an empty prefix one octet is allocated, but the View below still says size 0.
            std::unique_ptr<uint8_t[]> block(new uint8_t[n ? n : 1]);
            std::copy(c.value.begin(), c.value.begin() + static_cast<long>(n), block.get());
            // Each prefix goes to all seven readers, since octets meant for another extension must
            // not lead a reader out of the block either. Only the reader the value was built for
            // is expected to refuse.
            for (const char* kind : {EKU, BASIC, POLICIES, CONSTRAINTS, AIA, SCTS, SAN}) {
                const ExtensionReading r = readingOf(kind, {block.get(), n});
                // One side is made a std::string so that the texts are compared and not the two
                // pointers.
                if (std::string(kind) == c.extension) EXPECT_FALSE(r.read) << "prefix of " << n << " octets";
                // The summary is thrown away. It is made because it goes through the Views of the
                // reading, so one that reaches past the block would be noticed by
                // AddressSanitizer.
                if (r.read) summary(r);
            }
        }
    }
}

// INET6_ADDRSTRLEN covers the longest text of both families with its final zero. A failed
// conversion gives "", since a std::string cannot be made from the null pointer inet_ntop then
// returns.
std::string ntop(int family, const uint8_t* octets) {
    char text[INET6_ADDRSTRLEN];
    return inet_ntop(family, octets, text, sizeof text) ? text : "";
}

// The C library writes IPv6 addresses in the same shortest form, but for
// the old IPv4-compatible ones (the first 96 bits zero), which it ends
// dotted: those are left out.
TEST(AddressText, AgreesWithInetNtop) {
    // The fixed seed gives the same addresses in every run, so a failing one can be found again.
    std::mt19937 random(23);
    size_t compared = 0;
    for (int round = 0; round < 20000; ++round) {
        uint8_t a[16];
        for (size_t g = 0; g < 8; ++g) {
            // Mostly zero groups, so that runs of every length and place occur.
            const unsigned v = random() % 3 ? 0 : random() % 0x10000;
            // Groups are stored with the high octet first, the order of an address on the wire.
            a[2 * g] = static_cast<uint8_t>(v >> 8);
            // In every seventh round the low octet of each group is cleared, so 0x1234 becomes
            // 0x1200 and 0x0034 becomes zero. Such groups end in a zero octet without being zero,
            // which would show up code that looks for runs of zero octets instead of zero groups.
            a[2 * g + 1] = static_cast<uint8_t>(round % 7 == 0 && v ? 0 : v);
        }
        // The comma keeps both assignments under the one `if`: ten zero octets, then FF FF, then
        // the four random ones, a form that both sides end in dotted decimal.
        if (round % 11 == 0) std::fill(a, a + 10, 0), a[10] = a[11] = 0xFF;  // IPv4-mapped
        // Checked after the mapped form has been set, whose two FF octets keep it from being
        // skipped.
        const bool compatible = std::all_of(a, a + 12, [](uint8_t o) { return o == 0; });
        if (compatible) continue;
        EXPECT_EQ(inspect::ipAddressText({a, 16}), ntop(AF_INET6, a));
        // The first four octets of the same random address serve as an IPv4 address; the size
        // alone tells the function which form to write.
        EXPECT_EQ(inspect::ipAddressText({a, 4}), ntop(AF_INET, a));
        ++compared;
    }
    // Guards the filter: six leading zero groups come up in about one round of eleven, so far more
    // than half of the rounds must have been compared. Without this the test could pass having
    // compared next to nothing.
    EXPECT_GT(compared, 10000u);
    // Both addresses have 96 leading zero bits and are therefore skipped by the loop, so their
    // texts are given here directly.
    const uint8_t zero[16] = {}, one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(inspect::ipAddressText({zero, 16}), "::");
    EXPECT_EQ(inspect::ipAddressText({one, 16}), "::1");
}

TEST(TimeText, MillisecondsAgreeWithGmtime) {
    std::mt19937_64 random(23);
    for (int round = 0; round < 20000; ++round) {
        // The modulus is the first millisecond of the year 10000, so each random time has a year
        // of at most four digits.
        const uint64_t ms = random() % 253402300800000ULL;
        // The whole seconds go through the C library and the remainder is put back by `ms % 1000`:
        // 1552432262123 splits into 1552432262 and 123.
        const time_t seconds = static_cast<time_t>(ms / 1000);
        struct tm t;
        // gmtime_r works in UTC, so the expected text does not depend on the time zone of the
        // machine.
        ASSERT_NE(gmtime_r(&seconds, &t), nullptr);
        char expected[48];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
        ASSERT_EQ(inspect::unixMillisText(ms), expected) << ms;
    }
    // The edges that random times hardly hit: the epoch itself, the leap day of 2000, a century
    // year that has one because 400 divides it, the first millisecond past 9999, which has no
    // text, and the largest value of the type.
    EXPECT_EQ(inspect::unixMillisText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(inspect::unixMillisText(951782400000), "2000-02-29T00:00:00.000Z");
    EXPECT_EQ(inspect::unixMillisText(253402300800000), "");
    EXPECT_EQ(inspect::unixMillisText(UINT64_MAX), "");
}

// EXPECTED[n] is the text of the first n octets. One octet beyond a multiple of three ends in
// "==", two end in "=", and none ends without padding; 0 to 6 octets go through each of these
// twice, and the empty input gives an empty text.
TEST(Base64Text, EveryPaddingLength) {
    const Bytes b = fixture::text("foobar");
    const char* const EXPECTED[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (size_t n = 0; n <= b.size(); ++n) EXPECT_EQ(inspect::base64Text({b.data(), n}), EXPECTED[n]);
}

// ---- Identifiers -------------------------------------------------------------------

struct DottedCase {
    const char* name;
    // Only the content octets of the identifier, without the tag 06 and the length.
    Bytes content;
    std::string dotted;  // "" where the content is not an identifier the walk reads
};

// `n` one-octet arcs of 127: four characters an octet, the densest text an
// identifier's content can have.
DottedCase densest(size_t n) {
    // The first octet holds the first two arcs: 127 is 80 or more, so it reads as 2 and 127 - 80 =
    // 47. The loop therefore starts at 1. For n = 32 the text has 4 + 31 * 4 = 128 characters.
    std::string dotted = "2.47";
    for (size_t i = 1; i < n; ++i) dotted += ".127";
    return {"one-octet arcs of 127", Bytes(n, 0x7F), dotted};
}

TEST(DottedOid, TableOfContents) {
    // The first number of the content combines two arcs, 40 times the first plus the second, with
    // the first at most 2. So 4F is 79 and gives 1.39, 50 is 80 and gives 2.0, and 88 37 is 8 *
    // 128 + 55 = 1079, which gives 2.999. Each octet carries seven bits, and a set top bit says
    // that the arc goes on.
    const std::vector<DottedCase> CASES = {
        {"a name attribute", hex("55 04 03"), "2.5.4.3"},
        {"first arc 0", hex("00"), "0.0"},
        {"the largest second arc under 0", hex("27"), "0.39"},
        {"the largest second arc under 1", hex("4F"), "1.39"},
        {"first arc 2 from 80 on", hex("50"), "2.0"},
        {"first arc 2 with a second arc of two octets", hex("88 37"), "2.999"},
        {"arcs of three octets", hex("2A 86 48 86 F7 0D 01 01 0B"), "1.2.840.113549.1.1.11"},
        {"a leading 0x80 octet adds nothing to its arc", hex("55 1D 80 11"), "2.5.29.17"},
        {"the largest arc read, 2^63 - 1", hex("2A FF FF FF FF FF FF FF FF 7F"), "1.2.9223372036854775807"},
        {"an arc of 2^63 does not fit", hex("2A 81 80 80 80 80 80 80 80 80 00"), ""},
        {"no octets", {}, ""},
        {"the last octet continues its arc", hex("55 04 83"), ""},
        densest(1),
        densest(32),  // the longest content written on the stack
        densest(33),  // the shortest written in the string itself
        densest(200),
        {"an arc too large after a long run", cat({Bytes(40, 0x7F), hex("81 80 80 80 80 80 80 80 80 00")}), ""},
    };
    for (const DottedCase& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inspect::dottedOid({c.content.data(), c.content.size()}), c.dotted);
        // Ties the two functions together: content counts as an identifier exactly when it has a
        // text. In the last row 40 good arcs come before the bad one, so the text written up to
        // there has to be dropped and not returned.
        EXPECT_EQ(inspect::isOidContent({c.content.data(), c.content.size()}), !c.dotted.empty());
    }
}

// Random well-formed contents of arcs of one to eight octets, as OpenSSL
// writes them.
TEST(DottedOid, AgreesWithOpenSsl) {
    std::mt19937_64 random(29);
    for (int round = 0; round < 5000; ++round) {
        Bytes content;
        const size_t arcs = 1 + random() % 12;
        for (size_t a = 0; a < arcs; ++a) {
            // Eight octets carry 56 bits, below the largest arc that dottedOid reads, so none of
            // these contents may be refused for its size.
            const size_t octets = 1 + random() % 8;
            for (size_t k = 0; k < octets; ++k) {
                uint8_t o = static_cast<uint8_t>(random() & 0x7F);
                // OpenSSL refuses an arc that begins with 0x80, although the walk reads it, so the
                // two could not be compared on one. An arc of a single octet may well be zero.
                if (k == 0 && octets > 1 && o == 0) o = 1;  // no leading zero group
                // The top bit is set on every octet of the arc but the last, which ends it.
                content.push_back(static_cast<uint8_t>(k + 1 < octets ? o | 0x80 : o));
            }
        }
        const Bytes der = tlv(0x06, content);
        // d2i moves the pointer it is given, so it gets a copy and `der` keeps owning the octets.
        const unsigned char* p = der.data();
        ASN1_OBJECT* o = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(o, nullptr);
        char expected[512];
        // The final 1 asks for the dotted form even where OpenSSL has a name for the identifier.
        // Twelve arcs of at most 17 digits with their dots fit well into 512 characters.
        ASSERT_GT(OBJ_obj2txt(expected, sizeof expected, o, 1), 0);
        ASN1_OBJECT_free(o);
        ASSERT_EQ(inspect::dottedOid({content.data(), content.size()}), expected);
    }
}

// Goes through the entries one by one, independently of the list's own nameOf, so the test can
// decide what must be found without relying on the function it tests.
bool listed(const inspect::OidNameList& list, const std::string& dotted) {
    for (size_t i = 0; i < list.count; ++i)
        if (dotted == list.entries[i].oid) return true;
    return false;
}

// Every identifier of every list is found with its name, the first one's
// where a list holds it twice; texts near a listed one that are not listed
// themselves (an arc more or less, a digit more or less, spaces, a leading
// zero) are found in no list.
TEST(OidNames, EveryListedIdentifierIsFoundWithItsNameAndOnlyWholeTextsMatch) {
    for (const inspect::OidNameList& list : inspect::oidNameLists()) {
        for (size_t i = 0; i < list.count; ++i) {
            const std::string oid = list.entries[i].oid;
            SCOPED_TRACE(oid);
            const char* first = nullptr;
            // Looks for the first entry with this text, which may come before entry i. The entry
            // itself ends the search at the latest.
            for (size_t k = 0; k < list.count && !first; ++k)
                if (oid == list.entries[k].oid) first = list.entries[k].name;
            EXPECT_STREQ(list.nameOf(oid), first);
            const size_t dot = oid.rfind('.');
            const std::string near[] = {oid + ".1",          oid + "0",           oid.substr(0, oid.size() - 1),
                                        oid.substr(0, dot),   oid.substr(1),       " " + oid,
                                        oid + " ",           oid.substr(0, dot + 1) + "0" + oid.substr(dot + 1),
                                        ""};
            // A text near one entry may be an entry itself: msEFSRecovery without its last arc is
            // msEFS. Such texts are left out here and get their own turn in the outer loop.
            for (const std::string& text : near)
                if (!listed(list, text)) EXPECT_EQ(list.nameOf(text), nullptr) << "\"" << text << "\"";
        }
    }
    // A few names written out, because the loop above takes its expectations from the lists
    // themselves. The last two identifiers are such that one is the beginning of the other.
    EXPECT_STREQ(inspect::attributeShortName("2.5.4.3"), "CN");
    EXPECT_STREQ(inspect::keyPurposeName("1.3.6.1.4.1.311.10.3.4.1"), "msEFSRecovery");
    EXPECT_STREQ(inspect::keyPurposeName("1.3.6.1.4.1.311.10.3.4"), "msEFS");
}

// Name attributes by their content octets as by their dotted text: every
// listed one by its encoding and by that encoding with any arc padded by a
// 0x80 octet (the same text), and random contents, padded, cut and of
// other arcs, as their dotted text is found.
TEST(OidNames, AttributesByTheirOctetsAsByTheirText) {
    // The expected answer for octets: first the dotted text, then the look-up by text, which the
    // test above covers. Content that is no identifier becomes "", which no list contains.
    const auto byText = [](View content) { return inspect::attributeShortName(inspect::dottedOid(content)); };
    // attributeShortName is overloaded for text and for octets. The declared pointer type picks
    // the one for text, and comparing it with nameOf finds the list of attributes among all lists.
    const char* (*textLookUp)(const std::string&) = inspect::attributeShortName;
    size_t listedCount = 0;
    for (const inspect::OidNameList& list : inspect::oidNameLists()) {
        if (list.nameOf != textLookUp) continue;
        for (size_t i = 0; i < list.count; ++i) {
            SCOPED_TRACE(list.entries[i].oid);
            const Bytes content = fixture::oidContent(list.entries[i].oid);
            // Expects the entry's own name, not the first one with that identifier as in the test
            // above. An attribute listed twice under two names would therefore fail here.
            EXPECT_STREQ(inspect::attributeShortName(View{content.data(), content.size()}), list.entries[i].name);
            for (size_t at = 0; at < content.size(); ++at) {
                // A set top bit in the octet before means that the arc is still going on, and an
                // 0x80 put in there would change its value. At the start of an arc it only adds
                // zero bits: 55 04 03 may become 80 55 04 03, 55 80 04 03 or 55 04 80 03, all of
                // them 2.5.4.3.
                if (at > 0 && (content[at - 1] & 0x80)) continue;  // not the start of an arc
                Bytes padded = content;
                padded.insert(padded.begin() + static_cast<std::ptrdiff_t>(at), 0x80);
                EXPECT_STREQ(inspect::attributeShortName(View{padded.data(), padded.size()}), list.entries[i].name);
            }
            ++listedCount;
        }
    }
    // Fails if no list matched the function pointer, in which case the loop would have checked
    // nothing.
    EXPECT_GT(listedCount, 20u);
    std::mt19937 random(31);
    const Bytes STARTS[] = {hex("55 04"), hex("2A 86 48 86 F7 0D 01 09"), hex("09 92 26 89 93 F2 2C 64 01"),
                            hex("2B 06 01 04 01 82 37 3C 02 01"), {}};
    for (int round = 0; round < 20000; ++round) {
        Bytes content = STARTS[random() % (sizeof STARTS / sizeof STARTS[0])];
        const size_t more = random() % 3;
        for (size_t k = 0; k < more; ++k) {
            const unsigned pick = random() % 8;
            // One in eight is an 0x80, which pads when it starts an arc. One in eight has the top
            // bit set and leaves the arc unfinished if nothing follows. The others end an arc.
            content.push_back(pick == 0 ? 0x80 : pick == 1 ? static_cast<uint8_t>(0x80 | random() % 128)
                                                           : static_cast<uint8_t>(random() % 128));
        }
        // Removes one octet in about a fifth of the rounds, which can join two arcs or cut the
        // last. The check for empty content comes first because the remainder by a size of zero is
        // undefined.
        if (!content.empty() && random() % 5 == 0) content.erase(content.begin() + random() % content.size());
        const View v{content.data(), content.size()};
        // ASSERT_STREQ takes two null pointers as equal, so rounds in which neither look-up finds
        // a name pass as well.
        ASSERT_STREQ(inspect::attributeShortName(v), byText(v)) << fixture::toHex(content);
    }
}

// A key algorithm's type or a curve's name, and its bits; nullptr and 0
// for an identifier that is not listed.
struct Sized {
    const char* oid;
    const char* name;
    // Zero does not mean unlisted by itself: RSA and EC are listed with 0, as their size depends
    // on the key or its curve. Whether an identifier was found is told by the name.
    int bits;
};

// Turns a null result into a row with a null name, so one loop can compare identifiers that are
// found and ones that are not. It has the same signature as curveOf so that both fit in one table
// of functions.
Sized keyOf(const char* oid) {
    const inspect::KeyAlgorithm* k = inspect::keyAlgorithm(oid);
    return {oid, k ? k->type : nullptr, k ? k->bits : 0};
}

// The inspect:: in the call matters, since curveOf alone would mean this function.
Sized curveOf(const char* oid) {
    const inspect::Curve* c = inspect::curveOf(oid);
    return {oid, c ? c->name : nullptr, c ? c->bits : 0};
}

TEST(OidNames, KeyAlgorithmsAndCurves) {
    // Pairs each look-up with its rows. The unlisted identifiers are an arc or a digit away from
    // listed ones: 1.3.132.0.3 and 1.3.132.0.345 surround 1.3.132.0.34. SM2 stands in both tables
    // because one identifier serves as algorithm and as curve.
    const std::vector<std::pair<Sized (*)(const char*), std::vector<Sized>>> TABLES = {
        {keyOf,
         {{"1.2.840.113549.1.1.1", "RSA", 0},
          {"1.2.840.10045.2.1", "EC", 0},
          {"1.3.101.112", "Ed25519", 256},
          {"1.2.156.10197.1.301", "SM2", 256},
          {"1.3.101.113", "Ed448", 456},
          {"1.2.840.113549.1.1.11", nullptr, 0},
          {"1.2.840.113549.1.1", nullptr, 0}}},
        {curveOf,
         {{"1.2.840.10045.3.1.7", "P-256", 256},
          {"1.3.132.0.34", "P-384", 384},
          {"1.3.132.0.35", "P-521", 521},
          {"1.3.36.3.3.2.8.1.1.13", "brainpoolP512r1", 512},
          {"1.2.156.10197.1.301", "SM2", 256},
          {"1.3.132.0.3", nullptr, 0},
          {"1.3.132.0.345", nullptr, 0}}},
    };
    for (const auto& table : TABLES) {
        for (const Sized& row : table.second) {
            const Sized found = table.first(row.oid);
            EXPECT_STREQ(found.name, row.name) << row.oid;
            EXPECT_EQ(found.bits, row.bits) << row.oid;
        }
    }
}

// ---- Against OpenSSL ------------------------------------------------------------

using asn1text::dottedOf;

using asn1text::storedOf;

using asn1text::utf8Of;

// Takes the size along, so zero octets inside the content are kept.
std::string viewText(View v) { return std::string(reinterpret_cast<const char*>(v.data), v.size); }

// A name constraint's range as OpenSSL's octets give it: the address by
// inet_ntop, the mask as its number of leading ones when the rest is zero.
std::string rangeOf(const ASN1_OCTET_STRING* ip) {
    const std::string o = storedOf(ip);
    // Address and mask are equally long, so the middle separates them. expectSameName calls this
    // for 8 or 32 octets only, which makes a half 4 octets for IPv4 or 16 for IPv6.
    const size_t half = o.size() / 2;
    const int family = half == 4 ? AF_INET : AF_INET6;
    const auto* data = reinterpret_cast<const uint8_t*>(o.data());
    std::string bits;
    // Writes the mask as a text of ones and zeros, the highest bit first, so that it can be
    // searched: FF FF FF C0 gives 26 ones and six zeros.
    for (size_t i = 0; i < half; ++i)
        for (int b = 7; b >= 0; --b) bits += (data[half + i] >> b) & 1 ? '1' : '0';
    const size_t ones = bits.find('0') == std::string::npos ? bits.size() : bits.find('0');
    // The mask is a prefix when no one follows the first zero. FF 00 FF 00 has its first zero at 8
    // and another one at 16, so it is written as an address. A mask of ones only has nothing left
    // to search and counts as a prefix.
    const bool prefix = bits.find('1', ones) == std::string::npos;
    return ntop(family, data) + "/" + (prefix ? std::to_string(ones) : ntop(family, data + half));
}

// A GENERAL_NAME against the reading's: the form, and the value in the
// form OpenSSL keeps it.
void expectSameName(const GENERAL_NAME* o, const inspect::GeneralName& n, bool range) {
    // Indexed by OpenSSL's type, which is also the context tag's number. The forms 0, 3, 4 and 5
    // hold further elements and have the constructed bit 0x20 set, as in 0xA0; the others are
    // primitive.
    static const uint8_t TAGS[] = {0xA0, 0x81, 0x82, 0xA3, 0xA4, 0xA5, 0x86, 0x87, 0x88};
    // Both bounds are asserted before the type is used as an index. A failed assertion leaves this
    // function only, and the caller goes on to the next name.
    ASSERT_GE(o->type, 0);
    ASSERT_LE(o->type, 8);
    EXPECT_EQ(n.tag, TAGS[o->type]);
    switch (o->type) {
        case GEN_EMAIL:
        case GEN_DNS:
        case GEN_URI: EXPECT_EQ(inspect::generalNameText(n), storedOf(o->d.ia5)); break;
        case GEN_RID: EXPECT_EQ(inspect::generalNameText(n), dottedOf(o->d.rid)); break;
        // Only the type of an otherName is compared, not its value.
        case GEN_OTHERNAME: EXPECT_EQ(inspect::dottedOid(n.typeId), dottedOf(o->d.otherName->type_id)); break;
        case GEN_IPADD: {
            EXPECT_EQ(viewText(n.content), storedOf(o->d.ip));
            const int size = ASN1_STRING_length(o->d.ip);
            const auto* data = ASN1_STRING_get0_data(o->d.ip);
            // The size is tested first, so twelve octets are there to look at. These are the
            // addresses for which the C library's text differs, as in the AddressText test; their
            // octets have been compared above all the same.
            const bool compatible = size == 16 && std::all_of(data, data + 12, [](uint8_t c) { return c == 0; });
            // Other lengths have no range form, and the reading gives them in hexadecimal, so for
            // those the comparison of octets has to do.
            if (range && (size == 8 || size == 32)) EXPECT_EQ(inspect::subtreeBaseText(n), rangeOf(o->d.ip));
            if (!range && size == 4) EXPECT_EQ(inspect::generalNameText(n), ntop(AF_INET, data));
            if (!range && size == 16 && !compatible) EXPECT_EQ(inspect::generalNameText(n), ntop(AF_INET6, data));
            break;
        }
        // For the remaining forms, such as a directoryName, the tag is all that is compared.
        default: break;
    }
}

void expectSameSubtrees(const STACK_OF(GENERAL_SUBTREE) * o, const std::vector<inspect::Subtree>& ours) {
    // OpenSSL leaves an absent list null, which has to match an empty one here. The loop then does
    // not run, so the null pointer is not used.
    ASSERT_EQ(ours.size(), o ? static_cast<size_t>(sk_GENERAL_SUBTREE_num(o)) : 0);
    for (size_t i = 0; i < ours.size(); ++i) {
        const GENERAL_SUBTREE* t = sk_GENERAL_SUBTREE_value(o, static_cast<int>(i));
        expectSameName(t->base, ours[i].base, true);
        // OpenSSL keeps an absent minimum as null where the reading has 0, the default. Of the
        // maximum below, only its presence is compared.
        EXPECT_EQ(ours[i].minimum, t->minimum ? static_cast<uint64_t>(ASN1_INTEGER_get(t->minimum)) : 0);
        EXPECT_EQ(ours[i].hasMaximum, t->maximum != nullptr);
    }
}

// The hash and signature of an SCT as the one identifier OpenSSL names them by.
int signatureNid(const inspect::Sct& s) {
    // The pairs as the reading names them: 4 with 1 is sha256/rsa, 4 with 3 is sha256/ecdsa. Any
    // other pair has no identifier here.
    if (s.hashAlgorithm == 4 && s.signatureAlgorithm == 1) return NID_sha256WithRSAEncryption;
    if (s.hashAlgorithm == 4 && s.signatureAlgorithm == 3) return NID_ecdsa_with_SHA256;
    return NID_undef;
}

void expectSameScts(const STACK_OF(SCT) * o, const std::vector<inspect::Sct>& ours) {
    ASSERT_EQ(ours.size(), static_cast<size_t>(sk_SCT_num(o)));
    for (size_t i = 0; i < ours.size(); ++i) {
        const SCT* s = sk_SCT_value(o, static_cast<int>(i));
        // Compares whether each side sees v1, not the version numbers. The parts that follow are
        // defined for v1 only.
        EXPECT_EQ(ours[i].version == 0, SCT_get_version(s) == SCT_VERSION_V1);
        if (ours[i].version != 0) continue;
        // The get0 functions lend a pointer into the SCT, so nothing obtained here may be freed.
        unsigned char* id = nullptr;
        const size_t idSize = SCT_get0_log_id(s, &id);
        EXPECT_EQ(viewText(ours[i].logId), std::string(reinterpret_cast<char*>(id), idSize));
        EXPECT_EQ(ours[i].timestamp, SCT_get_timestamp(s));
        EXPECT_EQ(signatureNid(ours[i]), SCT_get_signature_nid(s));
        unsigned char* signature = nullptr;
        // Of the signature and the extensions the sizes are compared, not the octets.
        EXPECT_EQ(ours[i].signature.size, SCT_get0_signature(s, &signature));
        unsigned char* extensions = nullptr;
        EXPECT_EQ(ours[i].extensions.size, SCT_get0_extensions(s, &extensions));
    }
}

void expectSamePolicies(const CERTIFICATEPOLICIES* o, const std::vector<inspect::Policy>& ours) {
    ASSERT_EQ(ours.size(), static_cast<size_t>(sk_POLICYINFO_num(o)));
    for (size_t i = 0; i < ours.size(); ++i) {
        const POLICYINFO* p = sk_POLICYINFO_value(o, static_cast<int>(i));
        EXPECT_EQ(inspect::dottedOid(ours[i].id), dottedOf(p->policyid));
        // A policy without qualifiers has a null stack in OpenSSL. The count is asserted, since
        // the loop indexes both sides with the same k.
        ASSERT_EQ(ours[i].qualifiers.size(),
                  p->qualifiers ? static_cast<size_t>(sk_POLICYQUALINFO_num(p->qualifiers)) : 0);
        for (size_t k = 0; k < ours[i].qualifiers.size(); ++k) {
            const inspect::PolicyQualifier& q = ours[i].qualifiers[k];
            const POLICYQUALINFO* oq = sk_POLICYQUALINFO_value(p->qualifiers, static_cast<int>(k));
            EXPECT_EQ(inspect::dottedOid(q.id), dottedOf(oq->pqualid));
            const int nid = OBJ_obj2nid(oq->pqualid);
            // Each kind is compared as a yes or no, so a qualifier that OpenSSL knows as neither
            // must be OTHER in the reading.
            EXPECT_EQ(q.kind == inspect::PolicyQualifier::CPS, nid == NID_id_qt_cps);
            EXPECT_EQ(q.kind == inspect::PolicyQualifier::USER_NOTICE, nid == NID_id_qt_unotice);
            // The value is a union in OpenSSL, and the identifier says which member is in use, so
            // cpsuri and usernotice are touched only after the matching check.
            if (nid == NID_id_qt_cps) EXPECT_EQ(viewText(q.uri), storedOf(oq->d.cpsuri));
            if (nid != NID_id_qt_unotice) continue;
            const USERNOTICE* notice = oq->d.usernotice;
            EXPECT_EQ(q.hasText, notice->exptext != nullptr);
            // Both texts are brought to UTF-8 first, because a notice may use a string type such
            // as BMPString, whose stored octets differ from the text.
            if (notice->exptext) EXPECT_EQ(inspect::utf8Of(q.textTag, q.text), utf8Of(notice->exptext));
            EXPECT_EQ(q.hasReference, notice->noticeref != nullptr);
            if (!notice->noticeref) continue;
            EXPECT_EQ(inspect::utf8Of(q.organizationTag, q.organization), utf8Of(notice->noticeref->organization));
            ASSERT_EQ(q.noticeNumbers.size(), static_cast<size_t>(sk_ASN1_INTEGER_num(notice->noticeref->noticenos)));
            for (size_t n = 0; n < q.noticeNumbers.size(); ++n)
                EXPECT_EQ(inspect::integerText(q.noticeNumbers[n]),
                          std::to_string(ASN1_INTEGER_get(
                              sk_ASN1_INTEGER_value(notice->noticeref->noticenos, static_cast<int>(n)))));
        }
    }
}

// OpenSSL's decoding of one extension, released with the extension's own method.
struct Decoded {
    // Null for an extension OpenSSL does not know; the value is then null too, so the destructor
    // does not reach the method. The object owns the value, and a copy would release it a second
    // time.
    const X509V3_EXT_METHOD* method = nullptr;
    void* value = nullptr;
    explicit Decoded(X509_EXTENSION* e) : method(X509V3_EXT_get(e)), value(X509V3_EXT_d2i(e)) {}
    ~Decoded() {
        if (!value) return;
        // OpenSSL describes some extensions by an ASN.1 item and others by functions of their own.
        // The value has to be released in the way it was made.
        if (method->it) ASN1_item_free(static_cast<ASN1_VALUE*>(value), ASN1_ITEM_ptr(method->it));
        else method->ext_free(value);
    }
};

// Compares every extension of a certificate that the readers cover with
// OpenSSL's reading of it; counts the comparisons by extension.
void compareWithOpenSsl(const Bytes& der, std::map<std::string, size_t>* compared) {
    // The decoder moves this pointer, while the inspector below reads the same octets through a
    // View of `der`. The caller's octets therefore have to outlive both readings.
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    inspect::Certificate c;
    std::string error;
    ASSERT_TRUE(inspect::readCertificate(inspect::viewOf(der), &c, &error)) << error;
    ASSERT_NE(x, nullptr);
    for (int i = 0; i < X509_get_ext_count(x); ++i) {
        X509_EXTENSION* e = X509_get_ext(x, i);
        // Pairs the two readings by position, which relies on both keeping the extensions in the
        // order of the certificate.
        const inspect::Extension& ours = c.extensions[static_cast<size_t>(i)];
        ExtensionReading r;
        inspect::readExtensionValue(ours, &r);
        if (r.kind == ExtensionReading::NONE) continue;
        SCOPED_TRACE(ours.oid);
        const Decoded d(e);
        // Agreement includes refusal: a value that neither side can decode passes, is counted, and
        // is then left by the `continue`, as there is nothing to compare.
        ASSERT_EQ(r.read, d.value != nullptr);
        ++(*compared)[ours.oid];
        if (!d.value) continue;
        switch (r.kind) {
            case ExtensionReading::KEY_PURPOSES: {
                const auto* list = static_cast<const EXTENDED_KEY_USAGE*>(d.value);
                ASSERT_EQ(r.purposes.size(), static_cast<size_t>(sk_ASN1_OBJECT_num(list)));
                for (size_t k = 0; k < r.purposes.size(); ++k) {
                    const ASN1_OBJECT* o = sk_ASN1_OBJECT_value(list, static_cast<int>(k));
                    const std::string purpose = inspect::dottedOid(r.purposes[k]);
                    EXPECT_EQ(purpose, dottedOf(o));
                    const char* name = inspect::keyPurposeName(purpose);
                    // The names are compared only where both sides have one; a purpose known to
                    // just one of them is no failure.
                    if (name && OBJ_obj2nid(o) != NID_undef) EXPECT_STREQ(name, OBJ_nid2sn(OBJ_obj2nid(o)));
                }
                break;
            }
            case ExtensionReading::BASIC_CONSTRAINTS: {
                const auto* b = static_cast<const BASIC_CONSTRAINTS*>(d.value);
                EXPECT_EQ(r.basic.ca, b->ca != 0);
                EXPECT_EQ(r.basic.hasPathLen, b->pathlen != nullptr);
                if (b->pathlen) EXPECT_EQ(r.basic.pathLen, static_cast<uint64_t>(ASN1_INTEGER_get(b->pathlen)));
                break;
            }
            case ExtensionReading::POLICIES:
                expectSamePolicies(static_cast<const CERTIFICATEPOLICIES*>(d.value), r.policies);
                break;
            case ExtensionReading::NAME_CONSTRAINTS: {
                const auto* n = static_cast<const NAME_CONSTRAINTS*>(d.value);
                // Either list may be absent, and expectSameSubtrees takes the null pointer.
                expectSameSubtrees(n->permittedSubtrees, r.constraints.permitted);
                expectSameSubtrees(n->excludedSubtrees, r.constraints.excluded);
                break;
            }
            case ExtensionReading::ACCESS: {
                const auto* list = static_cast<const AUTHORITY_INFO_ACCESS*>(d.value);
                ASSERT_EQ(r.access.size(), static_cast<size_t>(sk_ACCESS_DESCRIPTION_num(list)));
                for (size_t k = 0; k < r.access.size(); ++k) {
                    const ACCESS_DESCRIPTION* a = sk_ACCESS_DESCRIPTION_value(list, static_cast<int>(k));
                    EXPECT_EQ(r.access[k].method, dottedOf(a->method));
                    expectSameName(a->location, r.access[k].location, false);
                }
                break;
            }
            case ExtensionReading::SCTS: expectSameScts(static_cast<const STACK_OF(SCT)*>(d.value), r.scts); break;
            case ExtensionReading::ALT_NAMES: {
                const auto* names = static_cast<const GENERAL_NAMES*>(d.value);
                ASSERT_EQ(r.names.size(), static_cast<size_t>(sk_GENERAL_NAME_num(names)));
                for (size_t k = 0; k < r.names.size(); ++k)
                    expectSameName(sk_GENERAL_NAME_value(names, static_cast<int>(k)), r.names[k], false);
                break;
            }
            // Already left by the `continue` above; the case is there so that the switch has a
            // branch for this kind too.
            case ExtensionReading::NONE: break;
        }
    }
    // Comes after the loop because the extensions belong to the certificate. What was decoded from
    // them has been released at the end of each round.
    X509_free(x);
}

// A folder that cannot be opened gives no certificates rather than an error; the caller's check
// that each kind was compared then fails.
std::vector<Bytes> fixtureCertificates(const std::string& folder) {
    std::vector<Bytes> certs;
    DIR* dir = opendir(fixture::dataPath(folder).c_str());
    if (!dir) return certs;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // More than four characters are required, so that the start of the comparison cannot fall
        // below zero and a file named just ".der" is left out.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".der") == 0) names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order. Sorted names give each certificate the same number in the
    // messages of every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string text = fixture::readFileText(fixture::dataPath(folder + "/" + name));
        certs.emplace_back(text.begin(), text.end());
    }
    return certs;
}

// The map is ordered by the identifier's text, so the counts come out in the same order each time.
std::string countsText(const std::map<std::string, size_t>& compared) {
    std::string s;
    for (const auto& c : compared)
        s += (s.empty() ? "" : ", ") + inspect::oidLabel(inspect::extensionName(c.first), c.first) + " " +
             std::to_string(c.second);
    return s;
}

// The fixtures carry every kind the readers cover, each compared.
TEST(ExtensionReaders, FixturesAgreeWithOpenSsl) {
    std::map<std::string, size_t> compared;
    size_t certificates = 0;
    for (const char* folder : {"reading", "ext"}) {
        for (const Bytes& der : fixtureCertificates(folder)) {
            // The counter goes up once per certificate and runs on across both folders, so numbers
            // in the second do not start again at 1.
            SCOPED_TRACE(std::string(folder) + " certificate " + std::to_string(++certificates));
            compareWithOpenSsl(der, &compared);
        }
    }
    // Looking up a missing kind adds it with a count of 0, so it fails the expectation and then
    // shows up as 0 in the printed line. This keeps the test from passing when a fixture for some
    // kind is gone.
    for (const char* kind : {EKU, BASIC, POLICIES, CONSTRAINTS, AIA, "1.3.6.1.5.5.7.1.11", SCTS, SAN, "2.5.29.18"})
        EXPECT_GT(compared[kind], 0u) << kind;
    std::printf("fixtures: %zu certificates, extensions compared: %s\n", certificates, countsText(compared).c_str());
}

TEST(ExtensionReaders, CaBundleAgreesWithOpenSsl) {
    const auto certs = fixture::caBundleCertificates();
    if (certs.empty()) GTEST_SKIP() << "no CA bundle";
    std::map<std::string, size_t> compared;
    for (size_t k = 0; k < certs.size(); ++k) {
        SCOPED_TRACE("bundle certificate " + std::to_string(k + 1));
        compareWithOpenSsl(certs[k], &compared);
    }
    // A bundle of CA certificates should mostly carry basic constraints. The bound catches a run
    // in which the readers skipped them, without tying the test to one bundle's exact contents.
    EXPECT_GT(compared[BASIC], certs.size() / 2);
    EXPECT_GT(compared[POLICIES], 0u);
    std::printf("CA bundle: %zu certificates, extensions compared: %s\n", certs.size(), countsText(compared).c_str());
}

}  // namespace
