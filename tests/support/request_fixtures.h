// Certificate requests built from parts, and their PEM armour, for the
// request decoder's tests.
#ifndef CERTPICK_TESTS_REQUEST_FIXTURES_H
#define CERTPICK_TESTS_REQUEST_FIXTURES_H

#include <string>
#include <vector>

#include "base64_text.h"
#include "certpick.h"
#include "der_builder.h"

namespace fixture {

// Parts of a PKCS#10 request with defaults that make a small valid one; a
// test changes the part that matters to it.
struct RequestFields {
    Bytes version = integer({0x00});
    Bytes subject = name({rdn("2.5.4.3", printable("Test"))});
    Bytes keyAlgorithm = seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, Bytes{})});
    Bytes keyBits = bitString(seq({integer({0x00, 0xC1, 0x02}), integer({0x01, 0x00, 0x01})}));
    Bytes attributes = tlv(0xA0, Bytes{});  // empty: no [0] at all
    Bytes signatureAlgorithm = seq({oid("1.2.840.113549.1.1.11"), tlv(0x05, Bytes{})});
    Bytes signature = bitString(repeat(0x5A, 16));
};

// The key octets the decoder reports for the default keyBits.
inline Bytes defaultKey() { return seq({integer({0x00, 0xC1, 0x02}), integer({0x01, 0x00, 0x01})}); }

inline Bytes requestInfo(const RequestFields& s) {
    return seq({s.version, s.subject, seq({s.keyAlgorithm, s.keyBits}), s.attributes});
}

inline Bytes request(const RequestFields& s) {
    return seq({requestInfo(s), s.signatureAlgorithm, s.signature});
}

// Attribute ::= SEQUENCE { type, SET { values } }
inline Bytes attribute(const std::string& type, std::initializer_list<Bytes> values) {
    return seq({oid(type), set(values)});
}

constexpr const char* OID_EXTENSION_REQUEST = "1.2.840.113549.1.9.14";
constexpr const char* OID_EXTENSION_REQUEST_MS = "1.3.6.1.4.1.311.2.1.14";
constexpr const char* OID_CHALLENGE_PASSWORD = "1.2.840.113549.1.9.7";

// [0] holding one extension request of the given extensions.
inline Bytes extensionRequest(std::initializer_list<Bytes> extensions,
                              const char* type = OID_EXTENSION_REQUEST) {
    Bytes list;
    for (const Bytes& e : extensions) list.insert(list.end(), e.begin(), e.end());
    return tlv(0xA0, {attribute(type, {tlv(0x30, list)})});
}

// subjectAltName extension from GeneralNames octets (context-tagged names).
inline Bytes subjectAltName(std::initializer_list<Bytes> names) {
    Bytes list;
    for (const Bytes& n : names) list.insert(list.end(), n.begin(), n.end());
    return extension("2.5.29.17", tlv(0x30, list));
}

inline Bytes dnsName(const std::string& s) { return tlv(0x82, text(s)); }
inline Bytes uriName(const std::string& s) { return tlv(0x86, text(s)); }
inline Bytes ipName(const Bytes& octets) { return tlv(0x87, octets); }
// otherName ::= [0] { type-id OID, [0] EXPLICIT value }
inline Bytes otherName(const std::string& type, const Bytes& value) {
    return tlv(0xA0, {oid(type), tlv(0xA0, value)});
}

struct Armour {
    std::string header = "-----BEGIN NEW CERTIFICATE REQUEST-----";
    std::string footer = "-----END NEW CERTIFICATE REQUEST-----";
    std::string lineEnd = "\n";
    size_t width = 64;
    std::string before;  // text ahead of the header
};

inline std::string armour(const Bytes& der, const Armour& a = Armour{}) {
    const std::string b64 = encodeBase64Text(der);
    std::string out = a.before + a.header + a.lineEnd;
    for (size_t i = 0; i < b64.size(); i += a.width) out += b64.substr(i, a.width) + a.lineEnd;
    return out + a.footer + a.lineEnd;
}

inline Armour plainHeader() {
    Armour a;
    a.header = "-----BEGIN CERTIFICATE REQUEST-----";
    a.footer = "-----END CERTIFICATE REQUEST-----";
    return a;
}

// One decoded value: its item number and octets.
struct Value {
    int32_t item;
    std::string octets;
    bool operator==(const Value& o) const { return item == o.item && octets == o.octets; }
};

// The values an entry list describes, up to its terminator; also checks
// that they lie back to back from offset 0, in list order.
inline std::vector<Value> valuesOf(const RequestEntry* list, const uint8_t* pool, bool* backToBack) {
    std::vector<Value> values;
    int32_t expected = 0;
    *backToBack = true;
    for (int i = 0; i < 256 && list[i].item > 0; ++i) {
        if (list[i].offset != expected) *backToBack = false;
        values.push_back({list[i].item, std::string(reinterpret_cast<const char*>(pool) + list[i].offset,
                                                    static_cast<size_t>(list[i].length))});
        expected = list[i].offset + list[i].length;
    }
    return values;
}

inline std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace fixture

#endif
