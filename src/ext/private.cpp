// The private and national string extensions: four families of extensions
// whose value is one string (or one small number), each member with a fixed
// slot of its own. Values are read through the cursor over the value:
// an element whose length claims more octets than the value holds records
// nothing.
#include <cstring>

#include "ext/handlers.h"

namespace certpick {

namespace {

// How a member's value is stored.
enum PrivateForm { PRIVATE_STRING, PRIVATE_VENDOR_NUMBER, PRIVATE_COMPOSITE };

struct PrivateMember {
    PrivateForm form;
    int32_t item;  // the slot of a string member
};

constexpr int32_t PRIVATE_NONE = -1;

// 1.2.86.11.7.x: item by x, 0 to 11.
const int32_t FAMILY_86_11_7[12] = {
    PRIVATE_NONE,       ITEM_EXT_86_11_7_1, ITEM_EXT_86_11_7_2, ITEM_EXT_86_11_7_3,
    ITEM_EXT_86_11_7_4, ITEM_EXT_86_11_7_5, PRIVATE_NONE,       PRIVATE_NONE,
    PRIVATE_NONE,       ITEM_EXT_86_11_7_9, PRIVATE_NONE,       ITEM_EXT_86_11_7_11};

// 2.16.840.1.113731.x: item by x, 0 to 29.
const int32_t FAMILY_113731[30] = {
    PRIVATE_NONE,       PRIVATE_NONE,       PRIVATE_NONE,       PRIVATE_NONE,
    PRIVATE_NONE,       PRIVATE_NONE,       PRIVATE_NONE,       PRIVATE_NONE,
    PRIVATE_NONE,       ITEM_EXT_113731_9,  ITEM_EXT_113731_10, ITEM_EXT_113731_11,
    PRIVATE_NONE,       PRIVATE_NONE,       ITEM_EXT_113731_14, ITEM_EXT_113731_15,
    ITEM_EXT_113731_16, ITEM_EXT_113731_17, PRIVATE_NONE,       PRIVATE_NONE,
    PRIVATE_NONE,       PRIVATE_NONE,       ITEM_EXT_113731_22, ITEM_EXT_113731_23,
    ITEM_EXT_113731_24, ITEM_EXT_113731_25, PRIVATE_NONE,       PRIVATE_NONE,
    PRIVATE_NONE,       ITEM_EXT_113731_29};

// 1.2.156.10260.4.1.x: item by x, 0 to 5 (x = 1 is the composite; the third
// arc maps to 144 and the fourth to 143).
const int32_t FAMILY_10260[6] = {PRIVATE_NONE,    PRIVATE_NONE,    ITEM_EXT_10260_2,
                                 ITEM_EXT_10260_3, ITEM_EXT_10260_4, ITEM_EXT_10260_5};

// 1.3.6.1.4.1.5315.100.5.x and .100.2.x: item by x, 0 to 12.
const int32_t FAMILY_5315_5[13] = {
    PRIVATE_NONE,      ITEM_EXT_5315_5_1,   ITEM_EXT_5315_5_2,   ITEM_EXT_5315_5_3,
    PRIVATE_NONE,      ITEM_SAN_IP_ADDRESS, ITEM_EXT_5315_5_6,   PRIVATE_NONE,
    ITEM_EXT_5315_5_8, ITEM_EXT_5315_5_9,   PRIVATE_NONE,        ITEM_EXT_5315_5_11,
    ITEM_EXT_5315_5_12};
const int32_t FAMILY_5315_2[5] = {PRIVATE_NONE, ITEM_EXT_5315_2_1, PRIVATE_NONE,
                                  ITEM_EXT_5315_2_3, ITEM_EXT_5315_2_4};

const uint8_t PREFIX_86_11_7[4] = {0x2A, 0x56, 0x0B, 0x07};
const uint8_t PREFIX_10260[7] = {0x2A, 0x81, 0x1C, 0xD0, 0x14, 0x04, 0x01};
const uint8_t PREFIX_113731[7] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x43};
const uint8_t PREFIX_5315[8] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64};

// True when the identifier's first n octets are prefix.
bool startsWith(const DerCursor& identifier, const uint8_t* prefix, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (peekOctet(identifier, i) != prefix[i]) return false;
    return true;
}

// The item of member x in a family table, or PRIVATE_NONE.
int32_t memberItem(const int32_t* family, int32_t size, int x) {
    return (x >= 0 && x < size) ? family[x] : PRIVATE_NONE;
}

// Classifies an identifier (its content octets); false for a non-member.
bool findMember(const DerCursor& id, PrivateMember* member) {
    const int x = peekOctet(id, id.left - 1);
    int32_t item = PRIVATE_NONE;
    if (id.left == 5 && startsWith(id, PREFIX_86_11_7, 4)) {
        item = memberItem(FAMILY_86_11_7, 12, x);
    } else if (id.left == 8 && startsWith(id, PREFIX_113731, 7)) {
        item = memberItem(FAMILY_113731, 30, x);
    } else if (id.left == 8 && startsWith(id, PREFIX_10260, 7)) {
        if (x == 1) {
            *member = PrivateMember{PRIVATE_COMPOSITE, PRIVATE_NONE};
            return true;
        }
        item = memberItem(FAMILY_10260, 6, x);
    } else if (id.left == 10 && startsWith(id, PREFIX_5315, 8) && peekOctet(id, 8) == 0x05) {
        item = memberItem(FAMILY_5315_5, 13, x);
    } else if (id.left == 10 && startsWith(id, PREFIX_5315, 8) && peekOctet(id, 8) == 0x02) {
        if (x == 2) {
            *member = PrivateMember{PRIVATE_VENDOR_NUMBER, PRIVATE_NONE};
            return true;
        }
        item = memberItem(FAMILY_5315_2, 5, x);
    }
    if (item == PRIVATE_NONE) return false;
    *member = PrivateMember{PRIVATE_STRING, item};
    return true;
}

// value ::= T L content (T any tag octet, full length forms). False when the
// header or the content is not all in the value.
bool takeStringValue(DerCursor value, uint8_t* tag, DerCursor* content) {
    return takeOctet(value, tag) && takeContent(value, content);
}

// String member: the slot gets the value's tag, its offset and length.
void storeString(ExtensionContext& ctx, int32_t item, DerCursor value) {
    uint8_t tag;
    DerCursor content;
    if (!takeStringValue(value, &tag, &content)) return;
    storeItem(ctx.table, ctx.pool, &ctx.poolPosition, item, tag, content.at, content.left);
}

// 1.3.6.1.4.1.5315.100.2.2: two content octets are a big-endian number;
// otherwise the number is the first content octet, 0 for empty content.
void storeVendorNumber(ExtensionContext& ctx, DerCursor value) {
    uint8_t tag;
    DerCursor content;
    if (!takeStringValue(value, &tag, &content)) return;
    const int first = peekOctet(content, 0);
    if (content.left == 2)
        ctx.summary->vendorNumber = first * 256 + peekOctet(content, 1);
    else
        ctx.summary->vendorNumber = first < 0 ? 0 : first;
}

// 1.2.156.10260.4.1.1: value ::= T L { t l V } with l a single octet.
// Appends d V d V, d the lowercase hex digit of T & 0x0F, and records the
// digit alone (230), V alone (231) and d followed by V (141). The inner
// element is read from the outer content as if a zero octet followed it,
// as the string members end with one, so a one-octet content reads as an
// empty inner value, and V may end with that zero octet; V must lie inside
// the content and that octet, and the pool must have room for all 2l + 2
// octets; otherwise nothing is recorded. The content is read where it lies.
void storeComposite(ExtensionContext& ctx, DerCursor value) {
    static const char HEX_DIGITS[] = "0123456789abcdef";
    static const uint8_t ZERO = 0;
    uint8_t outerTag;
    DerCursor outer;
    if (!takeStringValue(value, &outerTag, &outer)) return;
    // The inner tag and length octets: an empty content leaves no length
    // after the zero octet, a one-octet content has the zero as its length.
    DerCursor inner = outer;
    uint8_t innerTag;
    int32_t l = 0;
    if (!takeOctet(inner, &innerTag)) return;
    if (!takeShortLength(inner, &l)) l = 0;
    if (l > outer.left - 1) return;
    // V as far as the content holds it, then the zero octet when it ends there.
    DerCursor held;
    if (!takeOctets(inner, l < inner.left ? l : inner.left, &held)) return;
    const int32_t inPlace = held.left;
    const int32_t zero = l - inPlace;  // 1 when V ends with the zero octet
    const uint8_t* v = held.at;
    const int32_t at = ctx.poolPosition;
    if (at < 0 || at > ctx.pool->capacity || ctx.pool->capacity - at < 2 * l + 2) return;
    const uint8_t digit = static_cast<uint8_t>(HEX_DIGITS[outerTag & 0x0F]);
    int32_t* pos = &ctx.poolPosition;
    storeItem(ctx.table, ctx.pool, pos, ITEM_EXT_10260_1_DIGIT, 0, &digit, 1);
    ItemRun alone;
    reserveItemRun(ctx.table, ctx.pool, pos, ITEM_EXT_10260_1_VALUE, innerTag, l, &alone);
    fillItemRun(ctx.table, ctx.pool, &alone, v, inPlace);
    fillItemRun(ctx.table, ctx.pool, &alone, &ZERO, zero);
    ItemRun joined;
    reserveItemRun(ctx.table, ctx.pool, pos, ITEM_EXT_10260_1, innerTag, l + 1, &joined);
    fillItemRun(ctx.table, ctx.pool, &joined, &digit, 1);
    fillItemRun(ctx.table, ctx.pool, &joined, v, inPlace);
    fillItemRun(ctx.table, ctx.pool, &joined, &ZERO, zero);
}

}  // namespace

bool handlePrivateExtension(ExtensionContext& ctx, DerCursor identifier, DerCursor value) {
    PrivateMember member;
    if (!findMember(identifier, &member)) return false;
    if (member.form == PRIVATE_STRING) storeString(ctx, member.item, value);
    if (member.form == PRIVATE_VENDOR_NUMBER) storeVendorNumber(ctx, value);
    if (member.form == PRIVATE_COMPOSITE) storeComposite(ctx, value);
    return true;
}

}  // namespace certpick
