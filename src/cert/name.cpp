// The distinguished name decoder.
//
//   Name ::= SEQUENCE OF RelativeDistinguishedName       (content only here)
//   RelativeDistinguishedName ::= SET OF AttributeTypeAndValue
//   AttributeTypeAndValue ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY }
//
// Exactly one AttributeTypeAndValue is read from each SET; the lengths of
// the SET and SEQUENCE wrappers are stepped over, not compared with what
// they hold. A SEQUENCE tag where a SET is expected ends the name (so a
// multi-valued RDN ends it after its first attribute). The identifier's
// length is one octet taken as its own value; the value's length takes
// every form.
//
// Every read is a step of the cursor over the name's content: an attribute
// whose identifier or value runs past the content makes the name malformed
// (11). A value longer than NAME_VALUE_MAX_OCTETS is stepped over and fills
// nothing; the attributes after it are still read.
#include "cert/name.h"

#include "der/der.h"
#include "der/tags.h"

namespace certpick {

namespace {

constexpr int32_t NAME_RESULT_MALFORMED = CERTPICK_ERR_MALFORMED;
constexpr int32_t NAME_RESULT_BAD_MODE = CERTPICK_ERR_ARGUMENT;
// takeAttribute: the name ends here (no content left, or a SEQUENCE tag).
constexpr int32_t NAME_STEP_END = -1;
constexpr int32_t NAME_STEP_ATTRIBUTE = 0;

// A recognised attribute type fills no item in this mode.
constexpr int32_t NAME_NO_ITEM = -1;

constexpr uint8_t NAME_OU_SEPARATOR[] = {'|', '|'};
constexpr int32_t NAME_OU_SEPARATOR_OCTETS = 2;

// 1.2.840.113549.1.9.1, compared in full.
constexpr uint8_t NAME_EMAIL_OID[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};

// An attribute type and the items it fills. The X.520 types are told apart
// by the last of their three identifier octets alone (2.5.4.x).
struct NameAttributeType {
    uint8_t lastOctet;
    int32_t issuerItem;
    int32_t subjectItem;
};

constexpr uint8_t NAME_ORG_UNIT_OCTET = 11;

constexpr NameAttributeType NAME_X520_TYPES[] = {
    {6, ITEM_ISSUER_COUNTRY, ITEM_SUBJECT_COUNTRY},
    {10, ITEM_ISSUER_ORGANIZATION, ITEM_SUBJECT_ORGANIZATION},
    {NAME_ORG_UNIT_OCTET, ITEM_ISSUER_ORG_UNITS, ITEM_SUBJECT_ORG_UNIT},
    {8, ITEM_ISSUER_STATE, ITEM_SUBJECT_STATE},
    {3, ITEM_ISSUER_COMMON_NAME, ITEM_SUBJECT_COMMON_NAME},
    {7, ITEM_ISSUER_LOCALITY, ITEM_SUBJECT_LOCALITY},
    {12, ITEM_ISSUER_TITLE, ITEM_SUBJECT_TITLE},
    {4, ITEM_ISSUER_SURNAME, ITEM_SUBJECT_SURNAME},
    {42, ITEM_ISSUER_GIVEN_NAME, ITEM_SUBJECT_GIVEN_NAME},
    {16, ITEM_ISSUER_POSTAL_ADDRESS, ITEM_SUBJECT_POSTAL_ADDRESS},
    {18, ITEM_ISSUER_POST_OFFICE_BOX, ITEM_SUBJECT_POST_OFFICE_BOX},
    {17, ITEM_ISSUER_POSTAL_CODE, ITEM_SUBJECT_POSTAL_CODE},
    {20, ITEM_ISSUER_TELEPHONE, ITEM_SUBJECT_TELEPHONE},
    {21, ITEM_ISSUER_TELEX, ITEM_SUBJECT_TELEX},
    {5, NAME_NO_ITEM, ITEM_SUBJECT_SERIAL_NUMBER},
    {13, NAME_NO_ITEM, ITEM_SUBJECT_DESCRIPTION},
    {44, ITEM_ISSUER_GENERATION_QUALIFIER, ITEM_SUBJECT_GENERATION_QUALIFIER},
};

constexpr NameAttributeType NAME_EMAIL_TYPE = {0, ITEM_ISSUER_EMAIL, ITEM_SUBJECT_EMAIL};

// The item a type fills in a mode, or NAME_NO_ITEM.
constexpr int32_t itemOf(const NameAttributeType& type, int32_t mode) {
    return mode == NAME_MODE_ISSUER ? type.issuerItem : type.subjectItem;
}

struct NameAttribute {
    DerCursor type;
    uint8_t tag;
    DerCursor value;
};

// The next attribute: the SET and SEQUENCE headers stepped over (tags
// tested, lengths in any form and not used), 0x06 with a one-octet length
// and the identifier, then the value's tag, length in any form and content.
// NAME_STEP_END when no content is left or a SEQUENCE tag stands where a SET
// is expected; `rest` moves past the attribute on NAME_STEP_ATTRIBUTE only.
inline int32_t takeAttribute(DerCursor& rest, NameAttribute* attribute) {
    if (atEnd(rest) || peekIs(rest, TAG_SEQUENCE)) return NAME_STEP_END;
    DerCursor c = rest;
    if (!skipHeaderOf(c, TAG_SET) || !skipHeaderOf(c, TAG_SEQUENCE) ||
        !takeShortElement(c, TAG_OID, &attribute->type) ||
        !takeAnyElement(c, &attribute->tag, &attribute->value)) {
        return NAME_RESULT_MALFORMED;
    }
    rest = c;
    return NAME_STEP_ATTRIBUTE;
}

// NAME_X520_TYPES by the last identifier octet: position + 1, 0 for none.
constexpr int32_t NAME_X520_LAST_OCTETS = 64;
struct NameTypeIndex {
    uint8_t position[NAME_X520_LAST_OCTETS];
};
constexpr NameTypeIndex indexX520Types() {
    NameTypeIndex index{};
    for (size_t i = 0; i < sizeof(NAME_X520_TYPES) / sizeof(NAME_X520_TYPES[0]); ++i) {
        index.position[NAME_X520_TYPES[i].lastOctet] = static_cast<uint8_t>(i + 1);
    }
    return index;
}
constexpr NameTypeIndex NAME_X520_INDEX = indexX520Types();

// The recognised type of an identifier, or null for one that is stepped over.
const NameAttributeType* classifyAttribute(const DerCursor& type) {
    if (type.left == 3) {
        const int last = peekOctet(type, 2);
        if (last >= NAME_X520_LAST_OCTETS || NAME_X520_INDEX.position[last] == 0) return nullptr;
        return &NAME_X520_TYPES[NAME_X520_INDEX.position[last] - 1];
    }
    return isOctets(type, NAME_EMAIL_OID, sizeof(NAME_EMAIL_OID)) ? &NAME_EMAIL_TYPE : nullptr;
}

bool isOrgUnit(const NameAttributeType* type) {
    return type != &NAME_EMAIL_TYPE && type->lastOctet == NAME_ORG_UNIT_OCTET;
}

// A value the decoder records: a recognised type and a length it keeps.
bool isRecordedOrgUnit(const NameAttribute& attribute) {
    const NameAttributeType* type = classifyAttribute(attribute.type);
    return type && isOrgUnit(type) && attribute.value.left <= NAME_VALUE_MAX_OCTETS;
}

// ---- The issuer's organizational units ------------------------------------
// Item 7 is one contiguous run "A||B||C" even when other attributes lie
// between the units. At the first unit the rest of the name is read ahead
// (with the same steps as the walk) to measure the joined run, whose room is
// set aside at once; each unit is then written into its place, and the
// values of other attributes are appended after the room. The pool thus
// holds each value once, and the join needs no more pool room than the name
// content itself: every unit after the first costs two separator octets but
// comes with at least eleven octets of SET, SEQUENCE, identifier and value
// headers. When the room does not fit the pool all the same, no unit is
// recorded.

struct UnitRun {
    bool started;   // the first unit was met
    bool recorded;  // the room was set aside
    ItemRun run;    // the room and how far it is filled
};

int32_t measureUnitRun(DerCursor rest) {
    int32_t total = 0;
    bool first = true;
    NameAttribute attribute;
    while (takeAttribute(rest, &attribute) == NAME_STEP_ATTRIBUTE) {
        if (!isRecordedOrgUnit(attribute)) continue;
        total += (first ? 0 : NAME_OU_SEPARATOR_OCTETS) + attribute.value.left;
        first = false;
    }
    return total;
}

void recordIssuerUnit(ItemTable* table, StringPool* pool, int32_t* position, UnitRun* run,
                      const DerCursor& atAttribute, const NameAttribute& attribute) {
    if (!run->started) {
        run->started = true;
        const int32_t room = measureUnitRun(atAttribute);
        if (!reserveItemRun(table, pool, position, ITEM_ISSUER_ORG_UNITS, attribute.tag, room,
                            &run->run)) {
            return;
        }
        run->recorded = true;
    } else {
        if (!run->recorded) return;
        if (!fillItemRun(table, pool, &run->run, NAME_OU_SEPARATOR, NAME_OU_SEPARATOR_OCTETS)) return;
    }
    fillItemRun(table, pool, &run->run, attribute.value.at, attribute.value.left);
}

// The k-th unit of the subject goes to item 220 + k, the first also to item
// 25 (both slots describe the one copy in the pool). Units beyond the table
// are dropped.
void recordSubjectUnit(ItemTable* table, StringPool* pool, int32_t* position, int32_t k,
                       const NameAttribute& attribute) {
    if (k > ITEM_TABLE_SLOTS - 1 - ITEM_SUBJECT_ORG_UNIT_LIST) return;
    const int32_t item = ITEM_SUBJECT_ORG_UNIT_LIST + k;
    if (!storeItem(table, pool, position, item, attribute.tag, attribute.value.at,
                   attribute.value.left)) {
        return;
    }
    if (k == 0) copyItem(table, item, ITEM_SUBJECT_ORG_UNIT);
}

// Every item of the name.
int32_t recordEveryItem(DerCursor rest, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                        int32_t mode) {
    int32_t position = *poolPosition;
    UnitRun run{false, false, ItemRun{ITEM_ISSUER_ORG_UNITS, 0, 0}};
    int32_t units = 0;
    for (;;) {
        const DerCursor atAttribute = rest;
        NameAttribute attribute;
        const int32_t step = takeAttribute(rest, &attribute);
        if (step == NAME_STEP_END) break;
        if (step != NAME_STEP_ATTRIBUTE) return step;

        const NameAttributeType* type = classifyAttribute(attribute.type);
        if (!type) continue;
        if (mode != NAME_MODE_ISSUER && mode != NAME_MODE_SUBJECT) return NAME_RESULT_BAD_MODE;
        if (attribute.value.left > NAME_VALUE_MAX_OCTETS) continue;

        if (isOrgUnit(type)) {
            if (mode == NAME_MODE_ISSUER) {
                recordIssuerUnit(table, pool, &position, &run, atAttribute, attribute);
            } else {
                recordSubjectUnit(table, pool, &position, units, attribute);
            }
            ++units;
            continue;
        }
        const int32_t item = itemOf(*type, mode);
        if (item == NAME_NO_ITEM) continue;
        storeItem(table, pool, &position, item, attribute.tag, attribute.value.at, attribute.value.left);
    }
    *poolPosition = position;
    return 0;
}

// The attribute type that fills each item below NAME_ITEMS_BELOW, by mode:
// the position in NAME_X520_TYPES + 1, NAME_EMAIL_POSITION for the
// emailAddress, 0 for none.
constexpr int32_t NAME_ITEMS_BELOW = 128;
constexpr uint8_t NAME_EMAIL_POSITION = 0xFF;
struct NameItemIndex {
    uint8_t position[2][NAME_ITEMS_BELOW];
};
constexpr NameItemIndex indexNameItems() {
    NameItemIndex index{};
    for (int mode = 0; mode < 2; ++mode) {
        for (size_t i = 0; i < sizeof(NAME_X520_TYPES) / sizeof(NAME_X520_TYPES[0]); ++i) {
            const int32_t item = itemOf(NAME_X520_TYPES[i], mode);
            if (item >= 0) index.position[mode][item] = static_cast<uint8_t>(i + 1);
        }
        index.position[mode][itemOf(NAME_EMAIL_TYPE, mode)] = NAME_EMAIL_POSITION;
    }
    return index;
}
constexpr NameItemIndex NAME_ITEM_INDEX = indexNameItems();
static_assert(ITEM_ISSUER_GENERATION_QUALIFIER < NAME_ITEMS_BELOW &&
                  ITEM_SUBJECT_GENERATION_QUALIFIER < NAME_ITEMS_BELOW,
              "every name item has its place in the index");

// The attribute type that fills `item` in mode 0 or 1, or null when none does.
const NameAttributeType* typeOfItem(int32_t item, int32_t mode) {
    if (item < 0 || item >= NAME_ITEMS_BELOW) return nullptr;
    const uint8_t position = NAME_ITEM_INDEX.position[mode][item];
    if (position == 0) return nullptr;
    return position == NAME_EMAIL_POSITION ? &NAME_EMAIL_TYPE : &NAME_X520_TYPES[position - 1];
}

// True when classifyAttribute gives `wanted` for this identifier.
bool isOfType(const DerCursor& type, const NameAttributeType& wanted) {
    if (&wanted != &NAME_EMAIL_TYPE) return type.left == 3 && peekOctet(type, 2) == wanted.lastOctet;
    return isOctets(type, NAME_EMAIL_OID, sizeof(NAME_EMAIL_OID));
}

// Item `only` alone, in mode 0 or 1. Every attribute that fills it replaces
// what an earlier one stored, so the last one is the item: it is stored
// once, after the name has been read whole. No other attribute needs its
// type told apart, as a valid mode gives none of them a fault of its own.
int32_t recordOneItem(DerCursor rest, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                      int32_t mode, int32_t only) {
    const NameAttributeType* wanted = typeOfItem(only, mode);
    bool found = false;
    NameAttribute last{};
    for (;;) {
        NameAttribute attribute;
        const int32_t step = takeAttribute(rest, &attribute);
        if (step == NAME_STEP_END) break;
        if (step != NAME_STEP_ATTRIBUTE) return step;
        if (wanted && attribute.value.left <= NAME_VALUE_MAX_OCTETS && isOfType(attribute.type, *wanted)) {
            last = attribute;
            found = true;
        }
    }
    if (found) storeItem(table, pool, poolPosition, only, last.tag, last.value.at, last.value.left);
    return 0;
}

}  // namespace

int32_t decodeName(DerCursor name, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                   int32_t mode, int32_t only) {
    const bool validMode = mode == NAME_MODE_ISSUER || mode == NAME_MODE_SUBJECT;
    if (only == NAME_RECORD_EVERY || isUnitItem(only) || !validMode) {
        return recordEveryItem(name, table, pool, poolPosition, mode);
    }
    return recordOneItem(name, table, pool, poolPosition, mode, only);
}

}  // namespace certpick
