#include "facts.h"

#include <cstdio>
#include <cstring>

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
    for (const std::vector<Attribute>& rdn : name.rdns) {
        const Attribute& a = rdn[0];
        const int32_t filled = libraryNameItem(a, issuer);
        if (filled == (issuer ? ITEM_ISSUER_ORG_UNITS : ITEM_SUBJECT_ORG_UNIT)) {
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
    std::string oid = std::string(info->label).substr(10);
    const size_t space = oid.find(' ');
    if (space != std::string::npos) oid.resize(space);
    const char* type = nullptr;
    for (const Extension& x : extensions) {
        if (x.oid != oid || x.value.size < 1) continue;
        uint8_t tag = x.value.data[0];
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
void nameAttributes(const Name& name, bool issuer, std::vector<const Attribute*>* byItem) {
    const size_t size = byItem->size();
    auto put = [&](int32_t item, const Attribute* a) {
        if (item >= 0 && static_cast<size_t>(item) < size) (*byItem)[static_cast<size_t>(item)] = a;
    };
    int32_t units = 0;
    for (const std::vector<Attribute>& rdn : name.rdns) {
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

// One past the largest item number of the table.
size_t itemSpan() {
    static const size_t SPAN = [] {
        int32_t largest = 0;
        for (const ItemInfo& info : itemList()) largest = info.item > largest ? info.item : largest;
        return static_cast<size_t>(largest) + 1;
    }();
    return SPAN;
}

}  // namespace

ItemStringTypes::ItemStringTypes(const Certificate& cert)
    : cert_(cert), issuer_(itemSpan(), nullptr), subject_(itemSpan(), nullptr) {
    nameAttributes(cert.issuer, true, &issuer_);
    nameAttributes(cert.subject, false, &subject_);
}

const char* ItemStringTypes::of(int32_t item) const {
    if (item < 0 || static_cast<size_t>(item) >= issuer_.size()) return itemStringType(cert_, item);
    const Attribute* a = issuer_[static_cast<size_t>(item)];
    if (!a) a = subject_[static_cast<size_t>(item)];
    if (a) return stringTypeName(a->tag);
    return extensionStringType(cert_.extensions, item);
}

void readBoth(const Input& input, const ReadPlan& plan, Reading* r) {
    if (input.kind == InputKind::CERTIFICATE) {
        if (plan.full) r->full = readCertificate(viewOf(input.der), &r->cert, &r->fullError);
        r->library.reset(new LibraryCertificate(input.der));
        std::vector<ItemQuery> items = plan.items;
        items.push_back({ITEM_VERSION, false, SERIAL_FORM_HEX_UPPER});
        r->library->ask(items);
        r->walk = r->library->answer(ITEM_VERSION, false).result;
    } else if (input.kind == InputKind::REQUEST) {
        if (plan.full) r->full = readRequest(viewOf(input.der), &r->request, &r->fullError);
        readRequestWithLibrary(input.requestText, &r->requestLibrary);
    }
}

int32_t Reading::libraryResult() const {
    if (library) return walk;
    return requestLibrary.recordResult;
}

std::vector<std::string> keyUsageNames(int32_t keyUsage) {
    static const char* const NAMES[] = {"digitalSignature", "nonRepudiation", "keyEncipherment",
                                        "dataEncipherment", "keyAgreement",   "keyCertSign",
                                        "cRLSign",          "encipherOnly",   "decipherOnly"};
    std::vector<std::string> names;
    if (keyUsage < 0) return names;
    for (int bit = 0; bit < 9; ++bit)
        if (keyUsage & (0x8000 >> bit)) names.push_back(NAMES[bit]);
    return names;
}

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
        n.tag = 0x87;
        n.content = v;
        return generalNameText(n);
    }
    std::string s;
    for (uint8_t c : o) {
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
    const auto d = sha1(der.data(), der.size());
    return fingerprintText(d.data(), d.size());
}

std::string sha256Text(const Octets& der) {
    const auto d = sha256(der.data(), der.size());
    return fingerprintText(d.data(), d.size());
}

}  // namespace inspect
