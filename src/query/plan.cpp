// The decoding plan: the source of every item the query answers, as one
// table. tests/unit/query_plan_test.cpp runs every producer on certificates
// that exercise it and checks that each item it writes has a source that
// decodes that producer, so a new producer cannot break a scoped answer
// unseen.
#include "query/plan.h"

#include "certpick.h"

namespace certpick {
namespace {

struct PlannedItem {
    int32_t item;
    ItemSource source;
};

// Every item whose answer needs less than everything. Unlisted items
// (the alternative names, the extension items, the subject's emailAddress,
// which the rfc822Name stands in for, and every number no producer writes)
// depend on everything.
constexpr PlannedItem PLAN[] = {
    {ITEM_VERSION, SOURCE_BODY},
    {ITEM_SERIAL_NUMBER, SOURCE_BODY},
    {ITEM_SIGNATURE_ALGORITHM, SOURCE_BODY},
    {ITEM_SIGNATURE_ALGORITHM_NAME, SOURCE_BODY},
    {ITEM_NOT_BEFORE, SOURCE_BODY},
    {ITEM_NOT_AFTER, SOURCE_BODY},
    {ITEM_PUBLIC_KEY, SOURCE_BODY},
    {ITEM_USER_PUBLIC_KEY, SOURCE_BODY},
    {ITEM_ISSUER_UNIQUE_ID, SOURCE_BODY},
    {ITEM_SUBJECT_UNIQUE_ID, SOURCE_BODY},

    {ITEM_KEY_USAGE, SOURCE_SUMMARY},
    {ITEM_AUTHORITY_KEY_ID, SOURCE_SUMMARY},
    {ITEM_SUBJECT_KEY_ID, SOURCE_SUMMARY},
    {ITEM_BASIC_CONSTRAINTS_CA, SOURCE_SUMMARY},
    {ITEM_NETSCAPE_CERT_TYPE, SOURCE_SUMMARY},

    {ITEM_ISSUER_ORG_UNITS, SOURCE_NAME_ITEMS},
    {ITEM_SUBJECT_ORG_UNIT, SOURCE_NAME_ITEMS},

    {ITEM_ISSUER_COUNTRY, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_ORGANIZATION, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_STATE, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_COMMON_NAME, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_LOCALITY, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_TITLE, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_SURNAME, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_GIVEN_NAME, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_EMAIL, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_POSTAL_ADDRESS, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_POST_OFFICE_BOX, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_POSTAL_CODE, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_TELEPHONE, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_TELEX, SOURCE_NAME_ITEM},
    {ITEM_ISSUER_GENERATION_QUALIFIER, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_COUNTRY, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_ORGANIZATION, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_STATE, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_COMMON_NAME, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_LOCALITY, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_TITLE, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_SURNAME, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_GIVEN_NAME, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_POSTAL_ADDRESS, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_POST_OFFICE_BOX, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_POSTAL_CODE, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_TELEPHONE, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_TELEX, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_SERIAL_NUMBER, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_DESCRIPTION, SOURCE_NAME_ITEM},
    {ITEM_SUBJECT_GENERATION_QUALIFIER, SOURCE_NAME_ITEM},
};

// The plan by item number, for the selector's whole item range.
struct PlanIndex {
    ItemSource source[PLAN_ITEMS];
};
constexpr PlanIndex indexPlan() {
    PlanIndex index{};
    for (const PlannedItem& planned : PLAN) index.source[planned.item] = planned.source;
    return index;
}
constexpr PlanIndex PLAN_INDEX = indexPlan();

// The widest of two extension scopes.
ExtensionScope widerScope(ExtensionScope a, ExtensionScope b) {
    if (a == EXT_SCOPE_ALL || b == EXT_SCOPE_ALL) return EXT_SCOPE_ALL;
    if (a == EXT_SCOPE_SUMMARY || b == EXT_SCOPE_SUMMARY) return EXT_SCOPE_SUMMARY;
    return EXT_SCOPE_CHECK;
}

}  // namespace

const ItemSource* const ITEM_SOURCES = PLAN_INDEX.source;

QueryScope scopeOf(uint32_t selector) {
    const int32_t item = static_cast<int32_t>(selector & SELECTOR_ITEM_MASK);
    switch (sourceOf(item)) {
        case SOURCE_BODY: return {EXT_SCOPE_CHECK, NAME_RECORD_NONE};
        case SOURCE_SUMMARY: return {EXT_SCOPE_SUMMARY, NAME_RECORD_NONE};
        case SOURCE_NAME_ITEM: return {EXT_SCOPE_CHECK, item};
        case SOURCE_NAME_ITEMS: return {EXT_SCOPE_CHECK, NAME_RECORD_EVERY};
        case SOURCE_ALL:
        default: return {EXT_SCOPE_ALL, NAME_RECORD_EVERY};
    }
}

QueryScope joinScopes(const QueryScope& a, const QueryScope& b) {
    QueryScope joined{widerScope(a.extensions, b.extensions), a.nameItem};
    if (b.nameItem == NAME_RECORD_NONE || b.nameItem == a.nameItem) return joined;
    joined.nameItem = a.nameItem == NAME_RECORD_NONE ? b.nameItem : NAME_RECORD_EVERY;
    return joined;
}

bool needsOneValue(const QueryScope& scope) {
    return scope.extensions != EXT_SCOPE_ALL && scope.nameItem != NAME_RECORD_EVERY;
}

}  // namespace certpick
