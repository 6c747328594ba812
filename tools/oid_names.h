// Names of the object identifiers the inspector shows: name attributes,
// extensions, signature and key algorithms, elliptic curves.
#ifndef CERTPICK_TOOLS_OID_NAMES_H
#define CERTPICK_TOOLS_OID_NAMES_H

#include <cstddef>
#include <string>
#include <vector>

#include "der_walk.h"

namespace inspect {

struct KeyAlgorithm {
    const char* type;  // "RSA", "EC", ...
    int bits;          // fixed key size, or 0 when the key tells it
};

struct Curve {
    const char* name;
    int bits;
};

// Each returns nullptr for an identifier it does not know.
const char* attributeShortName(const std::string& dotted);  // "CN", "O", ...
const char* attributeShortName(View oidContent);  // the same, by the identifier's content octets
const char* extensionName(const std::string& dotted);       // "subjectAltName", ...
const char* algorithmName(const std::string& dotted);       // "sha256WithRSAEncryption", ...
const char* keyPurposeName(const std::string& dotted);    // "serverAuth", ...
const char* accessMethodName(const std::string& dotted);  // "OCSP", "caIssuers", ...
const char* policyName(const std::string& dotted);        // "anyPolicy", "domain-validated", ...
const KeyAlgorithm* keyAlgorithm(const std::string& dotted);
const Curve* curveOf(const std::string& dotted);

// One listed identifier and its name.
struct OidName {
    const char* oid;
    const char* name;
};
// The list one of the lookups above searches, in the order listed: of an
// identifier listed twice, the first entry's name is found.
struct OidNameList {
    const char* (*nameOf)(const std::string& dotted);
    const OidName* entries;
    size_t count;
};
std::vector<OidNameList> oidNameLists();

// The name if known, else the dotted form.
std::string oidLabel(const char* name, const std::string& dotted);

}  // namespace inspect

#endif
