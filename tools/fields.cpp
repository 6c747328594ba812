/*
 * Turns one input into a flat list of name and value pairs, which the CSV output and the
 * comparison of two inputs search by name. fieldsOf reads the input once through readBoth and
 * hands the result to the certificate or request builder, which appends fields in a fixed order. A
 * fact the input lacks gets no field, so a failed lookup becomes an empty CSV cell or "(absent)"
 * in a comparison. A failure is itself a field named "error", from which printCsvRow takes its
 * status.
 */
#include "fields.h"

#include <cstring>

#include "dates.h"
#include "oid_names.h"
#include "output.h"
#include "report.h"

namespace inspect {

namespace {

// Each name has to match one pushed by the functions below letter for letter: columns are filled
// by string lookup, so a mismatch would show only as an empty cell.
const std::vector<const char*> NAMED = {
    "input",  "form",      "type",     "result",           "error",           "subject",  "issuer",
    "serial", "notBefore", "notAfter", "notBeforeEncoded", "notAfterEncoded", "daysLeft", "key",
    "signatureAlgorithm",  "sha1",     "sha256",           "keyUsage",        "extensions", "validity"};

const std::vector<const char*> DEFAULTS = {"input",    "type", "subject",            "issuer", "serial", "notBefore",
                                           "notAfter", "daysLeft", "key", "signatureAlgorithm", "sha256", "error"};

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : separator) + p;
    return s;
}

void addExtensions(const std::vector<Extension>& extensions, std::vector<Field>* f) {
    std::vector<std::string> list;
    for (const Extension& x : extensions)
        list.push_back(oidLabel(extensionName(x.oid), x.oid) + (x.critical ? " (critical)" : ""));
    if (!list.empty()) f->push_back({"extensions", joined(list, "; ")});
}

void addExtensionValues(const std::vector<Extension>& extensions, std::vector<Field>* f) {
    for (const Extension& x : extensions)
        f->push_back({"extension " + x.oid, std::string(x.critical ? "critical " : "not critical ") + hexText(x.value)});
}

void addDates(const Certificate& c, const Options& options, std::vector<Field>* f) {
    const Period period = periodAt(c.notBefore, c.notAfter, options.moment);
    char text[RFC3339_SIZE];
    if (period.read) {
        f->push_back({"notBefore", rfc3339(period.notBefore, text)});
        f->push_back({"notAfter", rfc3339(period.notAfter, text)});
    }
    // The encoded texts are added even when the dates could not be read, so a comparison still
    // sees both ends of the period.
    f->push_back({"notBeforeEncoded", c.notBefore.text});
    f->push_back({"notAfterEncoded", c.notAfter.text});
    if (period.read) f->push_back({"daysLeft", std::to_string(period.daysLeft)});
}

// The certificate's fields beyond input, form and type.
void certificateFields(const Input& in, const Reading& r, const Options& options, std::vector<Field>* f) {
    if (r.full) {
        const Certificate& c = r.cert;
        f->push_back({"subject", nameLine(c.subject)});
        f->push_back({"issuer", nameLine(c.issuer)});
        f->push_back({"serial", hexText(c.serial)});
        addDates(c, options, f);
        f->push_back({"key", keyText(c.key)});
        f->push_back({"signatureAlgorithm", algorithmText(c.signatureAlgorithm)});
    }
    f->push_back({"sha1", sha1Text(in.der)});
    f->push_back({"sha256", sha256Text(in.der)});
    const LibraryCertificate& lib = *r.library;
    // The fields from here on are added only after a successful walk by the library; a failed one
    // ends the list with the digests.
    if (r.walk != 0) return;
    const ItemAnswer usage = lib.answer(ITEM_KEY_USAGE, options.utf8, options.serialForm);
    // An integer of -1 stands for no key usage. A word of 0x8080 sets bits 0 and 8 and gives
    // "digitalSignature, decipherOnly".
    if (usage.result == 0 && usage.integer != -1) f->push_back({"keyUsage", joined(keyUsageNames(usage.integer), ", ")});
    if (r.full) addExtensions(r.cert.extensions, f);
    const int32_t verdict = lib.verdict(options.at);
    f->push_back({"validity", verdict == 0 ? "within" : verdict == CERTPICK_ERR_NOT_IN_PERIOD ? "outside" : "error"});
    if (r.full) addExtensionValues(r.cert.extensions, f);
    for (const ItemInfo& info : itemList()) {
        // An item's own failure becomes its value and does not end the loop. An integer is kept
        // whatever its length, since its value is in v.integer; any other kind is left out when
        // its length is zero.
        const ItemAnswer v = lib.answer(info.item, options.utf8, options.serialForm);
        if (v.result != 0)
            f->push_back({info.constant, "error " + describeCode(v.result)});
        else if (info.kind == KIND_INTEGER || v.length)
            f->push_back({info.constant, scriptValue(info, options.serialForm, v.data, v.length, v.integer)});
    }
}

void requestFields(const Input& in, const Reading& r, const Options& options, std::vector<Field>* f) {
    if (r.full) {
        f->push_back({"subject", nameLine(r.request.subject)});
        f->push_back({"key", keyText(r.request.key)});
        f->push_back({"signatureAlgorithm", algorithmText(r.request.signatureAlgorithm)});
    }
    f->push_back({"sha1", sha1Text(in.der)});
    f->push_back({"sha256", sha256Text(in.der)});
    if (r.full) {
        addExtensions(r.request.extensions, f);
        addExtensionValues(r.request.extensions, f);
    }
    const LibraryRequest& lib = r.requestLibrary;
    // Each entry is an offset and length into the one pool. An entry whose number has no ItemInfo
    // is skipped, as there is no constant to name its field by.
    for (const RequestEntry& e : lib.entries)
        if (const ItemInfo* info = itemByNumber(e.item))
            f->push_back({info->constant, scriptValue(*info, options.serialForm, lib.pool.data() + e.offset,
                                                      static_cast<size_t>(e.length), 0)});
}

const Field* find(const std::vector<Field>& fields, const std::string& name) {
    for (const Field& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace

void appendScriptValue(std::string* out, const ItemInfo& info, uint32_t serialForm, const uint8_t* data, size_t n,
                       int32_t integer) {
    // The kind depends on the serial form as well as the item, because a raw serial number is
    // written as octets. Only KIND_TEXT goes on past the switch.
    switch (valueKind(info, serialForm)) {
        case KIND_INTEGER: out->append(std::to_string(integer)); return;
        case KIND_OCTETS: appendHexText(out, {data, n}); return;
        case KIND_ADDRESS: out->append(displayText(KIND_ADDRESS, Octets(data, data + n))); return;
        case KIND_TEXT: break;
    }
    // The usual text has no line end and is appended whole.
    const char* text = reinterpret_cast<const char*>(data);
    if (!std::memchr(text, '\n', n) && !std::memchr(text, '\r', n)) {
        out->append(text, n);
        return;
    }
    // The octets 41 0A 42 come out as the six characters A\x0AB, so the value stays on one line.
    // Other control octets pass unchanged.
    for (size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') out->append("\\x0A", 4);
        else if (data[i] == '\r') out->append("\\x0D", 4);
        else out->push_back(text[i]);
    }
}

std::string scriptValue(const ItemInfo& info, uint32_t serialForm, const uint8_t* data, size_t n, int32_t integer) {
    std::string s;
    appendScriptValue(&s, info, serialForm, data, n, integer);
    return s;
}

std::vector<Field> fieldsOf(const Input& in, const Options& options) {
    std::vector<Field> f;
    f.push_back({"input", in.source});
    if (in.kind == InputKind::FAILURE) {
        f.push_back({"error", in.failure});
        return f;
    }
    const bool certificate = in.kind == InputKind::CERTIFICATE;
    f.push_back({"form", in.form});
    f.push_back({"type", certificate ? "certificate" : "request"});
    Reading r;
    const std::vector<ItemQuery>& table = tableQueries(options.utf8, options.serialForm);
    // The queries are built with the same utf8 and serialForm that certificateFields later passes
    // to answer. A request asks for no items here, since its values come from
    // requestLibrary.entries, so its count is 0.
    readBoth(in, {true, table.data(), certificate ? table.size() : 0}, &r);
    f.push_back({"result", std::to_string(r.libraryResult())});
    if (r.libraryResult() != 0) f.push_back({"error", "the library reports " + describeCode(r.libraryResult())});
    if (certificate) certificateFields(in, r, options, &f);
    else requestFields(in, r, options, &f);
    return f;
}

const std::vector<const char*>& fieldNames() { return NAMED; }
const std::vector<const char*>& defaultColumns() { return DEFAULTS; }

// The header becomes the item's constant, not the name given, because fieldsOf names item fields
// by constant and printCsvRow looks them up by header. On false the column is left untouched.
bool columnOf(const std::string& name, Column* column) {
    for (const char* named : NAMED) {
        if (name == named) {
            column->header = named;
            return true;
        }
    }
    if (const ItemInfo* info = itemByName(name)) {
        column->header = info->constant;
        return true;
    }
    return false;
}

// For example, a"b,c becomes "a""b,c", while a value with none of the four characters is returned
// unchanged.
std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void printCsvHeader(const std::vector<Column>& columns) {
    std::string row;
    for (const Column& c : columns) row += (row.empty() ? "" : ",") + csvField(c.header);
    emit(row + "\r\n");
}

int printCsvRow(const Input& in, const std::vector<Column>& columns, const Options& options) {
    const std::vector<Field> fields = fieldsOf(in, options);
    std::string row;
    for (size_t i = 0; i < columns.size(); ++i) {
        // The comma depends on the index, not on whether row is empty: the first cell may itself
        // be empty, and later cells would then shift left.
        if (i) row += ',';
        if (const Field* f = find(fields, columns[i].header)) row += csvField(f->value);
    }
    // The row goes out before the error is looked at, so a failed input still has its row.
    emit(row + "\r\n");
    const Field* error = find(fields, "error");
    if (!error) return 0;
    reportFailure(in.source, error->value);
    return 1;
}

int diffInputs(const std::string& a, const std::string& b, const Options& options) {
    std::vector<Field> sides[2];
    const std::string paths[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        const std::vector<Input> inputs = readInputs(paths[k]);
        // A path that cannot be read also gives one input, of kind FAILURE, so the count alone is
        // not enough. Both checks return before any difference is printed.
        if (inputs.size() != 1) {
            reportFailure(paths[k], "holds " + std::to_string(inputs.size()) +
                                        " inputs; --diff compares one certificate or request with one");
            return 2;
        }
        if (inputs[0].kind == InputKind::FAILURE) {
            reportFailure(inputs[0].source, inputs[0].failure);
            return 2;
        }
        sides[k] = fieldsOf(inputs[0], options);
    }
    // A's fields in order, then those only B has.
    std::vector<std::string> names;
    // The address of side tells A's list from B's: A's names all pass, B's only when A has no such
    // field.
    for (const std::vector<Field>& side : sides)
        for (const Field& f : side)
            if (!find(sides[0], f.name) || &side == &sides[0]) names.push_back(f.name);
    int status = 0;
    for (const std::string& name : names) {
        // These may differ for one and the same certificate, say when one path holds it as PEM and
        // the other as DER. Leaving out daysLeft hides no change, as the dates behind it are
        // compared themselves.
        if (name == "input" || name == "form" || name == "daysLeft") continue;
        const Field* x = find(sides[0], name);
        const Field* y = find(sides[1], name);
        if (x && y && x->value == y->value) continue;
        emit(name + "\n< " + (x ? x->value : "(absent)") + "\n> " + (y ? y->value : "(absent)") + "\n");
        status = 1;
    }
    return status;
}

}  // namespace inspect
