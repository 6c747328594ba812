// The reference model of the certificate query (see model.h).
#include "model.h"

#include <algorithm>
#include <cstring>

#include "certpick.h"
#include "result_codes.h"

namespace model {
namespace {

// The model cannot go on: a limit was recorded and the outcome is not compared.
constexpr int32_t MODEL_STOP = -1000;

// The reason is stored before the flag is set, and just when no limit is recorded yet, so the text
// names the first limit met and later ones add only their flag.
void noteRead(Limits& l, const char* why) {
    if (!l.any()) l.why = why;
    l.readOutside = true;
}
void noteWrite(Limits& l, const char* why) {
    if (!l.any()) l.why = why;
    l.wroteOutside = true;
}
void noteExcluded(Limits& l, const char* why) {
    if (!l.any()) l.why = why;
    l.excluded = true;
}

// `size` octets of *data from `begin`, as one decoder is handed them. A read
// at or past the end (or past the data itself) gives zero and is recorded.
struct Span {
    // Not owned: the octets and the limits must outlive the span and every span cut from it.
    const Bytes* data;
    int64_t begin;
    int64_t size;
    Limits* limits;

    int at(int64_t i) const {
        // The second bound is needed because sub() does not clip: a span may claim 200 octets
        // where 50 are left. Reads then fail on the data's end even though the index lies inside
        // the span's own size.
        if (i < 0 || i >= size || begin + i >= static_cast<int64_t>(data->size())) {
            noteRead(*limits, "read past the input");
            return 0;
        }
        return (*data)[static_cast<size_t>(begin + i)];
    }
    // The new span reports into the same limits, so a read outside in a nested element stops the
    // whole decode.
    Span sub(int64_t from, int64_t n) const { return Span{data, begin + from, n, limits}; }
    // An element that ends past the input, even where nothing of it is read.
    void mustHold(int64_t end) const {
        if (end > size) noteRead(*limits, "an element ends past its input");
    }
};

// The length forms: 0x81, 0x82 and 0x84 take one, two and four more octets,
// every other octet is a length of its own value.
int32_t countLen(const Span& s, int64_t i) {
    // The result counts the first octet too, so a tag at i - 1 is followed by content at i +
    // count. Values such as 0x80 and 0x83 fall to the default: 0x83 is a one-octet length of 131.
    switch (s.at(i)) {
        case 0x81: return 2;
        case 0x82: return 3;
        case 0x84: return 5;
        default: return 1;
    }
}

int64_t decodeLen(const Span& s, int64_t i, int32_t* count) {
    *count = countLen(s, i);
    // Big-endian: 82 01 0A gives 1 * 256 + 10 = 266 with a count of 3. At most four octets are
    // added up, so the 64-bit value cannot overflow; a value above 2^31 - 1 is still returned,
    // with the limit recorded.
    int64_t value = *count == 1 ? s.at(i) : 0;
    for (int32_t k = 1; k < *count; ++k) value = value * 256 + s.at(i + k);
    if (value > 0x7FFFFFFF) noteExcluded(*s.limits, "a length of 2^31 or more");
    return value;
}

// Copies n octets from `from` into *out, a field of `capacity` octets.
bool copyOut(const Span& s, int64_t from, int64_t n, int64_t capacity, Bytes* out) {
    // Cleared first, so a refused copy leaves the field empty and a repeated element replaces the
    // earlier one. A negative n copies nothing and succeeds.
    out->clear();
    if (n > capacity) {
        noteWrite(*s.limits, "a copy longer than its field");
        return false;
    }
    // Reads past the end are stored as zeros and the copy still returns true, so callers must also
    // ask the limits before they use the octets.
    for (int64_t i = 0; i < n; ++i) out->push_back(static_cast<uint8_t>(s.at(from + i)));
    return true;
}

// ---- Envelope split -------------------------------------------------------

int32_t expand(const Bytes& cert, Decoded& d, Bytes* body) {
    const Span c{&cert, 0, static_cast<int64_t>(cert.size()), &d.limits};
    // An empty input reads as zero here and gives 11 with a read recorded, so a format code alone
    // does not show that the outcome can be compared.
    if (c.at(0) != 0x30) return 11;
    if (c.at(1) > 0x84) return 11;
    // Only the size of the outer length is used; its value is not checked against the input.
    int64_t p = 1 + countLen(c, 1);
    if (c.at(p) != 0x30) return 11;
    int32_t k;
    const int64_t m = decodeLen(c, p + 1, &k);
    // The body is copied with its own tag and length, since walk() starts by reading them again.
    const int64_t size = 1 + k + m;
    if (!copyOut(c, p, size, static_cast<int64_t>(cert.size()) + 32, body)) return MODEL_STOP;
    p += size;
    if (c.at(p) != 0x30) return 11;
    // The algorithm's length is taken as one octet, and p later moves by it, so parameters behind
    // the identifier are stepped over unread.
    const int32_t algorithmSize = c.at(p + 1);
    Bytes oid;
    copyOut(c, p + 4, c.at(p + 3), 255, &oid);  // OID tag at p + 2 not examined
    p += 2 + algorithmSize;
    int64_t n = decodeLen(c, p + 1, &k);  // signature tag not examined
    int64_t v = p + 1 + k;
    const int64_t end = v + n;
    if (n == 0) noteExcluded(d.limits, "an empty signature value");
    // The first zero is normally the BIT STRING's count of unused bits. The loop drops further
    // zeros as well, so 00 00 5A leaves 5A.
    if (c.at(v) == 0x00) {
        while (v < end && c.at(v) == 0x00) ++v;
        if (v == end) noteExcluded(d.limits, "a signature of zero octets only");
    }
    Bytes signature;
    // The copy is thrown away; it is made so that a signature above 1024 octets or one that runs
    // past the input is recorded as a limit.
    copyOut(c, v, end - v, 1024, &signature);
    return d.limits.any() ? MODEL_STOP : 0;
}

// The result is an index into ALGORITHM_NAMES, or -1 for an unknown identifier. The last octet
// picks the entry: 2A 86 48 86 F7 0D 01 01 05 gives 4, the SHA-1 with RSA name. Lengths are tested
// before the comparisons, so no octet beyond the identifier is read.
int32_t classifySignatureAlgorithm(const Bytes& oid) {
    static const uint8_t dsa[6] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04};
    static const uint8_t sm2[8] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x75};
    static const uint8_t pkcs1[8] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01};
    if (oid.size() == 7 && std::memcmp(oid.data(), dsa, 6) == 0) {
        return oid[6] == 1 ? 7 : oid[6] == 3 ? 8 : -1;
    }
    if (oid.size() == 8) return std::memcmp(oid.data(), sm2, 8) == 0 ? 27 : -1;
    if (oid.size() == 9 && std::memcmp(oid.data(), pkcs1, 8) == 0) {
        switch (oid[8]) {
            case 1: return 5;
            case 2: return 2;
            case 3: return 6;
            case 4: return 3;
            case 5: return 4;
            default: return -1;
        }
    }
    return -1;
}

// ---- Distinguished names --------------------------------------------------

struct AttributeItems {
    // Compared with the third octet of a three-octet identifier; the first two are not examined.
    int lastOctet;
    int issuer;  // -1: recognised, fills nothing
    int subject;
};
// A row gives the octet, the issuer's item and the subject's item: {3, 9, 27} sends a common name
// to item 9 or 27. With -1 an issuer's attribute is parsed but stored nowhere.
constexpr AttributeItems X520[] = {
    {6, 5, 23},   {10, 6, 24},  {11, 7, 25},  {8, 8, 26},   {3, 9, 27},     {7, 10, 28},
    {12, 11, 29}, {4, 12, 30},  {42, 13, 31}, {16, 16, 34}, {18, 17, 35},   {17, 18, 36},
    {20, 19, 37}, {21, 20, 38}, {5, -1, 88},  {13, -1, 89}, {44, 119, 118},
};
// The zero is a filler: this entry is found by its whole identifier and is not part of the table
// searched by last octet.
constexpr AttributeItems EMAIL = {0, 15, 33};
const Bytes EMAIL_OID = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};

// Returns a pointer into the constant tables, or null for an attribute that decodeName() parses
// and then ignores.
const AttributeItems* classifyAttribute(const Bytes& oid) {
    if (oid.size() == 3) {
        for (const AttributeItems& t : X520) {
            if (t.lastOctet == oid[2]) return &t;
        }
        return nullptr;
    }
    return oid == EMAIL_OID ? &EMAIL : nullptr;
}

// mode 1 issuer, 0 subject.
int32_t decodeName(const Span& s, Decoded& d, int mode) {
    // Counts the organisational units of this one name; the issuer and the subject each start
    // again at zero.
    int units = 0;
    int64_t pos = 0;
    while (pos < s.size) {
        const int t = s.at(pos);
        // Because the SET length is not used, a second attribute in the same SET shows up here as
        // a SEQUENCE. It ends the name with code 0, and the attributes after it are not recorded.
        if (t == 0x30) break;
        if (t != 0x31) return 11;
        pos += 1 + countLen(s, pos + 1);  // SET length not used
        if (s.at(pos) != 0x30) return 11;
        pos += 1 + countLen(s, pos + 1);  // SEQUENCE length not used
        if (s.at(pos) != 0x06) return 11;
        Bytes oid;
        const int oidLength = s.at(pos + 1);
        copyOut(s, pos + 2, oidLength, 255, &oid);
        pos += 2 + oidLength;
        Item item;
        item.tag = s.at(pos);
        int32_t k;
        const int64_t n = decodeLen(s, pos + 1, &k);
        // Even an attribute that will be ignored passes through this copy, so an unknown type with
        // a value above 1023 octets stops the model too.
        if (!copyOut(s, pos + 1 + k, n, 1023, &item.value)) return MODEL_STOP;  // staging buffer
        pos += 1 + k + n;
        // Must come before the item is stored, or octets invented by reads past the end would
        // reach the table.
        if (d.limits.any()) return MODEL_STOP;

        const AttributeItems* type = classifyAttribute(oid);
        if (!type) continue;
        if (type->lastOctet == 11 && type != &EMAIL) {
            if (mode == 1) {
                if (units == 0) {
                    d.items[7] = item;
                    d.poolUsed += n;
                } else {
                    // Issuer units share one item, joined by two bars: A and B become A||B, and
                    // the pool count grows by 2 + n. The tag stays that of the first unit, even if
                    // a later one has another string type.
                    d.items[7].value.push_back('|');
                    d.items[7].value.push_back('|');
                    d.items[7].value.insert(d.items[7].value.end(), item.value.begin(), item.value.end());
                    d.poolUsed += 2 + n;
                }
            } else {
                if (220 + units >= MODEL_TABLE_SLOTS) {
                    noteWrite(d.limits, "a subject unit beyond the table");
                    return MODEL_STOP;
                }
                // The first subject unit fills item 25 as well as 220; later ones go to 221, 222
                // and so on. The value is counted once in the pool although two items hold it.
                if (units == 0) d.items[25] = item;
                d.items[static_cast<size_t>(220 + units)] = item;
                d.poolUsed += n;
            }
            ++units;
        } else {
            const int slot = mode == 1 ? type->issuer : type->subject;
            if (slot < 0) continue;
            // A repeated attribute replaces the earlier one, but both values count towards the
            // pool, which is only appended to.
            d.items[static_cast<size_t>(slot)] = item;
            d.poolUsed += n;
        }
    }
    return 0;
}

// ---- Extensions -----------------------------------------------------------

int32_t handleAuthorityKeyId(const Span& v, Decoded& d) {
    if (v.at(0) != 0x30) return 11;
    int32_t k;
    const int64_t m = decodeLen(v, 1, &k);
    const int64_t end = 1 + k + m;
    int64_t pos = 1 + k;
    // A turn moves pos by at least two octets, so the loop ends even on zero lengths. It also
    // stops at the first limit, since later tags would be read from a false position.
    while (pos < end && !d.limits.any()) {
        const int t = v.at(pos);
        if (t == 0x80) {
            const int64_t n = decodeLen(v, pos + 1, &k);
            // Needed because an identifier of 21 octets or more is not copied, so no read would
            // notice that it runs past the value.
            v.mustHold(pos + 1 + k + n);
            Bytes id;
            if (n < 21 && copyOut(v, pos + 1 + k, n, 20, &id)) {
                std::copy(id.begin(), id.end(), d.authorityKeyId);
            }
            // The length is stored even when the octets were refused. answer() therefore has to
            // test for 1 to 20 before it hands the identifier out.
            d.authorityKeyIdLength = static_cast<int32_t>(n);
            pos += 1 + k + n;
        } else if (t == 0x82) {
            const int s = v.at(pos + 1);
            // The reads have no other effect than to record a limit when the serial number runs
            // past the value.
            for (int i = 0; i < s; ++i) v.at(pos + 2 + i);  // copied into a field no item reads
            pos += 2 + s;
        } else if (t == 0xA1) {
            const int64_t n = decodeLen(v, pos + 1, &k);
            v.mustHold(pos + 1 + k + n);
            pos += 1 + k + n;
        } else {
            // Any other tag ends the walk without an error, and what was stored before it stands.
            break;
        }
    }
    return 0;
}

int32_t dispatchExtension(const Bytes& id, const Bytes& value, Decoded& d) {
    const Span v{&value, 0, static_cast<int64_t>(value.size()), &d.limits};
    const size_t n = id.size();
    // The strict comparison leaves at least one octet after the prefix and is made first, so
    // std::equal cannot run past a short identifier.
    auto prefix = [&](std::initializer_list<uint8_t> p) {
        return n > p.size() && std::equal(p.begin(), p.end(), id.begin());
    };
    if (n == 3 && id[0] == 0x55 && id[1] == 0x1D) {
        switch (id[2]) {
            case 0x0E: {  // subject key identifier, tag not examined
                int32_t k;
                const int64_t len = decodeLen(v, 1, &k);
                v.mustHold(1 + k + len);
                Bytes key;
                // As with the authority's identifier, 21 octets or more leave the stored octets
                // alone while the length is still recorded.
                if (len < 21 && copyOut(v, 1 + k, len, 20, &key)) {
                    std::copy(key.begin(), key.end(), d.subjectKeyId);
                }
                d.subjectKeyIdLength = static_cast<int32_t>(len);
                return 0;
            }
            case 0x0F:  // key usage, the whole BIT STRING element
                // The first content octet, the unused bit count, is skipped: 03 02 05 A0 gives
                // 0xA0 * 256 = 40960, and 03 03 07 06 80 gives 6 * 256 + 128 = 1664. Any other
                // size leaves the field as it was.
                if (value.size() == 4) d.keyUsage = value[3] * 256;
                if (value.size() == 5) d.keyUsage = value[3] * 256 + value[4];
                return 0;
            case 0x13: {  // basic constraints; octets past the value do not match
                d.basicConstraintsCA = 0;
                if (value.size() < 2) return 0;
                // The offset of the first element inside the SEQUENCE: for 30 03 01 01 FF it is 2,
                // and all five octets are needed for a match. An empty SEQUENCE, 30 00, fails the
                // size test and leaves the flag 0.
                const size_t o = 1 + static_cast<size_t>(countLen(v, 1));
                if (o + 3 <= value.size() && value[o] == 1 && value[o + 1] == 1 && value[o + 2] == 0xFF) {
                    d.basicConstraintsCA = 1;
                }
                return 0;
            }
            case 0x23: return handleAuthorityKeyId(v, d);
            case 0x11:
            case 0x12:
            // These extensions are recognised but their items are not worked out here. The flag
            // makes itemUnmodelled() take the items they could fill out of the comparison.
            case 0x1F: d.extensionHandlersMet = true; return 0;
            default: return 0;
        }
    }
    const uint8_t last = n ? id[n - 1] : 0;
    if (n == 5 && prefix({0x2A, 0x56, 0x0B, 0x07})) {
        if ((last >= 1 && last <= 5) || last == 9 || last == 11) d.extensionHandlersMet = true;
        return 0;
    }
    if (n == 8 && prefix({0x2A, 0x81, 0x1C, 0xD0, 0x14, 0x04, 0x01})) {
        if (last >= 1 && last <= 5) d.extensionHandlersMet = true;
        return 0;
    }
    if (n == 8 && id == Bytes{0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01}) {
        d.extensionHandlersMet = true;
        return 0;
    }
    if (n == 8 && prefix({0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x43})) {
        static const std::set<int> arcs = {9, 10, 11, 14, 15, 16, 17, 22, 23, 24, 25, 29};
        if (arcs.count(last)) d.extensionHandlersMet = true;
        return 0;
    }
    if (n == 9 && id == Bytes{0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x42, 0x01, 0x01}) {
        // Reads the first octet of bits in a BIT STRING, so 03 02 05 A0 gives 40960. A value
        // shorter than four octets records a read outside and stops the decode.
        d.netscapeCertType = v.at(3) * 256;  // length not consulted
        return 0;
    }
    if (n == 10 && prefix({0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64})) {
        static const std::set<int> arcs2 = {1, 2, 3, 4};
        static const std::set<int> arcs5 = {1, 2, 3, 5, 6, 8, 9, 11, 12};
        if ((id[8] == 2 && arcs2.count(last)) || (id[8] == 5 && arcs5.count(last))) {
            d.extensionHandlersMet = true;
        }
    }
    return 0;
}

int32_t decodeExtensions(const Span& e, Decoded& d) {
    // An empty list is accepted here; the loop below tests for the end only after an extension and
    // so needs at least one.
    if (e.size < 1) return 0;
    int64_t pos = 0;
    for (;;) {
        if (e.at(pos) != 0x30) return 11;
        // The extension's own length is not used; the next one is found from the lengths of its
        // identifier and value.
        pos += 1 + countLen(e, pos + 1);
        if (e.at(pos) != 0x06) return 11;
        const int idLength = e.at(pos + 1);
        Bytes id;
        if (!copyOut(e, pos + 2, idLength, 20, &id)) return MODEL_STOP;
        pos += 2 + idLength;
        // The flag's three octets are stepped over whatever its value. When it is absent, pos
        // already stands on the value's tag.
        if (e.at(pos) == 0x01 && e.at(pos + 1) == 0x01) pos += 3;  // critical flag
        int32_t k;
        const int64_t n = decodeLen(e, pos + 1, &k);  // value tag not examined
        Bytes value;
        if (!copyOut(e, pos + 1 + k, n, e.size, &value)) return MODEL_STOP;
        pos += 1 + k + n;
        // Checked before the dispatch so that no handler works on a value padded with zeros, and
        // again after it because handlers record limits without returning them.
        if (d.limits.any()) return MODEL_STOP;
        const int32_t r = dispatchExtension(id, value, d);
        if (d.limits.any()) return MODEL_STOP;
        // The first failing handler ends the list; fields written by earlier extensions keep their
        // values.
        if (r != 0) return r;
        if (pos >= e.size) return 0;
    }
}

// ---- Body walk ------------------------------------------------------------

int32_t walkName(const Span& b, int64_t* p, Decoded& d, int mode) {
    if (b.at(*p) != 0x30) return 11;
    int32_t k;
    const int64_t n = decodeLen(b, *p + 1, &k);
    const int32_t r = decodeName(b.sub(*p + 1 + k, n), d, mode);
    // The limits come first, so that a stop is returned as it is and not with 32 added. On failure
    // *p is left where it was.
    if (d.limits.any()) return MODEL_STOP;
    if (r != 0) return r + 32;
    *p += 1 + k + n;
    return 0;
}

// The time's content less its last octet; an empty time has no last octet.
void readTime(const Span& b, int64_t* p, Decoded& d, Bytes* text, int item) {
    const int length = b.at(*p + 1);                // tag at *p not examined
    if (length == 0) d.excludedItems.insert(item);  // nothing to drop the last octet from
    // The octet dropped is normally the closing Z: a length of 13 stores the 12 digits of a
    // two-digit-year time, the size that answer() looks for when it adds the century.
    copyOut(b, *p + 2, length > 0 ? length - 1 : 0, 1023, text);
    *p += 2 + length;
}

// The code tells which part failed: 11 is the body itself, 11 + 64 = 75 the envelope, 11 + 32 = 43
// the content of a name and 11 + 16 = 27 the extension list. The parts are read strictly in order,
// since each one starts where the one before ended.
int32_t walk(const Bytes& cert, Decoded& d) {
    Bytes body;
    int32_t r = expand(cert, d, &body);
    if (r != 0) return r == MODEL_STOP ? r : r + 64;
    const Span b{&body, 0, static_cast<int64_t>(body.size()), &d.limits};
    if (b.at(0) != 0x30) return 11;
    int64_t p = 1 + countLen(b, 1);

    int64_t serial;
    // The version is optional. Without it the stored value is 0, which answer() reports as 1.
    if (b.at(p) == 0x02) {
        d.version = 0;
        serial = p;
    } else if (b.at(p) == 0xA0) {
        d.version = b.at(p + 4);  // A0 03 02 01 v
        serial = p + 5;           // tag not examined
    } else {
        return 11;
    }
    int64_t length = b.at(serial + 1);
    int64_t from = serial + 2;
    // Taken before the leading zero is removed, so that shortening the serial number does not move
    // the next element.
    p = from + length;
    // One sign octet at most is removed: 00 8F becomes 8F, while a serial number of a single 00
    // stays 00.
    if (length > 1 && b.at(from) == 0x00) {
        ++from;
        --length;
    }
    copyOut(b, from, length, 1024, &d.serialNumber);

    if (b.at(p) != 0x30) return 11;
    const int algorithmSize = b.at(p + 1);
    Bytes oid;
    copyOut(b, p + 4, b.at(p + 3), 255, &oid);  // OID tag not examined
    d.signatureAlgorithmIndex = classifySignatureAlgorithm(oid);
    p += 2 + algorithmSize;
    // The copies above do not report reads past the end, so they are checked here before the names
    // are walked.
    if (d.limits.any()) return MODEL_STOP;

    if ((r = walkName(b, &p, d, 1)) != 0) return r;
    if (b.at(p) != 0x30) return 11;
    p += 2;  // the validity's length is taken as one octet and not used
    readTime(b, &p, d, &d.notBefore, 21);
    readTime(b, &p, d, &d.notAfter, 22);
    if (d.limits.any()) return MODEL_STOP;
    if ((r = walkName(b, &p, d, 0)) != 0) return r;
    // Both names must be in before this test, because they add to the same count.
    if (d.poolUsed > static_cast<int64_t>(cert.size())) {
        noteWrite(d.limits, "names larger than the pool");
        return MODEL_STOP;
    }

    if (b.at(p) != 0x30) return 11;
    p += 1 + countLen(b, p + 1);
    if (b.at(p) != 0x30) return 11;
    int32_t k;
    // Key type and parameters are not examined; this length is needed only to reach the BIT
    // STRING.
    const int64_t algorithmContent = decodeLen(b, p + 1, &k);
    p += 1 + k + algorithmContent;  // stepped over whole
    if (b.at(p) != 0x03) return 11;
    const int64_t keyLength = decodeLen(b, p + 1, &k);
    int64_t key = p + 1 + k;
    const int64_t keyEnd = key + keyLength;
    if (keyLength == 0) noteExcluded(d.limits, "an empty public key");
    // Drops the unused bit count and any zeros behind it: 00 04 AA BB is stored as 04 AA BB. The
    // end is fixed beforehand, so the next element is found whatever was dropped.
    if (b.at(key) == 0x00) {
        while (key < keyEnd && b.at(key) == 0x00) ++key;
        if (key == keyEnd) noteExcluded(d.limits, "a public key of zero octets only");
    }
    copyOut(b, key, keyEnd - key, 1024, &d.publicKey);
    p = keyEnd;
    if (d.limits.any()) return MODEL_STOP;

    // Both identifiers are optional and are accepted in either order. The size test comes before
    // the read, so a body that ends here records no limit.
    for (int i = 0; i < 2 && p < b.size; ++i) {
        const int tag = b.at(p);
        if (tag != 0x81 && tag != 0x82) break;
        const int idLength = b.at(p + 1);
        if (idLength == 0) noteExcluded(d.limits, "an empty unique identifier");
        // Starts behind tag, length and unused bit count, hence one octet less than the length. An
        // empty identifier gives a count of -1, which copies nothing.
        copyOut(b, p + 3, idLength - 1, 1023, tag == 0x81 ? &d.issuerUniqueId : &d.subjectUniqueId);
        p += 2 + idLength;
    }
    if (d.limits.any()) return MODEL_STOP;

    // A body that ends without extensions is a success; testing the size first keeps that end from
    // counting as a read outside.
    if (p >= b.size || b.at(p) != 0xA3) return 0;
    p += 1 + countLen(b, p + 1);
    if (b.at(p) != 0x30) return 11;
    const int64_t listLength = decodeLen(b, p + 1, &k);
    r = decodeExtensions(b.sub(p + 1 + k, listLength), d);
    if (d.limits.any()) return MODEL_STOP;
    return r == 0 ? 0 : r + 16;
}

// ---- Text conversions (ASCII as the narrow code set) ----------------------

std::u16string unitsOfBmp(const Bytes& v) {
    std::u16string units;
    // Two octets form one unit, high octet first. A last odd octet has no partner and is dropped.
    for (size_t i = 0; i + 1 < v.size(); i += 2) units.push_back(static_cast<char16_t>(v[i] << 8 | v[i + 1]));
    return units;
}

// UTF-8 to UTF-16; each maximal ill-formed part becomes one U+FFFD.
std::u16string unitsOfUtf8(const Bytes& v) {
    std::u16string units;
    size_t i = 0;
    while (i < v.size()) {
        const uint8_t b = v[i];
        if (b < 0x80) {
            units.push_back(b);
            ++i;
            continue;
        }
        int need = 0;
        // The range of the second octet carries the special cases: E0 and F0 exclude overlong
        // forms, ED excludes surrogates and F4 excludes values above U+10FFFF. Lead octets outside
        // the three ranges below keep need at 0 and are ill-formed by themselves.
        uint8_t low = 0x80, high = 0xBF;
        uint32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF)
            need = 2, cp = b & 0x0F, low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4)
            need = 3, cp = b & 0x07, low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        size_t j = 1;
        bool ok = need > 0;
        for (; ok && j <= static_cast<size_t>(need); ++j) {
            if (i + j >= v.size()) {
                ok = false;
                break;
            }
            const uint8_t c = v[i + j];
            const uint8_t lo = j == 1 ? low : 0x80, hi = j == 1 ? high : 0xBF;
            if (c < lo || c > hi) {
                ok = false;
                break;
            }
            cp = cp << 6 | (c & 0x3F);
        }
        if (!ok) {
            units.push_back(0xFFFD);
            // j is the offset of the octet that did not fit, so that octet is read again as a new
            // start: E4 B8 41 gives U+FFFD and then A.
            i += need > 0 ? j : 1;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 leaves F600 after the subtraction; its upper ten bits give D83D and its
            // lower ten DE00.
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(need) + 1;
    }
    return units;
}

Bytes narrowOf(const std::u16string& units) {
    Bytes out;
    // The replacement is made per unit, so a character stored as a surrogate pair becomes two
    // question marks.
    for (char16_t u : units) out.push_back(u < 0x80 ? static_cast<uint8_t>(u) : '?');
    return out;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
Bytes utf8Of(const std::u16string& units) {
    Bytes out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The increment consumes the low half, so the loop does not meet it again as an
            // unpaired surrogate. D83D DE00 gives 1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<uint8_t>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<uint8_t>(0xC0 | cp >> 6));
            out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Three octets, for example U+4E2D as E4 B8 AD; U+FFFD from the branch above also ends
            // up here.
            out.push_back(static_cast<uint8_t>(0xE0 | cp >> 12));
            out.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<uint8_t>(0xF0 | cp >> 18));
            out.push_back(static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Indexed by the result of classifySignatureAlgorithm(), so the position of an entry matters as
// much as its text. The empty entries keep the numbering.
const char* const ALGORITHM_NAMES[29] = {
    "",
    "",
    "COID__md2WithRSAEncryption",
    "COID__md5WithRSAEncryption",
    "COID__sha1WithRSAEncryption",
    "RSAEncryption",
    "COID__md4WithRSAEncryption",
    "COID__dsa",
    "COID__dsa_with_sha",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "COID__SM3WithSM2Encryption",
    "",
};

}  // namespace

Decoded decodeCertificate(const Bytes& cert) {
    Decoded d;
    d.code = walk(cert, d);
    if (d.code == 0) {  // e-mail mirror
        // At most one of the two copies takes effect, since after the first both items are filled.
        // If both were filled already, each keeps its own value.
        if (d.items[33].value.empty() && !d.items[43].value.empty()) d.items[33] = d.items[43];
        if (!d.items[33].value.empty() && d.items[43].value.empty()) d.items[43] = d.items[33];
    }
    return d;
}

bool itemUnmodelled(const Decoded& d, int item) {
    static const std::set<int> fromHandlers = {
        33,  43,  45,  52,  53,  54,  55,  57,  58,  59,  60,  69,  70,  71,  72,  73,  74,
        77,  78,  79,  81,  82,  83,  84,  85,  100, 101, 102, 103, 104, 105, 106, 107, 108,
        109, 110, 111, 112, 113, 114, 116, 131, 132, 141, 142, 143, 144, 145, 230, 231};
    // One handler met is enough to exclude the whole set, because the flag does not tell which one
    // it was. Items 33 and 43 belong together here, as either may be a copy of the other.
    return d.extensionHandlersMet && fromHandlers.count(item) != 0;
}

Answer answer(const Decoded& d, uint32_t selector, int32_t capacity, int32_t integerIn) {
    Answer a;
    a.buffer.assign(static_cast<size_t>(capacity), 0);
    a.integer = integerIn;
    a.length = capacity;
    if (d.code != 0) {
        a.code = d.code;
        return a;
    }
    // Writes v at the buffer's start; a write past the capacity is not compared.
    auto write = [&](const Bytes& v) {
        if (static_cast<int64_t>(v.size()) > capacity) {
            a.comparable = false;
            return false;
        }
        std::copy(v.begin(), v.end(), a.buffer.begin());
        return true;
    };
    auto text = [](const Bytes& v) {  // a zero-terminated text
        Bytes t = v;
        t.push_back(0);
        return t;
    };
    const int item = static_cast<int>(selector & 0x3FF);
    switch (item) {
        case 0:
            a.integer = d.version + 1;
            a.length = 0;
            break;
        case 1: {
            const uint32_t form = selector >> 24;
            Bytes out;
            if (form == 1) {
                out = d.serialNumber;
            } else {
                const char* digits = form == 2 ? "0123456789ABCDEF" : "0123456789abcdef";
                for (uint8_t o : d.serialNumber) {
                    out.push_back(static_cast<uint8_t>(digits[o >> 4]));
                    out.push_back(static_cast<uint8_t>(digits[o & 15]));
                }
            }
            if (!write(text(out))) return a;
            a.length = 0;
            while (a.buffer[static_cast<size_t>(a.length)] != 0) ++a.length;
            uint32_t value = 0;
            for (uint8_t o : d.serialNumber) value = value << 8 | o;
            a.integer = static_cast<int32_t>(value);
            break;
        }
        case 2:
        case 3: {
            const int32_t index = d.signatureAlgorithmIndex;
            const std::string name = index < 0 ? "" : ALGORITHM_NAMES[index];
            if (!write(text(Bytes(name.begin(), name.end())))) return a;
            a.length = static_cast<int32_t>(name.size());
            if (item == 2 && index >= 0) a.integer = index;
            break;
        }
        case 21:
        case 22: {
            Bytes stored = item == 21 ? d.notBefore : d.notAfter;
            for (size_t i = 0; i < stored.size(); ++i) {
                if (stored[i] == 0) stored.resize(i);  // a text ends at its first zero
            }
            Bytes out;
            if (stored.size() == 12) {
                const bool after49 = stored[0] > '4' || (stored[0] == '4' && stored[1] > '9');
                out = after49 ? Bytes{'1', '9'} : Bytes{'2', '0'};
            }
            out.insert(out.end(), stored.begin(), stored.end());
            if (!write(text(out))) return a;
            a.length = static_cast<int32_t>(out.size());
            break;
        }
        case 39:
        case 40:
            if (!write(d.publicKey)) return a;
            a.length = a.integer = static_cast<int32_t>(d.publicKey.size());
            break;
        case 41:
        case 42: {
            const Bytes& id = item == 41 ? d.issuerUniqueId : d.subjectUniqueId;
            if (!write(id)) return a;
            a.length = static_cast<int32_t>(id.size());
            break;
        }
        case 44:
            a.integer = d.keyUsage;
            a.length = 0;
            break;
        case 73:
            a.integer = d.vendorNumber;
            a.length = 0;
            break;
        case 80:
            a.integer = d.basicConstraintsCA;
            a.length = 0;
            break;
        case 86:
            a.integer = d.netscapeCertType;
            a.length = 0;
            break;
        case 75:
        case 76: {
            const int32_t n = item == 75 ? d.authorityKeyIdLength : d.subjectKeyIdLength;
            const uint8_t* id = item == 75 ? d.authorityKeyId : d.subjectKeyId;
            if (n >= 1 && n <= 20) {
                if (!write(Bytes(id, id + n))) return a;
                a.length = n;
            }
            break;
        }
        case 116: a.length = d.otherNameValueLength; break;  // no otherName modelled: 0
        default: {
            a.integer = 0;
            if (item >= MODEL_TABLE_SLOTS) break;  // outside the table: absent
            const Item& entry = d.items[static_cast<size_t>(item)];
            const Bytes& v = entry.value;
            if (v.empty()) break;
            const bool utf8 = (selector & 0x400) != 0;
            Bytes out;
            int32_t tooSmall = CERTPICK_ERR_BUFFER_TOO_SMALL;
            if (utf8 && entry.tag == 30) {
                out = utf8Of(unitsOfBmp(v));
                tooSmall = fixture::codeInStage(CERTPICK_STAGE_BMP_TO_UTF8, CERTPICK_ERR_BUFFER_TOO_SMALL);
            } else if (!utf8 && (entry.tag == 12 || entry.tag == 20)) {
                out = narrowOf(unitsOfUtf8(v));
                tooSmall = fixture::codeInStage(CERTPICK_STAGE_UTF8_TO_ANSI, CERTPICK_ERR_BUFFER_TOO_SMALL);
            } else if (!utf8 && entry.tag == 30) {
                out = narrowOf(unitsOfBmp(v));  // no capacity test; a longer text is not compared
                if (!write(out)) return a;
                a.length = static_cast<int32_t>(out.size());
                break;
            } else {
                out = v;
            }
            if (static_cast<int64_t>(out.size()) >= capacity) {
                a.code = tooSmall;
                return a;
            }
            write(out);
            a.length = static_cast<int32_t>(out.size());
            break;
        }
    }
    if (a.length == capacity) a.length = 0;  // final length rule
    return a;
}

}  // namespace model
