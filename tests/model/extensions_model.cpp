/*
 * Walks a list of certificate extensions octet by octet and gathers what they hold in one Result.
 * decode cuts each extension into identifier and value, select maps the identifier to a handler,
 * and the matching Model method parses the value and writes summary fields or item slots. Reads go
 * through View, which throws ReadOutside beyond the end. Thrown inside a handler, it makes exclude
 * mark that handler's outputs and the walk goes on; thrown by the list walk itself, it ends
 * decoding with what was gathered so far.
 */
#include "extensions_model.h"

#include <cstring>

#include "certpick.h"

namespace extmodel {

namespace {

// Thrown by a read at or past the end of the octets at hand.
struct ReadOutside {};

// Octets read by position; zero and a ReadOutside beyond their end.
struct View {
    // Not owned: the octets must outlive the view.
    const Bytes* b;
    int at(int64_t i) const {
        // Positions are signed 64-bit, so one moved below zero by a negative length is caught here
        // instead of wrapping to a huge index.
        if (i < 0 || i >= static_cast<int64_t>(b->size())) throw ReadOutside{};
        return (*b)[static_cast<size_t>(i)];
    }
    int64_t size() const { return static_cast<int64_t>(b->size()); }
    // n octets from i; a negative n is a copy no buffer can take.
    Bytes copy(int64_t i, int64_t n) const {
        // n = 0 at i == size() is accepted and gives an empty copy, so an empty element may end
        // the buffer.
        if (n < 0 || i < 0 || i + n > size()) throw ReadOutside{};
        return Bytes(b->begin() + i, b->begin() + i + n);
    }
};

// Number of length octets at p: 2 for 0x81, 3 for 0x82, 5 for 0x84, else 1.
int countLen(const View& v, int64_t p) {
    int first = v.at(p);
    // Other octets with the high bit set count as one length octet: 0x83 is taken as the plain
    // length 131.
    return first == 0x81 ? 2 : first == 0x82 ? 3 : first == 0x84 ? 5 : 1;
}

// The length octets at p: their number and the value they give (a
// four-octet length is a signed 32-bit number).
int32_t decodeLen(const View& v, int64_t p, int* count) {
    *count = countLen(v, p);
    if (*count == 1) return v.at(p);
    uint32_t value = 0;
    // Big-endian: 82 01 2C gives (0x01 << 8) | 0x2C = 300.
    for (int i = 1; i < *count; ++i) value = (value << 8) | static_cast<uint32_t>(v.at(p + i));
    // 84 FF FF FF FF comes out as -1, so callers must let View::copy reject a negative length or
    // test it before moving a position by it.
    return static_cast<int32_t>(value);
}

// Copies octets into a summary field that has room for them.
void put(uint8_t* field, const Bytes& octets) {
    // The size is not checked here; callers limit it first. The empty test keeps a possibly null
    // data() away from memcpy.
    if (!octets.empty()) std::memcpy(field, octets.data(), octets.size());
}

// One instance serves a whole decode call, because the two indexes below must survive from one
// extension to the next. It writes straight into the caller's Result.
struct Model {
    Result& r;
    // Raised by decode before a handler runs, so the first extension is 1. Extensions that are
    // skipped count too.
    int extensionIndex = 0;
    // Extension whose name began the joined DNS list; -1 matches no index.
    int dnsRunExtension = -1;

    void store(int item, const int32_t* tag, const Bytes& value) {
        Slot& s = r.slots[item];
        // Without a tag the slot keeps the one it had, so an untyped store after a typed one
        // leaves the earlier tag in place.
        if (tag) s.tag = *tag;
        s.length = static_cast<int32_t>(value.size());
        s.value = value;
        // Grows on every store, even when the slot's former value is replaced, so it is a running
        // total and not the sum of current lengths.
        r.poolUsed += static_cast<int64_t>(value.size());
    }
    void untyped(int item, const Bytes& value) { store(item, nullptr, value); }
    void typed(int item, int32_t tag, const Bytes& value) { store(item, &tag, value); }

    // The list of a name-bearing value: outer tag not read, then its length.
    static void openList(const View& v, int64_t* p, int64_t* end) {
        int c;
        // For 30 0A ... the list runs from 2 to 12. The end is not checked against the value's
        // size: a list that claims too much fails at the read that leaves the value, and a zero or
        // negative length makes the callers' loops run no turns.
        int32_t m = decodeLen(v, 1, &c);
        *p = 1 + c;
        *end = *p + m;
    }

    void subjectKeyId(const View& v) {
        int c;
        int32_t k = decodeLen(v, 1, &c);
        // A longer identifier is not copied, but its length is still recorded below. A negative
        // length passes this test and throws in copy, leaving the recorded length untouched.
        if (k < 21) {
            Bytes id = v.copy(1 + c, k);
            put(r.summary.subjectKeyId, id);
        }
        r.summary.subjectKeyIdLength = k;
    }

    void keyUsage(const View& v) {
        // The first bit octet always lands in the high byte: 03 02 05 A0 gives 0xA000, and 03 03
        // 07 80 80 gives 0x8080. The unused-bits octet at 2 is not consulted, and other sizes
        // leave the field alone.
        if (v.size() == 4) r.summary.keyUsage = v.at(3) * 256;
        if (v.size() == 5) r.summary.keyUsage = v.at(3) * 256 + v.at(4);
    }

    void basicConstraints(const View& v) {
        int c;
        decodeLen(v, 1, &c);
        int64_t q = 1 + c;
        // 30 03 01 01 FF gives 1. Evaluation stops at the first mismatch, so later octets are read
        // only if needed; an empty sequence 30 00 has nothing at q and throws, which excludes the
        // field.
        r.summary.basicConstraintsCA = (v.at(q) == 0x01 && v.at(q + 1) == 0x01 && v.at(q + 2) == 0xFF) ? 1 : 0;
    }

    // The tag test is made before this is called.
    void authorityKeyId(const View& v) {
        int64_t p, end;
        openList(v, &p, &end);
        while (p < end) {
            int tag = v.at(p);
            int c;
            if (tag == 0x80) {
                int32_t k = decodeLen(v, p + 1, &c);
                p += 1 + c;
                // Same limit as for the subject key identifier. Negative lengths throw in copy, so
                // p only moves forward below.
                if (k < 21) {
                    Bytes id = v.copy(p, k);
                    put(r.summary.authorityKeyId, id);
                }
                r.summary.authorityKeyIdLength = k;
                p += k;
            } else if (tag == 0x82) {
                // The serial's length is taken as one octet, not through decodeLen.
                int s = v.at(p + 1);
                p += 2;
                int64_t from = p;
                int n = s;
                // Drops one leading zero octet, but keeps a serial that is just 00. With s = 9 and
                // a leading 00, eight octets are stored while p still moves by the full 9.
                if (n > 1 && v.at(p) == 0x00) {
                    from += 1;
                    n -= 1;
                }
                if (n <= 11) {  // a longer one is not stored
                    Bytes serial = v.copy(from, n);
                    put(r.summary.authoritySerialNumber, serial);
                    r.summary.authoritySerialNumberLength = n;
                }
                p += s;
            } else if (tag == 0xA1) {
                int32_t k = decodeLen(v, p + 1, &c);
                if (k < 0) throw ReadOutside{};  // a step backwards: no defined end
                p += 1 + c + static_cast<int64_t>(k);
            } else {
                // An unexpected tag ends the walk without an error; fields already written stay.
                break;
            }
        }
    }

    void netscape(const View& v) {
        // Same layout as a four-octet key usage: the octet at 3 goes to the high byte. Shorter
        // values change nothing.
        if (v.size() >= 4) r.summary.netscapeCertType = v.at(3) * 256;
    }

    void dnsName(const Bytes& name) {
        Slot& s = r.slots[ITEM_SAN_DNS_NAMES];
        // Length 0 stands for "no name yet", so a name of zero octets leaves the next one to start
        // the list without a separator.
        if (s.length == 0) {
            untyped(ITEM_SAN_DNS_NAMES, name);
            dnsRunExtension = extensionIndex;
            return;
        }
        // dnsRunExtension is set only when the list starts, so a name from any later extension
        // raises the flag.
        if (dnsRunExtension != extensionIndex) r.positionOpen = true;
        // "a.b" followed by "c.d" becomes "a.b;c.d" with length 7; the pool grows by the separator
        // and the new name only.
        s.value.push_back(';');
        s.value.insert(s.value.end(), name.begin(), name.end());
        s.length += 1 + static_cast<int32_t>(name.size());
        r.poolUsed += 1 + static_cast<int64_t>(name.size());
    }

    void subjectAltName(const View& v) {
        int64_t p, end;
        openList(v, &p, &end);
        while (p < end) {
            int tag = v.at(p);
            int c;
            if (tag == 0x81 || tag == 0x82 || tag == 0x86 || tag == 0x87) {
                int32_t k = decodeLen(v, p + 1, &c);
                // Copied before anything is stored or p moves, so a negative or overlong length
                // throws with this name unrecorded.
                Bytes name = v.copy(p + 1 + c, k);
                // DNS names are joined, whereas a repeated email, URI or address replaces the
                // earlier one.
                if (tag == 0x81) untyped(ITEM_SAN_EMAIL, name);
                if (tag == 0x82) dnsName(name);
                if (tag == 0x86) untyped(ITEM_SAN_URI, name);
                if (tag == 0x87) untyped(ITEM_SAN_IP_ADDRESS, name);
                p += 1 + c + static_cast<int64_t>(k);
            } else if (tag == 0xA0) {
                // Steps through A0 len 06 t, then t identifier octets, a wrapper tag and its
                // length, up to the inner tag. Only length octets are counted on the way; their
                // values are not used.
                p += 1;
                p += countLen(v, p);
                p += 1;  // the type identifier's tag, not examined
                int t = v.at(p);
                p += 1;
                // The identifier is told apart by its length alone; its octets are not compared.
                // Any other length ends the walk.
                if (t != 9 && t != 10) break;
                p += t + 1;  // identifier and the wrapper's tag
                p += countLen(v, p);
                int innerTag = v.at(p);
                int32_t k = decodeLen(v, p + 1, &c);
                p += 1 + c;
                if (t == 10) {
                    // Shares the slot with the 0x86 names, so whichever comes last remains, here
                    // together with its inner tag.
                    typed(ITEM_SAN_URI, innerTag, v.copy(p, k));
                } else if (k < 255) {
                    // Values of 255 octets or more are passed over, leaving field and length as
                    // they were.
                    Bytes value = v.copy(p, k);
                    put(r.summary.otherNameValue, value);
                    r.summary.otherNameValueLength = k;
                }
                p += k;
            } else {
                break;
            }
        }
    }

    void issuerAltName(const View& v) {
        int64_t p, end;
        openList(v, &p, &end);
        while (p < end) {
            int tag = v.at(p);
            // Only these two kinds are walked over; the first other tag ends the list, and a
            // repeated kind replaces its predecessor.
            if (tag != 0x81 && tag != 0x86) break;
            int c;
            int32_t k = decodeLen(v, p + 1, &c);
            untyped(tag == 0x81 ? ITEM_ISSUER_ALT_EMAIL : ITEM_ISSUER_ALT_URI, v.copy(p + 1 + c, k));
            p += 1 + c + static_cast<int64_t>(k);
        }
    }

    void crlDistributionPoints(const View& v) {
        int64_t p, end;
        openList(v, &p, &end);
        for (int point = 1; p < end; ++point) {
            if (v.at(p) != 0x30) break;
            p += 1;
            // p stands on the length of the 0x30 element. Each turn skips one length and the tag
            // after it, so three turns pass two nested wrappers and the name's own tag, and p ends
            // on the name's length. Those tags are not tested.
            for (int header = 0; header < 3; ++header) p += countLen(v, p) + 1;
            int c;
            int32_t k = decodeLen(v, p, &c);
            p += c;
            // Keeps at most 349 octets: 349 is stored whole, 350 loses one. p still advances by
            // the full k. A negative k stays negative in n and throws in copy.
            int32_t n = k < 350 ? k : 349;
            // The first point has its own slot; each later one overwrites the other, which ends up
            // holding the last. With a single point that second slot is not written.
            untyped(point == 1 ? ITEM_CRL_DISTRIBUTION_POINT : ITEM_CRL_DISTRIBUTION_POINT_LAST, v.copy(p, n));
            p += k;
        }
    }

    void authorityInfoAccess(const View& v) {
        static const Bytes OCSP = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01};
        int64_t p, end;
        openList(v, &p, &end);
        for (int location = 1; p < end; ++location) {
            if (v.at(p) != 0x30) break;
            p += 1;
            p += countLen(v, p);
            if (v.at(p) != 0x06) break;
            int c;
            int32_t t = decodeLen(v, p + 1, &c);
            p += 1 + c;
            // The length test comes first, so eight octets are copied only for an identifier of
            // that size. Another method ends the walk, which means location counts OCSP entries
            // alone.
            if (t != 8 || v.copy(p, 8) != OCSP) break;
            p += 8;
            if (v.at(p) != 0x86) break;
            int32_t k = decodeLen(v, p + 1, &c);
            p += 1 + c;
            // Same 349-octet cap as for distribution points, with p again moved by the full
            // length.
            int32_t n = k < 350 ? k : 349;
            untyped(location == 1 ? ITEM_OCSP_URL : ITEM_OCSP_URL_LAST, v.copy(p, n));
            p += k;
        }
    }

    // The string value: tag T, length L, L octets (the copy's zero after them
    // is returned as the octet at L).
    static Bytes stringContent(const View& v, int* tag) {
        *tag = v.at(0);
        int c;
        int32_t length = decodeLen(v, 1, &c);
        // Octets after the content are ignored; a length reaching beyond the value throws.
        return v.copy(1 + c, length);
    }

    void vendorNumber(const View& v) {
        int tag;
        Bytes content = stringContent(v, &tag);
        // Two octets are big-endian: 01 02 gives 258. With any other count the first octet alone
        // is the number, or 0 when there is none.
        if (content.size() == 2) r.summary.vendorNumber = content[0] * 256 + content[1];
        else r.summary.vendorNumber = content.empty() ? 0 : content[0];
    }

    void composite(const View& v) {
        int outerTag;
        Bytes outer = stringContent(v, &outerTag);
        outer.push_back(0);  // the copy's terminating zero is read like the content
        // The size test goes first because size() - 2 is unsigned and would wrap. The appended
        // zero counts as available, so an inner length one greater than the content allows takes
        // it in as the last octet.
        if (outer.size() < 2 || outer[1] > outer.size() - 2) return;  // inner element not inside: nothing
        int32_t innerTag = outer[0];
        Bytes inner(outer.begin() + 2, outer.begin() + 2 + outer[1]);
        static const char HEX[] = "0123456789abcdef";
        // The low four bits of the outer tag become one hex character. For 86 05 0C 03 61 62 63
        // the digit is "6", the inner value "abc" and the joined value "6abc", the latter two
        // under tag 0x0C.
        Bytes digit = {static_cast<uint8_t>(HEX[outerTag & 0x0F])};
        Bytes joined = digit;
        joined.insert(joined.end(), inner.begin(), inner.end());
        typed(ITEM_EXT_10260_1_DIGIT, 0, digit);
        typed(ITEM_EXT_10260_1_VALUE, innerTag, inner);
        typed(ITEM_EXT_10260_1, innerTag, joined);
    }

    void privateString(const View& v, int item) {
        int tag;
        Bytes content = stringContent(v, &tag);
        typed(item, tag, content);
    }
};

// A new handler needs a choice in select, a case in decode's switch and one in exclude, whose
// default would mark none of its outputs.
enum Handler {
    H_NONE, H_SKI, H_KU, H_SAN, H_IAN, H_BC, H_CRL, H_AKI, H_AIA, H_NETSCAPE, H_VENDOR, H_COMPOSITE, H_STRING
};

// The handler an identifier selects and, for a string member, its item.
Handler select(const Bytes& id, int* item) {
    const size_t n = id.size();
    // Does not check the length of id; callers test n first, and && keeps the indexing in range.
    auto starts = [&](std::initializer_list<int> prefix) {
        size_t i = 0;
        for (int octet : prefix)
            if (id[i++] != octet) return false;
        return true;
    };
    if (n == 3 && starts({0x55, 0x1D})) {
        switch (id[2]) {
            case 0x0E: return H_SKI;
            case 0x0F: return H_KU;
            case 0x11: return H_SAN;
            case 0x12: return H_IAN;
            case 0x13: return H_BC;
            case 0x1F: return H_CRL;
            case 0x23: return H_AKI;
            default: return H_NONE;
        }
    }
    // An empty identifier gives -1, which no member list contains.
    const int x = n ? id[n - 1] : -1;
    // Sets *item only on a match; otherwise the identifier counts as unknown and *item is left
    // alone.
    auto pick = [&](std::initializer_list<std::pair<int, int>> members) {
        for (auto m : members)
            if (m.first == x) {
                *item = m.second;
                return H_STRING;
            }
        return H_NONE;
    };
    // The last octet chooses the item: 2A 56 0B 07 09 selects 131.
    if (n == 5 && starts({0x2A, 0x56, 0x0B, 0x07}))
        return pick({{1, 81}, {2, 82}, {3, 83}, {4, 84}, {5, 85}, {9, 131}, {11, 132}});
    if (n == 8 && id == Bytes{0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01}) return H_AIA;
    if (n == 8 && starts({0x2A, 0x81, 0x1C, 0xD0, 0x14, 0x04, 0x01})) {
        if (x == 1) return H_COMPOSITE;
        return pick({{2, 142}, {3, 144}, {4, 143}, {5, 145}});
    }
    if (n == 8 && starts({0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x43}))
        return pick({{9, 100}, {10, 101}, {11, 102}, {14, 103}, {15, 104}, {16, 105}, {17, 106},
                     {22, 107}, {23, 108}, {24, 109}, {25, 110}, {29, 111}});
    if (n == 9 && id == Bytes{0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x42, 0x01, 0x01}) return H_NETSCAPE;
    if (n == 10 && starts({0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64})) {
        // The ninth octet picks the group and the tenth the member; any other group falls through
        // to H_NONE.
        if (id[8] == 0x05)
            return pick({{1, 52}, {2, 53}, {3, 54}, {5, 59}, {6, 60}, {8, 69}, {9, 70}, {11, 71}, {12, 72}});
        if (id[8] == 0x02) {
            if (x == 2) return H_VENDOR;
            return pick({{1, 74}, {3, 55}, {4, 57}});
        }
    }
    return H_NONE;
}

// What a handler writes, excluded from comparison when it read outside.
void exclude(Result& r, Handler h, int item) {
    auto slots = [&](std::initializer_list<int> list) { r.excludedSlots.insert(list); };
    // Marks everything the handler could have written, not just what it reached, since values
    // stored before the throw are still in the Result.
    switch (h) {
        case H_SKI: r.excludedFields[FIELD_SUBJECT_KEY_ID] = true; break;
        case H_KU: r.excludedFields[FIELD_KEY_USAGE] = true; break;
        case H_BC: r.excludedFields[FIELD_CA] = true; break;
        case H_AKI:
            r.excludedFields[FIELD_AUTHORITY_KEY_ID] = true;
            r.excludedFields[FIELD_AUTHORITY_SERIAL] = true;
            break;
        case H_NETSCAPE: r.excludedFields[FIELD_NETSCAPE] = true; break;
        case H_VENDOR: r.excludedFields[FIELD_VENDOR] = true; break;
        case H_SAN:
            slots({ITEM_SAN_EMAIL, ITEM_SAN_DNS_NAMES, ITEM_SAN_IP_ADDRESS, ITEM_SAN_URI});
            r.excludedFields[FIELD_OTHER_NAME] = true;
            break;
        case H_IAN: slots({ITEM_ISSUER_ALT_EMAIL, ITEM_ISSUER_ALT_URI}); break;
        case H_CRL: slots({ITEM_CRL_DISTRIBUTION_POINT, ITEM_CRL_DISTRIBUTION_POINT_LAST}); break;
        case H_AIA: slots({ITEM_OCSP_URL, ITEM_OCSP_URL_LAST}); break;
        case H_COMPOSITE: slots({ITEM_EXT_10260_1, ITEM_EXT_10260_1_DIGIT, ITEM_EXT_10260_1_VALUE}); break;
        case H_STRING: slots({item}); break;
        default: break;
    }
    r.positionOpen = true;
}

}  // namespace

Summary zeroSummary() {
    Summary s;
    s.keyUsage = 0;
    s.authorityKeyIdLength = 0;
    s.subjectKeyIdLength = 0;
    s.vendorNumber = 0;
    return s;
}

Result decode(const Bytes& input, const Summary& initial) {
    Result r;
    // Fields that no extension sets keep the caller's initial values.
    r.summary = initial;
    // The loop below reads before it tests for the end, so an empty list must leave here to count
    // as a normal result.
    if (input.empty()) return r;
    Model m{r};
    const View in{&input};
    int64_t p = 0;
    try {
        do {
            if (in.at(p) != 0x30) {
                // Results of earlier extensions are returned along with the code.
                r.code = 11;
                return r;
            }
            p += 1;
            // The sequence's own length is skipped unused; the next extension starts where this
            // one's value ends.
            p += countLen(in, p);
            if (in.at(p) != 0x06) {
                r.code = 11;
                return r;
            }
            int n = in.at(p + 1);
            p += 2;
            Bytes id = in.copy(p, n);
            p += n;
            // The optional critical flag, 01 01 xx, is stepped over whatever its value.
            if (in.at(p) == 0x01 && in.at(p + 1) == 0x01) p += 3;
            p += 1;  // the extnValue's tag, not examined
            int c;
            int32_t length = decodeLen(in, p, &c);
            p += c;
            // A separate copy confines the handler to this value: reading past it throws instead
            // of running into the next extension. Negative or overlong lengths throw here, before
            // p moves.
            const Bytes value = in.copy(p, length);
            p += length;
            m.extensionIndex += 1;
            // continue goes to the loop's condition, so the end test still applies; p is already
            // past this extension.
            if (n > 20) continue;  // does not fit the identifier buffer: skipped
            int item = 0;
            Handler h = select(id, &item);
            const View v{&value};
            if (h == H_AKI) {
                // Thrown outside the inner try on purpose of scope: it ends the whole walk,
                // whereas a throw inside the handler would only exclude its fields.
                if (value.empty()) throw ReadOutside{};  // the tag test itself
                if (value[0] != 0x30) {
                    r.code = 11;
                    return r;
                }
            }
            try {
                switch (h) {
                    case H_SKI: m.subjectKeyId(v); break;
                    case H_KU: m.keyUsage(v); break;
                    case H_SAN: m.subjectAltName(v); break;
                    case H_IAN: m.issuerAltName(v); break;
                    case H_BC: m.basicConstraints(v); break;
                    case H_CRL: m.crlDistributionPoints(v); break;
                    case H_AKI: m.authorityKeyId(v); break;
                    case H_AIA: m.authorityInfoAccess(v); break;
                    case H_NETSCAPE: m.netscape(v); break;
                    case H_VENDOR: m.vendorNumber(v); break;
                    case H_COMPOSITE: m.composite(v); break;
                    case H_STRING: m.privateString(v, item); break;
                    case H_NONE: break;
                }
            } catch (const ReadOutside&) {
                // The walk can go on because p was moved past this extension before the handler
                // ran.
                exclude(r, h, item);
            }
        } while (p < static_cast<int64_t>(input.size()));
    } catch (const ReadOutside&) {
        // Only failures of the list walk and of the tag test above arrive here; slots and fields
        // filled so far are kept.
        r.outside = true;
        r.why = "read past the extension list";
    }
    return r;
}

}  // namespace extmodel
