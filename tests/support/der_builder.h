// A tiny DER builder for test fixtures, so that a case reads like the
// structure it encodes: tlv(0x30, {tlv(0x02, {0x01}), oid("2.5.4.3"), utf8("x")}).
#ifndef CERTPICK_TESTS_DER_BUILDER_H
#define CERTPICK_TESTS_DER_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

// Concatenation of parts.
Bytes cat(std::initializer_list<Bytes> parts);

// The minimal DER length octets for n (short form, then 0x81, 0x82, 0x83,
// 0x84 as needed).
Bytes derLength(size_t n);

// tag, minimal length, content.
Bytes tlv(uint8_t tag, const Bytes& content);
Bytes tlv(uint8_t tag, std::initializer_list<Bytes> parts);

// tag, the given raw length octets, content: for fixtures whose length
// octets lie or take an unusual form.
Bytes tlvRaw(uint8_t tag, const Bytes& lengthOctets, const Bytes& content);

Bytes seq(std::initializer_list<Bytes> parts);  // 0x30
Bytes set(std::initializer_list<Bytes> parts);  // 0x31
Bytes oid(const std::string& dotted);           // 0x06 with the encoded arcs
Bytes oidContent(const std::string& dotted);    // the encoded arcs alone
Bytes integer(const Bytes& content);            // 0x02, content as given
Bytes octetString(const Bytes& content);        // 0x04
Bytes bitString(const Bytes& bits, uint8_t unused = 0);  // 0x03, unused-bits octet first
Bytes utf8(const std::string& s);               // 0x0C
Bytes printable(const std::string& s);          // 0x13
Bytes ia5(const std::string& s);                // 0x16
Bytes bmp(const std::u16string& s);             // 0x1E, big-endian units
Bytes utcTime(const std::string& s);            // 0x17
Bytes generalizedTime(const std::string& s);    // 0x18
Bytes text(const std::string& s);               // the octets of s
Bytes repeat(uint8_t octet, size_t n);

// One AttributeTypeAndValue in its own RDN: SET { SEQUENCE { oid, value } }.
Bytes rdn(const std::string& dotted, const Bytes& value);
// A Name: SEQUENCE of the given RDNs.
Bytes name(std::initializer_list<Bytes> rdns);

// An Extension: SEQUENCE { oid, [critical BOOLEAN TRUE], OCTET STRING value }.
Bytes extension(const std::string& dotted, const Bytes& value, bool critical = false);

// Parts of a certificate, with defaults that make a small valid v3
// certificate; tests change the one field that matters to them.
struct CertFields {
    Bytes version = tlv(0xA0, {integer({0x02})});  // empty: no version field
    Bytes serial = integer({0x01, 0x02, 0xAB});
    Bytes signatureAlgorithm = seq({oid("1.2.840.113549.1.1.5"), tlv(0x05, Bytes{})});
    Bytes issuer = name({rdn("2.5.4.6", printable("DE")), rdn("2.5.4.3", printable("Issuer"))});
    Bytes validity = seq({utcTime("240101000000Z"), utcTime("341231235959Z")});
    Bytes subject = name({rdn("2.5.4.3", printable("Subject"))});
    Bytes publicKeyInfo = seq({seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, Bytes{})}),
                               bitString(seq({integer({0x00, 0xC1, 0x02}), integer({0x01, 0x00, 0x01})}))});
    Bytes uniqueIds;                      // raw octets after the key
    std::vector<Bytes> extensions;        // each from extension(); none: no [3]
    Bytes outerAlgorithm = seq({oid("1.2.840.113549.1.1.5"), tlv(0x05, Bytes{})});
    Bytes signature = bitString({0x5A, 0x5A, 0x5A, 0x5A});
};

Bytes tbsCertificate(const CertFields& fields);
Bytes certificate(const CertFields& fields);

// Hex text ("30 82 01 0A" or "30820 10A") to octets, and octets to lower-case hex.
Bytes hex(const std::string& text);
std::string toHex(const Bytes& bytes);

// The input shortened to its first n octets.
Bytes truncated(const Bytes& b, size_t n);

}  // namespace fixture

#endif
