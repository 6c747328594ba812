// One JSON object per input, on one line, with stable keys:
//   input, form, type ("certificate" or "request"), result (0, or the code the
//   library reports), sha1, sha256, subject, issuer, key {type, bits,
//   algorithm}, signatureAlgorithm {oid, name}, extensions [{oid, name,
//   critical, readByLibrary}], items [{item, constant, label, asn1Type,
//   length, text, hex, integer, result, error}], and for certificates
//   keyUsage, envelope, modulus, validity. Keys without a value are left out.
#include "oid_names.h"
#include "report.h"

namespace inspect {

namespace {

// Builds one object: members are added in order, separated by commas.
class Object {
public:
    Object& raw(const char* key, const std::string& json) {
        text_ += (text_.empty() ? "" : ",") + jsonString(key) + ":" + json;
        return *this;
    }
    Object& str(const char* key, const std::string& s) { return raw(key, jsonString(s)); }
    Object& num(const char* key, long long n) { return raw(key, std::to_string(n)); }
    Object& flag(const char* key, bool b) { return raw(key, b ? "true" : "false"); }
    std::string done() const { return "{" + text_ + "}"; }

private:
    std::string text_;
};

std::string array(const std::vector<std::string>& members) {
    std::string s = "[";
    for (size_t i = 0; i < members.size(); ++i) s += (i ? "," : "") + members[i];
    return s + "]";
}

std::string keyObject(const PublicKey& key) {
    Object o;
    o.str("type", key.type);
    if (key.bits) o.num("bits", key.bits);
    if (const Curve* curve = curveOf(key.parameter)) o.str("curve", curve->name);
    return o.str("algorithm", key.algorithm).done();
}

std::string extensionsArray(const std::vector<Extension>& extensions) {
    std::vector<std::string> list;
    for (const Extension& x : extensions) {
        Object o;
        o.str("oid", x.oid);
        if (const char* name = extensionName(x.oid)) o.str("name", name);
        list.push_back(o.flag("critical", x.critical).flag("readByLibrary", libraryReadsExtension(x.oidContent)).done());
    }
    return array(list);
}

std::string algorithmObject(const std::string& dotted) {
    Object o;
    o.str("oid", dotted);
    if (const char* name = algorithmName(dotted)) o.str("name", name);
    return o.done();
}

Object itemObject(const ItemInfo& info, const char* type) {
    Object o;
    o.num("item", info.item).str("constant", info.constant).str("label", info.label);
    if (type) o.str("asn1Type", type);
    return o;
}

void addValue(Object* o, const ItemInfo& info, const Octets& value) {
    o->num("length", static_cast<long long>(value.size()));
    if (info.kind == KIND_TEXT) o->str("text", std::string(value.begin(), value.end()));
    if (info.kind == KIND_ADDRESS) o->str("text", displayText(KIND_ADDRESS, value));
    o->str("hex", hexText(viewOf(value)));
}

void addCommon(Object* o, const Input& in, const Reading& r, const char* type) {
    o->str("input", in.source).str("form", in.form).str("type", type).num("result", r.libraryResult());
    o->str("sha1", sha1Text(in.der)).str("sha256", sha256Text(in.der));
    if (!r.full) o->str("fullReadingError", r.fullError);
}

std::string certificateObject(const Input& in, const Reading& r, const Options& options) {
    Object o;
    addCommon(&o, in, r, "certificate");
    const Certificate& c = r.cert;
    if (r.full) {
        o.str("subject", nameLine(c.subject)).str("issuer", nameLine(c.issuer));
        o.str("notBefore", c.notBefore.text).str("notAfter", c.notAfter.text);
        o.raw("key", keyObject(c.key)).raw("signatureAlgorithm", algorithmObject(c.signatureAlgorithm));
        o.raw("extensions", extensionsArray(c.extensions));
    }
    const LibraryCertificate& lib = *r.library;
    // As in the table: only a whole element goes to the exports without a length.
    if (!lib.fault().empty()) return o.str("error", lib.fault()).done();
    o.num("elementSize", lib.elementSize());
    if (r.walk != 0) {
        o.str("error", "GetCertInfo " + describeCode(r.walk));
        return o.done();
    }
    const LibraryCertificate::Split split = lib.split();
    Object envelope;
    envelope.num("result", split.result);
    if (split.result == 0)
        envelope.num("bodyLength", static_cast<long long>(split.body.size()))
            .str("signatureAlgorithm", dottedOid(viewOf(split.algorithm)))
            .num("signatureLength", static_cast<long long>(split.signature.size()));
    o.raw("envelope", envelope.done());

    std::vector<std::string> items;
    for (const ItemInfo& info : itemList()) {
        const ItemValue v = lib.item(info.item, options.utf8, options.serialForm);
        if (v.result == 0 && info.kind != KIND_INTEGER && v.octets.empty() && !options.all) continue;
        Object item = itemObject(info, r.full && !v.octets.empty() ? itemStringType(c, info.item) : nullptr);
        if (v.result != 0) {
            item.num("result", v.result).str("error", describeCode(v.result));
        } else if (info.kind == KIND_INTEGER) {
            item.num("integer", v.integer);
        } else {
            addValue(&item, info, v.octets);
            if (info.item == ITEM_SERIAL_NUMBER || info.item == ITEM_SIGNATURE_ALGORITHM) item.num("integer", v.integer);
        }
        items.push_back(item.done());
        if (info.item == ITEM_KEY_USAGE && v.result == 0 && v.integer != -1) {
            std::vector<std::string> names;
            for (const std::string& n : keyUsageNames(v.integer)) names.push_back(jsonString(n));
            o.raw("keyUsage", array(names));
        }
    }
    o.raw("items", array(items));

    Object modulus;
    if (r.full && c.key.type != "RSA") {
        modulus.str("skipped", "not an RSA key");
    } else {
        const ItemValue m = lib.modulus();
        modulus.num("result", m.result);
        if (m.result == 0) modulus.num("length", static_cast<long long>(m.octets.size())).str("hex", hexText(viewOf(m.octets)));
    }
    o.raw("modulus", modulus.done());
    const int32_t verdict = lib.verdict(options.at);
    Object validity;
    validity.str("at", options.at.empty() ? "now" : options.at).num("result", verdict);
    validity.str("verdict", verdict == 0                         ? "within"
                            : verdict == CERTPICK_ERR_NOT_IN_PERIOD ? "outside"
                                                                    : "error");
    o.raw("validity", validity.done());
    return o.done();
}

std::string requestObject(const Input& in, const Reading& r) {
    Object o;
    addCommon(&o, in, r, "request");
    if (r.full) {
        o.str("subject", nameLine(r.request.subject)).raw("key", keyObject(r.request.key));
        o.raw("signatureAlgorithm", algorithmObject(r.request.signatureAlgorithm));
        o.raw("extensions", extensionsArray(r.request.extensions));
    }
    const LibraryRequest& lib = r.requestLibrary;
    if (lib.recordResult != 0) {
        o.str("error", "RC_decodep10pemtxt " + describeCode(lib.recordResult));
        return o.done();
    }
    std::vector<std::string> items;
    for (const RequestEntry& e : lib.entries) {
        const ItemInfo* info = itemByNumber(e.item);
        if (!info) continue;
        Object item = itemObject(*info, r.full ? requestItemStringType(r.request, e.item) : nullptr);
        addValue(&item, *info, Octets(lib.pool.begin() + e.offset, lib.pool.begin() + e.offset + e.length));
        items.push_back(item.done());
    }
    o.raw("items", array(items));
    return o.done();
}

}  // namespace

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A well-formed UTF-8 sequence passes whole; any other octet
            // stands for the character of the same number.
            const size_t follow = c >= 0xF5 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
            bool ok = follow > 0;
            for (size_t k = 1; ok && k <= follow; ++k)
                ok = i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            if (ok && follow == 2) {
                const unsigned char d = static_cast<unsigned char>(s[i + 1]);
                ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d > 0x9F);
            }
            if (ok && follow == 3) {
                const unsigned char d = static_cast<unsigned char>(s[i + 1]);
                ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d > 0x8F);
            }
            if (ok) {
                out.append(s, i, follow + 1);
                i += follow;
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", c);
                out += escape;
            }
        }
    }
    return out + "\"";
}

int printJson(const Input& in, const Options& options) {
    Reading r;
    readBoth(in, &r);
    const std::string object = in.kind == InputKind::CERTIFICATE ? certificateObject(in, r, options) : requestObject(in, r);
    std::printf("%s\n", object.c_str());
    if (r.library && !r.library->fault().empty()) {
        reportFailure(in.source, r.library->fault());
        return 1;
    }
    if (r.libraryResult() != 0) {
        reportFailure(in.source, "the library reports " + describeCode(r.libraryResult()));
        return 1;
    }
    return 0;
}

void printAuditJson(const Input& in, const AuditResult& result) {
    std::vector<std::string> findings;
    for (const Finding& f : result.findings) {
        std::vector<std::string> items;
        for (int32_t i : f.items) items.push_back(std::to_string(i));
        findings.push_back(Object().str("kind", f.kind).raw("items", array(items)).str("detail", f.detail).done());
    }
    std::printf("%s\n", Object()
                            .str("input", in.source)
                            .str("title", result.title)
                            .num("result", result.status)
                            .raw("findings", array(findings))
                            .done()
                            .c_str());
}

void printAuditSummaryJson(const AuditTally& t) {
    std::vector<std::string> kinds;
    for (const AuditKind& kind : auditKinds()) {
        auto it = t.perKind.find(kind.id);
        kinds.push_back(Object()
                            .str("kind", kind.id)
                            .num("findings", it == t.perKind.end() ? 0 : static_cast<long long>(it->second.first))
                            .num("inputs", it == t.perKind.end() ? 0 : static_cast<long long>(it->second.second))
                            .done());
    }
    std::printf("%s\n", Object()
                            .str("summary", "audit")
                            .num("inputs", static_cast<long long>(t.inputs))
                            .num("notRead", static_cast<long long>(t.failed))
                            .num("withFindings", static_cast<long long>(t.withFindings))
                            .raw("kinds", array(kinds))
                            .done()
                            .c_str());
}

}  // namespace inspect
