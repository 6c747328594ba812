// libFuzzer target for the inspector's own DER reading: the full reading of
// a certificate or request and every extension value reader it adds, each
// with the text forms built from what it read; then the table and the JSON
// of the input, which render those readings.
//   octet 0: what the rest is:
//     0   a DER certificate or request: the full reading, every reader run
//         on every extension's value whatever its identifier, then the
//         table and the JSON of the input (the library's reading beside)
//     1-7 one extension's value (the extnValue content) for one reader:
//         extended key usage, basic constraints, policies, name
//         constraints, information access, SCT list, alternative names
//     8   that value through every reader, as the extension of each kind
//     9   that value as the content of a run of GeneralNames
//     other values: as 0 without the renderings
// The renderings go to standard output (fuzz_der_walk.options has
// libFuzzer discard it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "der_mutator.h"
#include "facts.h"
#include "oid_names.h"
#include "report.h"

namespace {

using namespace inspect;

constexpr size_t PARAMETERS = 1;

// Uses every text a reading offers, so that each formatting runs over what
// the reader found; the sum only keeps the work from being dropped.
size_t sink = 0;
void use(const std::string& s) { sink += s.size(); }

void useName(const GeneralName& n) {
    use(generalNameText(n));
    use(subtreeBaseText(n));
    use(generalNameForm(n.tag));
}

void useReading(const ExtensionReading& r) {
    for (const View& p : r.purposes) use(namedOidText(keyPurposeName, dottedOid(p)));
    for (const Policy& p : r.policies) {
        use(namedOidText(policyName, dottedOid(p.id)));
        for (const PolicyQualifier& q : p.qualifiers) {
            use(escapedText(q.uri));
            use(utf8Of(q.organizationTag, q.organization));
            use(utf8Of(q.textTag, q.text));
            for (const View& n : q.noticeNumbers) use(integerText(n));
        }
    }
    for (const Subtree& t : r.constraints.permitted) useName(t.base);
    for (const Subtree& t : r.constraints.excluded) useName(t.base);
    for (const AccessDescription& a : r.access) {
        use(oidLabel(accessMethodName(a.method), a.method));
        useName(a.location);
    }
    for (const Sct& s : r.scts) {
        use(base64Text(s.logId));
        use(hexText(s.logId));
        use(unixMillisText(s.timestamp));
        if (const char* h = sctHashName(s.hashAlgorithm)) use(h);
        if (const char* g = sctSignatureName(s.signatureAlgorithm)) use(g);
    }
    for (const GeneralName& n : r.names) useName(n);
}

// Every reader over one value, as if the extension were of each kind.
void readAllWays(View value) {
    static const char* const KINDS[] = {"2.5.29.37", "2.5.29.19", "2.5.29.32", "2.5.29.30",
                                        "1.3.6.1.5.5.7.1.1", "1.3.6.1.4.1.11129.2.4.2", "2.5.29.17"};
    for (const char* oid : KINDS) {
        Extension x;
        x.oid = oid;
        x.value = value;
        ExtensionReading r;
        readExtensionValue(x, &r);
        if (r.read) useReading(r);
        else use(extensionValueError(x));
    }
    std::vector<DistributionPoint> points;
    if (readDistributionPoints(value, &points))
        for (const DistributionPoint& p : points)
            for (const GeneralName& n : p.names) useName(n);
    uint64_t n;
    if (readUnsigned(value, &n)) sink += static_cast<size_t>(n);
    use(ipAddressText(value));
    use(ipRangeText(value));
}

void readOne(int reader, View value) {
    ExtensionReading r;
    switch (reader) {
        case 1: r.read = readKeyPurposes(value, &r.purposes); break;
        case 2: r.read = readBasicConstraints(value, &r.basic); break;
        case 3: r.read = readPolicies(value, &r.policies); break;
        case 4: r.read = readNameConstraints(value, &r.constraints); break;
        case 5: r.read = readAccessDescriptions(value, &r.access); break;
        case 6: r.read = readSctList(value, &r.scts); break;
        case 7: r.read = readAltNames(value, &r.names); break;
        case 8: readAllWays(value); return;
        default: {
            std::vector<GeneralName> names;
            if (readGeneralNames(value, &names))
                for (const GeneralName& g : names) useName(g);
            return;
        }
    }
    if (r.read) useReading(r);
}

void readWhole(View der, bool render, const uint8_t* data, size_t size) {
    std::vector<Extension> extensions;
    std::string error;
    Certificate cert;
    Request request;
    const char kind = classifyDer(der);
    if (kind == 'c' && readCertificate(der, &cert, &error)) {
        use(nameLine(cert.issuer));
        use(nameLine(cert.subject));
        use(keyText(cert.key));
        extensions = cert.extensions;
    } else if (kind == 'r' && readRequest(der, &request, &error)) {
        use(nameLine(request.subject));
        extensions = request.extensions;
    }
    for (const Extension& x : extensions) {
        ExtensionReading r;
        readExtensionValue(x, &r);
        if (r.read) useReading(r);
        readAllWays(x.value);
    }
    if (!render) return;
    const std::string contents(reinterpret_cast<const char*>(data), size);
    Options options;
    options.all = true;
    AuditTally tally;
    for (const Input& in : inputsOf("input", contents)) {
        Mode mode;
        inspectInput(in, mode, options, &tally);
        mode.json = true;
        inspectInput(in, mode, options, &tally);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < PARAMETERS) return 0;
    const uint8_t mode = data[0];
    const View rest{data + PARAMETERS, size - PARAMETERS};
    if (mode >= 1 && mode <= 9) readOne(mode, rest);
    else readWhole(rest, mode == 0, rest.data, rest.size);
    return 0;
}

// Mutations of one element at a time that keep the DER well formed (the
// first octet is the target's parameter).
CERTPICK_DER_MUTATOR(PARAMETERS, Der)
