// Each check states the library's rule in a sentence, walks the full reading
// and reports where the rule gives less or other than that reading; where
// the library's answer tells more (a cut value, a mirrored e-mail address),
// the check asks the library through its exports.
#include "audit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "oid_names.h"

namespace inspect {

namespace {

const std::vector<AuditKind> KINDS = {
    {"multi-valued-rdn", "an RDN of several attributes ends the name: the rest is not read"},
    {"no-item", "a value of a type the library has no item for"},
    {"replaced", "a later value replaces an earlier one in a single-slot item"},
    {"after-walk-end", "alternative names after the form at which the library's walk ends"},
    {"ocsp-after-other-access", "OCSP locations after a caIssuers (or other) access description"},
    {"crl-point-several-names", "a CRL distribution point with more than its first name"},
    {"othername-as-uri", "an otherName value reported in the URI item"},
    {"cut", "a value cut at a fixed cap (349-octet locations, 1023-octet values, record fields)"},
    {"t61-as-utf8", "T61String octets read as UTF-8"},
    {"ansi-loss", "text with characters the ANSI code page of this run cannot hold"},
    {"other-source", "an item whose value comes from another source than its label names"},
    {"absent-key-id", "an absent key identifier reported as 20 zero octets"},
    {"negative-serial", "a negative serial number read as unsigned octets"},
    {"unknown-extension", "an extension the library does not read"},
    {"validity-unjudged", "a validity period the moment comparison cannot judge, wholly or in part"},
    {"raw-string",
     "a string passed on as stored where its type calls for a conversion (UniversalString, octets above 0x7F "
     "in an ASCII type)"},
    {"unread-form",
     "a value in a form the library's fixed rule does not read (keyUsage of other than 4 or 5 octets, key "
     "identifiers over 20 octets, a vendor number of other than 1 or 2 octets)"},
    {"unnamed-algorithm", "a signature algorithm the library's table does not name: items 2 and 3 are empty"},
    {"no-record-field", "a request alternative name of a form the request record and list have no field for"},
    {"ip-length", "a request iPAddress with a zero octet: the record's ipAddress field has no length"},
};

constexpr size_t LOCATION_CAP = 349;
constexpr size_t NAME_VALUE_CAP = 1023;
constexpr size_t KEY_ID_CAP = 20;
// Identifiers are compared as views: lengths first, texts only when they agree.
constexpr std::string_view OID_OCSP = "1.3.6.1.5.5.7.48.1";
constexpr std::string_view OID_CA_ISSUERS = "1.3.6.1.5.5.7.48.2";

// The findings of one input; those added while an extension is audited
// name that extension. A detail may be given as a function that makes it:
// a run that only marks the extensions with findings never calls it.
class Findings {
public:
    Findings() = default;
    explicit Findings(std::vector<bool>* marks) : marks_(marks) {}
    template <typename Detail>
    void add(const char* kind, std::vector<int32_t> items, Detail&& detail) {
        if (marks_) {
            if (extension_ >= 0) (*marks_)[static_cast<size_t>(extension_)] = true;
            return;
        }
        list_.push_back({kind, std::move(items), textOf(std::forward<Detail>(detail)),
                         extension_ >= 0 ? (*extensions_)[static_cast<size_t>(extension_)].oid : std::string()});
    }
    // Findings added from now on are about extension `index` of `list`
    // (none when index is -1).
    void within(const std::vector<Extension>& list, int index) {
        extensions_ = &list;
        extension_ = index;
    }
    std::vector<Finding> take() { return std::move(list_); }

private:
    static std::string textOf(std::string s) { return s; }
    static std::string textOf(const char* s) { return s; }
    template <typename F>
    static auto textOf(F&& make) -> decltype(std::string(make())) {
        return make();
    }
    std::vector<Finding> list_;
    std::vector<bool>* marks_ = nullptr;
    const std::vector<Extension>* extensions_ = nullptr;
    int extension_ = -1;
};

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string attributeLabel(const Attribute& a) {
    return oidLabel(attributeShortName(a.oidContent), a.oid());
}

std::string itemLabel(int32_t item) {
    const ItemInfo* info = itemByNumber(item);
    return info ? info->label : "item " + std::to_string(item);
}

// String types are shown as UTF-8 text; a value of another type is shown as # and its octets in
// hex, so that the finding still identifies it.
std::string attributeText(const Attribute& a) {
    return attributeLabel(a) + "=" + (isStringTag(a.tag) ? utf8Of(a.tag, a.value) : "#" + hexText(a.value));
}

}  // namespace

// The decoder takes any three-octet identifier as 2.5.4.x by its last octet.
int32_t libraryNameItem(const Attribute& a, bool issuer) {
    // emailAddress: its nine octets are the shortest encoding of the text,
    // so that only contents of nine octets or more are read as text.
    if (a.oidContent.size >= 9 && a.oid() == "1.2.840.113549.1.9.1") return issuer ? ITEM_ISSUER_EMAIL : ITEM_SUBJECT_EMAIL;
    if (a.oidContent.size != 3) return -1;
    struct Row {
        uint8_t x;
        int32_t issuerItem, subjectItem;
    };
    static const Row ROWS[] = {
        {6, ITEM_ISSUER_COUNTRY, ITEM_SUBJECT_COUNTRY},
        {10, ITEM_ISSUER_ORGANIZATION, ITEM_SUBJECT_ORGANIZATION},
        {11, ITEM_ISSUER_ORG_UNITS, ITEM_SUBJECT_ORG_UNIT},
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
        {5, 0, ITEM_SUBJECT_SERIAL_NUMBER},
        {13, 0, ITEM_SUBJECT_DESCRIPTION},
        {44, ITEM_ISSUER_GENERATION_QUALIFIER, ITEM_SUBJECT_GENERATION_QUALIFIER},
    };
    for (const Row& row : ROWS)
        if (a.oidContent.data[2] == row.x) return issuer ? row.issuerItem : row.subjectItem;
    return -1;
}

namespace {

bool hasHighOctet(View v) {
    for (size_t i = 0; i < v.size; ++i)
        if (v.data[i] >= 0x80) return true;
    return false;
}

// The string types of ASCII characters alone: NumericString,
// PrintableString, IA5String and VisibleString.
bool isAsciiType(uint8_t tag) { return tag == 0x12 || tag == 0x13 || tag == 0x16 || tag == 0x1A; }

// Used to compare the number of '?' in two readings of one text. Only a rise in the count points
// to replaced characters, as a '?' of the text itself appears in both readings.
size_t countOf(const Octets& o, char c) { return static_cast<size_t>(std::count(o.begin(), o.end(), c)); }
size_t countOf(const std::string& s, char c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); }

// The items of a request: the only ones its record and list carry.
bool requestCarries(int32_t item) {
    static const int32_t ITEMS[] = {ITEM_SUBJECT_COMMON_NAME, ITEM_SUBJECT_COUNTRY, ITEM_SUBJECT_ORGANIZATION,
                                    ITEM_SUBJECT_ORG_UNIT, ITEM_SUBJECT_STATE, ITEM_SUBJECT_LOCALITY,
                                    ITEM_SUBJECT_EMAIL, ITEM_SAN_IP_ADDRESS, ITEM_SAN_URI,
                                    ITEM_SAN_DNS_NAMES, ITEM_OTHER_NAME_VALUE, ITEM_PUBLIC_KEY};
    for (int32_t i : ITEMS)
        if (i == item) return true;
    // Organizational units are also listed one by one under consecutive item numbers. The range is
    // half open: the first slot is ITEM_SUBJECT_ORG_UNIT_LIST itself, and the number
    // REQUEST_ORG_UNIT_SLOTS above it is the first that a request does not carry.
    return item >= ITEM_SUBJECT_ORG_UNIT_LIST && item < ITEM_SUBJECT_ORG_UNIT_LIST + REQUEST_ORG_UNIT_SLOTS;
}

// What the name walk leaves in the slots the query looks at after the
// walk: the emailAddress it took last, and the subject's eleventh and
// twelfth organizational units (items 230 and 231, which an extension may
// take over).
struct NameSlots {
    const Attribute* email = nullptr;
    std::vector<const Attribute*> lateUnits;
};

// Names: one AttributeTypeAndValue per RDN is read; a second attribute in a
// SET ends the name; a later attribute of a type replaces an earlier one,
// except organizationalUnitName, which is joined (issuer) or listed (subject).
// Any identifier of three octets is taken as 2.5.4.x by its last octet.
NameSlots auditName(const Name& name, const char* which, bool issuer, bool request, Findings* out) {
    NameSlots slots;
    std::map<int32_t, const Attribute*> slot;
    size_t units = 0;
    for (size_t r = 0; r < name.rdns.size(); ++r) {
        const Rdn rdn = name.rdns[r];
        const Attribute& a = rdn[0];
        int32_t item = libraryNameItem(a, issuer);
        const bool unit = a.oidContent.size == 3 && a.oidContent.data[2] == 11 && item > 0;
        if (unit && !issuer) item = ITEM_SUBJECT_ORG_UNIT_LIST + static_cast<int32_t>(units++);
        if (unit && !issuer && !request && units > 10 && units <= 12) slots.lateUnits.push_back(&a);
        if (item == ITEM_SUBJECT_EMAIL || item == ITEM_ISSUER_EMAIL) slots.email = &a;
        if (item > 0 && a.oidContent.size == 3 && (a.oidContent.data[0] != 0x55 || a.oidContent.data[1] != 0x04))
            out->add("other-source", {item}, std::string(which) + " attribute " + a.oid() + " = " +
                                                 quoted(utf8Of(a.tag, a.value)) + " is read as 2.5.4." +
                                                 std::to_string(a.oidContent.data[2]) + " by its last octet: item " +
                                                 std::to_string(item) + " (" + itemLabel(item) + ") gives it");
        if (item <= 0) {
            out->add("no-item", {}, std::string(which) + " attribute " + attributeText(a) + " (" + a.oid() + ")" +
                                        (item == 0 ? ": read, but the " + std::string(which) + " has no item for it"
                                                   : ": not one of the types the library reads"));
        } else if (request && !requestCarries(item)) {
            const bool beyond = unit && item >= ITEM_SUBJECT_ORG_UNIT_LIST + REQUEST_ORG_UNIT_SLOTS;
            out->add(beyond ? "cut" : "no-item", {item},
                     std::string(which) + " attribute " + attributeText(a) +
                         (beyond ? ": the request has fields for the first ten organizational units only"
                                 : ": the request record and list have no field for it"));
        } else if (!unit) {
            auto earlier = slot.find(item);
            if (earlier != slot.end())
                out->add("replaced", {item}, std::string(which) + " " + attributeText(*earlier->second) +
                                                 " is replaced by the later " + attributeText(a));
            slot[item] = &a;
        }
        // The items that hold this value: the subject's first unit is in two.
        std::vector<int32_t> held = {item};
        if (unit && !issuer && item == ITEM_SUBJECT_ORG_UNIT_LIST) held = {ITEM_SUBJECT_ORG_UNIT, item};
        if (item > 0 && a.tag == 0x14 && hasHighOctet(a.value))
            out->add("t61-as-utf8", held, std::string(which) + " " + attributeLabel(a) +
                                              " is a T61String with octets above 0x7F, read as UTF-8; as Latin-1 it reads " +
                                              quoted(utf8Of(a.tag, a.value)));
        if (item > 0 && (a.tag == 0x1C || (isAsciiType(a.tag) && hasHighOctet(a.value))))
            out->add("raw-string", held, std::string(which) + " " + attributeLabel(a) + " is a " +
                                             stringTypeName(a.tag) +
                                             (a.tag == 0x1C ? ", passed on as its four-octet characters"
                                                            : " with octets above 0x7F, passed on as they are"));
        if (item > 0 && a.value.size > NAME_VALUE_CAP)
            out->add("cut", held, std::string(which) + " " + attributeLabel(a) + " holds " +
                                      std::to_string(a.value.size) + " octets, more than the 1023 a value may have");
        if (rdn.size() > 1) {
            std::string lost;
            std::vector<int32_t> items;
            auto concern = [&items](int32_t i) {
                if (i > 0 && std::find(items.begin(), items.end(), i) == items.end()) items.push_back(i);
            };
            for (size_t k = r; k < name.rdns.size(); ++k) {
                for (size_t i = (k == r ? 1 : 0); i < name.rdns[k].size(); ++i) {
                    const Attribute& b = name.rdns[k][i];
                    lost += (lost.empty() ? "" : ", ") + attributeText(b);
                    const int32_t bItem = libraryNameItem(b, issuer);
                    concern(bItem);
                    // A lost subject unit is also missing from the list of units.
                    if (!issuer && bItem == ITEM_SUBJECT_ORG_UNIT)
                        concern(ITEM_SUBJECT_ORG_UNIT_LIST + static_cast<int32_t>(units++));
                }
            }
            out->add("multi-valued-rdn", items,
                     std::string(which) + " RDN " + std::to_string(r + 1) + " holds " + std::to_string(rdn.size()) +
                         " attributes: the library reads " + attributeText(a) + " and ends the name there; not read: " +
                         lost);
            return slots;
        }
    }
    return slots;
}

// The item a subjectAltName entry goes to, or 0 when the walk ends at it.
int32_t altNameItem(const GeneralName& n) {
    // The cases are the context-specific tags of GeneralName: 0x81 rfc822Name, 0x82 dNSName, 0x86
    // URI, 0x87 iPAddress and 0xA0 otherName.
    switch (n.tag) {
        case 0x81: return ITEM_SAN_EMAIL;
        case 0x82: return ITEM_SAN_DNS_NAMES;
        case 0x86: return ITEM_SAN_URI;
        case 0x87: return ITEM_SAN_IP_ADDRESS;
        case 0xA0:
            // An otherName is told apart only by the length of its type identifier in encoded
            // octets, not by the identifier itself. The user principal name type
            // 1.3.6.1.4.1.311.20.2.3, for example, encodes to 2B 06 01 04 01 82 37 14 02 03, ten
            // octets, and so goes to the URI item.
            if (n.typeId.size == 10) return ITEM_SAN_URI;
            if (n.typeId.size == 9) return ITEM_OTHER_NAME_VALUE;
            return 0;
        default: return 0;
    }
}

std::string nameEntry(const GeneralName& n) {
    return std::string(generalNameForm(n.tag)) + " " + generalNameText(n);
}

bool innerSequence(View value, View* content) {
    // Succeeds only if the value starts with a readable SEQUENCE. On failure content is left as it
    // was, so callers must test the result before they use it.
    Element e;
    if (!readElement(value, &e, nullptr) || e.tag != 0x30) return false;
    *content = e.content;
    return true;
}

// The value a single-slot item holds after the extension walk, and where
// it comes from.
struct Slot {
    GeneralName name;          // the alternative name that filled it
    bool otherSource = false;  // extension 1.3.6.1.4.1.5315.100.5.5, not the form the item's label names
    View value;
    std::string text() const { return otherSource ? "extension 1.3.6.1.4.1.5315.100.5.5" : nameEntry(name); }
};

// The forms of a request's subjectAltName that its record carries: the
// dNSNames, the iPAddress, the URI and the otherNames of 9 and 10
// identifier octets. The rfc822Name goes to an item a request does not
// carry; every other form ends the walk and has no item either.
bool requestRecordCarries(const GeneralName& n) {
    return n.tag == 0x82 || n.tag == 0x86 || n.tag == 0x87 ||
           (n.tag == 0xA0 && (n.typeId.size == 9 || n.typeId.size == 10));
}

// Alternative names: rfc822Name, dNSName, URI and iPAddress (and the
// otherName forms of 9 and 10 identifier octets) are taken; any other form
// ends the walk. Every item but the joined dNSNames holds the last value.
void auditAltNames(const Extension& x, bool issuerAlt, bool request, std::map<int32_t, Slot>* slots, Findings* out) {
    const char* which = issuerAlt ? "issuerAltName" : "subjectAltName";
    View content;
    std::vector<GeneralName> names;
    if (!innerSequence(x.value, &content) || !readGeneralNames(content, &names)) return;
    if (request && !issuerAlt)
        for (const GeneralName& n : names)
            if (!requestRecordCarries(n))
                out->add("no-record-field", {}, [&] {
                    return std::string(which) + " " + nameEntry(n) +
                           ": the request record and list have no field for this form";
                });
    for (size_t i = 0; i < names.size(); ++i) {
        const GeneralName& n = names[i];
        int32_t item = altNameItem(n);
        if (issuerAlt) item = n.tag == 0x81 ? ITEM_ISSUER_ALT_EMAIL : n.tag == 0x86 ? ITEM_ISSUER_ALT_URI : 0;
        if (item == 0) {
            std::string lost;
            std::vector<int32_t> items;
            for (size_t k = i + 1; k < names.size(); ++k) {
                lost += (lost.empty() ? "" : ", ") + nameEntry(names[k]);
                const int32_t kItem = issuerAlt ? (names[k].tag == 0x81   ? ITEM_ISSUER_ALT_EMAIL
                                                   : names[k].tag == 0x86 ? ITEM_ISSUER_ALT_URI
                                                                          : 0)
                                                : altNameItem(names[k]);
                if (kItem && std::find(items.begin(), items.end(), kItem) == items.end()) items.push_back(kItem);
            }
            out->add("after-walk-end", items, [&] {
                return std::string(which) + ": the walk ends at entry " + std::to_string(i + 1) + ", " + nameEntry(n) +
                       (lost.empty() ? "; it has no item" : "; not read: it and " + lost);
            });
            return;
        }
        if (n.tag == 0xA0 && item == ITEM_SAN_URI)
            out->add("othername-as-uri", {item}, [&] {
                return std::string(which) + " otherName " + dottedOid(n.typeId) +
                       " (an identifier of 10 octets) is reported as the URI item";
            });
        if (item == ITEM_OTHER_NAME_VALUE && n.value.size >= 255)
            out->add("cut", {item}, [&] {
                return std::string(which) + " otherName " + dottedOid(n.typeId) + " holds " +
                       std::to_string(n.value.size) + " octets; values of 255 or more are not kept";
            });
        // A value of 255 octets or more leaves the otherName item as it was.
        if (item == ITEM_SAN_DNS_NAMES || (item == ITEM_OTHER_NAME_VALUE && n.value.size >= 255)) continue;
        auto earlier = slots->find(item);
        if (earlier != slots->end())
            out->add("replaced", {item}, [&] {
                return std::string(which) + " " + earlier->second.text() + " is replaced by the later " + nameEntry(n);
            });
        (*slots)[item] = {n, false, n.tag == 0xA0 ? n.value : n.content};
    }
}

// CRL distribution points: each point's first name is taken (349 octets at
// most); a point that holds anything after that name ends the walk.
void auditDistributionPoints(const Extension& x, Findings* out) {
    std::vector<DistributionPoint> points;
    if (!readDistributionPoints(x.value, &points)) return;
    // The names of the points after point i, which a walk that ends there
    // does not read.
    auto lostAfter = [&points](size_t i) {
        std::string lost;
        for (size_t k = i + 1; k < points.size(); ++k)
            for (const GeneralName& n : points[k].names) lost += (lost.empty() ? "" : ", ") + nameEntry(n);
        return lost;
    };
    const GeneralName* lastSlot = nullptr;
    for (size_t i = 0; i < points.size(); ++i) {
        const DistributionPoint& p = points[i];
        const int32_t item = i == 0 ? ITEM_CRL_DISTRIBUTION_POINT : ITEM_CRL_DISTRIBUTION_POINT_LAST;
        if (!p.fullNameForm || p.names.empty()) {
            out->add("crl-point-several-names", {item}, [&] {
                const std::string lost = lostAfter(i);
                return "cRLDistributionPoints point " + std::to_string(i + 1) +
                       " has no full name: the library takes other octets as its location" +
                       (lost.empty() ? "" : "; not read: " + lost);
            });
            return;
        }
        const GeneralName& first = p.names[0];
        if (first.content.size > LOCATION_CAP)
            out->add("cut", {item}, [&] {
                return "cRLDistributionPoints point " + std::to_string(i + 1) + " name of " +
                       std::to_string(first.content.size) + " octets is cut to 349";
            });
        if (i >= 2)
            out->add("replaced", {item}, [&] {
                return "cRLDistributionPoints point " + std::to_string(i) + " " + nameEntry(*lastSlot) +
                       " is replaced by the later point " + std::to_string(i + 1);
            });
        lastSlot = &first;
        if (p.names.size() > 1 || p.otherFields) {
            std::string extra;
            for (size_t k = 1; k < p.names.size(); ++k) extra += (extra.empty() ? "" : ", ") + nameEntry(p.names[k]);
            if (p.otherFields) extra += std::string(extra.empty() ? "" : ", ") + "reasons or cRLIssuer";
            std::vector<int32_t> items = {item};
            if (i + 1 < points.size() && item != ITEM_CRL_DISTRIBUTION_POINT_LAST)
                items.push_back(ITEM_CRL_DISTRIBUTION_POINT_LAST);
            out->add("crl-point-several-names", items, [&] {
                const std::string lost = lostAfter(i);
                return "cRLDistributionPoints point " + std::to_string(i + 1) + " holds more than its first name (" +
                       nameEntry(first) + "): the walk ends there; not read: " + extra +
                       (lost.empty() ? "" : ", and the later points " + lost);
            });
            return;
        }
    }
}

// Authority information access: OCSP locations (URIs) are taken while no
// other access description has come; the first is item 77, the last of the
// others item 78.
void auditAccess(const Extension& x, Findings* out) {
    std::vector<AccessDescription> list;
    if (!readAccessDescriptions(x.value, &list)) return;
    size_t taken = 0;
    const GeneralName* lastSlot = nullptr;
    const AccessDescription* stop = nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
        const AccessDescription& d = list[i];
        const bool ocsp = std::string_view(d.method) == OID_OCSP && d.location.tag == 0x86;
        if (!stop && ocsp) {
            const int32_t item = taken == 0 ? ITEM_OCSP_URL : ITEM_OCSP_URL_LAST;
            if (d.location.content.size > LOCATION_CAP)
                out->add("cut", {item}, [&] {
                    return "authorityInfoAccess OCSP location of " + std::to_string(d.location.content.size) +
                           " octets is cut to 349";
                });
            if (taken >= 2)
                out->add("replaced", {item}, [&] {
                    return "authorityInfoAccess OCSP " + nameEntry(*lastSlot) + " is replaced by the later " +
                           nameEntry(d.location);
                });
            lastSlot = &d.location;
            ++taken;
            continue;
        }
        if (!stop) stop = &d;
        if (ocsp) {
            const int32_t item = taken == 0 ? ITEM_OCSP_URL : ITEM_OCSP_URL_LAST;
            out->add("ocsp-after-other-access", {item}, [&] {
                return "authorityInfoAccess OCSP " + nameEntry(d.location) + " comes after the " +
                       oidLabel(stop->method == OID_CA_ISSUERS ? "caIssuers" : nullptr, stop->method) +
                       " description " + nameEntry(stop->location) + ", where the library's walk ends";
            });
        } else {
            out->add("no-item", {}, [&] {
                return "authorityInfoAccess " +
                       oidLabel(d.method == OID_CA_ISSUERS ? "caIssuers" : nullptr, d.method) + " " +
                       nameEntry(d.location) + " has no item";
            });
        }
    }
}

// basicConstraints: only whether cA is TRUE is read; authorityKeyIdentifier:
// only the keyIdentifier is handed out.
void auditConstraintsAndKeyId(const Extension& x, bool constraints, Findings* out) {
    Element e, p;
    if (!readElement(x.value, &e, nullptr) || e.tag != 0x30) return;
    for (View rest = e.content; rest.size > 0 && readElement(rest, &p, &rest);) {
        if (constraints && p.tag == 0x02)
            out->add("no-item", {}, [&] {
                return "basicConstraints pathLenConstraint " + hexText(p.content) + " (hexadecimal) has no item";
            });
        if (!constraints && p.tag == 0x80 && p.content.size > KEY_ID_CAP)
            out->add("unread-form", {ITEM_AUTHORITY_KEY_ID}, [&] {
                return "authorityKeyIdentifier keyIdentifier of " + std::to_string(p.content.size) +
                       " octets: the library keeps identifiers of 20 octets at most; item 75 gives nothing";
            });
        if (!constraints && (p.tag == 0xA1 || p.tag == 0x82))
            out->add("no-item", {}, [&] {
                return std::string("authorityKeyIdentifier ") +
                       (p.tag == 0xA1 ? "authorityCertIssuer" : "authorityCertSerialNumber " + hexText(p.content)) +
                       " has no item";
            });
    }
}

// Returns the slots of the single-slot alternative name items (and item 59,
// which extension 1.3.6.1.4.1.5315.100.5.5 shares) as the walk leaves them.
std::map<int32_t, Slot> auditExtensions(const std::vector<Extension>& extensions, bool request, Findings* out) {
    std::map<int32_t, Slot> slots;
    for (size_t i = 0; i < extensions.size(); ++i) {
        const Extension& x = extensions[i];
        const std::string_view oid = x.oid;
        out->within(extensions, static_cast<int>(i));
        if (!libraryReadsExtension(x.oidContent)) {
            out->add("unknown-extension", {}, [&] {
                return oidLabel(extensionName(x.oid), x.oid) + " (" + x.oid + ")" +
                       (x.critical ? ", critical" : ", not critical");
            });
            continue;
        }
        if (oid == "2.5.29.17") auditAltNames(x, false, request, &slots, out);
        if (oid == "2.5.29.18") auditAltNames(x, true, request, &slots, out);
        if (oid == "2.5.29.31") auditDistributionPoints(x, out);
        if (oid == "1.3.6.1.5.5.7.1.1") auditAccess(x, out);
        if (oid == "2.5.29.19" || oid == "2.5.29.35") auditConstraintsAndKeyId(x, oid == "2.5.29.19", out);
        if (oid == "2.5.29.15" && x.value.size != 4 && x.value.size != 5)
            out->add("unread-form", {ITEM_KEY_USAGE}, [&] {
                return "keyUsage of " + std::to_string(x.value.size) +
                       " octets: the library reads a value of 4 or 5 octets only and leaves item 44 as it was";
            });
        // The vendor number: two content octets as a number, any other
        // count as its first octet; an INTEGER's value only when it is
        // one or two octets and not negative.
        Element number;
        if (oid == "1.3.6.1.4.1.5315.100.2.2" && readElement(x.value, &number, nullptr) &&
            (number.tag != 0x02 || number.content.size < 1 || number.content.size > 2 ||
             isNegativeInteger(number.content)))
            out->add("unread-form", {ITEM_VENDOR_NUMBER}, [&] {
                return "extension 1.3.6.1.4.1.5315.100.2.2 holds " +
                       std::string(number.tag == 0x02 ? "an INTEGER of " : "no INTEGER but ") +
                       std::to_string(number.content.size) +
                       " content octets: item 73 is a number only for one or two octets, else their first octet";
            });
        Element id;
        if (oid == "2.5.29.14" && readElement(x.value, &id, nullptr) && id.content.size > KEY_ID_CAP)
            out->add("unread-form", {ITEM_SUBJECT_KEY_ID}, [&] {
                return "subjectKeyIdentifier of " + std::to_string(id.content.size) +
                       " octets: the library keeps identifiers of 20 octets at most; item 76 gives nothing";
            });
        if (oid == "1.3.6.1.4.1.5315.100.5.5") {
            auto earlier = slots.find(ITEM_SAN_IP_ADDRESS);
            if (earlier != slots.end())
                out->add("replaced", {ITEM_SAN_IP_ADDRESS}, [&] {
                    return "subjectAltName " + earlier->second.text() +
                           " is replaced by extension 1.3.6.1.4.1.5315.100.5.5";
                });
            Element value;
            if (!readElement(x.value, &value, nullptr)) value.content = x.value;
            slots[ITEM_SAN_IP_ADDRESS] = {GeneralName(), true, value.content};
        }
    }
    out->within(extensions, -1);
    const auto ip = slots.find(ITEM_SAN_IP_ADDRESS);
    if (ip != slots.end() && ip->second.otherSource)
        out->add("other-source", {ITEM_SAN_IP_ADDRESS}, [&] {
            return "item 59 (subjectAltName iPAddress) gives the value of extension 1.3.6.1.4.1.5315.100.5.5";
        });
    return slots;
}

// A request carries only the subjectAltName's values and item 59 of the
// extensions the library reads.
void auditUncarriedExtensions(const std::vector<Extension>& extensions, Findings* out) {
    for (size_t i = 0; i < extensions.size(); ++i) {
        const Extension& x = extensions[i];
        const std::string_view oid = x.oid;
        if (!libraryReadsExtension(x.oidContent) || oid == "2.5.29.17" || oid == "1.3.6.1.4.1.5315.100.5.5")
            continue;
        out->within(extensions, static_cast<int>(i));
        out->add("no-item", {}, [&] {
            return oidLabel(extensionName(x.oid), x.oid) +
                   " is read, but the request record and list carry no item of it";
        });
    }
    out->within(extensions, -1);
}

const Extension* findExtension(const std::vector<Extension>& list, std::string_view oid) {
    for (const Extension& x : list)
        if (x.oid == oid) return &x;
    return nullptr;
}

// Tag 0x80 is the optional keyIdentifier field. A null pointer, an unreadable value and an
// identifier made up only of issuer and serial number all give false, as none of them supplies a
// key identifier.
bool hasAuthorityKeyIdentifier(const Extension* x) {
    Element e;
    std::vector<Element> parts;
    if (!x || !readElement(x->value, &e, nullptr) || !readChildren(e.content, &parts)) return false;
    for (const Element& p : parts)
        if (p.tag == 0x80) return true;
    return false;
}

// True for an empty value as well, so callers test the size of 20 first.
bool allZero(const Octets& o) {
    return std::all_of(o.begin(), o.end(), [](uint8_t c) { return c == 0; });
}

// A time as a four-digit year, or -1 when its date and time digits (the
// twelve of a UTCTime, the fourteen of a GeneralizedTime) are not all
// there: the comparison then has no sound date.
int yearOf(const Time& t) {
    const std::string& s = t.text;
    // Tag 0x17 is UTCTime, which has a two-digit year; any other tag is measured as a
    // GeneralizedTime. Thus 990101120000Z gives 1999, while 9901011200Z, without seconds, is one
    // character short and gives -1.
    const size_t digits = t.tag == 0x17 ? 12 : 14;
    if (s.size() < digits) return -1;
    for (size_t i = 0; i < digits; ++i)
        if (s[i] < '0' || s[i] > '9') return -1;
    if (t.tag == 0x17) {
        const int yy = (s[0] - '0') * 10 + (s[1] - '0');
        // Two-digit years split at 50: 50 gives 1950, 99 gives 1999, 00 gives 2000 and 49 gives
        // 2049.
        return yy >= 50 ? 1900 + yy : 2000 + yy;
    }
    return std::stoi(s.substr(0, 4));
}

// The comparison orders four-digit dates, so any period of sound dates is
// judged by the clock; but a caller's moment has a two-digit year and names
// only 1950 to 2049, so the part of a period outside those years is out of
// its reach.
void auditValidity(const Certificate& c, Findings* out) {
    const int from = yearOf(c.notBefore), to = yearOf(c.notAfter);
    std::string why;
    // This case must come first: -1 is also below 1950 and would otherwise be reported as a year.
    // A period from 1999 to 2049 gives no finding, one from 1999 to 2050 does.
    if (from < 0 || to < 0)
        why = "a time without its date and time digits (" + c.notBefore.text + " to " + c.notAfter.text +
              "): every moment gives 13";
    else if (from < 1950 || to > 2049)
        why = "the period " + std::to_string(from) + " to " + std::to_string(to) +
              " reaches beyond 1950-2049, the years a given moment names: only the clock judges the rest";
    if (!why.empty()) out->add("validity-unjudged", {ITEM_NOT_BEFORE, ITEM_NOT_AFTER}, why);
}

// The signature algorithms of the library's table of names; any other
// leaves items 2 and 3 empty.
bool libraryNamesAlgorithm(const std::string& dotted) {
    static constexpr std::string_view NAMED[] = {"1.2.840.113549.1.1.1", "1.2.840.113549.1.1.2",
                                                 "1.2.840.113549.1.1.3", "1.2.840.113549.1.1.4",
                                                 "1.2.840.113549.1.1.5", "1.2.840.10040.4.1",
                                                 "1.2.840.10040.4.3",    "1.2.156.10197.1.501"};
    for (std::string_view named : NAMED)
        if (dotted == named) return true;
    return false;
}

// After the walk the query lets items 33 and 43 stand in for each other:
// the subject's emailAddress is the last one the name walk took, the
// rfc822Name the last one the subjectAltName walk took, and either is
// absent when it is empty or was never reached.
void auditEmailMirror(const Attribute* subjectEmail, const Slot* altEmail, const LibraryCertificate& library,
                      Findings* out) {
    const bool subjectHas = subjectEmail && subjectEmail->value.size > 0;
    const bool altHas = altEmail && altEmail->value.size > 0;
    auto given = [&library](int32_t item) {
        const ItemValue v = library.item(item, true);
        return quoted(std::string(v.octets.begin(), v.octets.end()));
    };
    if (!subjectHas && altHas)
        out->add("other-source", {ITEM_SUBJECT_EMAIL},
                 std::string(subjectEmail ? "the subject's emailAddress is empty" : "the subject has no emailAddress the library reads") +
                     ": item 33 (subject emailAddress) gives the subjectAltName rfc822Name " + given(ITEM_SUBJECT_EMAIL));
    if (subjectHas && !altHas)
        out->add("other-source", {ITEM_SAN_EMAIL},
                 std::string(altEmail ? "the subjectAltName's rfc822Name is empty" : "the subjectAltName has no rfc822Name the library reads") +
                     ": item 43 (subjectAltName rfc822Name) gives the subject's emailAddress " + given(ITEM_SAN_EMAIL));
}

// Text items: the ANSI reading against the UTF-8 one. A character that the
// ANSI code page cannot hold comes back as '?'.
void auditAnsi(const LibraryCertificate& library, Findings* out) {
    for (const ItemInfo& info : itemList()) {
        // The computed texts (serial number, algorithm name, times) are ASCII.
        if (info.kind != KIND_TEXT || info.item <= ITEM_SIGNATURE_ALGORITHM_NAME || info.item == ITEM_NOT_BEFORE ||
            info.item == ITEM_NOT_AFTER)
            continue;
        // Each text is asked for twice, first as UTF-8 and then in the ANSI code page. An item
        // that fails or is empty in UTF-8 offers nothing to compare and is passed over.
        const ItemValue utf8 = library.item(info.item, true);
        if (utf8.result != 0 || utf8.octets.empty()) continue;
        const ItemValue ansi = library.item(info.item, false);
        if (ansi.result != 0) {
            out->add("ansi-loss", {info.item}, std::string(info.label) + " cannot be read in the ANSI code page: " +
                                                   describeCode(ansi.result));
            continue;
        }
        // A text with one '?' of its own that comes back with two has lost a character and is
        // reported; one that comes back with one is not.
        if (countOf(ansi.octets, '?') > countOf(utf8.octets, '?'))
            out->add("ansi-loss", {info.item},
                     std::string(info.label) + " " +
                         quoted(std::string(utf8.octets.begin(), utf8.octets.end())) +
                         " reads " + quoted(std::string(ansi.octets.begin(), ansi.octets.end())) +
                         " in the ANSI code page");
    }
}

}  // namespace

const std::vector<AuditKind>& auditKinds() { return KINDS; }

bool libraryReadsExtension(View oid) {
    const uint8_t* o = oid.data;
    // The size test amounts to oid.size >= p.size(), which keeps std::equal from reading past the
    // identifier.
    auto prefix = [&](std::initializer_list<uint8_t> p) {
        return oid.size > p.size() - 1 && std::equal(p.begin(), p.end(), o);
    };
    auto lastIn = [&](std::initializer_list<int> members) {
        return std::find(members.begin(), members.end(), o[oid.size - 1]) != members.end();
    };
    // Identifiers are compared as encoded octets, grouped by length, so an arc above 127 takes
    // more than one octet: 5315 is A9 43. lastIn reads the last octet and relies on the case
    // labels to rule out an empty identifier.
    switch (oid.size) {
        case 3: return prefix({0x55, 0x1D}) && lastIn({0x0E, 0x0F, 0x11, 0x12, 0x13, 0x1F, 0x23});
        case 5: return prefix({0x2A, 0x56, 0x0B, 0x07}) && lastIn({1, 2, 3, 4, 5, 9, 11});
        case 8:
            if (prefix({0x2A, 0x81, 0x1C, 0xD0, 0x14, 0x04, 0x01})) return lastIn({1, 2, 3, 4, 5});
            if (prefix({0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x43}))
                return lastIn({9, 10, 11, 14, 15, 16, 17, 22, 23, 24, 25, 29});
            // A complete identifier and not a prefix: all eight octets of 1.3.6.1.5.5.7.1.1,
            // authority information access, have to match.
            return prefix({0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01});
        case 9: return prefix({0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x42, 0x01, 0x01});
        case 10:
            if (prefix({0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64, 0x02})) return lastIn({1, 2, 3, 4});
            if (prefix({0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64, 0x05}))
                return lastIn({1, 2, 3, 5, 6, 8, 9, 11, 12});
            return false;
        default: return false;
    }
}

std::vector<Finding> auditCertificate(const Certificate& c, const LibraryCertificate& library) {
    Findings out;
    auditName(c.issuer, "issuer", true, false, &out);
    const NameSlots subject = auditName(c.subject, "subject", false, false, &out);
    if (isNegativeInteger(c.serial)) {
        const ItemValue serial = library.item(ITEM_SERIAL_NUMBER, false);
        out.add("negative-serial", {ITEM_SERIAL_NUMBER},
                "the serial number " + hexText(c.serial) + " is a negative INTEGER; the library gives " +
                    std::string(serial.octets.begin(), serial.octets.end()) + " and the integer " +
                    std::to_string(static_cast<uint32_t>(serial.integer)) + ", read unsigned");
    }
    if (c.serial.size > 1024)
        out.add("cut", {ITEM_SERIAL_NUMBER}, "the serial number holds " + std::to_string(c.serial.size) +
                                                 " octets, more than the 1024 the library takes");
    if (c.key.key.size > 1024)
        out.add("cut", {ITEM_PUBLIC_KEY, ITEM_USER_PUBLIC_KEY},
                "the public key holds " + std::to_string(c.key.key.size) + " octets, more than the 1024 the library keeps");
    auditValidity(c, &out);
    if (!libraryNamesAlgorithm(c.signatureAlgorithm))
        out.add("unnamed-algorithm", {ITEM_SIGNATURE_ALGORITHM, ITEM_SIGNATURE_ALGORITHM_NAME},
                "the signature algorithm " +
                    (algorithmName(c.signatureAlgorithm)
                         ? std::string(algorithmName(c.signatureAlgorithm)) + " (" + c.signatureAlgorithm + ")"
                         : c.signatureAlgorithm) +
                    " is not in the library's table of names: items 2 and 3 are empty");
    const std::map<int32_t, Slot> slots = auditExtensions(c.extensions, false, &out);

    const Extension* ski = findExtension(c.extensions, "2.5.29.14");
    const Extension* aki = findExtension(c.extensions, "2.5.29.35");
    const ItemValue skiValue = library.item(ITEM_SUBJECT_KEY_ID, false);
    const ItemValue akiValue = library.item(ITEM_AUTHORITY_KEY_ID, false);
    if (!ski && skiValue.octets.size() == 20 && allZero(skiValue.octets))
        out.add("absent-key-id", {ITEM_SUBJECT_KEY_ID},
                "no subjectKeyIdentifier: item 76 gives 20 zero octets");
    if (!hasAuthorityKeyIdentifier(aki) && akiValue.octets.size() == 20 && allZero(akiValue.octets))
        out.add("absent-key-id", {ITEM_AUTHORITY_KEY_ID},
                std::string(aki ? "an authorityKeyIdentifier without keyIdentifier" : "no authorityKeyIdentifier") +
                    ": item 75 gives 20 zero octets");

    const auto altEmail = slots.find(ITEM_SAN_EMAIL);
    auditEmailMirror(subject.email, altEmail == slots.end() ? nullptr : &altEmail->second, library, &out);
    // Items 230 and 231 are the slots of the extension 1.2.156.10260.4.1.1,
    // which the subject's eleventh and twelfth units fill when it is absent.
    if (!findExtension(c.extensions, "1.2.156.10260.4.1.1"))
        for (size_t k = 0; k < subject.lateUnits.size(); ++k) {
            const int32_t item = ITEM_EXT_10260_1_DIGIT + static_cast<int32_t>(k);
            out.add("other-source", {item}, "item " + std::to_string(item) + " (" + itemLabel(item) +
                                                ") gives the subject's organizationalUnitName " +
                                                std::to_string(11 + k) + " " +
                                                quoted(utf8Of(subject.lateUnits[k]->tag, subject.lateUnits[k]->value)));
        }
    auditAnsi(library, &out);
    return out.take();
}

std::vector<Finding> auditRequest(const Request& r, const LibraryRequest& library) {
    Findings out;
    auditName(r.subject, "subject", false, true, &out);
    for (const std::string& oid : r.attributes)
        if (oid != "1.2.840.113549.1.9.14" && oid != "1.3.6.1.4.1.311.2.1.14")
            out.add("no-item", {}, "request attribute " +
                                       oidLabel(oid == "1.2.840.113549.1.9.7" ? "challengePassword" : nullptr, oid) +
                                       " (" + oid + ") has no item");
    const std::map<int32_t, Slot> slots = auditExtensions(r.extensions, true, &out);
    auditUncarriedExtensions(r.extensions, &out);
    // The record's ipAddress field holds the octets and a zero after them,
    // but no length: a reader stops at the first zero octet.
    const auto ip = slots.find(ITEM_SAN_IP_ADDRESS);
    if (ip != slots.end() && std::memchr(ip->second.value.data, 0, ip->second.value.size)) {
        const View v = ip->second.value;
        const size_t seen = strnlen(reinterpret_cast<const char*>(v.data), v.size);
        GeneralName shown;
        shown.tag = 0x87;
        shown.content = {v.data, seen};
        out.add("ip-length", {ITEM_SAN_IP_ADDRESS},
                "the record's ipAddress holds the " + std::to_string(v.size) + " octets of " + ip->second.text() +
                    " with no length: a reader that stops at the first zero octet sees " + std::to_string(seen) +
                    (seen == 1 ? " octet" : " octets") + (seen ? ", " + generalNameText(shown) : std::string()));
    }

    // The record's fixed fields against the entry list's values.
    struct Field {
        int32_t item;
        const uint8_t* data;
        size_t size;
    };
    const RequestRecord& rec = library.record;
    std::vector<Field> fields = {
        {ITEM_SUBJECT_COUNTRY, rec.country, sizeof rec.country},
        {ITEM_SUBJECT_ORGANIZATION, rec.organization, sizeof rec.organization},
        {ITEM_SUBJECT_ORG_UNIT, rec.organizationalUnit, sizeof rec.organizationalUnit},
        {ITEM_SUBJECT_STATE, rec.stateOrProvince, sizeof rec.stateOrProvince},
        {ITEM_SUBJECT_COMMON_NAME, rec.commonName, sizeof rec.commonName},
        {ITEM_SUBJECT_LOCALITY, rec.locality, sizeof rec.locality},
        {ITEM_SUBJECT_EMAIL, rec.emailAddress, sizeof rec.emailAddress},
        {ITEM_SAN_DNS_NAMES, rec.dnsNames, sizeof rec.dnsNames},
        {ITEM_SAN_URI, rec.uri, sizeof rec.uri},
    };
    for (int k = 0; k < REQUEST_ORG_UNIT_SLOTS; ++k)
        fields.push_back({ITEM_SUBJECT_ORG_UNIT_LIST + k, rec.organizationalUnits[k], sizeof rec.organizationalUnits[k]});
    if (library.recordResult == 0 && library.listResult == 0) {
        for (const Field& f : fields) {
            const RequestEntry* e = requestEntry(library, f.item);
            if (!e) continue;
            const size_t held = strnlen(reinterpret_cast<const char*>(f.data), f.size);
            if (held < static_cast<size_t>(e->length))
                out.add("cut", {f.item}, std::string(itemByNumber(f.item)->label) + ": the record field holds " +
                                             std::to_string(held) + " of the value's " + std::to_string(e->length) +
                                             " octets");
        }
        const RequestEntry* key = requestEntry(library, ITEM_PUBLIC_KEY);
        if (key && rec.publicKeyLength < key->length)
            out.add("cut", {ITEM_PUBLIC_KEY}, "publicKey: the record field holds " + std::to_string(rec.publicKeyLength) +
                                                  " of the key's " + std::to_string(key->length) + " octets");
    }
    // ANSI: every text value is converted for the request; a character the
    // code page cannot hold comes back as '?'.
    for (size_t rdn = 0; rdn < r.subject.rdns.size(); ++rdn) {
        if (r.subject.rdns[rdn].size() > 1) break;
        const Attribute& a = r.subject.rdns[rdn][0];
        const int32_t item = libraryNameItem(a, false);
        if (item <= 0 || !requestCarries(item) || (a.tag != 0x0C && a.tag != 0x1E && a.tag != 0x14)) continue;
        const RequestEntry* e = requestEntry(library, item);
        if (!e) continue;
        const std::string text(reinterpret_cast<const char*>(library.pool.data()) + e->offset,
                               static_cast<size_t>(e->length));
        const std::string full = utf8Of(a.tag == 0x14 ? 0x0C : a.tag, a.value);
        if (countOf(text, '?') > countOf(full, '?'))
            out.add("ansi-loss", {item}, std::string(itemByNumber(item)->label) + " " + quoted(full) + " reads " +
                                             quoted(text) + " in the ANSI code page");
    }
    return out.take();
}

void extensionsReadInPart(const std::vector<Extension>& extensions, bool request, std::vector<bool>* into) {
    std::vector<bool>& part = *into;
    part.assign(extensions.size(), false);
    Findings marks(&part);
    auditExtensions(extensions, request, &marks);
    if (request) auditUncarriedExtensions(extensions, &marks);
    for (size_t i = 0; i < extensions.size(); ++i)
        if (!libraryReadsExtension(extensions[i].oidContent)) part[i] = false;
}

}  // namespace inspect
