// The readable table of one input, the --item value, and the audit's
// findings and summary as text.
#include <cstring>

#include "dates.h"
#include "oid_names.h"
#include "output.h"
#include "report.h"

namespace inspect {

namespace {

// Splits the octets into lines of 32, with the last line taking the rest: 70 octets give lines of
// 32, 32 and 6. An empty value prints nothing, so callers need no test of their own.
void printHexBlock(const Octets& o, const char* indent) {
    for (size_t i = 0; i < o.size(); i += 32) {
        // The loop condition keeps i below the size, so the unsigned subtraction cannot wrap.
        const size_t n = o.size() - i < 32 ? o.size() - i : 32;
        emitf("%s%s\n", indent, hexText({o.data() + i, n}).c_str());
    }
}

// The separator goes in front of a part once the text so far is not empty: "a" and "b" with ", "
// give "a, b", and one part alone stands without a separator. Empty parts at the front therefore
// leave no trace.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : separator) + p;
    return s;
}

// The policy takes one line, and its qualifiers follow two columns deeper in the order they were
// read.
void printPolicy(const Policy& p) {
    emitf("      policy %s\n", namedOidText(policyName, dottedOid(p.id)).c_str());
    for (const PolicyQualifier& q : p.qualifiers) {
        if (q.kind == PolicyQualifier::CPS) {
            emitf("        CPS %s\n", escapedText(q.uri).c_str());
        } else if (q.kind == PolicyQualifier::USER_NOTICE) {
            // The notice is put together before it is printed because both of its halves are
            // optional. With both it reads: organization "X", numbers 1, 2; text "Y". With
            // neither, the line ends after "user notice".
            std::string notice;
            if (q.hasReference) {
                notice = " organization \"" + escapedText(viewOf(utf8Of(q.organizationTag, q.organization))) +
                         "\", numbers";
                // The first number follows the word "numbers" after a space, later ones after a
                // comma.
                for (size_t i = 0; i < q.noticeNumbers.size(); ++i)
                    notice += (i ? ", " : " ") + integerText(q.noticeNumbers[i]);
            }
            // Whether notice is still empty tells if a reference came before, and so whether the
            // text needs "; " in front of it.
            if (q.hasText)
                notice += (notice.empty() ? " text \"" : "; text \"") +
                          escapedText(viewOf(utf8Of(q.textTag, q.text))) + "\"";
            emitf("        user notice%s\n", notice.c_str());
        } else {
            // For a qualifier of another kind the content is not shown, just its identifier and
            // its size.
            emitf("        qualifier %s, %zu octets\n", dottedOid(q.id).c_str(), q.qualifier.size);
        }
    }
}

// The caller gives the word that begins each line, "permitted" or "excluded", so one function
// serves both lists; an empty list prints nothing.
void printSubtrees(const char* which, const std::vector<Subtree>& subtrees) {
    for (const Subtree& t : subtrees) {
        emitf("      %s %s %s", which, generalNameForm(t.base.tag),
              escapedText(viewOf(subtreeBaseText(t.base))).c_str());
        // Zero is the default minimum of the standard and is left out. A maximum has no such
        // default, so its own flag decides, and a maximum of 0 is still printed.
        if (t.minimum != 0) emitf(", minimum %llu", static_cast<unsigned long long>(t.minimum));
        if (t.hasMaximum) emitf(", maximum %llu", static_cast<unsigned long long>(t.maximum));
        emitf("\n");
    }
}

void printSct(const Sct& sct) {
    // The encoding counts versions from zero, so 0 is v1 and a stored 1 is reported as version 2.
    // For other versions the function stops here, before it relies on fields whose meaning is that
    // of v1.
    if (sct.version != 0) {
        emitf("      SCT version %u: not read\n", sct.version + 1u);
        return;
    }
    emitf("      SCT v1 log %s (%s)\n", base64Text(sct.logId).c_str(), hexText(sct.logId).c_str());
    const std::string when = unixMillisText(sct.timestamp);
    const char* hash = sctHashName(sct.hashAlgorithm);
    const char* signature = sctSignatureName(sct.signatureAlgorithm);
    // An empty text means the time could not be worded, and the raw number is printed instead. The
    // temporary from std::to_string lives until the whole emitf call is done, so its pointer is
    // good for that long.
    emitf("        timestamp %s, ", when.empty() ? std::to_string(sct.timestamp).c_str() : when.c_str());
    // A null name means a code without a known name; its number is printed so that the line still
    // tells what was there. The signature code below is treated alike.
    if (hash) emitf("%s", hash);
    else emitf("hash %u", sct.hashAlgorithm);
    if (signature) emitf(" with %s", signature);
    else emitf(" with signature %u", sct.signatureAlgorithm);
    emitf(", %zu-octet signature", sct.signature.size);
    if (sct.extensions.size) emitf(", %zu octets of extensions", sct.extensions.size);
    emitf("\n");
}

// The lines under an extension that tell what its value says.
void printExtensionValue(const Extension& x) {
    ExtensionReading r;
    readExtensionValue(x, &r);
    // Extensions without a reading of their own get no line. This test comes before the one of
    // r.read, so that they are not reported as failed readings.
    if (r.kind == ExtensionReading::NONE) return;
    if (!r.read) {
        emitf("      not read: %s\n", extensionValueError(x).c_str());
        return;
    }
    switch (r.kind) {
        case ExtensionReading::KEY_PURPOSES:
            for (const View& p : r.purposes) emitf("      %s\n", namedOidText(keyPurposeName, dottedOid(p)).c_str());
            break;
        case ExtensionReading::BASIC_CONSTRAINTS:
            emitf("      CA %s", r.basic.ca ? "TRUE" : "FALSE");
            // The flag, not the value, decides: pathLen 0 is a real limit and is printed, while an
            // absent pathLen means no limit.
            if (r.basic.hasPathLen) emitf(", pathLen %llu", static_cast<unsigned long long>(r.basic.pathLen));
            emitf("\n");
            break;
        case ExtensionReading::POLICIES:
            for (const Policy& p : r.policies) printPolicy(p);
            break;
        case ExtensionReading::NAME_CONSTRAINTS:
            printSubtrees("permitted", r.constraints.permitted);
            printSubtrees("excluded", r.constraints.excluded);
            break;
        case ExtensionReading::ACCESS:
            for (const AccessDescription& a : r.access)
                emitf("      %s %s %s\n", oidLabel(accessMethodName(a.method), a.method).c_str(),
                      generalNameForm(a.location.tag), escapedText(viewOf(generalNameText(a.location))).c_str());
            break;
        case ExtensionReading::SCTS:
            for (const Sct& sct : r.scts) printSct(sct);
            break;
        case ExtensionReading::ALT_NAMES:
            for (const GeneralName& n : r.names)
                emitf("      %s %s\n", generalNameForm(n.tag), escapedText(viewOf(generalNameText(n))).c_str());
            break;
        // Not reached, as NONE has returned before the switch.
        case ExtensionReading::NONE: break;
    }
}

void printExtensions(const std::vector<Extension>& extensions) {
    if (extensions.empty()) return;
    emitf("  extensions:\n");
    for (const Extension& x : extensions) {
        // The widths are minimums: a longer identifier or label pushes the rest of its line to the
        // right and is not cut.
        emitf("    %-26s %-32s %s%s\n", x.oid.c_str(), oidLabel(extensionName(x.oid), x.oid).c_str(),
                    x.critical ? "critical" : "not critical",
                    libraryReadsExtension(x.oidContent) ? "" : "  (not read by the library)");
        printExtensionValue(x);
    }
}

// The header shared by certificates and requests: names, fingerprints, key.
void printSummary(const Input& in, const Reading& r, const Name& subject, const Name* issuer,
                  const PublicKey& key, const std::string& algorithm) {
    // Without a full reading there are no names and no key to show. The fingerprints are still
    // printed, since they are taken over in.der as it stands and not over the fields read from it.
    if (!r.full) {
        emitf("  full reading: %s\n", r.fullError.c_str());
        emitf("  SHA-1        %s\n  SHA-256      %s\n", sha1Text(in.der).c_str(), sha256Text(in.der).c_str());
        return;
    }
    emitf("  subject      %s\n", nameLine(subject).c_str());
    // Null for a request, which names no issuer.
    if (issuer) emitf("  issuer       %s\n", nameLine(*issuer).c_str());
    emitf("  SHA-1        %s\n  SHA-256      %s\n", sha1Text(in.der).c_str(), sha256Text(in.der).c_str());
    emitf("  key          %s (%s)\n", keyText(key).c_str(), key.algorithm.c_str());
    emitf("  signature    %s\n", algorithmText(algorithm).c_str());
}

// Prints the library's answer for one item. An item that fails gets an error line in its place in
// the table, and the caller goes on with the next item.
void printItem(const Reading& r, const ItemInfo& info, const Options& options) {
    const ItemValue v = r.library->item(info.item, options.utf8, options.serialForm);
    if (v.result != 0) {
        emitf("  %3d  %-36s error %s\n", info.item, info.label, describeCode(v.result).c_str());
        return;
    }
    // The kind is asked for together with the serial form, as the form chosen can decide how the
    // value is to be shown.
    switch (valueKind(info, options.serialForm)) {
        case KIND_INTEGER:
            emitf("  %3d  %-36s %d (0x%X)", info.item, info.label, v.integer, static_cast<unsigned>(v.integer));
            // -1 stands for an absent keyUsage and must not be decoded: as a bit pattern it has
            // every bit set and would name usages the certificate does not have. It prints as -1
            // (0xFFFFFFFF) (no keyUsage).
            if (info.item == ITEM_KEY_USAGE && v.integer != -1)
                emitf(" %s", joined(keyUsageNames(v.integer), ", ").c_str());
            if (info.item == ITEM_KEY_USAGE && v.integer == -1) emitf(" (no keyUsage)");
            emitf("\n");
            return;
        case KIND_TEXT:
            // Tested before the general rule for empty values, so this line appears even without
            // options.all, and it gives the algorithm of the full reading where there is one.
            if (info.item == ITEM_SIGNATURE_ALGORITHM && v.octets.empty()) {
                emitf("  %3d  %-36s - (the library names no algorithm for %s)\n", info.item, info.label,
                            r.full ? algorithmText(r.cert.signatureAlgorithm).c_str() : "this one");
                return;
            }
            // Empty values are left out of the table unless options.all is set; then they show as
            // "-".
            if (v.octets.empty() && !options.all) return;
            emitf("  %3d  %-36s %s", info.item, info.label,
                        v.octets.empty() ? "-" : displayText(info.kind, v.octets).c_str());
            if (info.item == ITEM_SIGNATURE_ALGORITHM) emitf("  [index %d]", v.integer);
            // The string type comes from the full reading, not from the library, so it can be
            // added just when that reading succeeded.
            if (r.full && !v.octets.empty())
                if (const char* type = itemStringType(r.cert, info.item)) emitf("  [%s]", type);
            emitf("\n");
            return;
        case KIND_ADDRESS:
        case KIND_OCTETS:
            if (v.octets.empty() && !options.all) return;
            // Up to 32 octets fit beside the label. A value of 33 octets is shown as "33 octets"
            // with a block of two lines below, of 32 octets and of 1.
            if (v.octets.size() <= 32) {
                emitf("  %3d  %-36s %s\n", info.item, info.label,
                            v.octets.empty() ? "-" : displayText(valueKind(info, options.serialForm), v.octets).c_str());
            } else {
                emitf("  %3d  %-36s %zu octets\n", info.item, info.label, v.octets.size());
                printHexBlock(v.octets, "         ");
            }
            return;
    }
}

// The validity period in UTC with the whole days left to notAfter from the
// moment (--at, or the run's start), coloured when asked: red outside the
// period, yellow with fewer days left than --expires-within (30 without
// it), green otherwise; then the dates as encoded.
void printPeriod(const Certificate& c, const Options& options) {
    const Period p = periodAt(c.notBefore, c.notAfter, options.moment);
    const char* colour = nullptr;
    char line[160];
    if (!p.read) {
        std::snprintf(line, sizeof line, "  validity     not read as dates in UTC");
        colour = "\033[31m";
    } else {
        // Each date has a buffer of its own because the three texts are used in the same snprintf
        // call; a shared buffer would show one date several times.
        char from[RFC3339_SIZE], to[RFC3339_SIZE], at[RFC3339_SIZE];
        // The start is compared first, so that "expired" is left for moments outside the period
        // that do not lie before it.
        const char* state = options.moment < p.notBefore ? "not yet valid, " : p.outside ? "expired, " : "";
        std::snprintf(line, sizeof line, "  validity     %s to %s (UTC): %s%lld days left%s%s", rfc3339(p.notBefore, from),
                      rfc3339(p.notAfter, to), state, static_cast<long long>(p.daysLeft),
                      options.at.empty() ? "" : " at ", options.at.empty() ? "" : rfc3339(options.moment, at));
        // A negative expiresWithin means that it was not given, so 0 counts as a value that was
        // set and does not fall back to 30.
        const int64_t warn = options.expiresWithin >= 0 ? options.expiresWithin : 30;
        // The comparison is in seconds, not in the whole days printed: 30 days are 2592000
        // seconds, and with exactly that many left the line is green, with one second less yellow.
        colour = p.outside ? "\033[31m" : p.notAfter - options.moment < warn * 86400 ? "\033[33m" : "\033[32m";
    }
    if (options.color) emitf("%s%s\033[0m\n", colour, line);
    else emitf("%s\n", line);
    // 0x17 is the ASN.1 tag of UTCTime; whatever else the tag holds is labelled GeneralizedTime.
    // The texts are printed as they were read, also when they gave no dates above.
    emitf("  encoded      %s %s to %s %s\n", c.notBefore.tag == 0x17 ? "UTCTime" : "GeneralizedTime",
          c.notBefore.text.c_str(), c.notAfter.tag == 0x17 ? "UTCTime" : "GeneralizedTime", c.notAfter.text.c_str());
}

// Prints the inspector's own reading first and then the answers of the library, so the two can be
// compared. A failure returns 1 partway, and what was printed up to there stays in the output.
int printCertificate(const Input& in, const Reading& r, const Options& options) {
    printSummary(in, r, r.cert.subject, &r.cert.issuer, r.cert.key, r.cert.signatureAlgorithm);
    if (r.full) {
        printPeriod(r.cert, options);
        printExtensions(r.cert.extensions);
    }
    // Relies on r.library being set, as it is dereferenced without a test; printText comes here
    // for inputs of kind CERTIFICATE alone.
    const LibraryCertificate& lib = *r.library;
    // The inputs hold the whole element their first header states (input.cpp
    // refuses the others); the exports without a length refuse them too.
    if (!lib.fault().empty()) {
        reportFailure(in.source, lib.fault());
        return 1;
    }
    const int32_t element = lib.elementSize();
    emitf("\nelement size (getcertlen): %d octets", element);
    // The size of the input is added just when it differs from the element, as when octets follow
    // the element.
    if (element != static_cast<int32_t>(lib.size())) emitf(" (the input holds %zu)", lib.size());
    emitf("\n");
    const LibraryCertificate::Split split = lib.split();
    // A failed split is shown by its code but does not end the report or change the status, unlike
    // the fault above and the walk below.
    emitf("\nenvelope (CerExpand): %s\n", describeCode(split.result).c_str());
    if (split.result == 0) {
        emitf("  body                 %zu octets\n", split.body.size());
        emitf("  signature algorithm  %s\n", algorithmText(dottedOid({split.algorithm.data, split.algorithm.length})).c_str());
        emitf("  signature            %zu octets\n", split.signature.size());
    }
    // Checked after the envelope, so that the split is still shown for a certificate whose items
    // cannot be read.
    if (r.walk != 0) {
        reportFailure(in.source, "the library cannot read the certificate: GetCertInfo " + describeCode(r.walk));
        return 1;
    }
    emitf("\nitems (GetCertInfo%s):\n", options.utf8 ? ", UTF-8" : ", ANSI code page");
    for (const ItemInfo& info : itemList()) printItem(r, info, options);

    // Without a full reading the key type is unknown, so the library is asked then too, and its
    // result code is printed.
    if (r.full && r.cert.key.type != "RSA") {
        emitf("\nRSA modulus (GetUsrPubKey): not called: not an RSA key (%s)\n", keyText(r.cert.key).c_str());
    } else {
        const ItemValue modulus = lib.modulus();
        emitf("\nRSA modulus (GetUsrPubKey): %s\n", describeCode(modulus.result).c_str());
        if (modulus.result == 0 && !modulus.octets.empty()) {
            emitf("  %zu octets\n", modulus.octets.size());
            printHexBlock(modulus.octets, "  ");
        }
    }
    // The library gets the text of options.at, while printPeriod worked from options.moment. Being
    // outside the period is a finding to print and not a failure: the status stays 0 for every
    // verdict.
    const int32_t verdict = lib.verdict(options.at);
    const std::string when = options.at.empty() ? "now (UTC)" : "at " + options.at + " UTC";
    emitf("\nvalidity (GetPreCertVerified) %s: ", when.c_str());
    if (verdict == 0)
        emitf("within the validity period\n");
    else if (verdict == CERTPICK_ERR_NOT_IN_PERIOD)
        emitf("outside the validity period\n");
    else
        emitf("error %s\n", describeCode(verdict).c_str());
    return 0;
}

// Prints a field of fixed size from the request record. strnlen stops at the field's end, so a
// field filled to its last octet without a terminating zero is not read beyond. Empty fields get
// no line.
void printField(const char* name, const uint8_t* field, size_t size) {
    const size_t n = strnlen(reinterpret_cast<const char*>(field), size);
    if (n) emitf("  %-22s %s\n", name, displayText(KIND_TEXT, Octets(field, field + n)).c_str());
}

// Has the same order as printCertificate: the inspector's reading, then the library's record. When
// the record failed, the function returns before it touches the record's fields.
int printRequest(const Input& in, const Reading& r) {
    printSummary(in, r, r.request.subject, nullptr, r.request.key, r.request.signatureAlgorithm);
    if (r.full) printExtensions(r.request.extensions);
    const LibraryRequest& lib = r.requestLibrary;
    emitf("\nrequest record (RC_decodep10pemtxt): %s\n", describeCode(lib.recordResult).c_str());
    if (lib.recordResult != 0) {
        reportFailure(in.source, "the library cannot read the request: RC_decodep10pemtxt " +
                                     describeCode(lib.recordResult));
        return 1;
    }
    const RequestRecord& record = lib.record;
    // The length in the record is signed and is checked before it is used: outside 1 to
    // REQUEST_PUBLIC_KEY_SIZE it becomes 0, which prints "0 octets" and no block. A negative
    // length cast unchecked would turn into a huge size.
    const size_t keyLength = record.publicKeyLength > 0 && record.publicKeyLength <= REQUEST_PUBLIC_KEY_SIZE
                                 ? static_cast<size_t>(record.publicKeyLength)
                                 : 0;
    emitf("  %-22s %zu octets\n", "publicKey", keyLength);
    printHexBlock(Octets(record.publicKey, record.publicKey + keyLength), "    ");
    printField("countryName", record.country, sizeof record.country);
    printField("organizationName", record.organization, sizeof record.organization);
    printField("organizationalUnitName", record.organizationalUnit, sizeof record.organizationalUnit);
    for (int k = 0; k < REQUEST_ORG_UNIT_SLOTS; ++k) {
        char name[32];
        // Slots are counted from 0 in the record and from 1 in the output. The buffer holds the 19
        // characters before the number and an int of up to 11 characters with room for the
        // terminating zero.
        std::snprintf(name, sizeof name, "organizationalUnit %d", k + 1);
        printField(name, record.organizationalUnits[k], sizeof record.organizationalUnits[k]);
    }
    printField("stateOrProvinceName", record.stateOrProvince, sizeof record.stateOrProvince);
    printField("commonName", record.commonName, sizeof record.commonName);
    printField("localityName", record.locality, sizeof record.locality);
    printField("emailAddress", record.emailAddress, sizeof record.emailAddress);
    printField("dNSNames", record.dnsNames, sizeof record.dnsNames);
    // The entry list tells the exact length of the address octets, which the
    // record leaves to its terminating zero.
    if (const RequestEntry* address = requestEntry(lib, ITEM_SAN_IP_ADDRESS))
        emitf("  %-22s %s\n", "iPAddress",
                    displayText(KIND_ADDRESS, Octets(lib.pool.begin() + address->offset,
                                                     lib.pool.begin() + address->offset + address->length))
                        .c_str());
    printField("URI", record.uri, sizeof record.uri);
    // This field goes by its stated length and is written in hex, so zero octets within it are
    // kept, where printField would stop at the first.
    if (record.otherNameValueLength > 0 && record.otherNameValueLength <= REQUEST_TEXT_FIELD_SIZE)
        emitf("  %-22s %s\n", "otherName value",
                    hexText({record.otherNameValue, static_cast<size_t>(record.otherNameValueLength)}).c_str());
    return 0;
}

}  // namespace

void reportFailure(const std::string& source, const std::string& reason) {
    // As "%s" writes them: each up to a zero octet.
    emitErrorLine("certpick: " + std::string(source.c_str()) + ": " + std::string(reason.c_str()));
}

// Picks the rendering by the kind of input. What is not a certificate is taken for a request, so
// an input of kind FAILURE has to be dealt with before this call.
int printText(const Input& in, const Options& options) {
    Reading r;
    const std::vector<ItemQuery>& table = tableQueries(options.utf8, options.serialForm);
    // The items are queried with the same utf8 and serialForm that printItem asks with later.
    readBoth(in, {true, table.data(), table.size()}, &r);
    if (in.kind == InputKind::CERTIFICATE) {
        emitf("%s: %s certificate, %zu octets\n", in.source.c_str(), in.form.c_str(), in.der.size());
        return printCertificate(in, r, options);
    }
    emitf("%s: %s certificate request, %zu octets\n", in.source.c_str(), in.form.c_str(), in.der.size());
    return printRequest(in, r);
}

int printItemValue(const Input& in, const ItemInfo& item, const Options& options, bool withName) {
    // The value alone, one line per input whatever it holds (then the
    // reason of a failure): no full reading, and only this item asked.
    // One text per thread for the line, taken again by every input.
    thread_local std::string line;
    // The text still holds the previous input's line; clearing it keeps the memory for this one.
    line.clear();
    if (withName) line.append(in.source).push_back(':');
    // Doubles as the status: whatever sets it makes the function return 1 after the line is out.
    // An input that could not be read brings its reason along and skips the reading below.
    std::string failure = in.failure;
    if (in.kind != InputKind::FAILURE) {
        Reading r;
        const ItemQuery query{item.item, options.utf8, options.serialForm};
        readBoth(in, {false, &query, 1}, &r);
        if (r.libraryResult() != 0) {
            failure = "the library reports " + describeCode(r.libraryResult());
        } else if (r.library) {
            // The answer is a pointer and a length, so it is copied into line while r, which owns
            // the library's reading, is still in scope. An integer is written whatever its length,
            // since its value is in v.integer; other kinds of length 0 leave the line empty.
            const ItemAnswer v = r.library->answer(item.item, options.utf8, options.serialForm);
            if (v.result != 0)
                failure = std::string(item.constant) + ": GetCertInfo " + describeCode(v.result);
            else if (item.kind == KIND_INTEGER || v.length)
                appendScriptValue(&line, item, options.serialForm, v.data, v.length, v.integer);
        } else if (const RequestEntry* e = requestEntry(r.requestLibrary, item.item)) {
            appendScriptValue(&line, item, options.serialForm, r.requestLibrary.pool.data() + e->offset,
                              static_cast<size_t>(e->length), 0);
        }
    }
    line.push_back('\n');
    // Written before the failure is reported, so a failed input still yields its line and the
    // reasons cannot shift the lines of the inputs after it.
    emit(line);
    if (failure.empty()) return 0;
    reportFailure(in.source, failure);
    return 1;
}

// Reads the input and hands it to the audit for its kind. On failure the line on standard error is
// already written here, and title and findings stay empty; callers have the status and the reason
// left to use.
AuditResult auditInput(const Input& in) {
    AuditResult result;
    // The audit compares the ANSI and the UTF-8 answers of the text items.
    std::vector<ItemQuery> queries = tableQueries(false, SERIAL_FORM_HEX_UPPER);
    const std::vector<ItemQuery>& utf8 = tableQueries(true, SERIAL_FORM_HEX_UPPER);
    // The ANSI list was copied above so that the UTF-8 list can be added to it, and one reading
    // serves both sets of answers.
    queries.insert(queries.end(), utf8.begin(), utf8.end());
    Reading r;
    readBoth(in, {true, queries.data(), queries.size()}, &r);
    if (r.libraryResult() != 0) {
        result.failure = libraryFailure(in, r.libraryResult(),
                                        "the library cannot read the " +
                                            std::string(r.library ? "certificate" : "request") + ": " +
                                            describeCode(r.libraryResult()));
        reportFailure(in.source, result.failure.reason);
        result.status = 1;
        return result;
    }
    if (!r.full) {
        // The code is 0 because the library did not fail: it was the inspector's own reading that
        // did, and without it there is nothing to hold the library's answers against.
        result.failure = {"no full reading to compare with: " + r.fullError, 0, "input"};
        reportFailure(in.source, result.failure.reason);
        result.status = 1;
        return result;
    }
    // A set r.library marks a certificate; otherwise the answers are in r.requestLibrary.
    if (r.library) {
        result.title = "certificate " + nameLine(r.cert.subject);
        result.findings = auditCertificate(r.cert, *r.library);
    } else {
        result.title = "request " + nameLine(r.request.subject);
        result.findings = auditRequest(r.request, r.requestLibrary);
    }
    return result;
}

void printAuditText(const Input& in, const AuditResult& result) {
    emitf("%s: %s: %zu finding%s\n", in.source.c_str(), result.title.c_str(), result.findings.size(),
                result.findings.size() == 1 ? "" : "s");
    for (const Finding& f : result.findings) {
        std::string items;
        // Items are joined by commas without spaces, as in 4,7,9, so that they stay one column; a
        // finding tied to no item shows "-".
        for (int32_t i : f.items) items += (items.empty() ? "" : ",") + std::to_string(i);
        emitf("  %-24s items %-8s %s\n", f.kind.c_str(), items.empty() ? "-" : items.c_str(), f.detail.c_str());
    }
}

// In perKind the first count is of findings and the second of inputs. An input with findings of
// kinds A, A and B adds 2 and 1 to A, and 1 and 1 to B.
void AuditTally::add(const AuditResult& result) {
    ++inputs;
    if (result.status) ++failed;
    if (!result.findings.empty()) ++withFindings;
    std::map<std::string, bool> seen;
    for (const Finding& f : result.findings) {
        std::pair<size_t, size_t>& count = perKind[f.kind];
        ++count.first;
        // Looking up a kind not met before creates it as false, so the input is counted at its
        // first finding of that kind and not again.
        if (!seen[f.kind]) ++count.second;
        seen[f.kind] = true;
    }
}

// Adds the counts as they are, so the two tallies must cover different inputs; one counted in both
// would count twice. A kind with 5 findings in 2 inputs here and 3 in 1 there becomes 8 in 3.
void AuditTally::merge(const AuditTally& other) {
    inputs += other.inputs;
    failed += other.failed;
    withFindings += other.withFindings;
    for (const auto& kind : other.perKind) {
        std::pair<size_t, size_t>& count = perKind[kind.first];
        count.first += kind.second.first;
        count.second += kind.second.second;
    }
}

void printAuditSummaryText(const AuditTally& t) {
    emitf("\naudit summary: %zu inputs, %zu not read, %zu with findings\n", t.inputs, t.failed, t.withFindings);
    emitf("  %-24s %8s %7s  %s\n", "kind", "findings", "inputs", "meaning");
    // Rows follow the list of known kinds and not the tally, so a kind without findings is shown
    // with zeros and the order does not depend on the inputs. A kind missing from that list would
    // get no row.
    for (const AuditKind& kind : auditKinds()) {
        // Looked up with find because the tally is const and operator[] would insert the kind.
        auto it = t.perKind.find(kind.id);
        const size_t findings = it == t.perKind.end() ? 0 : it->second.first;
        const size_t inputs = it == t.perKind.end() ? 0 : it->second.second;
        emitf("  %-24s %8zu %7zu  %s\n", kind.id, findings, inputs, kind.meaning);
    }
}

}  // namespace inspect
