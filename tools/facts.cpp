/*
 * Reads a certificate or request with the library and, where the plan asks, with the DER walk, and
 * turns what was read into display text. To tell which string type an item was encoded with, it
 * replays the library's walk over the names through libraryNameItem and falls back to the
 * extensions. Extension values go by OID to the strict reader for their syntax, which also tells
 * whether they were well formed. The string types and extension values rest on structures the DER
 * walk has filled, so that reading comes first. The remaining functions are stateless formatting.
 */
#include "facts.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "audit.h"
#include "digest.h"
#include "oid_names.h"

namespace inspect {

namespace {

// The attribute an item of a name takes: the last of its type before the
// RDN at which the library's name walk ends; subject organizational units
// by their count, the issuer's joined item by its first value.
const Attribute* nameAttribute(const Name& name, bool issuer, int32_t item) {
    const Attribute* found = nullptr;
    int32_t units = 0;
    for (const Rdn rdn : name.rdns) {
        // Only the first attribute of an RDN counts. One in a multi-valued RDN is still taken
        // before the walk stops below.
        const Attribute& a = rdn[0];
        const int32_t filled = libraryNameItem(a, issuer);
        if (filled == (issuer ? ITEM_ISSUER_ORG_UNITS : ITEM_SUBJECT_ORG_UNIT)) {
            // The third unit, met with units == 2, answers item ITEM_SUBJECT_ORG_UNIT_LIST + 2.
            // The plain unit item on the next line keeps the first unit, unlike the other items,
            // where the last one wins.
            if (!issuer && item == ITEM_SUBJECT_ORG_UNIT_LIST + units) found = &a;
            if (filled == item && units == 0) found = &a;
            ++units;
        } else if (filled > 0 && filled == item) {
            found = &a;
        }
        if (rdn.size() > 1) break;
    }
    return found;
}

// Gives the string type of an item that comes from an extension, or nullptr when it has none. The
// items listed first are IA5String whatever the extensions hold; for others the OID is cut out of
// the item's label and looked up.
const char* extensionStringType(const std::vector<Extension>& extensions, int32_t item) {
    switch (item) {
        case ITEM_SAN_EMAIL:
        case ITEM_SAN_DNS_NAMES:
        case ITEM_ISSUER_ALT_EMAIL:
        case ITEM_ISSUER_ALT_URI:
        case ITEM_CRL_DISTRIBUTION_POINT:
        case ITEM_CRL_DISTRIBUTION_POINT_LAST:
        case ITEM_OCSP_URL:
        case ITEM_OCSP_URL_LAST: return "IA5String";
        default: break;
    }
    // The private and national string extensions keep their value's tag.
    const ItemInfo* info = itemByNumber(item);
    if (!info || std::strncmp(info->label, "extension ", 10) != 0) return nullptr;
    // Ten is the length of "extension ". A label "extension 1.2.3 note" leaves "1.2.3" once the
    // text from the next space on is dropped.
    std::string oid = std::string(info->label).substr(10);
    const size_t space = oid.find(' ');
    if (space != std::string::npos) oid.resize(space);
    const char* type = nullptr;
    // There is no break after a match, so the last non-empty extension with this OID decides, even
    // if its tag is no string type and the result becomes nullptr.
    for (const Extension& x : extensions) {
        if (x.oid != oid || x.value.size < 1) continue;
        uint8_t tag = x.value.data[0];
        // This extension wraps its strings in an outer element, so the tag wanted is the first
        // octet of that element's content. The digit item has no string type.
        if (oid == "1.2.156.10260.4.1.1") {
            Element outer;
            if (item == ITEM_EXT_10260_1_DIGIT || !readElement(x.value, &outer, nullptr) || outer.content.size < 1)
                return nullptr;
            tag = outer.content.data[0];
        }
        type = stringTypeName(tag);
    }
    return type;
}

// Every item's attribute in one walk of the name, as nameAttribute finds
// each: the later of two assignments to one item wins, in the same order.
template <size_t N>
void nameAttributes(const Name& name, bool issuer, std::array<const Attribute*, N>* byItem) {
    // Items outside the array are dropped here; ItemStringTypes::of sends those to the slower
    // search. Slots that no attribute fills are not written, so the array must start out null.
    auto put = [&](int32_t item, const Attribute* a) {
        if (item >= 0 && static_cast<size_t>(item) < N) (*byItem)[static_cast<size_t>(item)] = a;
    };
    int32_t units = 0;
    for (const Rdn rdn : name.rdns) {
        const Attribute& a = rdn[0];
        const int32_t filled = libraryNameItem(a, issuer);
        if (filled == (issuer ? ITEM_ISSUER_ORG_UNITS : ITEM_SUBJECT_ORG_UNIT)) {
            if (!issuer) put(ITEM_SUBJECT_ORG_UNIT_LIST + units, &a);
            if (units == 0) put(filled, &a);
            ++units;
        } else if (filled > 0) {
            put(filled, &a);
        }
        if (rdn.size() > 1) break;
    }
}

}  // namespace

// The tables hold pointers to attributes inside cert, so cert must outlive this object and its
// names must not change meanwhile.
ItemStringTypes::ItemStringTypes(const Certificate& cert) : cert_(cert) {
    nameAttributes(cert.issuer, true, &issuer_);
    nameAttributes(cert.subject, false, &subject_);
}

// Looks in the issuer, then the subject, then the extensions. itemStringType uses the same order,
// and the two must stay in step to give the same answer.
const char* ItemStringTypes::of(int32_t item) const {
    if (item < 0 || static_cast<size_t>(item) >= SPAN) return itemStringType(cert_, item);
    const Attribute* a = issuer_[static_cast<size_t>(item)];
    if (!a) a = subject_[static_cast<size_t>(item)];
    if (a) return stringTypeName(a->tag);
    return extensionStringType(cert_.extensions, item);
}

void readBoth(const Input& input, const ReadPlan& plan, Reading* r) {
    if (input.kind == InputKind::CERTIFICATE) {
        if (plan.full) r->full = readCertificate(viewOf(input.der), &r->cert, &r->fullError);
        r->library.reset(new LibraryCertificate(input.der));
        // The version is asked for along with the plan's items because its result is kept as the
        // outcome of the library's walk, which libraryResult returns.
        const ItemQuery version{ITEM_VERSION, false, SERIAL_FORM_HEX_UPPER};
        r->library->ask(plan.items, plan.count, &version);
        r->walk = r->library->answer(ITEM_VERSION, false).result;
    } else if (input.kind == InputKind::REQUEST) {
        if (plan.full) r->full = readRequest(viewOf(input.der), &r->request, &r->fullError);
        // The library reads the request from its text, while the DER walk above reads the decoded
        // octets.
        readRequestWithLibrary(input.requestText, &r->requestLibrary);
    }
}

int32_t Reading::libraryResult() const {
    // readBoth sets the library pointer for certificates only, so a null pointer selects the
    // request's result.
    if (library) return walk;
    return requestLibrary.recordResult;
}

// The index is the X.509 KeyUsage bit number, from 0 for digitalSignature. It is not
// range-checked: callers must keep it from 0 to KEY_USAGE_BITS - 1.
const char* keyUsageName(int bit) {
    static const char* const NAMES[KEY_USAGE_BITS] = {"digitalSignature", "nonRepudiation", "keyEncipherment",
                                                      "dataEncipherment", "keyAgreement",   "keyCertSign",
                                                      "cRLSign",          "encipherOnly",   "decipherOnly"};
    return NAMES[bit];
}

std::vector<std::string> keyUsageNames(int32_t keyUsage) {
    std::vector<std::string> names;
    for (int bit = 0; bit < KEY_USAGE_BITS; ++bit)
        if (keyUsageHas(keyUsage, bit)) names.push_back(keyUsageName(bit));
    return names;
}

// Gives for example "RSA 2048 bits". An EC key on an unknown curve shows the curve's OID, SM2
// omits its curve, and a size of 0 means unknown and is left out.
std::string keyText(const PublicKey& key) {
    std::string s = key.type;
    const Curve* curve = curveOf(key.parameter);
    if (curve && key.type != "SM2") s += std::string(" ") + curve->name;
    else if (key.type == "EC" && !key.parameter.empty()) s += " " + key.parameter;
    if (key.bits) s += " " + std::to_string(key.bits) + " bits";
    return s;
}

const char* itemStringType(const Certificate& cert, int32_t item) {
    const Attribute* a = nameAttribute(cert.issuer, true, item);
    if (!a) a = nameAttribute(cert.subject, false, item);
    if (a) return stringTypeName(a->tag);
    return extensionStringType(cert.extensions, item);
}

const char* requestItemStringType(const Request& request, int32_t item) {
    const Attribute* a = nameAttribute(request.subject, false, item);
    if (a) return stringTypeName(a->tag);
    return extensionStringType(request.extensions, item);
}

std::string displayText(ItemKind kind, const Octets& o) {
    const View v = viewOf(o);
    if (kind == KIND_OCTETS) return hexText(v);
    if (kind == KIND_ADDRESS) {
        GeneralName n;
        // 0x87 is the context tag [7], iPAddress in a GeneralName, so the octets are rendered as
        // an address name would be.
        n.tag = 0x87;
        n.content = v;
        return generalNameText(n);
    }
    return escapedText(v);
}

std::string escapedText(View v) {
    std::string s;
    s.reserve(v.size);
    for (size_t i = 0; i < v.size; ++i) {
        const uint8_t c = v.data[i];
        // Control characters become visible, a line feed as \x0A. Octets from 0x80 up pass
        // unchanged, which keeps UTF-8 sequences whole.
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            s += escape;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

std::string algorithmText(const std::string& dotted) {
    const char* name = algorithmName(dotted);
    return name ? std::string(name) + " (" + dotted + ")" : dotted;
}

std::string sha1Text(const Octets& der) {
    // The digest covers the whole encoding. Its 20 octets give 59 characters: 40 digits and 19
    // colons.
    const auto d = sha1(der.data(), der.size());
    return fingerprintText(d.data(), d.size());
}

std::string sha256Text(const Octets& der) {
    const auto d = sha256(der.data(), der.size());
    return fingerprintText(d.data(), d.size());
}

namespace {

// Identifiers as views: a comparison looks at the lengths first.
struct ReadingKind {
    std::string_view oid;
    ExtensionReading::Kind kind;
};
// Identifiers whose values have the same syntax share a kind, and so a reader. Matching is on the
// exact dotted text.
const ReadingKind READING_KINDS[] = {
    {"2.5.29.37", ExtensionReading::KEY_PURPOSES},
    {"2.5.29.19", ExtensionReading::BASIC_CONSTRAINTS},
    {"2.5.29.32", ExtensionReading::POLICIES},
    {"2.5.29.30", ExtensionReading::NAME_CONSTRAINTS},
    {"1.3.6.1.5.5.7.1.1", ExtensionReading::ACCESS},
    {"1.3.6.1.5.5.7.1.11", ExtensionReading::ACCESS},
    {"1.3.6.1.4.1.11129.2.4.2", ExtensionReading::SCTS},
    {"2.5.29.17", ExtensionReading::ALT_NAMES},
    {"2.5.29.18", ExtensionReading::ALT_NAMES},
};

ExtensionReading::Kind readingKind(const std::string& oid) {
    for (const ReadingKind& k : READING_KINDS)
        if (oid == k.oid) return k.kind;
    return ExtensionReading::NONE;
}

}  // namespace

// The kind says which member of *r was filled and is set even when reading fails. A false read
// with a kind other than NONE therefore means a malformed value; with NONE it only means there is
// no reader.
void readExtensionValue(const Extension& x, ExtensionReading* r) {
    r->kind = readingKind(x.oid);
    switch (r->kind) {
        case ExtensionReading::NONE: r->read = false; return;
        case ExtensionReading::KEY_PURPOSES: r->read = readKeyPurposes(x.value, &r->purposes); return;
        case ExtensionReading::BASIC_CONSTRAINTS: r->read = readBasicConstraints(x.value, &r->basic); return;
        case ExtensionReading::POLICIES: r->read = readPolicies(x.value, &r->policies); return;
        case ExtensionReading::NAME_CONSTRAINTS: r->read = readNameConstraints(x.value, &r->constraints); return;
        case ExtensionReading::ACCESS: r->read = readAccessDescriptions(x.value, &r->access); return;
        case ExtensionReading::SCTS: r->read = readSctList(x.value, &r->scts); return;
        case ExtensionReading::ALT_NAMES: r->read = readAltNames(x.value, &r->names); return;
    }
}

std::string extensionValueError(const Extension& x) {
    return "the value is not a well-formed " + oidLabel(extensionName(x.oid), x.oid);
}

std::string namedOidText(const char* (*nameOf)(const std::string&), const std::string& dotted) {
    const char* name = nameOf(dotted);
    return name ? std::string(name) + " (" + dotted + ")" : dotted;
}

std::string subtreeBaseText(const GeneralName& base) {
    // An address in a name constraint carries a mask behind it, so it needs the range form.
    return base.tag == 0x87 ? ipRangeText(base.content) : generalNameText(base);
}

std::string integerText(View content) {
    uint64_t n;
    // Negative values and those above 2^64 - 1 are shown as their encoded octets: content FF gives
    // "0xFF", not -1.
    if (readUnsigned(content, &n)) return std::to_string(n);
    return "0x" + hexText(content);
}

std::string unixMillisText(uint64_t milliseconds) {
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar),
    // counted in eras of 400 years from 0000-03-01.
    const uint64_t LAST = 253402300799999;  // 9999-12-31T23:59:59.999Z
    // Later times would need a five-digit year, which the fixed template cannot hold.
    if (milliseconds > LAST) return "";
    const uint64_t seconds = milliseconds / 1000, days = seconds / 86400;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, and 146097 the days in 400
    // years. For 951782400000, days is 11016 and z 730484, giving era 4 and dayOfEra 146096.
    const uint64_t z = days + 719468, era = z / 146097, dayOfEra = z % 146097;
    // The corrections take out the leap days so that 365 divides evenly; the last one keeps day
    // 146096 in year 399 instead of 400. Here 145999 / 365 gives 399.
    const uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March have 153 days. With years starting in March the leap day comes last:
    // dayOfYear 365 gives shifted 11, day 29 and month 2.
    const uint64_t shifted = (5 * dayOfYear + 2) / 153;  // months from March
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(shifted < 10 ? shifted + 3 : shifted - 9);
    // January and February close a year that began in March, so they belong to the next civil
    // year: 399 + 1600 + 1 is 2000, making the example 2000-02-29.
    const unsigned year = static_cast<unsigned>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const unsigned second = static_cast<unsigned>(seconds % 86400);
    // "YYYY-MM-DDTHH:MM:SS.mmmZ", each field written into its place.
    char text[] = "0000-00-00T00:00:00.000Z";
    // Writes digits backwards from index end and pads with zeros: put(22, 45, 3) gives "045".
    auto put = [&text](size_t end, unsigned value, size_t digits) {
        for (size_t i = 0; i < digits; ++i, value /= 10) text[end - i] = static_cast<char>('0' + value % 10);
    };
    put(3, year, 4);
    put(6, month, 2);
    put(9, day, 2);
    put(12, second / 3600, 2);
    put(15, second / 60 % 60, 2);
    put(18, second % 60, 2);
    put(22, static_cast<unsigned>(milliseconds % 1000), 3);
    return std::string(text, sizeof text - 1);
}

std::string base64Text(View v) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    s.reserve((v.size + 2) / 3 * 4);
    for (size_t i = 0; i < v.size; i += 3) {
        const size_t left = v.size - i;
        // Octets missing from the last group count as zero bits, and their characters become '='.
        // The single octet 0x4D gives "TQ==".
        const uint32_t n = (uint32_t{v.data[i]} << 16) | (left > 1 ? uint32_t{v.data[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{v.data[i + 2]} : 0);
        s += ALPHABET[n >> 18];
        s += ALPHABET[(n >> 12) & 63];
        s += left > 1 ? ALPHABET[(n >> 6) & 63] : '=';
        s += left > 2 ? ALPHABET[n & 63] : '=';
    }
    return s;
}

const char* sctHashName(uint8_t hash) {
    static const char* const NAMES[] = {"none", "md5", "sha1", "sha224", "sha256", "sha384", "sha512"};
    // The index is the TLS hash number, so the order of the table is fixed; 4 is sha256, and
    // numbers above 6 give nullptr.
    return hash < sizeof NAMES / sizeof NAMES[0] ? NAMES[hash] : nullptr;
}

const char* sctSignatureName(uint8_t signature) {
    // These are TLS signature numbers; the gap from 4 to 6 gives nullptr like any other unlisted
    // value.
    switch (signature) {
        case 0: return "anonymous";
        case 1: return "rsa";
        case 2: return "dsa";
        case 3: return "ecdsa";
        case 7: return "ed25519";
        case 8: return "ed448";
        default: return nullptr;
    }
}

}  // namespace inspect
