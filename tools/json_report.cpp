// One JSON object per input, on one line, with stable keys:
//   input, form, type ("certificate" or "request"), result (0, or the code the
//   library reports), sha1, sha256, subject, issuer, key {type, bits,
//   algorithm}, signatureAlgorithm {oid, name}, extensions [{oid, name,
//   critical, readByLibrary, readInPart, value or notRead}], items [{item,
//   constant, label, asn1Type, length, text, hex, integer, result, error}],
//   and for certificates
//   notBefore and notAfter (RFC 3339 UTC), notBeforeEncoded and
//   notAfterEncoded (as encoded), daysLeft, keyUsage, envelope, modulus,
//   validity. Keys without a value are left out. Where the library fails
//   for the input, error {reason, result, stage} ends the object; an input
//   that cannot be read at all is {input, error} alone.
// An extension's value, for the kinds the full reading covers: purposes
//   [{oid, name}]; ca, pathLen; policies [{oid, name, qualifiers [{oid, name,
//   uri | organization, noticeNumbers, explicitText | hex}]}]; permitted and
//   excluded [{base {form, text}, minimum, maximum}]; access [{method, name,
//   location {form, text}}]; scts [{version, logId, logIdBase64, timestamp,
//   timestampMillis, hashAlgorithm, hash, signatureAlgorithm, signature,
//   signatureLength, extensions}]; names [{form, text}].
// The object is written straight into one text, member after member.
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dates.h"
#include "digest.h"
#include "oid_names.h"
#include "output.h"
#include "report.h"

namespace inspect {

namespace {

// Octets that stand for themselves inside a JSON string: printable ASCII
// but the quotation mark and the backslash.
struct PlainOctets {
    bool plain[256];
    constexpr PlainOctets() : plain() {
        for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainOctets PLAIN;

char* putEscape(char* d, unsigned char c) {
    static const char DIGITS[] = "0123456789ABCDEF";
    const char escape[6] = {'\\', 'u', '0', '0', DIGITS[c >> 4], DIGITS[c & 15]};
    std::memcpy(d, escape, sizeof escape);
    return d + sizeof escape;
}

// The end of the run of plain octets that begins at s[i]: sixteen octets at
// a time where the processor has SSE2, then one by one.
inline size_t plainRunEnd(const char* s, size_t i, size_t n) {
#if defined(__SSE2__)
    // As signed octets, the plain ones are those above 0x1F and below 0x7F
    // (the octets from 0x80 on are negative), but '"' and '\\'.
    const __m128i space = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi8(c, space), _mm_cmplt_epi8(c, del));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(c, quote), _mm_cmpeq_epi8(c, backslash));
        const int plain = _mm_movemask_epi8(_mm_andnot_si128(special, inRange));
        if (plain != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~plain & 0xFFFF));
    }
#endif
    while (i < n && PLAIN.plain[static_cast<unsigned char>(s[i])]) ++i;
    return i;
}

// The JSON string literal of n octets: valid UTF-8 passes, other octets are
// written as the characters U+0080 to U+00FF. A text of plain octets alone,
// the usual case, is copied with its quotation marks in one piece; other
// texts run by run into room for the longest writing, six octets each.
void appendJsonString(OutputText* out, const char* s, size_t n) {
    size_t i = plainRunEnd(s, 0, n);
    if (i == n) {
        char* d = out->room(n + 2);
        *d++ = '"';
        if (n) std::memcpy(d, s, n);  // an empty text may come without octets
        d[n] = '"';
        out->done(d + n + 1);
        return;
    }
    char* d = out->room(6 * n + 2);
    *d++ = '"';
    std::memcpy(d, s, i);
    d += i;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            *d++ = '\\';
            *d++ = static_cast<char>(c);
        } else if (c < 0x80) {
            d = putEscape(d, c);  // a control octet, or DEL
        } else {
            // A well-formed UTF-8 sequence passes whole; any other octet
            // stands for the character of the same number.
            const size_t follow = c >= 0xF5 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
            bool ok = follow > 0;
            for (size_t k = 1; ok && k <= follow; ++k)
                ok = i + k < n && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            if (ok && follow == 2) {
                const unsigned char e = static_cast<unsigned char>(s[i + 1]);
                ok = !(c == 0xE0 && e < 0xA0) && !(c == 0xED && e > 0x9F);
            }
            if (ok && follow == 3) {
                const unsigned char e = static_cast<unsigned char>(s[i + 1]);
                ok = !(c == 0xF0 && e < 0x90) && !(c == 0xF4 && e > 0x8F);
            }
            if (ok) {
                std::memcpy(d, s + i, follow + 1);
                d += follow + 1;
                i += follow;
            } else {
                d = putEscape(d, c);
            }
        }
        ++i;
        const size_t run = plainRunEnd(s, i, n);
        std::memcpy(d, s + i, run - i);
        d += run - i;
        i = run;
    }
    *d++ = '"';
    out->done(d);
}

char* putNumber(char* d, long long n) { return std::to_chars(d, d + 24, n).ptr; }
char* putNumber(char* d, uint64_t n) { return std::to_chars(d, d + 24, n).ptr; }

// This thread's line text, emptied.
OutputText& lineText() {
    thread_local OutputText line;
    line.clear();
    return line;
}

// Writes one object's members into a text in order, commas between them.
// Keys are plain ASCII names, most of them literals whose length is known.
class ObjectWriter {
public:
    explicit ObjectWriter(OutputText* out) : out_(out) { out_->put('{'); }
    // The key with its comma, quotation marks and colon.
    template <size_t N>
    OutputText* key(const char (&k)[N]) {
        return keyOf(k, N - 1);
    }
    OutputText* keyOf(const char* k, size_t n) {
        char* d = out_->room(n + 4);
        if (!first_) *d++ = ',';
        first_ = false;
        *d++ = '"';
        std::memcpy(d, k, n);
        d += n;
        *d++ = '"';
        *d++ = ':';
        out_->done(d);
        return out_;
    }
    template <size_t N>
    ObjectWriter& str(const char (&k)[N], const char* s, size_t n) {
        appendJsonString(key(k), s, n);
        return *this;
    }
    template <size_t N>
    ObjectWriter& str(const char (&k)[N], const std::string& s) {
        return str(k, s.data(), s.size());
    }
    // A text whose length is not known, up to its zero.
    template <size_t N>
    ObjectWriter& text(const char (&k)[N], const char* s) {
        return str(k, s, std::strlen(s));
    }
    template <size_t N>
    ObjectWriter& num(const char (&k)[N], long long n) {
        OutputText* out = key(k);
        out->done(putNumber(out->room(24), n));
        return *this;
    }
    ObjectWriter& unsignedNum(const char* k, size_t length, uint64_t n) {
        OutputText* out = keyOf(k, length);
        out->done(putNumber(out->room(24), n));
        return *this;
    }
    template <size_t N>
    ObjectWriter& flag(const char (&k)[N], bool b) {
        if (b) key(k)->append("true", 4);
        else key(k)->append("false", 5);
        return *this;
    }
    template <size_t N>
    ObjectWriter& hex(const char (&k)[N], const uint8_t* data, size_t n) {
        OutputText* out = key(k);
        char* d = out->room(2 * n + 2);
        *d++ = '"';
        d = writeHexText(d, {data, n});
        *d++ = '"';
        out->done(d);
        return *this;
    }
    // "AB:CD:..." of a digest of n octets (n > 0).
    template <size_t N>
    ObjectWriter& fingerprint(const char (&k)[N], const uint8_t* digest, size_t n) {
        OutputText* out = key(k);
        char* d = out->room(3 * n + 1);
        *d++ = '"';
        d = writeFingerprint(d, digest, n);
        *d++ = '"';
        out->done(d);
        return *this;
    }
    // Members already written as text, commas between them.
    ObjectWriter& raw(const std::string& members) {
        if (!first_) out_->put(',');
        first_ = false;
        out_->append(members.data(), members.size());
        return *this;
    }
    void close() { out_->put('}'); }

private:
    OutputText* out_;
    bool first_ = true;
};

// Writes the elements of an array, commas between them.
class ArrayWriter {
public:
    explicit ArrayWriter(OutputText* out) : out_(out) { out_->put('['); }
    OutputText* next() {
        if (!first_) out_->put(',');
        first_ = false;
        return out_;
    }
    void close() { out_->put(']'); }

private:
    OutputText* out_;
    bool first_ = true;
};

// "key": the name's line, made in a text this thread keeps.
template <size_t N>
void writeNameLine(ObjectWriter* o, const char (&key)[N], const Name& name) {
    thread_local std::string line;
    line.clear();
    appendNameLine(&line, name);
    o->str(key, line);
}

void writeKey(OutputText* out, const PublicKey& key) {
    ObjectWriter o(out);
    o.str("type", key.type);
    if (key.bits) o.num("bits", key.bits);
    if (const Curve* curve = curveOf(key.parameter)) o.str("curve", curve->name, std::strlen(curve->name));
    o.str("algorithm", key.algorithm).close();
}

// {"oid": dotted, "name": its name when it has one}.
void writeNamedOid(OutputText* out, const char* (*nameOf)(const std::string&), const std::string& dotted) {
    ObjectWriter o(out);
    o.str("oid", dotted);
    if (const char* name = nameOf(dotted)) o.str("name", name, std::strlen(name));
    o.close();
}

// {"form": "dNSName", "text": ...}; text is the range for a constraint's iPAddress.
void writeGeneralName(OutputText* out, const GeneralName& n, bool range) {
    ObjectWriter o(out);
    const char* form = generalNameForm(n.tag);
    o.str("form", form, std::strlen(form)).str("text", range ? subtreeBaseText(n) : generalNameText(n)).close();
}

template <size_t N>
void writeUnsigned(ObjectWriter* o, const char (&key)[N], uint64_t n) {
    o->unsignedNum(key, N - 1, n);
}

void writeQualifier(OutputText* out, const PolicyQualifier& q) {
    ObjectWriter o(out);
    o.str("oid", dottedOid(q.id));
    if (q.kind == PolicyQualifier::CPS) {
        o.str("name", "cps", 3).str("uri", reinterpret_cast<const char*>(q.uri.data), q.uri.size);
    } else if (q.kind == PolicyQualifier::USER_NOTICE) {
        o.str("name", "userNotice", 10);
        if (q.hasReference) {
            o.str("organization", utf8Of(q.organizationTag, q.organization));
            ArrayWriter numbers(o.key("noticeNumbers"));
            for (const View& n : q.noticeNumbers) {
                const std::string number = integerText(n);
                appendJsonString(numbers.next(), number.data(), number.size());
            }
            numbers.close();
        }
        if (q.hasText) o.str("explicitText", utf8Of(q.textTag, q.text));
    } else {
        o.hex("hex", q.qualifier.data, q.qualifier.size);
    }
    o.close();
}

void writeSubtrees(ObjectWriter* o, const char* key, const std::vector<Subtree>& subtrees) {
    ArrayWriter list(o->keyOf(key, std::strlen(key)));
    for (const Subtree& t : subtrees) {
        ObjectWriter subtree(list.next());
        writeGeneralName(subtree.key("base"), t.base, true);
        if (t.minimum != 0) writeUnsigned(&subtree, "minimum", t.minimum);
        if (t.hasMaximum) writeUnsigned(&subtree, "maximum", t.maximum);
        subtree.close();
    }
    list.close();
}

void writeSct(OutputText* out, const Sct& sct) {
    ObjectWriter o(out);
    o.num("version", sct.version + 1);
    if (sct.version != 0) return o.flag("read", false).close();
    o.hex("logId", sct.logId.data, sct.logId.size).str("logIdBase64", base64Text(sct.logId));
    const std::string when = unixMillisText(sct.timestamp);
    if (!when.empty()) o.str("timestamp", when);
    writeUnsigned(&o, "timestampMillis", sct.timestamp);
    o.num("hashAlgorithm", sct.hashAlgorithm);
    if (const char* hash = sctHashName(sct.hashAlgorithm)) o.str("hash", hash, std::strlen(hash));
    o.num("signatureAlgorithm", sct.signatureAlgorithm);
    if (const char* signature = sctSignatureName(sct.signatureAlgorithm))
        o.str("signature", signature, std::strlen(signature));
    o.num("signatureLength", static_cast<long long>(sct.signature.size));
    o.hex("extensions", sct.extensions.data, sct.extensions.size).close();
}

// "value": what the value of an extension users look for says, or
// "notRead": why not, for a value that is not well formed.
void writeExtensionValue(ObjectWriter* o, const Extension& x) {
    ExtensionReading r;
    readExtensionValue(x, &r);
    if (r.kind == ExtensionReading::NONE) return;
    if (!r.read) {
        o->str("notRead", extensionValueError(x));
        return;
    }
    ObjectWriter value(o->key("value"));
    switch (r.kind) {
        case ExtensionReading::KEY_PURPOSES: {
            ArrayWriter list(value.key("purposes"));
            for (const View& p : r.purposes) writeNamedOid(list.next(), keyPurposeName, dottedOid(p));
            list.close();
            break;
        }
        case ExtensionReading::BASIC_CONSTRAINTS:
            value.flag("ca", r.basic.ca);
            if (r.basic.hasPathLen) writeUnsigned(&value, "pathLen", r.basic.pathLen);
            break;
        case ExtensionReading::POLICIES: {
            ArrayWriter list(value.key("policies"));
            for (const Policy& p : r.policies) {
                ObjectWriter policy(list.next());
                const std::string dotted = dottedOid(p.id);
                policy.str("oid", dotted);
                if (const char* name = policyName(dotted)) policy.str("name", name, std::strlen(name));
                if (!p.qualifiers.empty()) {
                    ArrayWriter qualifiers(policy.key("qualifiers"));
                    for (const PolicyQualifier& q : p.qualifiers) writeQualifier(qualifiers.next(), q);
                    qualifiers.close();
                }
                policy.close();
            }
            list.close();
            break;
        }
        case ExtensionReading::NAME_CONSTRAINTS:
            writeSubtrees(&value, "permitted", r.constraints.permitted);
            writeSubtrees(&value, "excluded", r.constraints.excluded);
            break;
        case ExtensionReading::ACCESS: {
            ArrayWriter list(value.key("access"));
            for (const AccessDescription& a : r.access) {
                ObjectWriter access(list.next());
                access.str("method", a.method);
                if (const char* name = accessMethodName(a.method)) access.str("name", name, std::strlen(name));
                writeGeneralName(access.key("location"), a.location, false);
                access.close();
            }
            list.close();
            break;
        }
        case ExtensionReading::SCTS: {
            ArrayWriter list(value.key("scts"));
            for (const Sct& sct : r.scts) writeSct(list.next(), sct);
            list.close();
            break;
        }
        case ExtensionReading::ALT_NAMES: {
            ArrayWriter list(value.key("names"));
            for (const GeneralName& n : r.names) writeGeneralName(list.next(), n, false);
            list.close();
            break;
        }
        case ExtensionReading::NONE: break;
    }
    value.close();
}

// "readByLibrary" says whether the library reads the extension at all;
// "readInPart": true is added when it returns only a part of its values.
void writeExtensions(OutputText* out, const std::vector<Extension>& extensions, bool request) {
    thread_local std::vector<bool> part;
    extensionsReadInPart(extensions, request, &part);
    ArrayWriter list(out);
    for (size_t i = 0; i < extensions.size(); ++i) {
        const Extension& x = extensions[i];
        ObjectWriter o(list.next());
        o.str("oid", x.oid);
        if (const char* name = extensionName(x.oid)) o.str("name", name, std::strlen(name));
        o.flag("critical", x.critical).flag("readByLibrary", libraryReadsExtension(x.oidContent));
        if (part[i]) o.flag("readInPart", true);
        writeExtensionValue(&o, x);
        o.close();
    }
    list.close();
}

void writeAlgorithm(OutputText* out, const std::string& dotted) {
    ObjectWriter o(out);
    o.str("oid", dotted);
    if (const char* name = algorithmName(dotted)) o.str("name", name, std::strlen(name));
    o.close();
}

// The members every item object begins with, written once per item of the
// table: "item":N,"constant":"...","label":"...".
const std::string& itemHead(const ItemInfo& info) {
    static const std::vector<std::string> HEADS = [] {
        std::vector<std::string> heads;
        for (const ItemInfo& i : itemList()) {
            OutputText text;
            ObjectWriter o(&text);
            o.num("item", i.item).str("constant", i.constant, std::strlen(i.constant));
            o.str("label", i.label, std::strlen(i.label));
            heads.emplace_back(text.data() + 1, text.size() - 1);  // without the opening brace
        }
        return heads;
    }();
    return HEADS[static_cast<size_t>(&info - itemList().data())];
}

void writeItemHead(ObjectWriter* o, const ItemInfo& info, const char* type) {
    o->raw(itemHead(info));
    if (type) o->str("asn1Type", type, std::strlen(type));
}

void writeValue(ObjectWriter* o, const ItemInfo& info, const uint8_t* value, size_t n, uint32_t serialForm) {
    o->num("length", static_cast<long long>(n));
    const ItemKind kind = valueKind(info, serialForm);
    if (kind == KIND_TEXT) o->str("text", reinterpret_cast<const char*>(value), n);
    if (kind == KIND_ADDRESS) o->str("text", displayText(KIND_ADDRESS, Octets(value, value + n)));
    o->hex("hex", value, n);
}

// "error":{"reason":...,"result":...,"stage":...}
void writeFailure(ObjectWriter* o, const Failure& f) {
    ObjectWriter(o->key("error")).str("reason", f.reason).num("result", f.result).str("stage", f.stage).close();
}

// The period in RFC 3339 UTC when its dates are read so, the dates as
// encoded, and the whole days from the moment to notAfter.
void writeDates(ObjectWriter* o, const Certificate& c, int64_t moment) {
    const Period p = periodAt(c.notBefore, c.notAfter, moment);
    char text[RFC3339_SIZE];
    if (p.read) o->str("notBefore", rfc3339(p.notBefore, text), 20).str("notAfter", rfc3339(p.notAfter, text), 20);
    o->str("notBeforeEncoded", c.notBefore.text).str("notAfterEncoded", c.notAfter.text);
    if (p.read) o->num("daysLeft", p.daysLeft);
}

void writeCommon(ObjectWriter* o, const Input& in, const Reading& r, const char* type) {
    o->str("input", in.source).str("form", in.form).str("type", type, std::strlen(type));
    o->num("result", r.libraryResult());
    const std::array<uint8_t, 20> sha1Digest = sha1(in.der.data(), in.der.size());
    const std::array<uint8_t, 32> sha256Digest = sha256(in.der.data(), in.der.size());
    o->fingerprint("sha1", sha1Digest.data(), sha1Digest.size()).fingerprint("sha256", sha256Digest.data(), sha256Digest.size());
    if (!r.full) o->str("fullReadingError", r.fullError);
}

void writeCertificate(OutputText* out, const Input& in, const Reading& r, const Options& options) {
    ObjectWriter o(out);
    writeCommon(&o, in, r, "certificate");
    const Certificate& c = r.cert;
    if (r.full) {
        writeNameLine(&o, "subject", c.subject);
        writeNameLine(&o, "issuer", c.issuer);
        writeDates(&o, c, options.moment);
        writeKey(o.key("key"), c.key);
        writeAlgorithm(o.key("signatureAlgorithm"), c.signatureAlgorithm);
        writeExtensions(o.key("extensions"), c.extensions, false);
    }
    const LibraryCertificate& lib = *r.library;
    // As in the table: only a whole element goes to the exports without a length.
    if (!lib.fault().empty()) {
        writeFailure(&o, {lib.fault(), 0, "input"});
        return o.close();
    }
    o.num("elementSize", lib.elementSize());
    if (r.walk != 0) {
        writeFailure(&o, libraryFailure(in, r.walk, "the library reports " + describeCode(r.walk)));
        return o.close();
    }
    const LibraryCertificate::Split split = lib.split();
    {
        ObjectWriter envelope(o.key("envelope"));
        envelope.num("result", split.result);
        if (split.result == 0)
            envelope.num("bodyLength", static_cast<long long>(split.body.size()))
                .str("signatureAlgorithm", dottedOid({split.algorithm.data, split.algorithm.length}))
                .num("signatureLength", static_cast<long long>(split.signature.size()));
        envelope.close();
    }

    const ItemAnswer usage = lib.answer(ITEM_KEY_USAGE, options.utf8, options.serialForm);
    if (usage.result == 0 && usage.integer != -1) {
        ArrayWriter names(o.key("keyUsage"));
        for (int bit = 0; bit < KEY_USAGE_BITS; ++bit) {
            if (!keyUsageHas(usage.integer, bit)) continue;
            const char* name = keyUsageName(bit);
            appendJsonString(names.next(), name, std::strlen(name));
        }
        names.close();
    }
    ArrayWriter items(o.key("items"));
    const ItemStringTypes types(c);
    const std::vector<ItemInfo>& table = itemList();
    thread_local std::vector<ItemAnswer> answers;
    answers.resize(table.size());
    lib.tableAnswers(options.utf8, options.serialForm, answers.data());
    for (size_t i = 0; i < table.size(); ++i) {
        const ItemInfo& info = table[i];
        const ItemAnswer& v = answers[i];
        if (v.result == 0 && info.kind != KIND_INTEGER && v.length == 0 && !options.all) continue;
        ObjectWriter item(items.next());
        writeItemHead(&item, info, r.full && v.length ? types.of(info.item) : nullptr);
        if (v.result != 0) {
            item.num("result", v.result).str("error", describeCode(v.result));
        } else if (info.kind == KIND_INTEGER) {
            item.num("integer", v.integer);
        } else {
            writeValue(&item, info, v.data, v.length, options.serialForm);
            if (info.item == ITEM_SERIAL_NUMBER || info.item == ITEM_SIGNATURE_ALGORITHM) item.num("integer", v.integer);
        }
        item.close();
    }
    items.close();

    {
        ObjectWriter modulus(o.key("modulus"));
        if (r.full && c.key.type != "RSA") {
            modulus.str("skipped", "not an RSA key", 14);
        } else {
            const ItemValue m = lib.modulus();
            modulus.num("result", m.result);
            if (m.result == 0)
                modulus.num("length", static_cast<long long>(m.octets.size())).hex("hex", m.octets.data(), m.octets.size());
        }
        modulus.close();
    }
    const int32_t verdict = lib.verdict(options.at);
    ObjectWriter validity(o.key("validity"));
    validity.str("at", options.at.empty() ? std::string("now") : options.at).num("result", verdict);
    const char* word = verdict == 0 ? "within" : verdict == CERTPICK_ERR_NOT_IN_PERIOD ? "outside" : "error";
    validity.str("verdict", word, std::strlen(word)).close();
    o.close();
}

void writeRequest(OutputText* out, const Input& in, const Reading& r) {
    ObjectWriter o(out);
    writeCommon(&o, in, r, "request");
    if (r.full) {
        writeNameLine(&o, "subject", r.request.subject);
        writeKey(o.key("key"), r.request.key);
        writeAlgorithm(o.key("signatureAlgorithm"), r.request.signatureAlgorithm);
        writeExtensions(o.key("extensions"), r.request.extensions, true);
    }
    const LibraryRequest& lib = r.requestLibrary;
    if (lib.recordResult != 0) {
        writeFailure(&o, libraryFailure(in, lib.recordResult, "the library reports " + describeCode(lib.recordResult)));
        return o.close();
    }
    ArrayWriter items(o.key("items"));
    for (const RequestEntry& e : lib.entries) {
        const ItemInfo* info = itemByNumber(e.item);
        if (!info) continue;
        ObjectWriter item(items.next());
        writeItemHead(&item, *info, r.full ? requestItemStringType(r.request, e.item) : nullptr);
        writeValue(&item, *info, lib.pool.data() + e.offset, static_cast<size_t>(e.length), SERIAL_FORM_HEX_UPPER);
        item.close();
    }
    items.close();
    o.close();
}

}  // namespace

Failure libraryFailure(const Input& in, int32_t code, const std::string& reason) {
    const char* stage = codeStage(code);
    return {reason, code, stage ? stage : in.kind == InputKind::REQUEST ? "RC_decodep10pemtxt" : "GetCertInfo"};
}

void printFailureJson(const std::string& source, const Failure& failure) {
    OutputText& line = lineText();
    ObjectWriter o(&line);
    o.str("input", source);
    writeFailure(&o, failure);
    o.close();
    line.put('\n');
    emit(line.data(), line.size());
}

std::string jsonString(const std::string& s) {
    OutputText out;
    appendJsonString(&out, s.data(), s.size());
    return std::string(out.data(), out.size());
}

int printJson(const Input& in, const Options& options) {
    Reading r;
    const std::vector<ItemQuery>& table = tableQueries(options.utf8, options.serialForm);
    readBoth(in, {true, table.data(), table.size()}, &r);
    // Under a capture the line is written into it in place, else into this
    // thread's line text and then out.
    OutputText* captured = outputText();
    OutputText& line = captured ? *captured : lineText();
    if (in.kind == InputKind::CERTIFICATE) writeCertificate(&line, in, r, options);
    else writeRequest(&line, in, r);
    line.put('\n');
    if (!captured) emit(line.data(), line.size());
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
    OutputText& line = lineText();
    ObjectWriter o(&line);
    o.str("input", in.source).str("title", result.title).num("result", result.status);
    ArrayWriter findings(o.key("findings"));
    for (const Finding& f : result.findings) {
        ObjectWriter finding(findings.next());
        finding.str("kind", f.kind);
        ArrayWriter items(finding.key("items"));
        for (int32_t i : f.items) {
            OutputText* out = items.next();
            out->done(putNumber(out->room(24), static_cast<long long>(i)));
        }
        items.close();
        finding.str("detail", f.detail);
        if (!f.extension.empty()) finding.str("extension", f.extension);
        finding.close();
    }
    findings.close();
    o.close();
    line.put('\n');
    emit(line.data(), line.size());
}

void printAuditSummaryJson(const AuditTally& t) {
    OutputText& line = lineText();
    ObjectWriter o(&line);
    o.str("summary", "audit", 5)
        .num("inputs", static_cast<long long>(t.inputs))
        .num("notRead", static_cast<long long>(t.failed))
        .num("withFindings", static_cast<long long>(t.withFindings));
    ArrayWriter kinds(o.key("kinds"));
    for (const AuditKind& kind : auditKinds()) {
        auto it = t.perKind.find(kind.id);
        ObjectWriter(kinds.next())
            .str("kind", kind.id, std::strlen(kind.id))
            .num("findings", it == t.perKind.end() ? 0 : static_cast<long long>(it->second.first))
            .num("inputs", it == t.perKind.end() ? 0 : static_cast<long long>(it->second.second))
            .close();
    }
    kinds.close();
    o.close();
    line.put('\n');
    emit(line.data(), line.size());
}

}  // namespace inspect
