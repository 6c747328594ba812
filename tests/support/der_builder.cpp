/*
 * Builds DER from the inside out: each helper returns finished octets, and an outer call wraps
 * them in a tag and a length taken from their size. The typed helpers rest on tlv, which rests on
 * derLength, and cat joins siblings. Octet contents go in unchecked, so malformed fixtures are
 * built the same way as valid ones. tbsCertificate and certificate put the fields of a CertFields
 * into their final order.
 */
#include "der_builder.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace fixture {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Below 0x80 the length is its own single octet, so 0 gives 00. Above that, the first octet holds
// 0x80 plus the count of big-endian length octets: 300 is 0x012C and gives 82 01 2C.
Bytes derLength(size_t n) {
    if (n < 0x80) return {static_cast<uint8_t>(n)};
    Bytes octets;
    for (size_t v = n; v != 0; v >>= 8) octets.insert(octets.begin(), static_cast<uint8_t>(v));
    octets.insert(octets.begin(), static_cast<uint8_t>(0x80 | octets.size()));
    return octets;
}

Bytes tlv(uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    Bytes len = derLength(content.size());
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes tlv(uint8_t tag, std::initializer_list<Bytes> parts) { return tlv(tag, cat(parts)); }

Bytes tlvRaw(uint8_t tag, const Bytes& lengthOctets, const Bytes& content) {
    Bytes out{tag};
    out.insert(out.end(), lengthOctets.begin(), lengthOctets.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes seq(std::initializer_list<Bytes> parts) { return tlv(0x30, cat(parts)); }
Bytes set(std::initializer_list<Bytes> parts) { return tlv(0x31, cat(parts)); }

Bytes oidContent(const std::string& dotted) {
    std::vector<unsigned long> arcs;
    std::stringstream in(dotted);
    std::string part;
    while (std::getline(in, part, '.')) arcs.push_back(std::stoul(part));
    if (arcs.size() < 2) throw std::invalid_argument("an OID needs two arcs");
    Bytes out;
    auto put = [&out](unsigned long v) {
        // Base 128, most significant group first, with the top bit set on all but the last octet:
        // 113549 becomes 86 F7 0D. The last group is written before the loop, so an arc of 0 still
        // yields one octet.
        Bytes group{static_cast<uint8_t>(v & 0x7F)};
        for (v >>= 7; v != 0; v >>= 7) group.insert(group.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
        out.insert(out.end(), group.begin(), group.end());
    };
    put(arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
    return out;
}

Bytes oid(const std::string& dotted) { return tlv(0x06, oidContent(dotted)); }
Bytes integer(const Bytes& content) { return tlv(0x02, content); }
Bytes octetString(const Bytes& content) { return tlv(0x04, content); }
Bytes bitString(const Bytes& bits, uint8_t unused) { return tlv(0x03, cat({Bytes{unused}, bits})); }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes utf8(const std::string& s) { return tlv(0x0C, text(s)); }
Bytes printable(const std::string& s) { return tlv(0x13, text(s)); }
Bytes ia5(const std::string& s) { return tlv(0x16, text(s)); }
Bytes utcTime(const std::string& s) { return tlv(0x17, text(s)); }
Bytes generalizedTime(const std::string& s) { return tlv(0x18, text(s)); }
Bytes repeat(uint8_t octet, size_t n) { return Bytes(n, octet); }

Bytes bmp(const std::u16string& s) {
    Bytes content;
    for (char16_t u : s) {
        content.push_back(static_cast<uint8_t>(u >> 8));
        content.push_back(static_cast<uint8_t>(u & 0xFF));
    }
    return tlv(0x1E, content);
}

// With a single member in the SET, DER's ordering of SET OF members does not come into play.
Bytes rdn(const std::string& dotted, const Bytes& value) { return set({seq({oid(dotted), value})}); }

Bytes name(std::initializer_list<Bytes> rdns) { return tlv(0x30, cat(rdns)); }

// DER leaves out a field that has its default value, so a non-critical extension carries no
// BOOLEAN at all. The value is expected to be encoded already; here it only gains its OCTET STRING
// wrapper.
Bytes extension(const std::string& dotted, const Bytes& value, bool critical) {
    if (critical) return seq({oid(dotted), tlv(0x01, Bytes{0xFF}), octetString(value)});
    return seq({oid(dotted), octetString(value)});
}

// An empty field adds no octets, which is how the optional parts disappear. With no extensions the
// whole [3] wrapper is left out, rather than holding an empty list.
Bytes tbsCertificate(const CertFields& s) {
    Bytes ext;
    if (!s.extensions.empty()) {
        Bytes list;
        for (const Bytes& e : s.extensions) list.insert(list.end(), e.begin(), e.end());
        ext = tlv(0xA3, {tlv(0x30, list)});
    }
    return seq({s.version, s.serial, s.signatureAlgorithm, s.issuer, s.validity, s.subject,
                s.publicKeyInfo, s.uniqueIds, ext});
}

// The signature is the field as given, not computed over the body, and the outer algorithm is set
// apart from the inner one, so a test can make the two differ.
Bytes certificate(const CertFields& s) { return seq({tbsCertificate(s), s.outerAlgorithm, s.signature}); }

Bytes hex(const std::string& textHex) {
    Bytes out;
    // The pending high digit, or -1 between pairs. Other characters are skipped even inside a
    // pair, so "3 0" still gives 0x30.
    int high = -1;
    for (char ch : textHex) {
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string toHex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes truncated(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n < b.size() ? n : b.size())); }

}  // namespace fixture
