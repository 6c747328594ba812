// The general DER walk: every element is read by its tag and full length,
// every size is compared with what remains before anything is read.
#include "der_walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cstring>

#include "oid_names.h"

namespace inspect {

namespace {

// Writes n in decimal at d, before `end` (room that dottedLimit gives);
// returns the end of the digits. Arcs are mostly below 100.
char* putDecimal(char* d, char* end, uint64_t n) {
    if (n < 10) {
        *d = static_cast<char>('0' + n);
        return d + 1;
    }
    if (n < 100) {
        d[0] = static_cast<char>('0' + n / 10);
        d[1] = static_cast<char>('0' + n % 10);
        return d + 2;
    }
    return std::to_chars(d, end, n).ptr;
}

// The most characters the dotted form of `size` content octets takes: an
// arc of k octets is below 2^(7k), so it has at most 3k digits, and a dot;
// the first arc gives two numbers, of one digit and a dot more.
size_t dottedLimit(size_t size) { return 4 * size + 2; }

// Writes the dotted form of a well-formed identifier's content at d, with
// room up to `end` of dottedLimit(content.size) characters at least;
// returns the end of the text, or nullptr when an arc does not fit 64 bits.
char* putDotted(char* d, char* end, View content) {
    uint64_t arc = 0;
    bool first = true;
    for (size_t i = 0; i < content.size; ++i) {
        if (arc > (UINT64_MAX >> 8)) return nullptr;
        arc = (arc << 7) | (content.data[i] & 0x7F);
        if (content.data[i] & 0x80) continue;
        if (first) {
            const uint64_t top = arc < 80 ? arc / 40 : 2;
            d = putDecimal(d, end, top);
            *d++ = '.';
            d = putDecimal(d, end, arc - 40 * top);
            first = false;
        } else {
            *d++ = '.';
            d = putDecimal(d, end, arc);
        }
        arc = 0;
    }
    return d;
}

// *out = dottedOid(content). The text is written on the stack and then
// copied once into *out (the usual short ones within the string itself).
void setDotted(std::string* out, View content) {
    out->clear();
    if (content.size == 0 || (content.data[content.size - 1] & 0x80)) return;
    char text[130];
    if (dottedLimit(content.size) <= sizeof text) {
        const char* end = putDotted(text, text + sizeof text, content);
        if (end) out->assign(text, static_cast<size_t>(end - text));
        return;
    }
    out->resize(dottedLimit(content.size));
    const char* end = putDotted(&(*out)[0], &(*out)[0] + out->size(), content);
    out->resize(end ? static_cast<size_t>(end - out->data()) : 0);
}

// The result points into the same memory as v, so the buffer handed to the readers must outlive
// the views made from it. No bounds are checked here: callers establish first that offset + n fits
// within v.size.
View sub(View v, size_t offset, size_t n) { return {v.data + offset, n}; }

// Appends the UTF-8 form of one code point.
void putUtf8(std::string* s, uint32_t c) {
    // The leading octet announces how many octets follow, and each following octet carries six
    // bits. For U+00E9, 0xE9 >> 6 is 3, giving C3, and the low six bits are 0x29, giving A9.
    if (c < 0x80) {
        *s += static_cast<char>(c);
    } else if (c < 0x800) {
        *s += static_cast<char>(0xC0 | (c >> 6));
        *s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *s += static_cast<char>(0xE0 | (c >> 12));
        *s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *s += static_cast<char>(0xF0 | (c >> 18));
        *s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Counts the elements of a constructed content and keeps the first `keep`
// of them; false when the content is not a run of whole elements. The
// productions of a fixed shape read their few children with it, on the
// stack.
bool scanChildren(View content, Element* first, size_t keep, size_t* count) {
    *count = 0;
    while (content.size > 0) {
        Element e;
        if (!readElement(content, &e, &content)) return false;
        if (*count < keep) first[*count] = e;
        ++*count;
    }
    return true;
}

// scanChildren of an element that must have this tag.
bool scanChildrenOf(const Element& e, uint8_t tag, Element* first, size_t keep, size_t* count) {
    return e.tag == tag && scanChildren(e.content, first, keep, count);
}

// The next element of a run that scanChildren found whole. Should the run
// not begin with one after all, it is ended, so that a loop over it stops.
Element takeChecked(View* run) {
    Element e;
    if (!readElement(*run, &e, run)) *run = View{};
    return e;
}

// Whether the next element of `in` has this tag; nothing is consumed.
bool atTag(View in, uint8_t tag) { return in.size > 0 && in.data[0] == tag; }

// The fields of a SEQUENCE that scanChildren counted, taken in order.
class FieldRun {
public:
    FieldRun(View content, size_t count) : rest_(content), left_(count) {}
    size_t left() const { return left_; }
    bool at(uint8_t tag) const { return left_ > 0 && atTag(rest_, tag); }
    // The next field; only while left() is above 0.
    Element take() {
        --left_;
        return takeChecked(&rest_);
    }

private:
    View rest_;
    size_t left_;
};

// Name ::= SEQUENCE OF RelativeDistinguishedName
// RelativeDistinguishedName ::= SET OF AttributeTypeAndValue
// AttributeTypeAndValue ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY }
bool readName(const Element& e, Name* name) {
    if (e.tag != 0x30) return false;
    View rdns = e.content;
    while (rdns.size > 0) {
        Element rdn;
        if (!readElement(rdns, &rdn, &rdns) || rdn.tag != 0x31 || rdn.content.size == 0) return false;
        View atvs = rdn.content;
        while (atvs.size > 0) {
            Element atv, type, value;
            View parts, rest;
            if (!readElement(atvs, &atv, &atvs) || atv.tag != 0x30) return false;
            parts = atv.content;
            if (!readElement(parts, &type, &rest) || !readElement(rest, &value, &rest) || rest.size != 0 ||
                type.tag != 0x06)
                return false;
            Attribute& a = name->rdns.add();
            a.oidContent = type.content;
            a.tag = value.tag;
            a.value = value.content;
        }
        name->rdns.endRdn();
    }
    return true;
}

// Validity ::= SEQUENCE { notBefore Time, notAfter Time }
bool readTime(const Element& e, Time* t) {
    // 0x17 is UTCTime and 0x18 is GeneralizedTime. The tag is kept beside the unparsed text
    // because the first writes the year with two digits and the second with four.
    if (e.tag != 0x17 && e.tag != 0x18) return false;
    t->tag = e.tag;
    t->text.assign(reinterpret_cast<const char*>(e.content.data), e.content.size);
    return true;
}

// Counts the significant bits of an unsigned big-endian number. For 01 00 01 it starts from 24,
// and the top octet 01 needs seven shifts to bring its bit to the front, leaving 17. A leading 00,
// which DER adds to keep a number positive, is not counted.
size_t bitLength(View integer) {
    size_t i = 0;
    while (i < integer.size && integer.data[i] == 0) ++i;
    // Zero and empty content both end here. The shifting loop below needs a non-zero octet, since
    // with zero the high bit would never appear.
    if (i == integer.size) return 0;
    size_t bits = (integer.size - i) * 8;
    for (uint8_t top = integer.data[i]; !(top & 0x80); top = static_cast<uint8_t>(top << 1)) --bits;
    return bits;
}

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING }
bool readPublicKey(const Element& e, PublicKey* key) {
    Element parts[2], algorithm[2], numbers[1];
    size_t n, algorithmParts, count;
    if (!scanChildrenOf(e, 0x30, parts, 2, &n) || n != 2) return false;
    if (!scanChildrenOf(parts[0], 0x30, algorithm, 2, &algorithmParts) || algorithmParts == 0 ||
        algorithm[0].tag != 0x06)
        return false;
    if (parts[1].tag != 0x03 || parts[1].content.size < 1) return false;
    key->algorithm = dottedOid(algorithm[0].content);
    if (algorithmParts > 1 && algorithm[1].tag == 0x06) key->parameter = dottedOid(algorithm[1].content);
    key->key = sub(parts[1].content, 1, parts[1].content.size - 1);
    const KeyAlgorithm* known = keyAlgorithm(key->algorithm);
    key->type = known ? known->type : key->algorithm;
    if (known && known->bits) key->bits = known->bits;
    if (key->type == "RSA") {
        // RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
        Element rsa;
        View rest;
        if (readElement(key->key, &rsa, &rest) && scanChildrenOf(rsa, 0x30, numbers, 1, &count) && count > 0 &&
            numbers[0].tag == 0x02)
            key->bits = static_cast<int>(bitLength(numbers[0].content));
    } else if (key->type == "EC" || key->type == "SM2") {
        const Curve* curve = curveOf(key->parameter);
        if (curve) key->bits = curve->bits;
    } else if (key->type == "DSA" && algorithmParts > 1) {
        // Dss-Parms ::= SEQUENCE { p INTEGER, q INTEGER, g INTEGER }
        if (scanChildrenOf(algorithm[1], 0x30, numbers, 1, &count) && count > 0 && numbers[0].tag == 0x02)
            key->bits = static_cast<int>(bitLength(numbers[0].content));
    }
    return true;
}

// Extensions ::= SEQUENCE OF Extension
// Extension ::= SEQUENCE { extnID OBJECT IDENTIFIER, critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }
bool readExtensions(const Element& e, std::vector<Extension>* out) {
    size_t count;
    if (!scanChildrenOf(e, 0x30, nullptr, 0, &count)) return false;
    out->reserve(out->size() + count);
    for (View list = e.content; list.size > 0;) {
        const Element item = takeChecked(&list);
        Element parts[3];
        size_t n;
        if (!scanChildrenOf(item, 0x30, parts, 3, &n) || n < 2 || n > 3 || parts[0].tag != 0x06) return false;
        bool critical = false;
        size_t next = 1;
        if (n == 3) {
            if (parts[1].tag != 0x01 || parts[1].content.size != 1) return false;
            critical = parts[1].content.data[0] != 0;
            next = 2;
        }
        if (parts[next].tag != 0x04) return false;
        Extension& x = out->emplace_back();
        x.oidContent = parts[0].content;
        setDotted(&x.oid, parts[0].content);
        x.critical = critical;
        x.value = parts[next].content;
    }
    return true;
}

std::string algorithmOf(const Element& e) {
    Element parts[1];
    size_t n;
    if (!scanChildrenOf(e, 0x30, parts, 1, &n) || n == 0 || parts[0].tag != 0x06) return "";
    return dottedOid(parts[0].content);
}

}  // namespace

bool readChildren(View content, std::vector<Element>* children) {
    children->clear();
    // Room for the usual few children at once rather than by doubling.
    if (children->capacity() < 8) children->reserve(8);
    while (content.size > 0) {
        Element e;
        if (!readElement(content, &e, &content)) return false;
        children->push_back(e);
    }
    return true;
}

// The two hexadecimal digits of every octet value, one after another.
struct HexPairs {
    char digits[512];
    constexpr HexPairs() : digits() {
        const char* d = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            digits[2 * i] = d[i >> 4];
            digits[2 * i + 1] = d[i & 15];
        }
    }
};
constexpr HexPairs HEX_PAIRS;

char* writeHexText(char* d, View v) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen octets at a time: each nibble becomes '0' + n, and 7 more
    // for the letters, then the high and low digits are interleaved.
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i letters = _mm_set1_epi8('A' - '0' - 10);
    for (; i + 16 <= v.size; i += 16) {
        const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data + i));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(octets, 4), low);
        const __m128i lowNibbles = _mm_and_si128(octets, low);
        const __m128i h = _mm_add_epi8(_mm_add_epi8(high, zero), _mm_and_si128(_mm_cmpgt_epi8(high, nine), letters));
        const __m128i l = _mm_add_epi8(_mm_add_epi8(lowNibbles, zero),
                                       _mm_and_si128(_mm_cmpgt_epi8(lowNibbles, nine), letters));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(h, l));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_unpackhi_epi8(h, l));
    }
#endif
    for (; i < v.size; ++i) std::memcpy(d + 2 * i, HEX_PAIRS.digits + 2 * v.data[i], 2);
    return d + 2 * v.size;
}

void appendHexText(std::string* out, View v) {
    const size_t start = out->size();
    out->resize(start + 2 * v.size);
    writeHexText(&(*out)[0] + start, v);
}

std::string hexText(View v) {
    std::string s;
    appendHexText(&s, v);
    return s;
}

std::string dottedOid(View content) {
    std::string s;
    setDotted(&s, content);
    return s;
}

// Uses the same table as the names, so a tag added there also makes nameLine and generalNameText
// print such values as text instead of hex.
bool isStringTag(uint8_t tag) { return stringTypeName(tag) != nullptr; }

const char* stringTypeName(uint8_t tag) {
    switch (tag) {
        case 0x0C: return "UTF8String";
        case 0x12: return "NumericString";
        case 0x13: return "PrintableString";
        case 0x14: return "T61String";
        case 0x15: return "VideotexString";
        case 0x16: return "IA5String";
        case 0x1A: return "VisibleString";
        case 0x1B: return "GeneralString";
        case 0x1C: return "UniversalString";
        case 0x1E: return "BMPString";
        default: return nullptr;
    }
}

// Text of a string value. T61String is taken octet for octet as Latin-1,
// the reading that common decoders give it; BMPString and UniversalString
// as big-endian units.
void appendUtf8Of(std::string* s, uint8_t tag, View value) {
    if (tag == 0x1E) {
        for (size_t i = 0; i + 1 < value.size; i += 2) {
            uint32_t c = (uint32_t{value.data[i]} << 8) | value.data[i + 1];
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < value.size) {
                const uint32_t low = (uint32_t{value.data[i + 2]} << 8) | value.data[i + 3];
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            putUtf8(s, c);
        }
        return;
    }
    if (tag == 0x1C) {
        for (size_t i = 0; i + 3 < value.size; i += 4)
            putUtf8(s, (uint32_t{value.data[i]} << 24) | (uint32_t{value.data[i + 1]} << 16) |
                           (uint32_t{value.data[i + 2]} << 8) | value.data[i + 3]);
        return;
    }
    if (tag == 0x14 || tag == 0x15) {
        for (size_t i = 0; i < value.size; ++i) putUtf8(s, value.data[i]);
        return;
    }
    s->append(reinterpret_cast<const char*>(value.data), value.size);
}

std::string utf8Of(uint8_t tag, View value) {
    std::string s;
    appendUtf8Of(&s, tag, value);
    return s;
}

Attribute& RdnList::add() {
    // Room for the attributes of a usual name at once.
    if (attributes_.capacity() == 0) {
        attributes_.reserve(8);
        ends_.reserve(8);
    }
    return attributes_.emplace_back();
}

std::string nameLine(const Name& name) {
    std::string line;
    line.reserve(128);
    appendNameLine(&line, name);
    return line;
}

void appendNameLine(std::string* out, const Name& name) {
    std::string& line = *out;
    const size_t start = line.size();
    for (const Rdn rdn : name.rdns) {
        for (size_t i = 0; i < rdn.size(); ++i) {
            const Attribute& a = rdn[i];
            if (line.size() > start) line += i ? " + " : ", ";
            const char* shortName = attributeShortName(a.oidContent);
            if (shortName) line += shortName;
            else line += a.oid();
            line += '=';
            if (isStringTag(a.tag)) {
                appendUtf8Of(&line, a.tag, a.value);
            } else {
                line += '#';
                appendHexText(&line, a.value);
            }
        }
    }
}

// GeneralName ::= CHOICE { otherName [0], rfc822Name [1], dNSName [2],
//   x400Address [3], directoryName [4], ediPartyName [5],
//   uniformResourceIdentifier [6], iPAddress [7], registeredID [8] }
// OtherName ::= SEQUENCE { type-id OBJECT IDENTIFIER, value [0] EXPLICIT ANY }
namespace {

bool readGeneralName(const Element& e, GeneralName* n) {
    n->tag = e.tag;
    n->content = e.content;
    if (e.tag == 0xA0) {
        Element type, wrapper, inner;
        View rest, wrapped;
        if (!readElement(e.content, &type, &rest) || type.tag != 0x06 || !readElement(rest, &wrapper, &rest) ||
            rest.size != 0 || wrapper.tag != 0xA0 || !readElement(wrapper.content, &inner, &wrapped) ||
            wrapped.size != 0)
            return false;
        n->typeId = type.content;
        n->valueTag = inner.tag;
        n->value = inner.content;
    }
    return true;
}

}  // namespace

bool readGeneralNames(View content, std::vector<GeneralName>* names) {
    while (content.size > 0) {
        Element e;
        GeneralName n;
        if (!readElement(content, &e, &content) || !readGeneralName(e, &n)) return false;
        names->push_back(n);
    }
    return true;
}

// The tags join the context class 0x80 with the choice number, plus 0x20 for constructed forms.
// directoryName is A4 and not 84 because Name is itself a CHOICE and so must be tagged explicitly.
const char* generalNameForm(uint8_t tag) {
    switch (tag) {
        case 0xA0: return "otherName";
        case 0x81: return "rfc822Name";
        case 0x82: return "dNSName";
        case 0xA3: return "x400Address";
        case 0xA4: return "directoryName";
        case 0xA5: return "ediPartyName";
        case 0x86: return "uniformResourceIdentifier";
        case 0x87: return "iPAddress";
        case 0x88: return "registeredID";
        default: return "unknown form";
    }
}

std::string generalNameText(const GeneralName& n) {
    switch (n.tag) {
        case 0x81:
        case 0x82:
        case 0x86: return std::string(reinterpret_cast<const char*>(n.content.data), n.content.size);
        case 0x87: return ipAddressText(n.content);
        case 0x88: return dottedOid(n.content);
        case 0xA4: {
            Name name;
            Element e;
            if (readElement(n.content, &e, nullptr) && readName(e, &name)) return nameLine(name);
            return hexText(n.content);
        }
        case 0xA0:
            return dottedOid(n.typeId) + ":" +
                   (isStringTag(n.valueTag) ? utf8Of(n.valueTag, n.value) : hexText(n.value));
        default: return hexText(n.content);
    }
}

char classifyDer(View der) {
    Element outer, parts[1], fields[2], second[1];
    size_t n;
    if (!readElement(der, &outer, nullptr) || outer.tag != 0x30 || !scanChildren(outer.content, parts, 1, &n) ||
        n != 3)
        return 0;
    if (parts[0].tag != 0x30 || !scanChildren(parts[0].content, fields, 2, &n) || n < 2) return 0;
    if (fields[0].tag == 0xA0) return 'c';
    if (fields[0].tag != 0x02 || fields[1].tag != 0x30) return 0;
    // After the first INTEGER a certificate has its AlgorithmIdentifier
    // (beginning with an OID), a request its subject Name (SETs, or empty).
    if (!scanChildren(fields[1].content, second, 1, &n)) return 0;
    if (n > 0 && second[0].tag == 0x06) return 'c';
    return 'r';
}

// Certificate ::= SEQUENCE { tbsCertificate TBSCertificate, signatureAlgorithm AlgorithmIdentifier, signatureValue BIT STRING }
// TBSCertificate ::= SEQUENCE { version [0] EXPLICIT Version DEFAULT v1, serialNumber INTEGER,
//   signature AlgorithmIdentifier, issuer Name, validity Validity, subject Name,
//   subjectPublicKeyInfo SubjectPublicKeyInfo, issuerUniqueID [1] IMPLICIT BIT STRING OPTIONAL,
//   subjectUniqueID [2] IMPLICIT BIT STRING OPTIONAL, extensions [3] EXPLICIT Extensions OPTIONAL }
bool readCertificate(View der, Certificate* cert, std::string* error) {
    Element outer, parts[3], version[1], validity[2], wrapped[1];
    size_t n, count;
    if (!readElement(der, &outer, nullptr) || !scanChildrenOf(outer, 0x30, parts, 3, &n) || n != 3 ||
        parts[2].tag != 0x03) {
        *error = "the certificate is not a SEQUENCE of body, algorithm and signature";
        return false;
    }
    if (!scanChildrenOf(parts[0], 0x30, nullptr, 0, &count)) {
        *error = "the body is not a SEQUENCE of whole elements";
        return false;
    }
    FieldRun fields(parts[0].content, count);
    if (fields.at(0xA0)) {
        if (!scanChildren(fields.take().content, version, 1, &n) || n != 1 || version[0].tag != 0x02 ||
            version[0].content.size != 1) {
            *error = "the version is not one small INTEGER";
            return false;
        }
        cert->version = version[0].content.data[0] + 1;
    }
    if (fields.left() < 6) {
        *error = "the body lacks fields";
        return false;
    }
    const Element serial = fields.take();
    if (serial.tag != 0x02) {
        *error = "the serial number is not an INTEGER";
        return false;
    }
    cert->serial = serial.content;
    cert->signatureAlgorithm = algorithmOf(fields.take());
    if (!readName(fields.take(), &cert->issuer)) {
        *error = "the issuer is not a Name";
        return false;
    }
    if (!scanChildrenOf(fields.take(), 0x30, validity, 2, &n) || n != 2 || !readTime(validity[0], &cert->notBefore) ||
        !readTime(validity[1], &cert->notAfter)) {
        *error = "the validity is not two times";
        return false;
    }
    if (!readName(fields.take(), &cert->subject)) {
        *error = "the subject is not a Name";
        return false;
    }
    if (!readPublicKey(fields.take(), &cert->key)) {
        *error = "the subject public key info is malformed";
        return false;
    }
    while (fields.at(0x81) || fields.at(0x82)) fields.take();
    if (fields.at(0xA3)) {
        if (!scanChildren(fields.take().content, wrapped, 1, &n) || n != 1 ||
            !readExtensions(wrapped[0], &cert->extensions)) {
            *error = "the extensions are malformed";
            return false;
        }
    }
    if (fields.left() != 0) {
        *error = "the body holds elements after its last field";
        return false;
    }
    return true;
}

// CertificationRequest ::= SEQUENCE { certificationRequestInfo, signatureAlgorithm, signature BIT STRING }
// CertificationRequestInfo ::= SEQUENCE { version INTEGER, subject Name,
//   subjectPKInfo SubjectPublicKeyInfo, attributes [0] IMPLICIT SET OF Attribute }
// Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, values SET OF ANY }
bool readRequest(View der, Request* request, std::string* error) {
    Element outer, parts[3], fields[4];
    size_t n, count;
    if (!readElement(der, &outer, nullptr) || !scanChildrenOf(outer, 0x30, parts, 3, &n) || n != 3 ||
        !scanChildrenOf(parts[0], 0x30, fields, 4, &count) || count < 3 || count > 4) {
        *error = "the request is not a SEQUENCE of request info, algorithm and signature";
        return false;
    }
    request->signatureAlgorithm = algorithmOf(parts[1]);
    if (fields[0].tag != 0x02 || fields[0].content.size != 1) {
        *error = "the version is not one small INTEGER";
        return false;
    }
    request->version = fields[0].content.data[0];
    if (!readName(fields[1], &request->subject)) {
        *error = "the subject is not a Name";
        return false;
    }
    if (!readPublicKey(fields[2], &request->key)) {
        *error = "the subject public key info is malformed";
        return false;
    }
    if (count == 4) {
        if (!scanChildrenOf(fields[3], 0xA0, nullptr, 0, &n)) {
            *error = "the attributes are malformed";
            return false;
        }
        // Only an extension request's values are read; those of any other
        // attribute are kept whole (they may use forms, such as tags of
        // several octets, that no part of the reading needs).
        for (View attributes = fields[3].content; attributes.size > 0;) {
            Element pair[2], values[1];
            size_t valueCount;
            if (!scanChildrenOf(takeChecked(&attributes), 0x30, pair, 2, &n) || n != 2 || pair[0].tag != 0x06 ||
                pair[1].tag != 0x31) {
                *error = "an attribute is malformed";
                return false;
            }
            const std::string oid = dottedOid(pair[0].content);
            request->attributes.push_back(oid);
            const bool extensionRequest = oid == "1.2.840.113549.1.9.14" || oid == "1.3.6.1.4.1.311.2.1.14";
            if (extensionRequest && !scanChildren(pair[1].content, values, 1, &valueCount)) {
                *error = "an attribute is malformed";
                return false;
            }
            if (extensionRequest && valueCount > 0 && !readExtensions(values[0], &request->extensions)) {
                *error = "the extension request is malformed";
                return false;
            }
        }
    }
    return true;
}

// CRLDistributionPoints ::= SEQUENCE OF DistributionPoint
// DistributionPoint ::= SEQUENCE { distributionPoint [0] DistributionPointName OPTIONAL,
//   reasons [1] ReasonFlags OPTIONAL, cRLIssuer [2] GeneralNames OPTIONAL }
// DistributionPointName ::= CHOICE { fullName [0] GeneralNames, nameRelativeToCRLIssuer [1] }
bool readDistributionPoints(View value, std::vector<DistributionPoint>* points) {
    Element outer;
    size_t count;
    if (!readElement(value, &outer, nullptr) || !scanChildrenOf(outer, 0x30, nullptr, 0, &count)) return false;
    points->reserve(points->size() + count);
    for (View list = outer.content; list.size > 0;) {
        const Element e = takeChecked(&list);
        if (!scanChildrenOf(e, 0x30, nullptr, 0, &count)) return false;
        DistributionPoint p;
        for (View fields = e.content; fields.size > 0;) {
            const Element f = takeChecked(&fields);
            if (f.tag == 0xA0) {
                Element choice[1];
                size_t n;
                if (!scanChildren(f.content, choice, 1, &n) || n != 1) return false;
                if (choice[0].tag == 0xA0) {
                    p.fullNameForm = true;
                    if (!readGeneralNames(choice[0].content, &p.names)) return false;
                } else {
                    p.otherFields = true;
                }
            } else {
                p.otherFields = true;
            }
        }
        points->push_back(std::move(p));
    }
    return true;
}

// AuthorityInfoAccessSyntax ::= SEQUENCE OF AccessDescription
// AccessDescription ::= SEQUENCE { accessMethod OBJECT IDENTIFIER, accessLocation GeneralName }
bool readAccessDescriptions(View value, std::vector<AccessDescription>* descriptions) {
    Element outer;
    size_t count;
    if (!readElement(value, &outer, nullptr) || !scanChildrenOf(outer, 0x30, nullptr, 0, &count)) return false;
    descriptions->reserve(descriptions->size() + count);
    for (View list = outer.content; list.size > 0;) {
        Element pair[2];
        size_t n;
        GeneralName location;
        if (!scanChildrenOf(takeChecked(&list), 0x30, pair, 2, &n) || n != 2 || pair[0].tag != 0x06 ||
            !readGeneralName(pair[1], &location))
            return false;
        descriptions->push_back({dottedOid(pair[0].content), location});
    }
    return true;
}

namespace {

// The whole of `in` is one element with this tag: its content in *content.
bool readOnly(View in, uint8_t tag, View* content) {
    Element e;
    View rest;
    if (!readElement(in, &e, &rest) || e.tag != tag || rest.size != 0) return false;
    *content = e.content;
    return true;
}

// The next element of `in`, whose tag must be `tag`: its content in *content.
bool takeTagged(View* in, uint8_t tag, View* content) {
    Element e;
    View rest;
    if (!readElement(*in, &e, &rest) || e.tag != tag) return false;
    *content = e.content;
    *in = rest;
    return true;
}

template <size_t N>
bool viewIs(View v, const uint8_t (&octets)[N]) {
    return v.size == N && std::memcmp(v.data, octets, N) == 0;
}

const uint8_t OID_QUALIFIER_CPS[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x01};      // 1.3.6.1.5.5.7.2.1
const uint8_t OID_QUALIFIER_NOTICE[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x02};   // 1.3.6.1.5.5.7.2.2

// DisplayText ::= CHOICE { IA5String, VisibleString, BMPString, UTF8String }
bool isDisplayTextTag(uint8_t tag) { return tag == 0x16 || tag == 0x1A || tag == 0x1E || tag == 0x0C; }

// PolicyQualifierInfo ::= SEQUENCE { policyQualifierId OBJECT IDENTIFIER, qualifier ANY }
// CPSuri ::= IA5String
// UserNotice ::= SEQUENCE { noticeRef NoticeReference OPTIONAL, explicitText DisplayText OPTIONAL }
// NoticeReference ::= SEQUENCE { organization DisplayText, noticeNumbers SEQUENCE OF INTEGER }
bool readQualifier(View info, PolicyQualifier* q) {
    Element qualifier;
    View rest;
    if (!takeTagged(&info, 0x06, &q->id) || !isOidContent(q->id) || !readElement(info, &qualifier, &rest) ||
        rest.size != 0)
        return false;
    q->qualifier = qualifier.whole;
    if (viewIs(q->id, OID_QUALIFIER_CPS)) {
        if (qualifier.tag != 0x16) return false;
        q->kind = PolicyQualifier::CPS;
        q->uri = qualifier.content;
        return true;
    }
    if (!viewIs(q->id, OID_QUALIFIER_NOTICE)) return true;
    if (qualifier.tag != 0x30) return false;
    q->kind = PolicyQualifier::USER_NOTICE;
    View fields = qualifier.content;
    if (atTag(fields, 0x30)) {
        View reference, numbers;
        Element organization;
        if (!takeTagged(&fields, 0x30, &reference) || !readElement(reference, &organization, &reference) ||
            !isDisplayTextTag(organization.tag) || !readOnly(reference, 0x30, &numbers))
            return false;
        q->hasReference = true;
        q->organizationTag = organization.tag;
        q->organization = organization.content;
        while (numbers.size > 0) {
            View number;
            if (!takeTagged(&numbers, 0x02, &number) || number.size == 0) return false;
            q->noticeNumbers.push_back(number);
        }
    }
    if (fields.size > 0) {
        Element text;
        if (!readElement(fields, &text, &fields) || !isDisplayTextTag(text.tag) || fields.size != 0) return false;
        q->hasText = true;
        q->textTag = text.tag;
        q->text = text.content;
    }
    return true;
}

// GeneralSubtrees ::= SEQUENCE SIZE (1..MAX) OF GeneralSubtree
// GeneralSubtree ::= SEQUENCE { base GeneralName, minimum [0] BaseDistance DEFAULT 0,
//   maximum [1] BaseDistance OPTIONAL }
// BaseDistance ::= INTEGER (0..MAX)
bool readSubtrees(View list, std::vector<Subtree>* subtrees) {
    if (list.size == 0) return false;
    while (list.size > 0) {
        View fields, distance;
        Element base;
        Subtree t;
        if (!takeTagged(&list, 0x30, &fields) || !readElement(fields, &base, &fields) ||
            !readGeneralName(base, &t.base))
            return false;
        if (atTag(fields, 0x80) && (!takeTagged(&fields, 0x80, &distance) || !readUnsigned(distance, &t.minimum)))
            return false;
        if (atTag(fields, 0x81)) {
            if (!takeTagged(&fields, 0x81, &distance) || !readUnsigned(distance, &t.maximum)) return false;
            t.hasMaximum = true;
        }
        if (fields.size != 0) return false;
        subtrees->push_back(t);
    }
    return true;
}

// Reads the fixed-size numbers and the length-prefixed vectors of the TLS
// encoding the CT extension uses: every read is checked against what remains.
class TlsReader {
public:
    explicit TlsReader(View in) : rest_(in) {}
    bool take(size_t n, View* out) {
        if (rest_.size < n) return false;
        *out = {rest_.data, n};
        rest_ = {rest_.data + n, rest_.size - n};
        return true;
    }
    // A big-endian unsigned number of `octets` octets (at most 8).
    bool number(size_t octets, uint64_t* n) {
        View v;
        if (!take(octets, &v)) return false;
        *n = 0;
        for (size_t i = 0; i < v.size; ++i) *n = (*n << 8) | v.data[i];
        return true;
    }
    bool octet(uint8_t* n) {
        uint64_t v;
        if (!number(1, &v)) return false;
        *n = static_cast<uint8_t>(v);
        return true;
    }
    // opaque x<0..2^16-1>: two length octets, then that many.
    bool vector16(View* out) {
        uint64_t n;
        return number(2, &n) && take(static_cast<size_t>(n), out);
    }
    bool empty() const { return rest_.size == 0; }

private:
    View rest_;
};

void appendDecimal(std::string* s, unsigned n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    s->append(digits, static_cast<size_t>(end - digits));
}

void appendDotted(std::string* s, View four) {
    for (size_t i = 0; i < 4; ++i) {
        if (i) s->push_back('.');
        appendDecimal(s, four.data[i]);
    }
}

// RFC 5952: lower-case groups without leading zeros, the first longest run
// of two or more zero groups as "::"; an IPv4-mapped address ends dotted.
void appendIpv6(std::string* s, View sixteen) {
    static const uint8_t MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(sixteen.data, MAPPED, sizeof MAPPED) == 0) {
        s->append("::ffff:");
        appendDotted(s, {sixteen.data + 12, 4});
        return;
    }
    unsigned groups[8];
    for (size_t i = 0; i < 8; ++i) groups[i] = (unsigned{sixteen.data[2 * i]} << 8) | sixteen.data[2 * i + 1];
    size_t runStart = 8, runLength = 1;
    for (size_t i = 0; i < 8;) {
        size_t j = i;
        while (j < 8 && groups[j] == 0) ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static const char DIGITS[] = "0123456789abcdef";
    for (size_t i = 0; i < 8; ++i) {
        if (i == runStart) {
            s->append("::");
            i += runLength - 1;
            continue;
        }
        if (i && i != runStart + runLength) s->push_back(':');
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = (groups[i] >> shift) & 15;
            if (d || started || shift == 0) {
                s->push_back(DIGITS[d]);
                started = true;
            }
        }
    }
}

}  // namespace

bool isOidContent(View content) {
    // The rule dottedOid applies: a last octet that ends an arc, and no arc
    // above what 64 bits hold.
    if (content.size == 0 || (content.data[content.size - 1] & 0x80)) return false;
    uint64_t arc = 0;
    for (size_t i = 0; i < content.size; ++i) {
        if (arc > (UINT64_MAX >> 8)) return false;
        arc = (content.data[i] & 0x80) ? (arc << 7) | (content.data[i] & 0x7F) : 0;
    }
    return true;
}

bool readUnsigned(View content, uint64_t* value) {
    if (content.size == 0 || (content.data[0] & 0x80)) return false;
    size_t i = 0;
    while (i < content.size && content.data[i] == 0) ++i;
    if (content.size - i > 8) return false;
    uint64_t n = 0;
    for (; i < content.size; ++i) n = (n << 8) | content.data[i];
    *value = n;
    return true;
}

bool readKeyPurposes(View value, std::vector<View>* purposes) {
    View list;
    if (!readOnly(value, 0x30, &list) || list.size == 0) return false;
    while (list.size > 0) {
        View purpose;
        if (!takeTagged(&list, 0x06, &purpose) || !isOidContent(purpose)) return false;
        purposes->push_back(purpose);
    }
    return true;
}

// BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER (0..MAX) OPTIONAL }
bool readBasicConstraints(View value, BasicConstraints* constraints) {
    View fields, field;
    if (!readOnly(value, 0x30, &fields)) return false;
    if (atTag(fields, 0x01)) {
        if (!takeTagged(&fields, 0x01, &field) || field.size != 1) return false;
        constraints->ca = field.data[0] != 0;
    }
    if (fields.size > 0) {
        if (!takeTagged(&fields, 0x02, &field) || !readUnsigned(field, &constraints->pathLen)) return false;
        constraints->hasPathLen = true;
    }
    return fields.size == 0;
}

// certificatePolicies ::= SEQUENCE SIZE (1..MAX) OF PolicyInformation
// PolicyInformation ::= SEQUENCE { policyIdentifier CertPolicyId,
//   policyQualifiers SEQUENCE SIZE (1..MAX) OF PolicyQualifierInfo OPTIONAL }
bool readPolicies(View value, std::vector<Policy>* policies) {
    View list;
    if (!readOnly(value, 0x30, &list) || list.size == 0) return false;
    while (list.size > 0) {
        View fields, qualifiers, info;
        Policy p;
        if (!takeTagged(&list, 0x30, &fields) || !takeTagged(&fields, 0x06, &p.id) || !isOidContent(p.id))
            return false;
        if (fields.size > 0) {
            if (!readOnly(fields, 0x30, &qualifiers) || qualifiers.size == 0) return false;
            while (qualifiers.size > 0) {
                PolicyQualifier q;
                if (!takeTagged(&qualifiers, 0x30, &info) || !readQualifier(info, &q)) return false;
                p.qualifiers.push_back(std::move(q));
            }
        }
        policies->push_back(std::move(p));
    }
    return true;
}

// NameConstraints ::= SEQUENCE { permittedSubtrees [0] GeneralSubtrees OPTIONAL,
//   excludedSubtrees [1] GeneralSubtrees OPTIONAL }, one of them at least.
bool readNameConstraints(View value, NameConstraints* constraints) {
    View fields, subtrees;
    if (!readOnly(value, 0x30, &fields) || fields.size == 0) return false;
    if (atTag(fields, 0xA0) &&
        (!takeTagged(&fields, 0xA0, &subtrees) || !readSubtrees(subtrees, &constraints->permitted)))
        return false;
    if (atTag(fields, 0xA1) &&
        (!takeTagged(&fields, 0xA1, &subtrees) || !readSubtrees(subtrees, &constraints->excluded)))
        return false;
    return fields.size == 0;
}

// The extnValue is an OCTET STRING holding, in the TLS encoding:
//   opaque SerializedSCT<1..2^16-1>;
//   struct { SerializedSCT sct_list<1..2^16-1>; } SignedCertificateTimestampList;
//   struct { Version sct_version; opaque id[32]; uint64 timestamp;
//            opaque extensions<0..2^16-1>;
//            struct { uint8 hash; uint8 signature; opaque signature<0..2^16-1>; } signature;
//   } SignedCertificateTimestamp;          (the fields after the version: v1 only)
bool readSctList(View value, std::vector<Sct>* scts) {
    View octets, list;
    if (!readOnly(value, 0x04, &octets)) return false;
    TlsReader outer(octets);
    if (!outer.vector16(&list) || !outer.empty() || list.size == 0) return false;
    TlsReader items(list);
    while (!items.empty()) {
        View serialized;
        Sct sct;
        if (!items.vector16(&serialized)) return false;
        TlsReader r(serialized);
        if (!r.octet(&sct.version)) return false;
        if (sct.version == 0 &&
            (!r.take(32, &sct.logId) || !r.number(8, &sct.timestamp) || !r.vector16(&sct.extensions) ||
             !r.octet(&sct.hashAlgorithm) || !r.octet(&sct.signatureAlgorithm) || !r.vector16(&sct.signature) ||
             !r.empty()))
            return false;
        scts->push_back(sct);
    }
    return true;
}

bool readAltNames(View value, std::vector<GeneralName>* names) {
    View list;
    return readOnly(value, 0x30, &list) && list.size > 0 && readGeneralNames(list, names);
}

std::string ipAddressText(View octets) {
    std::string s;
    if (octets.size == 4) appendDotted(&s, octets);
    else if (octets.size == 16) appendIpv6(&s, octets);
    else appendHexText(&s, octets);
    return s;
}

std::string ipRangeText(View octets) {
    if (octets.size != 8 && octets.size != 32) return ipAddressText(octets);
    const size_t half = octets.size / 2;
    const View address{octets.data, half}, mask{octets.data + half, half};
    // The prefix length when the mask is ones then zeros.
    unsigned prefix = 0;
    size_t i = 0;
    while (i < half && mask.data[i] == 0xFF) {
        prefix += 8;
        ++i;
    }
    bool contiguous = true;
    if (i < half) {
        const uint8_t m = mask.data[i];
        uint8_t ones = 0;
        while (ones < 8 && (m & (0x80 >> ones))) ++ones;
        contiguous = m == static_cast<uint8_t>(0xFF00 >> ones);
        prefix += ones;
        for (++i; i < half; ++i) contiguous = contiguous && mask.data[i] == 0;
    }
    std::string s = ipAddressText(address);
    s.push_back('/');
    if (contiguous) appendDecimal(&s, prefix);
    else s += ipAddressText(mask);
    return s;
}

}  // namespace inspect
